// ryn-runner's command line as a user meets it: help for the command and each subcommand, bad command lines
// refused with status 2, the message and the usage, and compositions that can't be run reported with status 1.
// None of these needs the real composition.
#include <gtest/gtest.h>

#include "RynRunnerCliTestSupport.h"

namespace {

using ryn::test::contains;
using ryn::test::runCli;

// Help is reached three ways (`--help`, `-h` and the `help` command), placed before or after a
// subcommand's name, and every way must succeed with status 0 and print only on standard output.
TEST(RynRunnerCliCommandLineTest, HelpIsPrintedOnStandardOutputForTheCommandAndEachSubcommand) {
    struct Case {
        std::vector<std::string> arguments;
        const char *usage;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: ryn-runner [--composition PATH] COMMAND"},
        {{"help"}, "Usage: ryn-runner [--composition PATH] COMMAND"},
        {{"-h"}, "Usage: ryn-runner [--composition PATH] COMMAND"},
        {{"render", "--help"}, "Usage: ryn-runner render"},
        {{"help", "render"}, "Usage: ryn-runner render"},
        {{"--help", "info"}, "Usage: ryn-runner info"},
        {{"watch", "-h"}, "Usage: ryn-runner watch"},
        {{"shell", "--help"}, "Usage: ryn-runner shell"},
    };
    for (const Case &c : cases) {
        std::string output, errors;
        EXPECT_EQ(runCli(c.arguments, &output, &errors), 0) << c.arguments[0] << errors;
        // `rfind(usage, 0)` only looks for a match starting at position 0, so a result of 0 means
        // the output begins with the usage line rather than merely containing it.
        EXPECT_EQ(output.rfind(c.usage, 0), 0u) << c.arguments[0] << ": " << output;
        EXPECT_EQ(errors, "");
    }
    std::string output;
    // Only standard output is passed here. The option list below is checked against the render
    // help text.
    runCli({"render", "--help"}, &output);
    // Each option must appear with its value placeholder as written, e.g. "--size WxH", so
    // renaming a placeholder in the help text breaks this check.
    for (const char *option : {"--size WxH", "--time START[:END]", "--fps N", "--frames N", "--speed X",
                               "--depth 8|16|32", "--shader FILE", "--out PATTERN", "--composition PATH"})
        EXPECT_TRUE(contains(output, option)) << option;
    runCli({"shell", "--help"}, &output);
    for (const char *command :
         {"set NAME JSON", "fire [NAME...]", "get NAME", "pause, unpause", "save FILE.png", "stop"})
        EXPECT_TRUE(contains(output, command)) << command;
}

// Every refusal here comes from parsing the command line, so no composition is needed. Each case
// gives a substring of the first error line and the usage expected after it.
TEST(RynRunnerCliCommandLineTest, BadCommandLinesExitWithStatusTwoTheReasonAndTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        const char *message;
        const char *usage;
    };
    // The command's usage is matched without its trailing "COMMAND", so it is a prefix of the full
    // usage line asserted in the help test.
    const char *const main = "Usage: ryn-runner [--composition PATH]";
    const char *const render = "Usage: ryn-runner render";
    const Case cases[] = {
        {{}, "ryn-runner: error: no command given", main},
        {{"paint"}, "ryn-runner: error: no command 'paint'", main},
        {{"--bogus", "render"}, "ryn-runner: error: unknown option '--bogus'", main},
        {{"help", "paint"}, "no command 'paint'", main},
        {{"render", "--size", "640"}, "ryn-runner: error: invalid size '640'", render},
        {{"render", "--size=0x480"}, "invalid size '0x480'", render},
        {{"render", "--size", "640x-480"}, "invalid size '640x-480'", render},
        {{"render", "--time", "3:1"}, "the end must come after the start", render},
        {{"render", "--time", "soon"}, "invalid time 'soon'", render},
        {{"render", "--fps", "0"}, "--fps must be above 0", render},
        {{"render", "--frames", "0"}, "'0' is not a whole number from 1", render},
        {{"render", "--frames", "3", "--time", "0:1"}, "not both", render},
        {{"render", "--depth", "24"}, "invalid depth '24'", render},
        {{"render", "--jobs", "0"}, "'0' is not a whole number from 1 to 16", render},
        {{"render", "--speed", "fast"}, "'fast' is not a number", render},
        {{"render", "--out", "frame-%s.png"}, "has '%s'", render},
        {{"render", "--out", "%d-%d.png"}, "more than one frame number", render},
        {{"render", "--frames", "3", "--out", "still.png"}, "has no frame number", render},
        {{"render", "--out", ""}, "the output pattern is empty", render},
        {{"render", "--shader="}, "--shader needs a file", render},
        {{"render", "--bogus"}, "unknown option '--bogus'", render},
        {{"render", "--size"}, "option --size needs a value", render},
        {{"render", "extra"}, "unexpected argument 'extra'", render},
        {{"render", "--quiet=yes"}, "option --quiet takes no value", render},
        {{"info", "--fps", "3"}, "ryn-runner: error: unknown option '--fps'", "Usage: ryn-runner info"},
        {{"watch", "--port", "speed"}, "'speed' is no port identifier", "Usage: ryn-runner watch"},
        {{"watch", "--fps", "-1"}, "--fps must be from 0 to 1000", "Usage: ryn-runner watch"},
        {{"watch", "--events=1"}, "option --events takes no value", "Usage: ryn-runner watch"},
        {{"shell", "script.txt"}, "ryn-runner: error: unexpected argument 'script.txt'", "Usage: ryn-runner shell"},
    };
    for (const Case &c : cases) {
        // The label is the first and last argument, e.g. "render 640" for `render --size 640`. The
        // empty case gets "(nothing)" because `arguments[0]` doesn't exist there.
        std::string what = c.arguments.empty() ? "(nothing)" : c.arguments[0] + " " + c.arguments.back();
        std::string output, errors;
        EXPECT_EQ(runCli(c.arguments, &output, &errors), 2) << what;
        // Errors read alike whichever command met them: the message first, then the usage.
        EXPECT_EQ(errors.rfind("ryn-runner: error: ", 0), 0u) << what << ": " << errors;
        // The message must be on the first line of standard error. If there is no newline, `find`
        // returns npos and `substr` keeps the whole text.
        EXPECT_TRUE(contains(errors.substr(0, errors.find('\n')), c.message)) << what << ": " << errors;
        EXPECT_TRUE(contains(errors, c.usage)) << what << ": " << errors;
        // A refusal writes nothing on standard output, so help text can't be mistaken for an
        // error.
        EXPECT_EQ(output, "") << what;
    }
}

