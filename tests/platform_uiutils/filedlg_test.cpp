/*
 * Scripts the user's side of dialogs: a responder set by the test answers each request, and every
 * call is logged for later checks. One parameter record carries the caller's wishes in and the
 * chosen paths out. The fixture clears the call log before each test and removes the responder
 * afterwards, because both outlive a single call.
 */
#include <gtest/gtest.h>

#include "platform/uiframework/component.h"
#include "platform/uiutils/filedlg.h"

namespace {

struct FileDialogs : ::testing::Test {
    void SetUp() override { VtlClearFileDlgCalls(); }
    void TearDown() override { VtlSetFileDlgResponder(nullptr); }
};

TEST_F(FileDialogs, WithoutAResponderEveryDialogIsCancelled) {
    VtlFileDlgParams p;
    // A path left from an earlier use must be gone after a cancel, or a caller that reads chosen
    // would take it for an answer.
    p.chosen = {L"stale"};
    EXPECT_FALSE(VtlGetOpenFileName(p));
    EXPECT_FALSE(VtlGetSaveFileName(p));
    EXPECT_FALSE(VtlBrowseForFolder(p));
    EXPECT_TRUE(p.chosen.empty());
    EXPECT_EQ(VtlGetFileDlgCalls().size(), 3u);
}

TEST_F(FileDialogs, TheResponderSeesTheCallersParametersAndAnswers) {
    VtlSetFileDlgResponder([](VtlFileDlgKind kind, VtlFileDlgParams& p) {
        if (kind != VtlFileDlgKind::Save) return false;
        p.chosen = {p.initialFolder + L"/" + p.fileName + L"." + p.defaultExtension};
        return true;
    });
    VtlFileDlgParams p;
    p.flags = 64;
    p.initialFolder = L"/tmp/x";
    p.fileName = L"inks";
    p.defaultExtension = L"cpd";
    ASSERT_TRUE(VtlGetSaveFileName(p));
    ASSERT_EQ(p.chosen.size(), 1u);
    EXPECT_EQ(p.chosen[0], VtlStringT(L"/tmp/x/inks.cpd"));
    EXPECT_FALSE(VtlGetOpenFileName(p));
    auto calls = VtlGetFileDlgCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, VtlFileDlgKind::Save);
    EXPECT_EQ(calls[0].params.flags, 64u);
}

TEST_F(FileDialogs, AnAcceptedDialogWithoutAPathIsACancel) {
    VtlSetFileDlgResponder([](VtlFileDlgKind, VtlFileDlgParams& p) {
        // The responder accepts but names an empty path; the call must report a cancel and also
        // empty the list.
        p.chosen = {L""};
        return true;
    });
    VtlFileDlgParams p;
    EXPECT_FALSE(VtlBrowseForFolder(p));
    EXPECT_TRUE(p.chosen.empty());
}

TEST(MessageBoxes, TheStyleFormAnswersWithButtonCodes) {
    using namespace VtlComponent::MessageMgr;
    ClearShownMessages();
    // Declines style 36 and accepts the rest, so one responder yields both button codes below.
    SetConfirmationResponder([](const Message& m) { return m.style != 36; });
    EXPECT_EQ(ShowConfirmation(36u, VtlStringT(L"Convert?")), kIdNo);
    EXPECT_EQ(ShowConfirmation(4u, VtlStringT(L"Again?")), kIdYes);
    SetConfirmationResponder(nullptr);
    // With no responder a confirmation is answered Yes, whereas a file dialog is cancelled.
    EXPECT_EQ(ShowConfirmation(36u, VtlStringT(L"Default")), kIdYes);
    auto shown = GetShownMessages();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[0].confirmation);
    EXPECT_EQ(shown[0].style, 36u);
    EXPECT_EQ(shown[0].text, VtlStringT(L"Convert?"));
}

} // namespace
