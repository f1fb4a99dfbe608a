/*
 * Keeps the process-wide application interface and a record of message boxes, which are logged
 * instead of displayed. The record and the responder that answers confirmations share one mutex.
 * The framework manager's getters only forward to the application interface passed to them, and
 * give null without one.
 */
#include "platform/uiframework/component.h"

#include <atomic>
#include <mutex>

namespace VtlComponent {

namespace {
// Held without ownership: nothing here deletes it, so whoever installs it must keep it alive while
// it is in use.
std::atomic<IAppInterface*> g_app{nullptr};

struct Messages {
    std::mutex mutex;
    std::vector<MessageMgr::Message> shown;
    std::function<bool(const MessageMgr::Message&)> responder;
};
Messages& TheMessages() {
    // Never deleted, so messages can still be recorded while static objects are destroyed at exit.
    static Messages* m = new Messages();
    return *m;
}
} // namespace

IAppInterface* GetAppInterface() {
    return g_app.load();
}
void SetAppInterface(IAppInterface* app) {
    g_app.store(app);
}

namespace MessageMgr {

void ShowWarning(const VtlStringT& title, const VtlStringT& text) {
    auto& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.shown.push_back({false, title, text});
}

bool ShowConfirmation(const VtlStringT& title, const VtlStringT& text) {
    auto& m = TheMessages();
    std::function<bool(const Message&)> responder;
    Message msg{true, title, text};
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.shown.push_back(msg);
        // Copied so that it can be called after the lock is released. The mutex isn't recursive,
        // and a responder that itself shows or reads messages would otherwise deadlock.
        responder = m.responder;
    }
    return responder ? responder(msg) : true;
}

int ShowConfirmation(unsigned style, const VtlStringT& text) {
    auto& m = TheMessages();
    std::function<bool(const Message&)> responder;
    Message msg{true, VtlStringT(), text, style};
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.shown.push_back(msg);
        responder = m.responder;
    }
    bool yes = responder ? responder(msg) : true;
    return yes ? kIdYes : kIdNo;
}

void SetConfirmationResponder(std::function<bool(const Message&)> responder) {
    auto& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.responder = std::move(responder);
}

std::vector<Message> GetShownMessages() {
    auto& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads add
    // messages.
    return m.shown;
}

void ClearShownMessages() {
    auto& m = TheMessages();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The installed responder stays in place.
    m.shown.clear();
}

} // namespace MessageMgr
} // namespace VtlComponent

IUserInterfaceMgr* ICmnUI_FrameWrkMgr::GetUserInterfaceMgr(VtlComponent::IAppInterface* app) {
    return app ? app->GetUserInterfaceMgr() : nullptr;
}

ICmnUI_ModifierKeyMgr* ICmnUI_FrameWrkMgr::GetModifierKeyMgr(VtlComponent::IAppInterface* app) {
    return app ? app->GetModifierKeyMgr() : nullptr;
}
