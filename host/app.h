// The application that evkhost stands for: its root data context
// "Application", the headless dialog runner and the application interface,
// installed for the life of the object.
#pragma once

#include "host/extend.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/datacontext.h"
#include "platform/uiframework/uimanager.h"

namespace evkhost {

class HostApplication : public VtlComponent::IAppInterface {
public:
    HostApplication() : root_(DataContext::CreateRoot(L"Application", &ui_)) {
        previous_ = VtlComponent::GetAppInterface();
        VtlComponent::SetAppInterface(this);
        // The data sources the application keeps (host/extend.h).
        for (const AppDataSourceType* t : AppDataSourceTypes()) {
            IDataSource* ds = t->make ? t->make(root_.GetDataSourceProvider()) : nullptr;
            if (ds && !root_.AddDataSource(ds)) ds->Destroy();
        }
    }
    ~HostApplication() override { VtlComponent::SetAppInterface(previous_); }
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    IDataContext* GetAppDataContext() override { return root_.Get(); }
    IUserInterfaceMgr* GetUserInterfaceMgr() override { return &ui_; }
    ICmnUI_ModifierKeyMgr* GetModifierKeyMgr() override { return &modifiers_; }
    HWND GetMainWindow() override { return nullptr; }
    bool GetOptionValue(const VtlUtils::Guid&, VtlStringT&) override { return false; }

    HeadlessUserInterfaceMgr& ui() { return ui_; }
    DataContext& root() { return root_; }

private:
    HeadlessUserInterfaceMgr ui_;
    HeadlessModifierKeyMgr modifiers_;
    DataContext root_;
    VtlComponent::IAppInterface* previous_ = nullptr;
};

} // namespace evkhost
