// The runner-exit watch: the runner's going clears the connection and asks the composition to stop; closing the
// connection calls the watch off.
#include "RynRunnerExitWatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "RynConnectedRuntimeTestSupport.h"
#include "RynControlChannel.h"
#include "RynRunnerConnection.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"
#include "RynTelemetryPublisher.h"
#include "RynTestSupport.h"

namespace {

// A pipe stands for the runner: the watch is given the read end, and closing the write end gives
// that end end of file, as a runner exit would.
TEST(RynRunnerExitWatchTest, TheRunnerPipeClosingClearsTheConnectionAndAsksToStop) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        RynRuntimeState runtimeState;
        runtimeState.createPersistentState("");
        RynRuntimePersistentState *persistentState = runtimeState.getPersistentState();
        RynRunnerConnection *connection = persistentState->getRunnerConnection();
        persistentState->openRunnerConnection(nullptr, ryn::test::uniqueInprocEndpoint("control").c_str(),
                                              ryn::test::uniqueInprocEndpoint("telemetry").c_str(), pipeEnds[0]);
        persistentState->getRunnerExitWatch()->start();
        EXPECT_TRUE(connection->isRunnerPresent());
        close(pipeEnds[1]);
        // The watch sees the exit on its own thread, so the test polls for the connection to
        // clear.
        EXPECT_TRUE(ryn::test::waitUntil([&] { return !connection->isRunnerPresent(); }));
        EXPECT_TRUE(persistentState->isStopRequested());
        // The heartbeat and the control channel are cleaned up before the connection is closed.
        persistentState->getTelemetryPublisher()->stopSendingAndCleanUpHeartbeat();
        persistentState->getControlChannel()->cleanUp();
        persistentState->closeRunnerConnection();
    }
    close(pipeEnds[0]);
}

// The connection is closed while the runner is still present, so no stop may be requested, and
// closing the write end later, outside the runtime's scope, must affect nothing.
TEST(RynRunnerExitWatchTest, ClosingTheConnectionCallsTheRunnerPipeWatchOff) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        RynRuntimeState runtimeState;
        runtimeState.createPersistentState("");
        RynRuntimePersistentState *persistentState = runtimeState.getPersistentState();
        persistentState->openRunnerConnection(nullptr, nullptr, nullptr, pipeEnds[0]);
        persistentState->getRunnerExitWatch()->start();
        persistentState->closeRunnerConnection();
        EXPECT_FALSE(runtimeState.getPersistentState()->isStopRequested());
    }
    // The runner leaving after the runtime has gone touches nothing.
    close(pipeEnds[1]);
    // The read end is closed last, once nothing in the runtime can still be watching it.
    close(pipeEnds[0]);
}

}  // namespace
