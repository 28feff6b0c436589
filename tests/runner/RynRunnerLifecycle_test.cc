// The composition's life as a runner sees it: start, pause, unpause and the ways it stops.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "RynRunnerTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ryn::TelemetryKind;
using ryn::TelemetryMessage;
using ryn::test::contains;
using ryn::test::launchFixture;
using ryn::test::lifecycleCalls;
using ryn::test::TelemetryLog;

// Output capture is turned on because the tests read the child's standard error through
// lifecycleCalls and contains; startPaused defaults to false, so the composition starts running
// unless a test asks otherwise.
ryn::LaunchOptions capturing(bool startPaused = false) {
    ryn::LaunchOptions options;
    options.captureOutput = true;
    options.startPaused = startPaused;
    return options;
}

// Matches only a NodeExecutionStarted message whose node identifier equals `node`, so a start of
// any other node, or a message of another kind, is never taken for it.
bool isNodeStarted(const TelemetryMessage &message, const char *node) {
    return message.is(TelemetryKind::NodeExecutionStarted) && message.nodeIdentifier == std::string(node);
}

// True as soon as one message is a node start; the tests pass it recorded(), which leaves out
// Stats messages.
bool anyNodeExecuted(const std::vector<TelemetryMessage> &messages) {
    for (const TelemetryMessage &message : messages)
        if (message.is(TelemetryKind::NodeExecutionStarted)) return true;
    return false;
}

// The two trigger start and stop pairs expected at the end come from launching, pausing, unpausing
// and stopping.
TEST(RynRunnerLifecycleTest, StartPauseUnpauseAndStop) {
    auto process = launchFixture(capturing());
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    ryn::ControlClient &control = process->control();
    // The subscription is made before any input is fired, so each fire below can be awaited
    // through its EventFinished.
    ASSERT_TRUE(control.subscribeEvents(""));

    ASSERT_TRUE(control.firePublishedInputs({"width"}));
    // EventFinished ends the fired event, so the node starts that the event caused are already
    // recorded when anyNodeExecuted looks at the log.
    telemetry.waitFor(TelemetryKind::EventFinished);
    EXPECT_TRUE(anyNodeExecuted(telemetry.recorded()));

    // Paused, a fired event is reported finished and nothing executes.
    ASSERT_TRUE(control.pause());
    // Without this clear, the node starts of the first event would still be in the log and make
    // the paused check pass wrongly.
    telemetry.clear();
    ASSERT_TRUE(control.firePublishedInputs({"width"}));
    telemetry.waitFor(TelemetryKind::EventFinished);
    EXPECT_FALSE(anyNodeExecuted(telemetry.recorded())) << "nothing executes while paused";

    ASSERT_TRUE(control.unpause());
    telemetry.clear();
    ASSERT_TRUE(control.firePublishedInputs({"height"}));
    // It waits for Multiply in particular: the event fired after unpausing must run that node, not
    // just finish.
    telemetry.waitFor([](const TelemetryMessage &m) { return isNodeStarted(m, "Multiply"); });
    telemetry.waitFor(TelemetryKind::EventFinished);

    // The argument is the seconds the composition gets to shut down cleanly; the force-quit test
    // shows that stop(1) logs "Waited 1 seconds".
    ryn::Status stopped = control.stop(5);
    EXPECT_TRUE(stopped) << stopped.error;
    auto ended = process->waitForExit(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->isCleanExit()) << "code " << ended->code << ", signal " << ended->signal;

    // The last thing a cleanly stopping composition says is its final statistics.
    telemetry.subscriber->stopListening();
    std::vector<TelemetryMessage> all = telemetry.recorded(true);
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(all.back().is(TelemetryKind::Stats));

    // Setup and cleanup run once and init and fini run once, while the trigger start and stop pair
    // runs once for each running stretch.
    EXPECT_EQ(lifecycleCalls(process->standardError()),
              (std::vector<std::string>{"rynSetup", "rynInstanceInit", "rynInstanceTriggerStart",
                                        "rynInstanceTriggerStop", "rynInstanceTriggerStart", "rynInstanceTriggerStop",
                                        "rynInstanceFini", "fini callback", "rynCleanup"}));
}

