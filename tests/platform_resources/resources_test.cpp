/*
 * Checks a process-wide table of texts and captions looked up by GUID text, and a recorder of help
 * requests. Table tests start with Clear, since entries added or loaded by one test would
 * otherwise be found by the next; the help test empties its list of calls in the same way. Texts
 * get in through AddString, AddCaption or a tab-separated file, and are read back through
 * GetString and GetCaption.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/resources/help.h"
#include "platform/resources/resources.h"

namespace Res = Framework::Resources;

namespace {
constexpr const wchar_t* kZoomIn = L"aa115e65-a551-492b-8af6-60390379c741";
constexpr const wchar_t* kPan = L"96db7a2e-94c3-4f6d-96a4-407801f74347";

// Creates the folder on demand through the shell. When that fails the file goes to /tmp, so a
// caller gets a path either way.
std::string TempPath(const char* name) {
    const char* tmp = std::getenv("EVK_TEST_TMP");
    std::string dir = tmp ? tmp : "/tmp";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return "/tmp/" + std::string(name);
    return dir + "/" + name;
}
} // namespace

TEST(ResourcesTable, UnknownKeysGiveTheirOwnGuidText) {
    Res::Clear();
    EXPECT_EQ(Res::GetString(kZoomIn), VtlStringT(kZoomIn));
    // Braces and upper case are normalised: the fallback text is the bare lower-case GUID, not the
    // argument as passed.
    EXPECT_EQ(Res::GetCaption(L"{AA115E65-A551-492B-8AF6-60390379C741}"), VtlStringT(kZoomIn));
    EXPECT_NE(Res::GetString(kZoomIn), Res::GetString(kPan));
    EXPECT_EQ(Res::GetString(VtlUtils::Guid::FromString(kPan)), VtlStringT(kPan));
    EXPECT_EQ(Res::GetString(L"not a guid"), VtlStringT(L"not a guid"));
    EXPECT_EQ(Res::GetString(static_cast<const wchar_t*>(nullptr)), VtlStringT(L""));
}

TEST(ResourcesTable, AddedTextsAndCaptions) {
    Res::Clear();
    Res::AddString(L"{AA115E65-A551-492B-8AF6-60390379C741}", L"Zoom in");
    EXPECT_EQ(Res::GetString(kZoomIn), VtlStringT(L"Zoom in"));
    EXPECT_EQ(Res::GetCaption(kZoomIn), VtlStringT(L"Zoom in")); // a caption falls back to the text
    Res::AddCaption(kZoomIn, L"Zoom In");
    EXPECT_EQ(Res::GetCaption(kZoomIn), VtlStringT(L"Zoom In"));
    EXPECT_EQ(Res::GetString(kZoomIn), VtlStringT(L"Zoom in"));
    Res::Clear();
}

TEST(ResourcesTable, LoadsAUtf8TabFile) {
    Res::Clear();
    // The inner block closes the stream, so the text is on disk before it is loaded.
    std::string path = TempPath("resources_table.txt");
    {
        std::ofstream out(path, std::ios::binary);
        // The literal is split before "ern" because a hex escape would take the e as a further
        // digit.
        out << "\xEF\xBB\xBF# texts\r\n"
            << "AA115E65-A551-492B-8AF6-60390379C741\tVergr\xC3\xB6\xC3\x9F"
               "ern\r\n"
            << "\n"
            << "no tab on this line\n"
            << "\tempty key\n"
            << "96db7a2e-94c3-4f6d-96a4-407801f74347\tPan\\ttool\\nline\\\\x";
    }
    // Two of six lines count: the comment, the blank line, the line without a tab and the one with
    // an empty key are skipped.
    EXPECT_EQ(Res::LoadStringTable(VtlPlatform::FromUtf8(path)), 2);
    EXPECT_EQ(Res::GetString(kZoomIn), VtlStringT(L"Vergr\u00f6\u00dfern"));
    EXPECT_EQ(Res::GetString(kPan), VtlStringT(L"Pan\ttool\nline\\x"));
    EXPECT_EQ(Res::LoadStringTable(L"/nonexistent/folder/table.txt"), -1);
    std::remove(path.c_str());
    // What is no regular file is refused at once: a FIFO (it would wait for a
    // writer) and a folder.
    const std::string fifo = TempPath("resources_table.fifo");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Res::LoadStringTable(VtlPlatform::FromUtf8(fifo)), -1);
    std::remove(fifo.c_str());
    EXPECT_EQ(Res::LoadStringTable(VtlPlatform::FromUtf8(TempPath(""))), -1);
    // The failed loads left the earlier entries in place.
    EXPECT_EQ(Res::GetString(kZoomIn), VtlStringT(L"Vergr\u00f6\u00dfern"));
    Res::Clear();
}

TEST(HelpCalls, AreRecordedWithTopicAndContext) {
    HelpUtils::ClearHelpCalls();
    EXPECT_TRUE(HelpUtils::ShowHelp(15, L"IDDH_CONV1BIT"));
    EXPECT_EQ(UTLShowHelp(L"IDDH_RESAMPLE"), 1);
    auto calls = HelpUtils::GetHelpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].topic, VtlStringT(L"IDDH_CONV1BIT"));
    EXPECT_EQ(calls[0].context, 15);
    EXPECT_TRUE(calls[0].hasContext);
    EXPECT_EQ(calls[1].topic, VtlStringT(L"IDDH_RESAMPLE"));
    EXPECT_FALSE(calls[1].hasContext);
    HelpUtils::ClearHelpCalls();
    EXPECT_TRUE(HelpUtils::GetHelpCalls().empty());
}
