// Waits the dispatch layer can't see: jobs that poll a pipe, as many as the pool keeps running, say so, and work
// queued behind them starts at once. Unsaid, it would wait for the pool's stall check, a whole millisecond later
// however quiet the machine (a composition's control listener and runner watch once cost every frame that).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "RynDispatch.h"
#include "RynDispatchBlocking.h"
#include "RynTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(DispatchBlocking, WorkQueuedBehindReportedWaitsStartsAtOnce) {
    const size_t target = RynDispatch_getPoolTarget();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    RynDispatchQueue *global = RynDispatch_getGlobalQueue(RynDispatchQueuePriority_default);
    RynDispatchGroup *blockers = RynDispatchGroup_create();
    std::atomic<size_t> waiting{0};
    for (size_t i = 0; i < target; ++i) {
        RynDispatchGroup_enter(blockers);
        RynDispatch_async(global, [&] {
            {
                RynBlockingWait wait;
                ++waiting;
                struct pollfd readable = {ends[0], POLLIN, 0};
                poll(&readable, 1, -1);
            }
            RynDispatchGroup_leave(blockers);
        });
    }
    ASSERT_TRUE(ryn::test::waitUntil([&] { return waiting.load() == target; }));

    // The fastest of five, so that one slow moment of a loaded machine can't fail it; unsaid, none is below 1 ms.
    Clock::duration fastest = Clock::duration::max();
    RynDispatchSemaphore *started = RynDispatchSemaphore_create(0);
    for (int i = 0; i < 5; ++i) {
        // Long past any thread's watch for work (tens of microseconds): only a wake-up can start the job.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const Clock::time_point queued = Clock::now();
        RynDispatch_async(global, [started] { RynDispatchSemaphore_signal(started); });
        ASSERT_EQ(RynDispatchSemaphore_wait(started, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 10 * RYN_NSEC_PER_SEC)),
                  0);
        fastest = std::min(fastest, Clock::now() - queued);
    }
    EXPECT_LT(fastest, std::chrono::milliseconds(1))
        << std::chrono::duration_cast<std::chrono::microseconds>(fastest).count() << " us";

    ASSERT_EQ(write(ends[1], "x", 1), 1);  // stays readable: every blocker's poll ends
    EXPECT_EQ(RynDispatchGroup_wait(blockers, RynDispatch_time(RYN_DISPATCH_TIME_NOW, 10 * RYN_NSEC_PER_SEC)), 0);
    RynDispatch_release(started);
    RynDispatch_release(blockers);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
