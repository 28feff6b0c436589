// The ring that holds queued work: first in, first out whatever its growth and wrap-around.
#include "DispatchRing.h"

#include <gtest/gtest.h>

namespace {

/// Pushes `count` consecutive numbers starting at `next`; returns the number after the last.
int pushRun(ryn::DispatchRing<int> &ring, int next, int count) {
    for (int i = 0; i < count; ++i)
        ring.push_back(next++);
    return next;
}

/// Pops `count` items, expecting consecutive numbers from `expected`; returns the number after the last.
int popRun(ryn::DispatchRing<int> &ring, int expected, int count) {
    for (int i = 0; i < count; ++i) {
        EXPECT_FALSE(ring.empty());
        EXPECT_EQ(ring.front(), expected);
        ring.pop_front();
        ++expected;
    }
    return expected;
}

TEST(DispatchRing, KeepsItsOrderThroughWrapAroundAndGrowth) {
    struct Step {
        int push;
        int pop;
    };
    // Starting with 64 slots: fill partly, drain so the next pushes wrap, then outgrow the storage while wrapped;
    // last a burst beyond the kept capacity, whose storage is given back once drained.
    const Step steps[] = {{50, 40}, {60, 0}, {100, 170}, {5000, 5000}, {10, 5}, {0, 5}};
    ryn::DispatchRing<int> ring;
    int pushed = 0, popped = 0;
    for (const Step &step : steps) {
        pushed = pushRun(ring, pushed, step.push);
        popped = popRun(ring, popped, step.pop);
        EXPECT_EQ(ring.size(), static_cast<size_t>(pushed - popped));
    }
    EXPECT_TRUE(ring.empty());
}

}  // namespace
