#include "RynEventLoop.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RynDispatch.h"

namespace {

// Main-queue work used by the tests: appends its number to a list only the main thread touches.
struct Recorder {
    std::vector<int> order;
};
struct Item {
    Recorder *recorder;
    int number;
};
void record(void *context) {
    auto *item = static_cast<Item *>(context);
    item->recorder->order.push_back(item->number);
}

TEST(RynEventLoopTest, ModeZeroRunsMainQueueWorkFromAnotherThreadInOrder) {
    constexpr int count = 50;
    Recorder recorder;
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back({&recorder, i});
    std::thread submitter([&] {
        for (Item &item : items)
            RynDispatch_asyncF(RynDispatch_getMainQueue(), &item, record);
    });
    // Each call returns once it has handled what arrived; the loop goes on until everything has run.
    while (recorder.order.size() < count)
        RynEventLoop_processEvent(0);
    submitter.join();

    std::vector<int> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back(i);
    EXPECT_EQ(recorder.order, expected);
}

TEST(RynEventLoopTest, ModeZeroServesSyncFromAnotherThreadAndReturnsOnItsBreak) {
    // The runtime's pattern: another thread syncs onto the main queue, then breaks the loop to end it.
    std::atomic<bool> done{false};
    pthread_t ranOn{};
    std::thread other([&] {
        RynDispatch_sync(RynDispatch_getMainQueue(), [&] { ranOn = pthread_self(); });
        done.store(true);
        RynEventLoop_break();
    });
    pthread_t mainThread = pthread_self();
    while (!done.load())
        RynEventLoop_processEvent(0);
    other.join();
    EXPECT_TRUE(pthread_equal(ranOn, mainThread));
}

TEST(RynEventLoopTest, ModeZeroReturnsOnABreakFromAnotherThread) {
    // The break lands sometimes before the call and sometimes while it waits; either way the call returns.
    for (int i = 0; i < 200; ++i) {
        std::thread breaker([] { RynEventLoop_break(); });
        RynEventLoop_processEvent(0);
        breaker.join();
    }
}

TEST(RynEventLoopTest, BreakBeforeTheCallMakesTheNextModeZeroCallReturn) {
    RynEventLoop_break();
    RynEventLoop_processEvent(0);
}

class RynEventLoopNoWaitTest : public testing::TestWithParam<int> {};

TEST_P(RynEventLoopNoWaitTest, HandlesPendingWorkAndReturnsWithoutWaiting) {
    const int mode = GetParam();
    Recorder recorder;
    Item first{&recorder, 1}, second{&recorder, 2};
    RynDispatch_asyncF(RynDispatch_getMainQueue(), &first, record);
    RynDispatch_asyncF(RynDispatch_getMainQueue(), &second, record);

    testing::internal::CaptureStderr();
    RynEventLoop_processEvent(mode);
    RynEventLoop_processEvent(mode);  // nothing pending now: must not wait either
    std::string output = testing::internal::GetCapturedStderr();

    EXPECT_EQ(recorder.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(output.find("Warning: unknown mode") != std::string::npos, mode != 1) << output;
}

INSTANTIATE_TEST_SUITE_P(Modes, RynEventLoopNoWaitTest, testing::Values(1, 2, -1),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param < 0 ? "modeMinus" + std::to_string(-info.param)
                                                   : "mode" + std::to_string(info.param);
                         });

TEST(RynEventLoopTest, PlatformSetUpAnswers) {
    RynEventLoop_disableAppNap();
    EXPECT_TRUE(RynEventLoop_mayBeTerminated());
    EXPECT_EQ(RynEventLoop_getDispatchInteractiveAttribute(), RynDispatchQueueAttribute_serialInteractive);
}

// Signals are tried in a child process: installed handlers would otherwise outlive the test.
struct SignalCase {
    const char *name;
    int signalNumber;
    bool withHandler;
};

std::atomic<bool> terminationRequested{false};
std::atomic<bool> requestedOnMainThread{false};
pthread_t loopThread;  // set before the watcher thread starts

void requestTermination() {
    requestedOnMainThread.store(pthread_equal(pthread_self(), loopThread));
    terminationRequested.store(true);
    RynEventLoop_break();
}

[[noreturn]] void sendSignalToSelf(const SignalCase &c) {
    alarm(30);  // a loop that never returns ends the child instead of hanging the test run
    loopThread = pthread_self();
    if (c.withHandler) RynEventLoop_setTerminationRequestHandler(requestTermination);
    RynEventLoop_installSignalHandlers();
    RynEventLoop_installSignalHandlers();  // a second install changes nothing
    kill(getpid(), c.signalNumber);
    if (c.withHandler) {
        while (!terminationRequested.load())
            RynEventLoop_processEvent(0);
        _exit(requestedOnMainThread.load() ? 3 : 0);  // the handler must not run inside the signal handler
    }
    RynEventLoop_processEvent(0);  // returns because the signal broke the loop
    _exit(0);
}

class RynEventLoopSignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(RynEventLoopSignalTest, SignalAsksToStopOutsideTheSignalHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SignalCase &c = GetParam();
    EXPECT_EXIT(sendSignalToSelf(c), testing::ExitedWithCode(0),
                std::string("Received ") + (c.signalNumber == SIGINT ? "SIGINT" : "SIGTERM") +
                    "; asking the composition to stop");
}

INSTANTIATE_TEST_SUITE_P(Signals, RynEventLoopSignalTest,
                         testing::Values(SignalCase{"SIGTERMCallsTheHandler", SIGTERM, true},
                                         SignalCase{"SIGINTCallsTheHandler", SIGINT, true},
                                         SignalCase{"SIGTERMBreaksTheLoop", SIGTERM, false},
                                         SignalCase{"SIGINTBreaksTheLoop", SIGINT, false}),
                         [](const testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

}  // namespace