// A composition that has never been unpaused has no instance, so stopping it runs only setup, the
// fini callback and cleanup. A fired event is still reported finished.
TEST(RynRunnerLifecycleTest, AStopOfACompositionStartedPausedSkipsTheInstance) {
    auto process = launchFixture(capturing(true));
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);  // the heartbeat runs while paused
    ryn::ControlClient &control = process->control();
    ASSERT_TRUE(control.subscribeAll(""));
    // Even an empty list of published inputs produces an event whose EventFinished can be awaited.
    ASSERT_TRUE(control.firePublishedInputs({}));
    telemetry.waitFor(TelemetryKind::EventFinished);
    EXPECT_FALSE(anyNodeExecuted(telemetry.recorded()));

    EXPECT_TRUE(control.stop(5));
    auto ended = process->waitForExit(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->isCleanExit());
    EXPECT_EQ(lifecycleCalls(process->standardError()),
              (std::vector<std::string>{"rynSetup", "fini callback", "rynCleanup"}));
}

// Only the first unpause runs rynInstanceInit. The pause and the second unpause only stop and
// start triggers, so the expected calls match those of the first test.
TEST(RynRunnerLifecycleTest, TheFirstUnpauseInitialisesTheInstance) {
    auto process = launchFixture(capturing(true));
    ASSERT_TRUE(process);
    ryn::ControlClient &control = process->control();
    ASSERT_TRUE(control.unpause());
    ASSERT_TRUE(control.pause());
    ASSERT_TRUE(control.unpause());
    // The helper's stop() returns the exit status itself, which is checked here for a clean exit.
    EXPECT_TRUE(process->stop().isCleanExit());
    EXPECT_EQ(lifecycleCalls(process->standardError()),
              (std::vector<std::string>{"rynSetup", "rynInstanceInit", "rynInstanceTriggerStart",
                                        "rynInstanceTriggerStop", "rynInstanceTriggerStart", "rynInstanceTriggerStop",
                                        "rynInstanceFini", "fini callback", "rynCleanup"}));
}

// The composition is asked to stop from inside through the Stopper node. Because the runner sends
// no stop of its own, the composition ends itself after its wait, and cleanup still runs exactly
// once.
TEST(RynRunnerLifecycleTest, TheCompositionAskingToStopIsStoppedTwoSecondsLater) {
    auto process = launchFixture(capturing());
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    ASSERT_TRUE(process->control().fireTriggerPort("", "Stopper:stop"));
    ASSERT_TRUE(telemetry.waitFor(TelemetryKind::StopRequested));
    // The clock starts only once StopRequested has been seen, a little after the composition began
    // its wait. That is why the bound below is 1500 ms rather than two seconds.
    auto asked = std::chrono::steady_clock::now();

    // The runner doesn't answer: the composition stops itself.
    auto ended = process->waitForExit(15s);
    ASSERT_TRUE(ended);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 1500ms) << "the runner had two seconds to stop it";
    EXPECT_TRUE(ended->isCleanExit());
    std::vector<std::string> calls = lifecycleCalls(process->standardError());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rynCleanup"), 1);
}

// The runner answers the composition's request with its own stop, and the composition's later
// fallback must not clean up a second time.
TEST(RynRunnerLifecycleTest, TheRunnerAnswersTheCompositionsStopRequest) {
    auto process = launchFixture(capturing());
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    ASSERT_TRUE(process->control().fireTriggerPort("", "Stopper:stop"));
    ASSERT_TRUE(telemetry.waitFor(TelemetryKind::StopRequested));
    ryn::Status stopped = process->control().stop(5);
    EXPECT_TRUE(stopped) << stopped.error;
    auto ended = process->waitForExit(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->isCleanExit());
    // The fallback found the stop done and stopped nothing a second time.
    std::vector<std::string> calls = lifecycleCalls(process->standardError());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rynCleanup"), 1);
}

