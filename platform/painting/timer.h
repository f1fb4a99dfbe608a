// A timer of the window-painting layer. There is no message loop here: time
// is a headless clock that only the host (or a test) moves on with
// WTimer::AdvanceClock, and a started timer fires each time its interval has
// passed on that clock until it is stopped. Fire and WTimer::FireRunningTimers
// fire timers at once, whatever the clock says. Timers are used on the
// user-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/utils/delegate.h"

class WTimer {
public:
    using Subscriber = VtlUtils::Delegate<void()>;

    WTimer();
    ~WTimer();
    WTimer(const WTimer&) = delete;
    WTimer& operator=(const WTimer&) = delete;

    // Adds a subscriber, called on every firing in the order subscribed; an
    // empty delegate or one already subscribed is ignored.
    void Subscribe(const Subscriber& subscriber);
    void Unsubscribe(const Subscriber& subscriber);

    // Starts (or restarts, afresh) the countdown with the interval in
    // milliseconds; the timer keeps firing at that interval until stopped.
    void Start(uint32_t milliseconds);
    void Stop();
    bool IsRunning() const { return running_; }
    uint32_t GetInterval() const { return interval_; }
    // How many times the timer has been started.
    unsigned GetStartCount() const { return starts_; }
    // The clock time at which a running timer fires next.
    uint64_t GetDueTime() const { return due_; }

    // One firing: calls every subscriber when the timer is running; false
    // (nothing called) when it is stopped.
    bool Fire();
    // Fires every running timer once; returns how many fired.
    static int FireRunningTimers();

    // The headless clock, in milliseconds; it starts at 0.
    static uint64_t Now();
    // Moves the clock on by `milliseconds`, firing every running timer each
    // time it falls due on the way, earliest first (the clock reads the due
    // time during the firing). Returns the number of firings.
    static int AdvanceClock(uint64_t milliseconds);

private:
    std::vector<Subscriber> subscribers_;
    bool running_ = false;
    uint32_t interval_ = 0;
    unsigned starts_ = 0;
    uint64_t due_ = 0;
};
