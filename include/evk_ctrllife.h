// Whether a control outlived a call that may delete it. A handler that sends
// its parent a notification takes a watch first: the parent may delete the
// control inside the notification (a list closing its in-place editor), and
// then the handler must touch nothing of the object afterwards.
#pragma once

#include <memory>

class CtrlLifetime {
public:
    class Watch {
    public:
        bool Alive() const { return !token_.expired(); }

    private:
        friend class CtrlLifetime;
        explicit Watch(const std::shared_ptr<const int>& token) : token_(token) {}
        std::weak_ptr<const int> token_;
    };

    CtrlLifetime() = default;
    // Every object has a lifetime of its own.
    CtrlLifetime(const CtrlLifetime&) : CtrlLifetime() {}
    CtrlLifetime& operator=(const CtrlLifetime&) { return *this; }

    Watch Take() const { return Watch(token_); }

private:
    std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};