// Closing the pipe ends the composition without it sending StopRequested, and the process must
// still exit cleanly in under six seconds.
TEST(RynRunnerLifecycleTest, TheRunnerPipeClosingStopsTheCompositionWithoutAsking) {
    auto process = launchFixture(capturing());
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    // The time is taken before the pipe is closed, so the six-second bound covers the whole
    // shutdown.
    auto closed = std::chrono::steady_clock::now();
    process->closeRunnerPipe();
    auto ended = process->waitForExit(6s);
    ASSERT_TRUE(ended) << "the composition should have stopped within 6 seconds";
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 6s);
    EXPECT_TRUE(ended->isCleanExit());
    for (const TelemetryMessage &message : telemetry.recorded())
        EXPECT_FALSE(message.is(TelemetryKind::StopRequested)) << "nothing more is said to a runner that has gone";
}

// With continueIfRunnerDies set, the closed pipe is ignored and the control connection keeps
// answering until an explicit stop.
TEST(RynRunnerLifecycleTest, WithContinueIfRunnerDiesThePipeIsNotWatched) {
    ryn::LaunchOptions options = capturing();
    options.continueIfRunnerDies = true;
    auto process = launchFixture(options);
    ASSERT_TRUE(process);
    process->closeRunnerPipe();
    // waitForExit gives an empty result when the process is still running when the time is up.
    EXPECT_FALSE(process->waitForExit(500ms)) << "still running";
    EXPECT_TRUE(process->control().getPublishedOutputNames());
    EXPECT_TRUE(process->stop().isCleanExit());
}

// On SIGTERM the composition does not end by itself: it reports StopRequested and then waits for
// the runner's stop.
TEST(RynRunnerLifecycleTest, SigtermAsksTheRunnerToStopTheComposition) {
    auto process = launchFixture(capturing());
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    // kill returns 0 when the signal was delivered to the pid.
    ASSERT_EQ(kill(process->pid(), SIGTERM), 0);
    ASSERT_TRUE(telemetry.waitFor(TelemetryKind::StopRequested));
    ryn::Status stopped = process->control().stop(5);
    EXPECT_TRUE(stopped) << stopped.error;
    auto ended = process->waitForExit(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->isCleanExit());
}

// In "stall" mode the composition does not finish shutting down. After the one-second grace it is
// force-quit with SIGKILL, yet the stop is still answered and the warning is logged.
TEST(RynRunnerLifecycleTest, ACompositionThatDoesntStopInTimeIsForceQuitAfterAnsweringTheStop) {
    auto process = launchFixture(capturing());
    ASSERT_TRUE(process);
    ryn::ControlClient &control = process->control();
    // Published input values are JSON text, which is why the mode is written as a quoted string.
    ASSERT_TRUE(control.setPublishedInputValues({{"mode", "\"stall\""}}));

    auto asked = std::chrono::steady_clock::now();
    // The reply comes only after the one-second grace and the force-quit, so the client is told to
    // wait up to 20 seconds for it.
    control.setReplyTimeout(20s);
    ryn::Status stopped = control.stop(1);
    EXPECT_TRUE(stopped) << "the force-quit still answers the stop: " << stopped.error;
    auto ended = process->waitForExit(20s);
    ASSERT_TRUE(ended);
    // Being killed by a signal means the process did not exit, so `exited` is false and `signal`
    // holds SIGKILL.
    EXPECT_FALSE(ended->exited);
    EXPECT_EQ(ended->signal, SIGKILL);
    // The bound is 900 ms rather than a full second to leave room for clock and scheduling slack.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 900ms);
    std::string log = process->standardError();
    EXPECT_TRUE(contains(log, "stalling"));
    EXPECT_TRUE(contains(log,
                         "Warning: Waited 1 seconds for the composition to cleanly shut down, but it's still "
                         "running. Now I'm force-quitting it."))
        << log;
}

