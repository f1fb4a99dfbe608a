/*
 * Both kinds of help request go through Record, which appends them under a mutex to one list;
 * readers receive a copy, so later calls do not change what they hold.
 */
#include "platform/resources/help.h"

#include <mutex>

namespace {
std::mutex& HelpMutex() {
    static std::mutex m;
    return m;
}
std::vector<HelpUtils::HelpCall>& Calls() {
    static std::vector<HelpUtils::HelpCall> calls;
    return calls;
}
void Record(const wchar_t* topic, int context, bool hasContext) {
    std::lock_guard<std::mutex> lock(HelpMutex());
    // A null topic is stored as an empty one.
    Calls().push_back(HelpUtils::HelpCall{VtlStringT(topic ? topic : L""), context, hasContext});
}
} // namespace

namespace HelpUtils {

bool ShowHelp(int context, const wchar_t* topic) {
    Record(topic, context, true);
    return true;
}

std::vector<HelpCall> GetHelpCalls() {
    std::lock_guard<std::mutex> lock(HelpMutex());
    return Calls();
}

void ClearHelpCalls() {
    std::lock_guard<std::mutex> lock(HelpMutex());
    Calls().clear();
}

} // namespace HelpUtils

int UTLShowHelp(const wchar_t* topic) {
    Record(topic, 0, false);
    return 1;
}
