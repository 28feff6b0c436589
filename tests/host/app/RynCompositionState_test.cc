// The composition state, the per-thread current state and the worker contexts. This program doesn't contain
// the runtime, so fini callbacks have nowhere to go (RynCompositionFiniCallback_test has a runtime stand-in).

#include "RynCompositionState.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <future>
#include <string>
#include <thread>

namespace {

TEST(RynCompositionStateTest, HoldsTheRuntimeStateAndItsOwnCopyOfTheIdentifier) {
    int runtimeState = 0;
    char identifier[] = "Top/Blur";
    RynCompositionState *state = rynCreateCompositionState(&runtimeState, identifier);
    // Changing the caller's buffer after creation shows that the state keeps its own copy of the
    // identifier.
    identifier[0] = 'X';
    EXPECT_EQ(state->runtimeState, &runtimeState);
    EXPECT_STREQ(state->compositionIdentifier, "Top/Blur");
    rynFreeCompositionState(state);

    // A null identifier reads back as an empty string.
    RynCompositionState *runtimeOwn = rynCreateCompositionState(nullptr, nullptr);
    EXPECT_STREQ(runtimeOwn->compositionIdentifier, "");
    rynFreeCompositionState(runtimeOwn);
    // Freeing null is accepted and does nothing visible.
    rynFreeCompositionState(nullptr);
}

TEST(RynCompositionStateTest, ThreadLocalStatesNest) {
    RynCompositionState *outer = rynCreateCompositionState(nullptr, "Top");
    RynCompositionState *inner = rynCreateCompositionState(nullptr, "Top/Sub");
    EXPECT_EQ(rynGetCompositionStateFromThreadLocalStorage(), nullptr);
    // Adds push and removes pop, so each remove brings back the state that was current before the
    // matching add.
    rynAddCompositionStateToThreadLocalStorage(outer);
    EXPECT_EQ(rynGetCompositionStateFromThreadLocalStorage(), outer);
    rynAddCompositionStateToThreadLocalStorage(inner);
    EXPECT_EQ(rynGetCompositionStateFromThreadLocalStorage(), inner);
    rynRemoveCompositionStateFromThreadLocalStorage();
    EXPECT_EQ(rynGetCompositionStateFromThreadLocalStorage(), outer);
    rynRemoveCompositionStateFromThreadLocalStorage();
    EXPECT_EQ(rynGetCompositionStateFromThreadLocalStorage(), nullptr);

    // One remove too many is a caller's slip, not a reason to crash.
    testing::internal::CaptureStderr();
    // The stack is already empty here; the extra remove only warns and leaves no current state.
    rynRemoveCompositionStateFromThreadLocalStorage();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Warning: no composition state was added on this thread"),
              std::string::npos);
    EXPECT_EQ(rynGetCompositionStateFromThreadLocalStorage(), nullptr);
    rynFreeCompositionState(inner);
    rynFreeCompositionState(outer);
}

TEST(RynCompositionStateTest, EachThreadHasItsOwnCurrentState) {
    RynCompositionState *mine = rynCreateCompositionState(nullptr, "Top");
    RynCompositionState *theirs = rynCreateCompositionState(nullptr, "Top/Other");
    rynAddCompositionStateToThreadLocalStorage(mine);

    // The other thread adds its state while this one still holds its own, then both look.
    std::promise<void> added, looked;
    // The promises fix the order: the other thread adds its state, this thread checks its own, and
    // only then does the other thread remove its state.
    std::future<void> addedThere = added.get_future(), lookedHere = looked.get_future();
    // Starts as mine, so a null reading proves the other thread does not see this thread's current
    // state.
    RynCompositionState *seenThereAtFirst = mine;
    RynCompositionState *seenThereAfterAdd = nullptr;
    std::thread other([&] {
        seenThereAtFirst = rynGetCompositionStateFromThreadLocalStorage();
        rynAddCompositionStateToThreadLocalStorage(theirs);
        seenThereAfterAdd = rynGetCompositionStateFromThreadLocalStorage();
        added.set_value();
        // Holding its state until this thread has looked means both threads have a state added at
        // the same moment.
        lookedHere.wait();
        rynRemoveCompositionStateFromThreadLocalStorage();
    });
    addedThere.wait();
    EXPECT_EQ(rynGetCompositionStateFromThreadLocalStorage(), mine);
    looked.set_value();
    other.join();

    EXPECT_EQ(seenThereAtFirst, nullptr);
    EXPECT_EQ(seenThereAfterAdd, theirs);
    // Pops mine, which this thread added before starting the other thread.
    rynRemoveCompositionStateFromThreadLocalStorage();
    rynFreeCompositionState(theirs);
    rynFreeCompositionState(mine);
}

