// A timer of the window-painting layer. There is no message loop here: a
// started timer is due until it is stopped, and the host (or a test) fires it
// with Fire or WTimer::FireRunningTimers. Timers are used on the user-interface
// thread only.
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

    // Starts (or restarts) the countdown with the interval in milliseconds;
    // the timer keeps firing at that interval until stopped.
    void Start(uint32_t milliseconds);
    void Stop();
    bool IsRunning() const { return running_; }
    uint32_t GetInterval() const { return interval_; }
    // How many times the timer has been started.
    unsigned GetStartCount() const { return starts_; }

    // One firing: calls every subscriber when the timer is running; false
    // (nothing called) when it is stopped.
    bool Fire();
    // Fires every running timer once; returns how many fired.
    static int FireRunningTimers();

private:
    std::vector<Subscriber> subscribers_;
    bool running_ = false;
    uint32_t interval_ = 0;
    unsigned starts_ = 0;
};
