#include "platform/painting/timer.h"

#include <algorithm>

namespace {
std::vector<WTimer*>& LiveTimers() {
    static std::vector<WTimer*> timers;
    return timers;
}
} // namespace

WTimer::WTimer() {
    LiveTimers().push_back(this);
}

WTimer::~WTimer() {
    auto& timers = LiveTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void WTimer::Subscribe(const Subscriber& subscriber) {
    if (subscriber.IsEmpty()) return;
    if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) != subscribers_.end()) return;
    subscribers_.push_back(subscriber);
}

void WTimer::Unsubscribe(const Subscriber& subscriber) {
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber), subscribers_.end());
}

void WTimer::Start(uint32_t milliseconds) {
    interval_ = milliseconds;
    running_ = true;
    ++starts_;
}

void WTimer::Stop() {
    running_ = false;
}

bool WTimer::Fire() {
    if (!running_) return false;
    // A copy: a subscriber may subscribe, unsubscribe or stop the timer.
    auto subscribers = subscribers_;
    for (const auto& s : subscribers)
        s();
    return true;
}

int WTimer::FireRunningTimers() {
    // Timers that are running now; a subscriber may destroy or start timers.
    std::vector<WTimer*> due;
    for (WTimer* t : LiveTimers())
        if (t->running_) due.push_back(t);
    int fired = 0;
    for (WTimer* t : due) {
        auto& live = LiveTimers();
        if (std::find(live.begin(), live.end(), t) == live.end()) continue; // destroyed meanwhile
        if (t->Fire()) ++fired;
    }
    return fired;
}
