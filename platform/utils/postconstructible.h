// Base of objects that run queued work once they are fully constructed.
#pragma once

#include <vector>

#include "platform/utils/delegate.h"

namespace VtlUtils {

class PostConstructible {
public:
    virtual ~PostConstructible();
    // Runs every queued callback once, in the order queued; later calls do nothing.
    virtual void PostConstruct();
    bool IsPostConstructed() const { return done_; }

protected:
    PostConstructible() = default;
    PostConstructible(const PostConstructible&) : done_(false) {}
    PostConstructible& operator=(const PostConstructible&) { return *this; }
    void CallOnPostConstruct(Delegate<void()> d) { queue_.push_back(std::move(d)); }

private:
    std::vector<Delegate<void()>> queue_;
    bool done_ = false;
};

} // namespace VtlUtils
