/*
 * Runs queued callbacks once; done_ is set first, so a callback calling PostConstruct again
 * returns at once.
 */
#include "platform/utils/postconstructible.h"

namespace VtlUtils {

PostConstructible::~PostConstructible() = default;

void PostConstructible::PostConstruct() {
    if (done_) return;
    done_ = true;
    auto queue = std::move(queue_);
    queue_.clear();
    for (auto& d : queue)
        if (d) d();
}

} // namespace VtlUtils
