// A small application for tests: a root data context, a headless
// user-interface manager and the application interface, installed for the
// life of the object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <string>
#include <unistd.h>

#include "platform/uiframework/component.h"
#include "platform/uiframework/datacontext.h"
#include "platform/uiframework/uimanager.h"

class TestApplication : public VtlComponent::IAppInterface {
public:
    TestApplication() : root_(DataContext::CreateRoot(L"Application", &ui_)) {
        previous_ = VtlComponent::GetAppInterface();
        VtlComponent::SetAppInterface(this);
    }
    ~TestApplication() override { VtlComponent::SetAppInterface(previous_); }

    IDataContext* GetAppDataContext() override { return root_.Get(); }
    IUserInterfaceMgr* GetUserInterfaceMgr() override { return &ui_; }
    ICmnUI_ModifierKeyMgr* GetModifierKeyMgr() override { return &modifiers_; }
    HWND GetMainWindow() override { return nullptr; }
    bool GetOptionValue(const VtlUtils::Guid&, VtlStringT&) override { return false; }

    HeadlessUserInterfaceMgr& ui() { return ui_; }
    HeadlessModifierKeyMgr& modifiers() { return modifiers_; }
    DataContext& root() { return root_; }

private:
    HeadlessUserInterfaceMgr ui_;
    HeadlessModifierKeyMgr modifiers_;
    DataContext root_;
    VtlComponent::IAppInterface* previous_ = nullptr;
};

// The scratch folders a test program made, removed when it ends.
struct ScratchDirs {
    std::vector<std::filesystem::path> paths;
    ~ScratchDirs() {
        for (const auto& p : paths) {
            std::error_code ec;
            std::filesystem::remove_all(p, ec);
        }
    }
};
inline ScratchDirs& ScratchDirList() {
    static ScratchDirs dirs;
    return dirs;
}

// A fresh scratch folder under the ctest scratch root (or /tmp), removed
// again when the test program ends.
inline std::filesystem::path MakeScratchDir(const std::string& name) {
    const char* root = std::getenv("EVK_TEST_TMP");
    std::filesystem::path p =
        std::filesystem::path(root && *root ? root : "/tmp") / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    ScratchDirList().paths.push_back(p);
    return p;
}
