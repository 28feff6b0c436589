// The composition executable's command line: usage, licence listing, the launcher's arguments, ignored options.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RynRunnerTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::contains;
using ryn::test::launchFixture;
using ryn::test::lifecycleCalls;

// Runs the fixture composition executable through launchFixture with extra arguments and checks
// what it prints and how it ends. outputOf launches the executable with captured output and waits
// for it to end by itself. expectedListing rebuilds the licence listing from a folder so the
// output can be compared byte for byte. ExecutableCopy puts a copy of the executable in a
// temporary folder where licences can be added or left out. The usage text names the executable
// through %s, which snprintf fills in.
const char *const usage =
    "Usage: %s [options]\n"
    "Options:\n"
    "  --help                                   Display this information.\n"
    "  --ryn-licenses                           Display license information.\n";

// Printed before the listing in every case, including when no licence is found.
const char *const licenseHeader = "This composition may include software licensed under the following terms:\n\n";

std::string readFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

/// Runs the executable with `arguments` (after the runner's own) until it ends by itself; returns what it printed.
std::string outputOf(const std::string &executable, const std::vector<std::string> &arguments, int *exitCode) {
    ryn::LaunchOptions options;
    options.executable = executable;
    options.extraArguments = arguments;
    options.captureOutput = true;
    // If the launch fails, the caller gets empty text and *exitCode is left as it was.
    auto process = launchFixture(options);
    if (!process) return "";
    auto ended = process->waitForExit(10s);
    EXPECT_TRUE(ended) << "the process should end by itself";
    if (!ended) return "";
    *exitCode = ended->exited ? ended->code : 128 + ended->signal;
    return process->standardOutput();
}

/// The listing --ryn-licenses prints for a folder: its visible files in the order the system lists them.
std::string expectedListing(const std::string &folder) {
    std::string listing = licenseHeader;
    bool any = false;
    if (DIR *entries = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(entries)) {
            // Names beginning with a dot are skipped; the .hidden cases check that the executable
            // does the same.
            if (entry->d_name[0] == '.') continue;
            // Each file gets a "=== name" header padded with '=' signs, a blank line, its text and
            // three newlines. readdir's order is kept unsorted to match the order the system lists
            // them in.
            listing +=
                std::string("=== ") + entry->d_name + " =====================================================\n\n";
            listing += readFile(folder + "/" + entry->d_name);
            listing += "\n\n\n";
            any = true;
        }
        closedir(entries);
    }
    // A folder that is missing, empty or holds only hidden files gives the header followed by this
    // note.
    if (!any) listing += "(No license information found.)\n";
    return listing;
}

/// A copy of the fixture executable in a folder of its own, beside which the test arranges licence folders.
class ExecutableCopy {
public:
    ExecutableCopy() {
        char pattern[] = "/tmp/ryn-licenses-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so the folder's name is read back from pattern.
        folder = mkdtemp(pattern);
        executable = folder + "/composition";
        // Copies the fixture's bytes and makes the copy executable by its owner only. It has no
        // licenses folder until addLicense makes one.
        std::ofstream(executable, std::ios::binary) << readFile(RYN_FIXTURE_COMPOSITION);
        chmod(executable.c_str(), 0700);
    }
    // The whole folder is removed with the copy, and a failing rm fails the test.
    ~ExecutableCopy() { EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0); }

    void addLicense(const std::string &name, const std::string &text) {
        // mkdir fails without harm when the folder already exists, so licences can be added one
        // after another.
        mkdir((folder + "/licenses").c_str(), 0700);
        std::ofstream(folder + "/licenses/" + name, std::ios::binary) << text;
    }

    std::string folder;
    std::string executable;
};

TEST(RynRunnerCommandLineTest, HelpPrintsTheUsageAndStartsNothing) {
    // --help takes effect even after other options, and the process ends with status 0 after
    // printing the usage.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--ryn-licenses", "--help", "--ryn-pause"}}) {
        int code = -1;
        std::string output = outputOf(RYN_FIXTURE_COMPOSITION, arguments, &code);
        EXPECT_EQ(code, 0);
        char expected[512];
        // The expected usage names the executable by the same path the launcher ran.
        snprintf(expected, sizeof expected, usage, RYN_FIXTURE_COMPOSITION);
        EXPECT_EQ(output, expected);
    }
}

TEST(RynRunnerCommandLineTest, LicensesListTheShippedTexts) {
    int code = -1;
    std::string output = outputOf(RYN_FIXTURE_COMPOSITION, {"--ryn-licenses"}, &code);
    EXPECT_EQ(code, 0);
    std::string folder = std::string(RYN_FIXTURE_COMPOSITION);
    // The shipped licences sit in a licenses folder beside the executable.
    folder = folder.substr(0, folder.rfind('/')) + "/licenses";
    EXPECT_EQ(output, expectedListing(folder));
    for (const char *name : {"ZeroMQ", "json-c", "ICU", "Mesa", "libpng"})
        EXPECT_TRUE(contains(output, std::string("=== ") + name + " ===")) << name;
}

TEST(RynRunnerCommandLineTest, LicensesWithoutAnyToShow) {
    {
        ExecutableCopy copy;
        int code = -1;
        EXPECT_EQ(outputOf(copy.executable, {"--ryn-licenses"}, &code),
                  std::string(licenseHeader) + "(No license information found.)\n");
        EXPECT_EQ(code, 0);
    }
    {
        ExecutableCopy copy;
        // A hidden file on its own still counts as no licence.
        copy.addLicense(".hidden", "not shown");
        int code = -1;
        EXPECT_EQ(outputOf(copy.executable, {"--ryn-licenses"}, &code),
                  std::string(licenseHeader) + "(No license information found.)\n");
    }
    {
        ExecutableCopy copy;
        copy.addLicense("Alpha", "alpha terms");
        copy.addLicense(".hidden", "not shown");
        copy.addLicense("Beta", std::string(3000, 'b'));  // longer than one read
        int code = -1;
        std::string output = outputOf(copy.executable, {"--ryn-licenses"}, &code);
        EXPECT_EQ(output, expectedListing(copy.folder + "/licenses"));
        EXPECT_TRUE(
            contains(output, "=== Alpha =====================================================\n\nalpha terms\n\n\n"));
        EXPECT_FALSE(contains(output, "not shown"));
    }
}

TEST(RynRunnerCommandLineTest, LauncherArgumentsAreRemovedAndAskForTheAppHook) {
    for (bool withProcessSerialNumber : {false, true}) {
        ryn::LaunchOptions options;
        options.captureOutput = true;
        // --ryn-loader and the word after it are the launcher's arguments. not-an-option is a
        // plain operand, and --no-such-option draws getopt's diagnostic without stopping the
        // composition.
        options.extraArguments = {"--ryn-loader", "anything", "not-an-option", "--no-such-option"};
        // With a -psn_ argument, RynApp_init must appear exactly once in the lifecycle calls;
        // without it, not at all.
        if (withProcessSerialNumber) options.extraArguments.push_back("-psn_0_123");
        auto process = launchFixture(options);
        ASSERT_TRUE(process);
        EXPECT_TRUE(process->control().getPublishedOutputNames()) << "it runs despite the odd arguments";
        EXPECT_TRUE(process->stop().isCleanExit());
        std::vector<std::string> calls = lifecycleCalls(process->standardError());
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "RynApp_init"), withProcessSerialNumber ? 1 : 0);
        EXPECT_TRUE(contains(process->standardError(), "--no-such-option")) << "getopt's own diagnostic";
    }
}

}  // namespace
