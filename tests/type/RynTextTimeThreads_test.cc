// Text and time functions that install a locale for the calling thread, called from many threads at once:
// each thread sees its own results and keeps its own locale.
#include <gtest/gtest.h>
#include <locale.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RynText.h"
#include "RynTime.h"
#include "RynTimeTestSupport.h"

using ryn::test::Held;
using ryn::test::ScopedEnvironment;
using ryn::test::ScopedTimeZone;

namespace {

class PerThreadLocales : public ::testing::TestWithParam<int> {};

TEST_P(PerThreadLocales, ConcurrentMatchingParsingAndFormatting) {
    ScopedEnvironment locale("LC_ALL", "C.UTF-8");
    ScopedTimeZone zone(ryn::test::newYorkZone);
    const RynTime time = 611675110;  // 2020-05-20 13:45:10 UTC
    std::atomic<int> failures{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < GetParam(); ++t)
        threads.emplace_back([&, t] {
            // Half of the threads run with a locale of their own, which must still be theirs afterwards.
            locale_t own = t % 2 ? newlocale(LC_ALL_MASK, "C", nullptr) : nullptr;
            if (own) uselocale(own);
            locale_t before = uselocale(nullptr);
            for (int i = 0; i < 200; ++i) {
                RynTextComparison wildcard{RynTextComparison_MatchesWildcard, true};
                if (!RynText_compare("caf\xC3\xA9 au lait", "caf? *", wildcard)) ++failures;
                Held text(RynTime_formatWithLocale(time + i, 2, "C.UTF-8"));
                if (RynTime_makeFromUnknownFormat(text.get()) != time + i) ++failures;
                if (RynTime_makeFromISO8601("2020-05-20T13:45:10Z") != time) ++failures;
                if (uselocale(nullptr) != before) ++failures;
            }
            if (own) {
                uselocale(LC_GLOBAL_LOCALE);
                freelocale(own);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, PerThreadLocales, ::testing::Values(1, 4, 8));

}  // namespace