TEST(RynCompositionStateTest, FiniCallbackWithoutARuntimeIsDroppedWithAWarning) {
    struct Case {
        bool withState;
        const char *warning;
    };
    for (Case c : {Case{false, "Warning: no composition state on this thread"},
                   Case{true, "Warning: the runtime's rynAddCompositionFiniCallback wasn't found"}}) {
        RynCompositionState *state = rynCreateCompositionState(nullptr, "Top");
        if (c.withState) rynAddCompositionStateToThreadLocalStorage(state);
        testing::internal::CaptureStderr();
        // The lambda fails the test if a dropped callback is ever called.
        RynAddCompositionFiniCallback([] { ADD_FAILURE() << "a dropped fini callback was called"; });
        std::string output = testing::internal::GetCapturedStderr();
        EXPECT_NE(output.find(c.warning), std::string::npos) << output;
        if (c.withState) rynRemoveCompositionStateFromThreadLocalStorage();
        rynFreeCompositionState(state);
    }
}

// The record takes over the cells; a leak or a double free here shows in the sanitizer builds.
TEST(RynWorkerContextTest, TriggerWorkerContextFreesItsCells) {
    RynCompositionState *state = rynCreateCompositionState(nullptr, "Top");
    for (bool withData : {true, false}) {
        // The data cell may be null; the record must handle both a real block and none.
        void *data = withData ? malloc(64) : nullptr;
        // Both cells are malloc'd because the record frees them itself.
        auto *eventId = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
        *eventId = 17;
        RynTriggerWorkerContext *context = rynCreateTriggerWorkerContext(state, data, eventId);
        EXPECT_EQ(context->compositionState, state);
        EXPECT_EQ(context->dataCopy, data);
        EXPECT_EQ(*context->eventIdCopy, 17u);
        rynFreeTriggerWorkerContext(context);
    }
    // Freeing a null record is accepted.
    rynFreeTriggerWorkerContext(nullptr);
    // Still reading the identifier after the records are freed shows that they left the state
    // alone.
    EXPECT_STREQ(state->compositionIdentifier, "Top");  // the state is not the record's to free
    rynFreeCompositionState(state);
}

TEST(RynWorkerContextTest, PublishedInputWorkerContextHoldsTheMembersAsGiven) {
    RynCompositionState *state = rynCreateCompositionState(nullptr, "Top");
    // A literal, compared below by pointer, so the record is expected to hold the caller's
    // pointers rather than copies.
    const char *identifier = "PublishedInputs:width";
    char *value = strdup("640");
    RynPublishedInputWorkerContext *context = rynCreatePublishedInputWorkerContext(state, identifier, value, true);
    EXPECT_EQ(context->compositionState, state);
    EXPECT_EQ(context->inputPortIdentifier, identifier);
    EXPECT_EQ(context->valueAsString, value);
    EXPECT_TRUE(context->isCompositionRunning);
    // The record's members stay the caller's, so the value is freed separately.
    free(context);  // as the worker does: the record only
    free(value);
    rynFreeCompositionState(state);
}

}  // namespace
