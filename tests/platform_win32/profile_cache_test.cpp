// The kept parse of a file and the coarse clock of file times: a file
// changed again within the same tick keeps its size and times, so a parse
// made so soon after a change is not kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/strings/vtlstring.h"
#include "platform/win32/profile_testing.h"
#include "platform/win32/winbase.h"
#include "platform_win32/scratch.h"

namespace {

// Another writer rewrites the file in place at its size right after this
// process read it, within the same tick of a coarse file clock (4 ms, as a
// kernel's timer tick): the next read sees the new value, every time.
TEST(ProfileParseCache, AFileRewrittenRightAfterItWasReadIsReadAgain) {
    ScratchDir dir;
    Win32Testing::SetFileTimeStep(4'000'000);
    const std::filesystem::path path = dir / "effects.ini";
    const std::wstring file = path.wstring();
    int stale = 0;
    for (int round = 0; round < 200; ++round) {
        WriteBytes(path, Utf16(L"[S]\r\nk=1111\r\n"));
        ASSERT_EQ(GetPrivateProfileIntW(L"S", L"k", 0, file.c_str()), 1111u);
        WriteBytes(path, Utf16(L"[S]\r\nk=2222\r\n"));
        stale += GetPrivateProfileIntW(L"S", L"k", 0, file.c_str()) != 2222u;
    }
    Win32Testing::SetFileTimeStep(0);
    EXPECT_EQ(stale, 0) << "of 200 reads";
}

} // namespace
