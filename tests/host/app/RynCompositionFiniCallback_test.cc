// Fini callbacks reach the runtime through the calling thread's composition state. This program stands in
// for the runtime with its own rynAddCompositionFiniCallback, found by name like the real one.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RynCompositionState.h"

namespace {
std::vector<std::pair<RynCompositionState *, void (*)(void)>> callbacksAdded;
void finiA() {}
void finiB() {}
}  // namespace

extern "C" void rynAddCompositionFiniCallback(RynCompositionState *state, void (*callback)(void)) {
    callbacksAdded.emplace_back(state, callback);
}

namespace {

TEST(RynCompositionFiniCallbackTest, GoesToTheRuntimeWithTheThreadsCurrentState) {
    callbacksAdded.clear();
    RynCompositionState *top = rynCreateCompositionState(nullptr, "Top");
    RynCompositionState *sub = rynCreateCompositionState(nullptr, "Top/Sub");
    rynAddCompositionStateToThreadLocalStorage(top);
    // Each call is expected to carry the state current at that moment: top here, sub after the
    // next add.
    RynAddCompositionFiniCallback(finiA);
    rynAddCompositionStateToThreadLocalStorage(sub);
    RynAddCompositionFiniCallback(finiB);
    // Two removes empty this thread's stack again for later tests in the same process.
    rynRemoveCompositionStateFromThreadLocalStorage();
    rynRemoveCompositionStateFromThreadLocalStorage();

    ASSERT_EQ(callbacksAdded.size(), 2u);
    EXPECT_EQ(callbacksAdded[0], std::make_pair(top, &finiA));
    EXPECT_EQ(callbacksAdded[1], std::make_pair(sub, &finiB));
    rynFreeCompositionState(sub);
    rynFreeCompositionState(top);
}

TEST(RynCompositionFiniCallbackTest, WithoutACurrentStateNothingReachesTheRuntime) {
    callbacksAdded.clear();
    testing::internal::CaptureStderr();
    RynAddCompositionFiniCallback(finiA);
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Warning: no composition state on this thread"), std::string::npos) << output;
    EXPECT_TRUE(callbacksAdded.empty());
}

}  // namespace
