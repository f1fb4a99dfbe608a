// The duotone dialog run by the dialog manager on a caller's record, played
// through its registered names.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "curves/line_internal.h"
#include "evk_duotone.h"
#include "evk_manager.h"
#include "evk_params.h"
#include "platform/colorui/modal_selector.h"
#include "platform/imaging/imaging.h"
#include "platform/uiframework/component.h"
#include "platform/uiutils/filedlg.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace duo {

// Opens the duotone dialog with a scripted player in place of a user and gives the tests short
// ways to read its state. SetUp prepares a scratch home, the manager and a fresh record. Run
// registers the player and opens the dialog on that same record, so a test sets the record up
// before Run and can check it during or after. TearDown removes the global responders and shuts
// the library down, so nothing carries over to the next test.
const WCmnUI_Guid kDialog(DuotoneDS::kDialogGuid);
using Player = std::function<void(DialogSession&)>;

inline DuotoneDS& DS(DialogSession& s) {
    DuotoneDS* ds = DataSource<DuotoneDS>::FromDataSource(s.Source(L"DuotoneDS"));
    // Throwing here lets callers use the returned reference without a null check.
    if (!ds) throw std::runtime_error("no duotone data source");
    return *ds;
}

// The type or ink list item with that index, as the layout hands it back.
inline WXmlNode Item(DialogSession& s, const wchar_t* list, int index, const wchar_t* source = nullptr) {
    WXmlNode all = s.Get<WXmlNode>(list, source);
    return all.GetNodeNoThrow(WXPath(VtlStringT::Formatted(L".//itemData[@index='%d']", index))).Clone(true);
}

// The nodes of a curve as (x, y) pairs.
inline std::vector<std::pair<int, int>> Nodes(const LINEDATA* curve) {
    std::vector<std::pair<int, int>> out;
    for (const LINENODE* n = curve->first; n; n = n->next)
        out.emplace_back(n->x, n->y);
    return out;
}
// Gives the same pair type as Nodes, so a drawn curve and the stored handles of an ink can be
// compared directly.
inline std::vector<std::pair<int, int>> Handles(const LINEINFODUO& ink) {
    std::vector<std::pair<int, int>> out;
    for (const LINEHANDLE* h = ink.handles; h; h = h->next)
        out.emplace_back(h->x, h->y);
    return out;
}

inline std::array<uint8_t, 3> Entry(const __RPALETTE* p, int i) {
    BYTE r = 0, g = 0, b = 0;
    RIPGetPaletteEntry(p, i, &r, &g, &b);
    return {r, g, b};
}

class DuotoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = MakeScratchDir("duotone");
        // Set before the manager starts, replacing any inherited value, so that code reading
        // EVK_HOME from here on finds the scratch folder.
        setenv("EVK_HOME", home.c_str(), 1);
        CEVKDlgManager::Initialize();
        manager.emplace(app.GetAppDataContext());
        record = DUOCreateDuotone(nullptr);
        ASSERT_NE(record, nullptr);
        colorUI::ClearModalColorRuns();
        VtlComponent::MessageMgr::ClearShownMessages();
    }
    void TearDown() override {
        app.ui().UnregisterDialogPlayer(kDialog);
        colorUI::SetModalColorResponder({});
        colorUI::SetModalColorSelectorAvailable(true);
        // Responders are global and may refer to locals of the finished test, so they must not
        // outlive it.
        VtlSetFileDlgResponder({});
        VtlComponent::MessageMgr::SetConfirmationResponder({});
        manager.reset();
        DUODeleteDuotone(&record);
        // The startup count can be above one, so shutdown repeats until it is zero. The manager
        // has to be gone before this.
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
        std::filesystem::remove_all(home);
    }

    int Run(Player player) {
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        EVKDlgInfo info{3, {1, 2, 0, 0, 0}, 1, record};
        return manager->DoDialogUI(CEVKDlgManagerBase::EVKD_DUOTONE, image.get(), nullptr, &info);
    }
    // The dialog's OK closes it, accepted.
    static void Accept(DialogSession& s) { s.Call(L"OnOk"); }

    std::filesystem::path home;
    TestApplication app;
    probe::ImagePtr image = probe::MakeTestImage(40, 24);
    // Optional because it can only be built after Initialize in SetUp and must be destroyed before
    // ShutdownLib in TearDown.
    std::optional<CEVKDlgManager> manager;
    DUOTONEEVK* record = nullptr;
};

} // namespace duo
