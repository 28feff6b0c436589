// Spin Off Event: its node function fires the trigger once per execution.
#include <gtest/gtest.h>

#include <atomic>

#include "ryn.event.spinOffEvent2.h"

namespace {

std::atomic<int> spunOffCalls{0};  // counts the trigger's calls; written by the trigger function below

void countSpunOff() {
    spunOffCalls.fetch_add(1);
}

TEST(SpinOffEventTest, CallsItsTriggerOncePerExecutionWithOrWithoutFire) {
    for (bool fireEvent : {true, false}) {
        SCOPED_TRACE(fireEvent ? "event at fire" : "refresh only");
        spunOffCalls = 0;
        ryn_event_spinOffEvent2__nodeEvent(fireEvent, countSpunOff);
        EXPECT_EQ(spunOffCalls.load(), 1);
    }
}

}  // namespace