// A composition that began starting EGL (RynGlContext_prepareInBackground) waits for that before its exit-time
// clean-up, however it ends: EGL's and LLVM's exit-time destructors beside their own start-up crash or hang.
TEST(RynRunnerLifecycleTest, TheGpuPreparationIsWaitedForBeforeTheExitTimeCleanUp) {
    // Both ways of ending are covered. A failed start-up must exit with status 1 and a stopped run
    // with status 0, and in both the wait must be logged before the clean-up.
    for (bool startUpFails : {true, false}) {
        ryn::LaunchOptions options = capturing();
        options.executable = RYN_FIXTURE_COMPOSITION_GPU_PREPARATION;
        // A later option replaces the runner's endpoint.
        if (startUpFails) options.extraArguments = {"--ryn-control=ipc:///nonexistent-ryn-folder/control"};
        auto process = launchFixture(options);
        ASSERT_TRUE(process);
        // A failed start-up exits by itself and is only waited for, while a running composition
        // has to be stopped.
        std::optional<ryn::ExitStatus> ended = startUpFails ? process->waitForExit(10s) : process->stop();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ended->exited);
        EXPECT_EQ(ended->code, startUpFails ? 1 : 0);
        const std::string log = process->standardError();
        // find returns the first occurrence of each line. Checking both positions against npos
        // first keeps a missing line from being reported only as a wrong order.
        const size_t waited = log.find("gpu preparation: waited for");
        const size_t cleanUp = log.find("gpu preparation: exit-time clean-up");
        EXPECT_NE(waited, std::string::npos) << startUpFails << ": " << log;
        EXPECT_NE(cleanUp, std::string::npos) << startUpFails << ": " << log;
        EXPECT_LT(waited, cleanUp) << startUpFails << ": " << log;
    }
}

// `name` names the test case, and `logged` is a fragment that must appear in the captured standard
// error.
struct StartupFailure {
    const char *name;
    const char *executable;
    std::vector<std::string> arguments;
    const char *logged;
};

// googletest calls this to print a parameter, so a failure shows the case's name.
void PrintTo(const StartupFailure &failure, std::ostream *stream) {
    *stream << failure.name;
}

class RynRunnerStartupFailureTest : public testing::TestWithParam<StartupFailure> {};

// A failure during start-up must be logged and end the process with status 1 before any lifecycle
// entry point has run.
TEST_P(RynRunnerStartupFailureTest, IsLoggedAndEndsTheProcessWithStatusOne) {
    ryn::LaunchOptions options = capturing();
    options.executable = GetParam().executable;
    options.extraArguments = GetParam().arguments;
    auto process = launchFixture(options);
    ASSERT_TRUE(process);
    auto ended = process->waitForExit(10s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->code, 1);
    EXPECT_TRUE(contains(process->standardError(), GetParam().logged)) << process->standardError();
    EXPECT_TRUE(lifecycleCalls(process->standardError()).empty()) << "nothing was set up";
}

// The lambda turns each case's `name` into its test-name suffix, so the names must consist of
// letters, digits and underscores only, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Startup, RynRunnerStartupFailureTest,
    testing::Values(
        StartupFailure{"AnEntryPointIsMissing",
                       RYN_FIXTURE_COMPOSITION_INCOMPLETE,
                       {},
                       "The composition couldn't be started because its rynSetInputPortValue() function couldn't be "
                       "found : "},
        StartupFailure{"TheControlEndpointCantBeBound",
                       RYN_FIXTURE_COMPOSITION,
                       // A later option replaces the runner's endpoint.
                       {"--ryn-control=ipc:///nonexistent-ryn-folder/control"},
                       "The composition couldn't start because it couldn't establish communication to be controlled "
                       "by the runner : "}),
    [](const testing::TestParamInfo<StartupFailure> &info) { return std::string(info.param.name); });

}  // namespace
