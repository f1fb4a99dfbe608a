/*
 * Counts library starts and, on the first, hands over the imaging functions and prepares the ini
 * files. The starts and stops here share the counter in StartupCount; once it is back at 0, the
 * next start does the set-up again.
 */
#include "manager/startup.h"

#include <cstdlib>

#include "evk_dlgbase.h"
#include "manager/imaging_table.h"
#include "platform/config/config.h"
#include "platform/utils/systemio.h"

namespace evk {

uint32_t& StartupCount() {
    static uint32_t count = 0;
    return count;
}

void StartOrCountUp() {
    // StartupLib raises the count itself, so this branch must not.
    if (StartupCount() == 0)
        CEVKDlgManagerBase::StartupLib();
    else
        ++StartupCount();
}

void CountDown() {
    if (StartupCount() > 0) --StartupCount();
}

} // namespace evk

uint32_t CEVKDlgManagerBase::GetStartupCount() {
    return evk::StartupCount();
}

int CEVKDlgManagerBase::StartupLib() {
    ++evk::StartupCount();
    // A direct call at count 1 raises it to 2 and returns 0 without any set-up.
    if (evk::StartupCount() != 1) return 0;
    auto* table =
        static_cast<evk::ImagingEntry*>(std::calloc(evk::kStartupTableSize, sizeof(evk::ImagingEntry)));
    if (!table) return 0;
    evk::FillStartupTable(table);
    int result = 0;
    if (evk::SetImagingFunctionTable(table) && INIInitCommonIniFile())
        result = UTLCreateUnicodeIniFile(
            SystemIO::Path::Combine(GetUserProfileConfigDir().c_str(), L"effects.ini").c_str());
    std::free(table);
    return result;
}

void CEVKDlgManagerBase::ShutdownLib() {
    evk::CountDown();
}
