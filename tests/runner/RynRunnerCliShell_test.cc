// `ryn-runner shell` driven by a script on standard input, as a user's script drives it: the fixture composition for
// the line commands and their errors, the real one for saving an image.
#include <gtest/gtest.h>

#include "RynRunnerCliTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::CliProcess;
using ryn::test::contains;
using ryn::test::runCli;
using ryn::test::ScratchFolder;

TEST(RynRunnerCliShellTest, AScriptSetsFiresAndReadsValues) {
    std::string output, errors;
    // The expected 384000 is 800 × 480, so the fixture's height starts at 480.
    const std::string script =
        "# the fixture multiplies width by height\n"
        "set width 800\n"
        "fire width\n"
        "get product\n"
        "set Multiply:a 3\n"
        "get Multiply:a\n"
        "get width\n"
        "pause\n"
        "unpause\n"
        "fire ManualTrigger:spunOff\n"
        "get product\n"
        "stop\n"
        "get product\n";
    EXPECT_EQ(runCli({"shell", "--composition", RYN_FIXTURE_COMPOSITION}, &output, &errors, script), 0) << errors;
    // The outputs are the product, Multiply:a, width and the product again; the get after stop
    // prints nothing. pause, unpause and firing the manual trigger print nothing either.
    EXPECT_EQ(output, "384000\n3\n800\n384000\n") << "nothing runs after stop";
    EXPECT_FALSE(contains(errors, "error")) << errors;
}

TEST(RynRunnerCliShellTest, AFailedCommandSaysWhyAndTheScriptGoesOnButEndsWithStatusOne) {
    std::string output, errors;
    const std::string script =
        "get bogus\n"
        "set width abc\n"
        "set bogus 1\n"
        "set Nowhere:value 1\n"
        "fire bogus\n"
        "save\n"
        "save frame.png\n"
        "paint\n"
        "set height 2\n"
        "fire height\n"
        "get product\n";
    // Any failed line makes the exit status 1, even though later lines ran.
    EXPECT_EQ(runCli({"shell", "--composition", RYN_FIXTURE_COMPOSITION}, &output, &errors, script), 1);
    EXPECT_EQ(output, "1280\n");
    // Each error names the script line it came from.
    for (const char *message : {
             "ryn-runner: error: line 1: no published input or output 'bogus'",
             "line 2: 'abc' is not a JSON value",
             "line 3: no published input 'bogus' (the inputs are time, width, height, mode; a port is NODE:PORT)",
             "line 4: the composition has no port Nowhere:value that holds a value",
             "line 5: no published input 'bogus' to fire",
             "line 6: save needs a file name",
             "line 7: the composition publishes no image to save",
             "line 8: unknown command 'paint' (help lists them)",
         })
        EXPECT_TRUE(contains(errors, message)) << message << "\n" << errors;
}

TEST(RynRunnerCliShellTest, CtrlCEndsAnInteractiveSessionCleanly) {
    CliProcess shell({"shell", "--composition", RYN_FIXTURE_COMPOSITION}, "set width 2\nget width\n", true);
    // The shell waits for more input once it has answered.
    ASSERT_TRUE(ryn::test::waitUntil([&] { return shell.standardOutput() == "2\n"; }, 20s));
    shell.signal(SIGINT);
    // 130 is the shell convention of 128 plus SIGINT's number, 2.
    EXPECT_EQ(shell.wait(20s), 130) << shell.standardError();
}

TEST(RynRunnerCliShellTest, AScriptedSessionSavesTheRenderedImage) {
    // This needs the real composition, which publishes an image; the fixture does not.
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    std::string output, errors;
    const std::string script = "save " + (folder / "early.png") +
                               "\n"
                               "set width 40\n"
                               "set height 20\n"
                               "set time 1.25\n"
                               "set ChangeSpeed:speed 2\n"
                               "fire time width height\n"
                               "save " +
                               (folder / "frame.png") +
                               "\n"
                               "get ChangeSpeed:speed\n"
                               "get outputImage\n";
    // The early save fails, so the status is 1, but the lines after it still run.
    EXPECT_EQ(runCli({"shell"}, &output, &errors, script), 1) << "the early save has no image yet";
    EXPECT_TRUE(contains(errors, "line 1: there is no image yet: fire an event first")) << errors;
    // get prints the speed as the JSON number 2.0, and an image by its size in pixels.
    EXPECT_EQ(output, "2.0\n{\"pixelsWide\":40,\"pixelsHigh\":20}\n") << "an image by its size";
    ryn::test::PngImage image = ryn::test::readPng(folder / "frame.png");
    ASSERT_TRUE(image.ok) << errors;
    EXPECT_EQ(image.width, 40u);
    EXPECT_EQ(image.height, 20u);
    // The failed early save leaves no file behind; only frame.png exists.
    EXPECT_EQ(folder.list(), std::vector<std::string>{"frame.png"});
}

}  // namespace
