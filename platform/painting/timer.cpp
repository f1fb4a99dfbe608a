#include "platform/painting/timer.h"

#include <algorithm>

namespace {
std::vector<WTimer*>& LiveTimers() {
    static std::vector<WTimer*> timers;
    return timers;
}
uint64_t g_now = 0;

bool IsLive(WTimer* t) {
    auto& live = LiveTimers();
    return std::find(live.begin(), live.end(), t) != live.end();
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
    due_ = g_now + milliseconds;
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
        if (!IsLive(t)) continue; // destroyed meanwhile
        if (t->Fire()) ++fired;
    }
    return fired;
}

uint64_t WTimer::Now() {
    return g_now;
}

int WTimer::AdvanceClock(uint64_t milliseconds) {
    const uint64_t target = g_now + milliseconds;
    int fired = 0;
    for (;;) {
        WTimer* next = nullptr;
        for (WTimer* t : LiveTimers())
            if (t->running_ && t->due_ <= target && (!next || t->due_ < next->due_)) next = t;
        if (!next) break;
        g_now = std::max(g_now, next->due_);
        const unsigned startsBefore = next->starts_;
        next->Fire();
        ++fired;
        // A timer that its subscriber restarted keeps its new due time; one
        // that goes on fires again an interval later (at least 1 ms later, so
        // that a zero interval cannot hold the clock).
        if (IsLive(next) && next->running_ && next->starts_ == startsBefore)
            next->due_ += std::max<uint64_t>(next->interval_, 1);
    }
    g_now = target;
    return fired;
}
