// Change Speed: the output time for sequences of time, speed and reset events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RynNodeTestSupport.h"
#include "ryn.time.changeSpeed.h"

namespace {

using Instance = ryn::test::NodeInstance<decltype(&ryn_time_changeSpeed__nodeInstanceFini)>;

/// One execution: the inputs (time and speed are always present; the flags say which had events) and the outcome.
struct Step {
    // The time input; the node reads it only at steps whose timeEvent flag is set, and speed
    // likewise only with speedEvent, as the cases below show.
    RynReal time;
    bool timeEvent;
    RynReal speed;
    bool speedEvent;
    bool resetEvent;
    // Whether the node is expected to raise its output event at this step.
    bool fires;
    RynReal output;  ///< the output cell afterwards (unchanged when nothing fires)
};

// A named run of steps driven through one fresh instance, so state carries from step to step but
// never between cases.
struct Case {
    std::string name;
    std::vector<Step> steps;
};

class ChangeSpeedTest : public ryn::test::NodeTest {};

TEST_F(ChangeSpeedTest, ScalesTheTimeSinceThePreviousTimeEvent) {
    // The output cell's starting value: every case's first step is expected to fire, so a first
    // step that fails to write the cell leaves -99 and fails the comparison.
    const RynReal untouched = -99;
    // Traced with output = last output + (time − last time event's time) × speed: speed 3 after
    // 1.0 gives 1 + (2 − 1) × 3 = 4; a reset at 6 after 5 gives 0 + 1 × 1 = 1; a lone reset keeps
    // 10, then 6.5 gives 0 + (6.5 − 5) × 2 = 3.
    const Case cases[] = {
        {"speed 1 follows the time",
         {{0.5, true, 1, true, false, true, 0.5},
          {1.0, true, 1, false, false, true, 1.0},
          {2.0, true, 1, false, false, true, 2.0}}},
        {"speed 2 from the start doubles it",
         {{0.5, true, 2, true, false, true, 1.0},
          {1.0, true, 2, false, false, true, 2.0},
          {2.0, true, 2, false, false, true, 4.0}}},
        {"a new speed applies from then on without a jump",
         {{1.0, true, 1, false, false, true, 1.0},
          {1.0, false, 3, true, false, false, 1.0},
          {2.0, true, 3, false, false, true, 4.0}}},
        {"a reset with a time restarts from 0 plus the time since the last time event",
         {{5.0, true, 1, false, false, true, 5.0}, {6.0, true, 1, false, true, true, 1.0}}},
        {"a reset alone fires nothing; the next time event counts from the last time",
         {{5.0, true, 2, true, false, true, 10.0},
          {9.0, false, 2, false, true, false, 10.0},
          {6.5, true, 2, false, false, true, 3.0}}},
        {"the first time event gives time x speed", {{3.0, true, 0.5, false, false, true, 1.5}}},
        {"a negative speed runs backwards",
         {{1.0, true, 1, false, false, true, 1.0}, {3.0, true, -1, true, false, true, -1.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Instance instance(ryn_time_changeSpeed__nodeInstanceInit(), ryn_time_changeSpeed__nodeInstanceFini);
        // Declared outside the step loop so a step that doesn't fire can be checked to leave the
        // previous output in place.
        RynReal changedTime = untouched;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step &step = c.steps[i];
            // Cleared before each step so a true left over from the previous step can't pass a
            // step expected not to fire.
            bool changedTimeEvent = false;
            ryn_time_changeSpeed__nodeInstanceEvent(instance.cell(), step.time, step.timeEvent, step.speed,
                                                    step.speedEvent, step.resetEvent, &changedTime, &changedTimeEvent);
            EXPECT_EQ(changedTimeEvent, step.fires);
            EXPECT_DOUBLE_EQ(changedTime, step.output);
        }
    }
}

TEST_F(ChangeSpeedTest, InitRegistersOneZeroFilledBlockThatTheLastReleaseFrees) {
    const unsigned long before = RynHeap_countRegistered();
    {
        Instance instance(ryn_time_changeSpeed__nodeInstanceInit(), ryn_time_changeSpeed__nodeInstanceFini);
        EXPECT_EQ(RynHeap_countRegistered(), before + 1);
        // The instance cell holds a pointer to the node's state block, which init must have
        // zero-filled.
        auto *state = static_cast<ryn_time_changeSpeed_instanceData *>(*instance.cell());
        EXPECT_EQ(state->changedTime, 0);
        EXPECT_EQ(state->lastTime, 0);
    }
    // Leaving the scope runs the instance's fini; the registered count must fall back to where it
    // began.
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

}  // namespace