// Status 1 marks a command line that parsed but couldn't run. `--composition` is accepted both
// before the command and after it.
TEST(RynRunnerCliCommandLineTest, CompositionsThatCantRunAreReportedWithStatusOne) {
    ryn::test::ScratchFolder folder;
    // The file has a shebang but serves as the composition that is refused as "not executable".
    ryn::test::writeFile(folder / "not-executable", "#!/bin/sh\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // `/bin/false` and `/bin/true` stand in as compositions that start and end at once.
    const Case cases[] = {
        {{"info", "--composition", folder / "missing"},
         ("ryn-runner: error: can't run the composition " + (folder / "missing") + ": No such file or directory")},
        {{"--composition", folder / "not-executable", "info"}, "not executable"},
        {{"info", "--composition", folder.path}, "not a file"},
        // A program that ends at once instead of serving as a composition.
        {{"render", "--composition", "/bin/false", "--out", folder / "f%d.png"},
         "ryn-runner: error: the composition failed to start: it exited with status 1"},
        {{"shell", "--composition", "/bin/false"}, "the composition failed to start: it exited with status 1"},
        // The shader is read before the composition starts.
        {{"render", "--composition", "/bin/true", "--shader", folder / "missing.glsl"},
         ("can't read the shader file " + (folder / "missing.glsl") + ": No such file or directory")},
        // A composition without an image to render.
        {{"render", "--composition", RYN_FIXTURE_COMPOSITION, "--out", folder / "f%d.png"},
         "ryn-runner: error: the composition publishes no image output"},
    };
    for (const Case &c : cases) {
        std::string errors;
        // Standard output isn't captured. `arguments[2]` exists in every case, since the shortest
        // list, the shell case, has three arguments.
        EXPECT_EQ(runCli(c.arguments, nullptr, &errors), 1) << c.arguments[0] << " " << c.arguments[2];
        EXPECT_TRUE(contains(errors, c.message)) << errors;
    }
    // Neither frames nor a shader file may appear: the only entry left is the file this test wrote
    // itself.
    EXPECT_EQ(folder.list(), std::vector<std::string>{"not-executable"}) << "nothing was written";
}

}  // namespace
