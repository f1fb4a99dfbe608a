// The host's application interface as the library sees it, the framework
// manager that hands out its user-interface services, and the message boxes.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/databinding/datacontext_interface.h"
#include "platform/uiframework/cmnui_guid.h"
#include "platform/win32/windef.h"

class IUserInterfaceMgr;

// Asked whether a modifier (named by GUID) is active.
class ICmnUI_ModifierKeyMgr {
public:
    virtual ~ICmnUI_ModifierKeyMgr() = default;
    virtual bool IsModifierActive(const WCmnUI_Guid& modifier) const = 0;
};

// Headless modifier state: the host or a test sets which modifiers are down.
class HeadlessModifierKeyMgr : public ICmnUI_ModifierKeyMgr {
public:
    bool IsModifierActive(const WCmnUI_Guid& modifier) const override { return active_.count(modifier) > 0; }
    void SetActive(const WCmnUI_Guid& modifier, bool on) {
        if (on)
            active_[modifier] = true;
        else
            active_.erase(modifier);
    }

private:
    std::map<WCmnUI_Guid, bool> active_;
};

namespace VtlComponent {

class IAppInterface {
public:
    virtual ~IAppInterface() = default;
    virtual IDataContext* GetAppDataContext() = 0;
    virtual IUserInterfaceMgr* GetUserInterfaceMgr() = 0;
    virtual ICmnUI_ModifierKeyMgr* GetModifierKeyMgr() = 0;
    virtual HWND GetMainWindow() = 0;
    // An option value by GUID; false when the host has no such option.
    virtual bool GetOptionValue(const VtlUtils::Guid& option, VtlStringT& value) = 0;
};

// The application interface installed by the host (or a test); null when none.
IAppInterface* GetAppInterface();
void SetAppInterface(IAppInterface* app);

// Message boxes. Headless: every message is recorded; a confirmation is
// answered by the installed responder (yes when none is installed).
namespace MessageMgr {
struct Message {
    bool confirmation;
    VtlStringT title;
    VtlStringT text;
    unsigned style = 0; // the message-box style of the code form, else 0
};
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
void ShowWarning(const VtlStringT& title, const VtlStringT& text);
bool ShowConfirmation(const VtlStringT& title, const VtlStringT& text);
// The message-box form: `style` is the Win32 MB_ style word (36 is Yes and No
// buttons with a question icon); the answer is the Win32 button code, 6 (IDYES)
// when the responder says yes and 7 (IDNO) when it says no. The recorded
// message has an empty title and carries the style.
int ShowConfirmation(unsigned style, const VtlStringT& text);
void SetConfirmationResponder(std::function<bool(const Message&)> responder);
std::vector<Message> GetShownMessages();
void ClearShownMessages();
} // namespace MessageMgr

} // namespace VtlComponent

class ICmnUI_FrameWrkMgr {
public:
    static IUserInterfaceMgr* GetUserInterfaceMgr(VtlComponent::IAppInterface* app);
    static ICmnUI_ModifierKeyMgr* GetModifierKeyMgr(VtlComponent::IAppInterface* app);
};
