// Private to host/dispatch: timer sources and the thread that fires them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "DispatchObject.h"

namespace ryn {
class TimerThread;
struct TimerEntry {
    RynDispatchTimer *timer = nullptr;  // retained while in the heap; null for an `after` entry
    uint64_t interval = UINT64_MAX;     // timer only: period in nanoseconds, UINT64_MAX for once
    RynDispatchQueue *queue = nullptr;  // `after` only, retained
    Job job;                            // `after` only
};
}  // namespace ryn

/// A timer source. Its handlers run on its queue, never two at once: a firing that comes while the event
/// handler is queued or running is merged into it, and a repeating timer then rests until the handler has
/// returned, when it goes on from the next firing on its schedule (a handler that waits long, like the control
/// listener's, doesn't cost a wake-up of the timer thread every interval). Thread-safe.
struct RynDispatchTimer : RynDispatchObject {
    /// `strict` asks for no leeway; every timer here already fires as close to its deadline as the thread can.
    RynDispatchTimer(RynDispatchQueue *queue, bool strict);
    ~RynDispatchTimer() override;

    void setTimer(RynDispatchTime start, uint64_t interval);
    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(std::function<void()> handler);
    void resume();
    void cancel();
    bool isCanceled();

    /// Called by the timer thread when a deadline has come. False when a repeating timer shouldn't be re-armed by
    /// the timer thread: it is cancelled, or its handler is still queued or running and re-arms it on return.
    bool fire();

private:
    friend class ryn::TimerThread;
    static void runEventHandler(void *timer);
    static void runCancelHandler(void *timer);

    RynDispatchQueue *const queue_;  // retained

    // Guards the members below.
    std::mutex mutex_;
    std::shared_ptr<std::function<void()>> eventHandler_;
    std::function<void()> cancelHandler_;
    bool resumed_ = false;
    bool canceled_ = false;
    bool handlerQueued_ = false;  // an event-handler job is queued or running
    bool cancelHandlerRan_ = false;
    bool resting_ = false;  // a firing came during the event handler, which re-arms the timer when it returns
    uint64_t startMonotonic_ = 0;
    uint64_t interval_ = UINT64_MAX;
    bool hasSchedule_ = false;

    // Guarded by the timer thread's mutex.
    bool armed_ = false;
    std::multimap<uint64_t, ryn::TimerEntry>::iterator position_;
};

namespace ryn {

/// One thread that sleeps until the earliest deadline and fires what is due. Thread-safe.
class TimerThread {
public:
    static TimerThread &shared();

    /// Arms (or re-arms) `timer` for its first firing at `deadline`, then every `interval` (UINT64_MAX: once).
    void arm(RynDispatchTimer *timer, uint64_t deadline, uint64_t interval);
    /// As arm, unless `timer` has been armed meanwhile (a new schedule wins over the firing's next deadline).
    void armUnlessArmed(RynDispatchTimer *timer, uint64_t deadline, uint64_t interval);
    void disarm(RynDispatchTimer *timer);
    void after(uint64_t deadline, RynDispatchQueue *queue, Job job);

private:
    TimerThread();
    void run();
    void insertLocked(uint64_t deadline, TimerEntry entry);

    // Guards `entries_` and every timer's armed_ and position_. Taken before a timer's own mutex, never after.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<uint64_t, TimerEntry> entries_;
};

}  // namespace ryn
