// `ryn-runner watch`: telemetry printed one message a line while the runner fires the time input.
#include <gtest/gtest.h>

#include "RynRunnerCliTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::CliProcess;
using ryn::test::contains;
using ryn::test::runCli;

// Runs `ryn-runner watch` on the fixture composition and checks its output of one message per
// line. With events and a port subscribed, the output starts with the port's value and later lines
// show nodes, ports and finished events. Without subscriptions, only published outputs and
// finished events appear. With --all, statistics arrive, and Ctrl-C then ends the runner with
// status 0. The first two tests pass --duration so the runner ends by itself under runCli; the
// last uses CliProcess so it can read output while the runner is still going.
TEST(RynRunnerCliWatchTest, PrintsTheSubscribedTelemetryForAWhile) {
    std::string output, errors;
    ASSERT_EQ(runCli({"watch", "--composition", RYN_FIXTURE_COMPOSITION, "--events", "--port", "Multiply:product",
                      "--fps", "20", "--duration", "0.5"},
                     &output, &errors),
              0)
        << errors;
    // rfind at position 0 checks that the output begins with this line.
    EXPECT_EQ(output.rfind("Multiply:product = 0\n", 0), 0u) << output;
    for (const char *line :
         {"  node started      PublishedInputs\n", "  node started      Multiply\n",
          "  output port       Multiply:product  event+data  307200\n", "  input port        Multiply:a  event+data\n",
          "  published output  product  data  307200\n", "  event finished\n"})
        EXPECT_TRUE(contains(output, line)) << line << output;
    EXPECT_FALSE(contains(output, "stats")) << "statistics only with --all";
}

TEST(RynRunnerCliWatchTest, WithoutSubscriptionsOnlyWhatIsAlwaysSentShows) {
    std::string output, errors;
    ASSERT_EQ(runCli({"watch", "--composition", RYN_FIXTURE_COMPOSITION, "--fps", "20", "--duration", "0.3"}, &output,
                     &errors),
              0)
        << errors;
    EXPECT_TRUE(contains(output, "  published output  product  data  307200\n")) << output;
    EXPECT_TRUE(contains(output, "  event finished\n")) << output;
    // Node messages appear only when subscribed to, so none may show here, though published
    // outputs and finished events still do.
    EXPECT_FALSE(contains(output, "node started")) << output;
}

TEST(RynRunnerCliWatchTest, CtrlCStopsWatchingAndTheComposition) {
    CliProcess watch({"watch", "--composition", RYN_FIXTURE_COMPOSITION, "--all", "--fps", "50"});
    // Statistics come with the heartbeat, every 500 ms once the runner has slowed it: wait for one as well.
    EXPECT_TRUE(ryn::test::waitUntil(
        [&] {
            const std::string shown = watch.standardOutput();
            // The test waits for both events and statistics, so at least one heartbeat has come
            // before the interrupt.
            return contains(shown, "event finished") && contains(shown, "stats             CPU user ");
        },
        20s))
        << "--all shows events and statistics";
    watch.signal(SIGINT);
    // Ctrl-C is the normal way to end watch, so it exits 0, unlike an interrupted render, which
    // gives 130.
    EXPECT_EQ(watch.wait(20s), 0) << watch.standardError();
}

}  // namespace
