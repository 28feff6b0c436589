// Private to host/dispatch: serial, global and main queues.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "DispatchObject.h"
#include "DispatchRing.h"

namespace ryn {
struct SyncWaiter;
/// The serial or main queue whose work this thread is running, or null.
RynDispatchQueue *currentHeldQueue();
}  // namespace ryn

/// A queue. Serial queues run one item at a time in submission order: whoever holds the queue (a drain
/// job on the pool, or a `sync` caller) runs its items. Global queues hand each item to the pool. The main
/// queue is drained by the main thread's event loop. Thread-safe.
struct RynDispatchQueue : RynDispatchObject {
    enum class Kind { serial, global, main };

    RynDispatchQueue(Kind kind, std::string label, bool highPriority, bool immortal)
        : RynDispatchObject(immortal), kind(kind), label(std::move(label)), highPriority(highPriority) {}

    void async(ryn::Job job);
    void sync(ryn::Job job);

    /// Main queue only: runs the items queued now; returns how many ran.
    int drainMain();
    void waitForMainWork();
    void wakeMain();

    const Kind kind;
    const std::string label;
    const bool highPriority;

private:
    struct Item {
        ryn::Job job;
        ryn::SyncWaiter *waiter = nullptr;  // a sync caller waiting to take the queue over
    };
    static void drain(void *queue);
    void drainSerial();
    void runHeld(const ryn::Job &job);

    // Guards `items`, `owned` and `wakeRequested`.
    std::mutex mutex_;
    ryn::DispatchRing<Item> items_;
    bool owned_ = false;          // serial: a drain job or a sync caller runs the queue now
    bool wakeRequested_ = false;  // main: wakeMain() came before the next wait
    std::condition_variable mainWork_;
};
