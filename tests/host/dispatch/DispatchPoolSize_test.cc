// The pool's size: RYN_DISPATCH_THREADS sets how many threads it keeps running, and a setting that isn't a whole number
// in range falls back to the number of processors. ctest also runs this program and the other dispatch tests at fixed
// sizes (RYN_DISPATCH_THREADS=1 and 3).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "RynDispatch.h"
#include "RynTestSupport.h"
#include "WorkerPool.h"

namespace {

using ryn::WorkerPool;

TEST(DispatchPoolSize, TheSettingIsAWholeNumberInRangeOrTheProcessorCount) {
    struct Case {
        const char *setting;
        unsigned int processors;
        size_t target;
        bool reported;  ///< a word on standard error
    };
    const Case cases[] = {
        {nullptr, 8, 8, false}, {nullptr, 1, 2, false},
        {"1", 8, 1, false},     {"3", 8, 3, false},
        {"512", 8, 512, false}, {"0", 8, 8, true},
        {"513", 8, 8, true},    {"-2", 8, 8, true},
        {"", 8, 8, true},       {"four", 8, 8, true},
        {"4x", 8, 8, true},     {" 4", 8, 8, true},
        {"+4", 4, 4, true},     {"99999999999999999999", 8, 8, true},
    };
    for (const Case &c : cases) {
        std::string log =
            ryn::test::logOf([&] { EXPECT_EQ(WorkerPool::targetFromSetting(c.setting, c.processors), c.target); });
        EXPECT_EQ(!log.empty(), c.reported) << (c.setting ? c.setting : "(unset)") << ": " << log;
        if (c.reported) {
            EXPECT_NE(log.find("RYN_DISPATCH_THREADS"), std::string::npos) << log;
        }
    }
}

TEST(DispatchPoolSize, ThePoolRunsAtTheSizeTheEnvironmentAsksFor) {
    EXPECT_EQ(RynDispatch_getPoolTarget(),
              WorkerPool::targetFromSetting(std::getenv("RYN_DISPATCH_THREADS"), std::thread::hardware_concurrency()));
}

}  // namespace
