// Allow Changes (RynInteger): which values pass, when the output fires, and the state it keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RynNodeTestSupport.h"
#include "ryn.event.allowChanges2.RynInteger.h"

namespace {

using Instance = ryn::test::NodeInstance<decltype(&ryn_event_allowChanges2_RynInteger__nodeInstanceFini)>;

// Pairs the instance with its fini function, which runs when the Instance is destroyed.
Instance makeInstance() {
    return Instance(ryn_event_allowChanges2_RynInteger__nodeInstanceInit(),
                    ryn_event_allowChanges2_RynInteger__nodeInstanceFini);
}

/// One execution: the input (with or without an event at value; without means a refresh) and what should come out.
struct Step {
    RynInteger value;
    bool valueEvent;
    bool fires;
    // This is the value the case expects in the output cell after the step.
    RynInteger output;  ///< the output cell afterwards (unchanged when nothing fires)
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

class AllowChangesTest : public ryn::test::NodeTest {};

TEST_F(AllowChangesTest, PassesTheFirstValueAndThenOnlyChanges) {
    // The starting value for the output cell, distinct from every value used in the cases.
    const RynInteger untouched = -12345;
    const Case cases[] = {
        {"repeats are held back",
         {{5, true, true, 5}, {5, true, false, 5}, {6, true, true, 6}, {6, true, false, 6}, {5, true, true, 5}}},
        {"the first value passes even when it is the default", {{0, true, true, 0}, {0, true, false, 0}}},
        {"a refresh compares like a value event",
         {{7, false, true, 7}, {7, false, false, 7}, {8, false, true, 8}, {8, true, false, 8}}},
        {"the extremes are values like any other",
         {{INT64_MIN, true, true, INT64_MIN},
          {INT64_MAX, true, true, INT64_MAX},
          {INT64_MAX, true, false, INT64_MAX},
          {INT64_MIN, true, true, INT64_MIN}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new instance, so each one starts with isFirstEvent set.
        Instance instance = makeInstance();
        RynInteger changedValue = untouched;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step &step = c.steps[i];
            // Reset on each step, so the check sees only whether this step fired.
            bool changedValueEvent = false;
            ryn_event_allowChanges2_RynInteger__nodeInstanceEvent(instance.cell(), step.value, step.valueEvent,
                                                                  &changedValue, &changedValueEvent);
            EXPECT_EQ(changedValueEvent, step.fires);
            EXPECT_EQ(changedValue, step.output);
        }
    }
}

TEST_F(AllowChangesTest, InitRegistersOneBlockThatTheLastReleaseFrees) {
    // Counts heap blocks before creating the instance, to show that init registers exactly one and
    // fini frees it.
    const unsigned long before = RynHeap_countRegistered();
    {
        Instance instance = makeInstance();
        EXPECT_EQ(RynHeap_countRegistered(), before + 1);
        // The cell holds a pointer to the instance's state, which is read directly here.
        auto *state = static_cast<ryn_event_allowChanges2_RynInteger_instanceData *>(*instance.cell());
        EXPECT_TRUE(state->isFirstEvent);
        RynInteger changedValue = 0;
        bool changedValueEvent = false;
        ryn_event_allowChanges2_RynInteger__nodeInstanceEvent(instance.cell(), 3, true, &changedValue,
                                                              &changedValueEvent);
        // After the first event, isFirstEvent is cleared and lastValue holds 3, so the next 3
        // would be held back.
        EXPECT_FALSE(state->isFirstEvent);
        EXPECT_EQ(state->lastValue, 3);
    }
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

}  // namespace
