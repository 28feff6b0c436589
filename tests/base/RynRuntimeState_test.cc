// The runtime state's start and stop orders in this process, without a runner connection, and the small entry
// points that reach it.
#include "RynRuntimeState.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "RynCompositionState.h"
#include "RynEventLoop.h"
#include "RynRuntime.h"
#include "RynRuntimePersistentState.h"

namespace {

/// What the composition's entry points were asked, in order. Guarded by callsMutex: instance initialisation and
/// the stop run on other threads.
std::mutex callsMutex;
std::vector<std::string> calls;
/// Set by a test: rynSetup asks for the composition to be stopped, as a node might.
bool stopDuringSetup = false;

void record(const char *call) {
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.push_back(call);
}

std::vector<std::string> recordedCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    return calls;
}

void finiCallback(void) {
    record("fini callback");
}

}  // namespace

// The compiled composition's entry points, found by name.
extern "C" {
const char *rynTopLevelCompositionIdentifier = "Top";
void rynSetup(void) {
    record("rynSetup");
    RynAddCompositionFiniCallback(finiCallback);
    if (stopDuringSetup) rynStopComposition(nullptr);
}
void rynCleanup(void) {
    record("rynCleanup");
}
void rynInstanceInit(void) {
    record("rynInstanceInit");
}
void rynInstanceFini(void) {
    record("rynInstanceFini");
}
void rynInstanceTriggerStart(void) {
    record("rynInstanceTriggerStart");
}
void rynInstanceTriggerStop(void) {
    record("rynInstanceTriggerStop");
}
void rynSetInputPortValue(const char *, const char *) {}
int getPublishedInputPortCount(void) {
    return 0;
}
int getPublishedOutputPortCount(void) {
    return 0;
}
const char **getPublishedInputPortNames(void) {
    return nullptr;
}
const char **getPublishedOutputPortNames(void) {
    return nullptr;
}
const char **getPublishedInputPortTypes(void) {
    return nullptr;
}
const char **getPublishedOutputPortTypes(void) {
    return nullptr;
}
const char **getPublishedInputPortDetails(void) {
    return nullptr;
}
const char **getPublishedOutputPortDetails(void) {
    return nullptr;
}
void firePublishedInputPortEvent(const char **, unsigned int) {}
void setPublishedInputPortValue(const char *, const char *) {}
char *getPublishedInputPortValue(const char *, int) {
    return nullptr;
}
char *getPublishedOutputPortValue(const char *, int) {
    return nullptr;
}
}

namespace {

/// Starts a composition in this process as `main` would, without a runner connection; the runner "is" this
/// process, so no force-quit is ever armed.
void startInProcess(bool startPaused) {
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.clear();
    }
    void *program = dlopen(nullptr, RTLD_LAZY);
    rynInitInProcess(nullptr, nullptr, nullptr, startPaused, getpid(), -1, false, "", program, nullptr, false);
    dlclose(program);
    ASSERT_TRUE(ryn::hasStartedComposition());
}

/// Serves the main thread's event loop until the composition has stopped, then finalises and destroys it.
void runUntilStoppedAndFinish() {
    while (!rynIsCurrentCompositionStopped())
        RynEventLoop_processEvent(0);
    rynFiniRuntimeState(rynFini());
}

// First: it needs a process in which no runtime state has been made yet.
TEST(RynRuntimeStateTest, EntryPointsWithoutARuntimeState) {
    EXPECT_EQ(rynGetRunnerPid(nullptr), -1);
    char *directory = rynGetWorkingDirectory(nullptr);
    EXPECT_EQ(std::string(directory), RynRuntimePersistentState::getCurrentWorkingDirectory());
    free(directory);
    EXPECT_TRUE(rynIsCurrentCompositionStopped()) << "nothing runs that could ever stop";
    rynStopComposition(nullptr);
    rynDisableTermination(nullptr);
    rynEnableTermination(nullptr);
    EXPECT_FALSE(rynIsPaused(nullptr));
}

TEST(RynRuntimeStateTest, WithoutARunnerTheCompositionsStopRequestStopsItAtOnce) {
    startInProcess(false);
    RynCompositionState state = {rynRuntimeState, ""};
    EXPECT_EQ(rynGetRunnerPid(&state), getpid());
    EXPECT_FALSE(rynIsCurrentCompositionStopped());
    rynStopComposition(&state);
    runUntilStoppedAndFinish();
    EXPECT_EQ(recordedCalls(),
              (std::vector<std::string>{"rynSetup", "rynInstanceInit", "rynInstanceTriggerStart",
                                        "rynInstanceTriggerStop", "rynInstanceFini", "fini callback", "rynCleanup"}));
}

TEST(RynRuntimeStateTest, AStopAskedForDuringSetUpWaitsUntilTheCompositionHasStarted) {
    stopDuringSetup = true;
    startInProcess(false);
    stopDuringSetup = false;
    runUntilStoppedAndFinish();
    EXPECT_EQ(recordedCalls(),
              (std::vector<std::string>{"rynSetup", "rynInstanceInit", "rynInstanceTriggerStart",
                                        "rynInstanceTriggerStop", "rynInstanceFini", "fini callback", "rynCleanup"}))
        << "the stop ran once, after the start, never alongside the set-up";
}

TEST(RynRuntimeStateTest, AStopOfACompositionNeverUnpausedLeavesTheInstanceAlone) {
    startInProcess(true);
    RynCompositionState state = {rynRuntimeState, ""};
    EXPECT_TRUE(rynIsPaused(&state));
    rynStopComposition(&state);
    runUntilStoppedAndFinish();
    EXPECT_EQ(recordedCalls(), (std::vector<std::string>{"rynSetup", "fini callback", "rynCleanup"}));
}

TEST(RynRuntimeStateTest, AReplacingStopSkipsTheFiniCallbacksAndASecondStopDoesNothing) {
    startInProcess(false);
    RynRuntimeState *runtimeState = static_cast<RynRuntimeState *>(rynRuntimeState);
    runtimeState->pauseComposition();
    // A negative timeout: no force-quit, and nothing more after the stop itself.
    runtimeState->stopCompositionAsOrderedByRunner(true, -1, false);
    runtimeState->stopComposition(false, -1);
    runUntilStoppedAndFinish();
    EXPECT_EQ(recordedCalls(), (std::vector<std::string>{"rynSetup", "rynInstanceInit", "rynInstanceTriggerStart",
                                                         "rynInstanceTriggerStop", "rynInstanceFini", "rynCleanup"}))
        << "paused already: no second trigger stop; replaced: no fini callbacks; stopped once";
}

TEST(RynRuntimeStateTest, TheTerminationGuardCountsAndNeverGoesBelowZero) {
    RynRuntimeState runtimeState;
    RynCompositionState state = {&runtimeState, ""};
    EXPECT_TRUE(runtimeState.mayBeTerminated());
    rynEnableTermination(&state);
    EXPECT_TRUE(runtimeState.mayBeTerminated());
    rynDisableTermination(&state);
    rynDisableTermination(&state);
    rynEnableTermination(&state);
    EXPECT_FALSE(runtimeState.mayBeTerminated());
    rynEnableTermination(&state);
    EXPECT_TRUE(runtimeState.mayBeTerminated());
    rynDisableTermination(&state);
    EXPECT_FALSE(runtimeState.mayBeTerminated()) << "the extra enable before didn't leave a credit";
}

}  // namespace
