// The private folder a runner makes for a composition's endpoints: gone however the runner ends, when it can clean
// up; left by a killed runner and swept by the next one; and the sweep takes nothing that isn't provably abandoned.
// TMPDIR points runners (ryn-runner and the library in this process) at a scratch folder of the test's own.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RynRunnerCliTestSupport.h"
#include "RynRunnerPrivateFolder.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::childProcessOf;
using ryn::test::CliProcess;
using ryn::test::ScratchFolder;
using ryn::test::waitUntil;
using ryn::test::writeFile;

/// Whether process `pid` has ended (a zombie has).
bool hasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    size_t close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
}

/// "NS-PID-START-" of this process, as a private folder's name carries it after "ryn-runner-".
std::string ownIdentity(unsigned long long startTimeDelta = 0, unsigned long long namespaceDelta = 0) {
    struct stat status;
    EXPECT_EQ(stat("/proc/self/ns/pid", &status), 0);
    std::ifstream file("/proc/self/stat");
    std::string line;
    std::getline(file, line);
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 0; i < 19; ++i)
        rest >> field;
    unsigned long long started = 0;
    rest >> started;
    return std::to_string(status.st_ino + namespaceDelta) + "-" + std::to_string(getpid()) + "-" +
           std::to_string(started + startTimeDelta) + "-";
}

class RynRunnerCliPrivateFolderTest : public testing::Test {
protected:
    void SetUp() override {
        const char *previous = getenv("TMPDIR");
        if (previous) previousTmpdir = previous;
        setenv("TMPDIR", scratch.path.c_str(), 1);
    }
    void TearDown() override {
        if (previousTmpdir)
            setenv("TMPDIR", previousTmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    /// A ryn-runner shell on the fixture, once its folder is made; `folder` is its name.
    std::unique_ptr<CliProcess> startShell(std::string &folder) {
        const std::vector<std::string> before = scratch.list();
        std::unique_ptr<CliProcess> shell(
            new CliProcess({"shell", "--composition", RYN_FIXTURE_COMPOSITION}, "", true));
        EXPECT_TRUE(waitUntil([&] { return scratch.list().size() > before.size(); }, 20s)) << shell->standardError();
        for (const std::string &name : scratch.list())
            if (std::find(before.begin(), before.end(), name) == before.end()) folder = name;
        return shell;
    }

    void makeFolder(const std::string &name, mode_t mode = 0700) {
        ASSERT_EQ(mkdir((scratch / name).c_str(), 0700), 0) << name;
        ASSERT_EQ(chmod((scratch / name).c_str(), mode), 0);
    }

    ScratchFolder scratch;
    std::optional<std::string> previousTmpdir;
};

TEST_F(RynRunnerCliPrivateFolderTest, ARunnerLeavesNothingHoweverItEndsWhenItCanCleanUp) {
    struct Ending {
        const char *name;
        int signal;  ///< 0: the script ends
        int status;
    };
    for (const Ending &ending :
         {Ending{"its script ends", 0, 0}, Ending{"Ctrl-C", SIGINT, 130}, Ending{"SIGTERM", SIGTERM, 130}}) {
        std::string folder;
        std::unique_ptr<CliProcess> shell = startShell(folder);
        if (ending.signal)
            shell->signal(ending.signal);
        else
            shell->closeInput();
        EXPECT_EQ(shell->wait(20s), ending.status) << ending.name << ": " << shell->standardError();
        EXPECT_EQ(scratch.list(), std::vector<std::string>{}) << ending.name;
    }
    // A run that fails: the fixture has no image to render.
    std::string errors;
    EXPECT_EQ(ryn::test::runCli({"render", "--composition", RYN_FIXTURE_COMPOSITION, "--out", scratch / "f.png"},
                                nullptr, &errors),
              1);
    EXPECT_EQ(scratch.list(), std::vector<std::string>{}) << errors;
}

TEST_F(RynRunnerCliPrivateFolderTest, AKilledRunnersFolderIsSweptByTheNextRunnerAndALiveOnesIsNot) {
    std::string liveFolder, killedFolder;
    std::unique_ptr<CliProcess> live = startShell(liveFolder);
    std::unique_ptr<CliProcess> killed = startShell(killedFolder);
    ASSERT_FALSE(liveFolder.empty());
    ASSERT_FALSE(killedFolder.empty());
    // The folder comes before the composition's process.
    pid_t composition = -1;
    ASSERT_TRUE(waitUntil([&] { return (composition = childProcessOf(killed->processId())) > 0; }, 20s));
    killed->signal(SIGKILL);
    EXPECT_EQ(killed->wait(20s), 128 + SIGKILL);
    // The composition notices that its runner has gone and stops by itself.
    EXPECT_TRUE(waitUntil([&] { return hasEnded(composition); }, 20s));
    std::vector<std::string> both = {liveFolder, killedFolder};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(scratch.list(), both) << "a killed runner can't clean up";

    // The next runner, this process, sweeps the killed one's folder as it starts.
    std::unique_ptr<ryn::CompositionProcess> next = ryn::test::launchFixture();
    ASSERT_TRUE(next);
    std::vector<std::string> now = scratch.list();
    EXPECT_EQ(std::count(now.begin(), now.end(), killedFolder), 0) << killedFolder << " is still there";
    EXPECT_EQ(std::count(now.begin(), now.end(), liveFolder), 1) << "the live runner's folder was taken";
    EXPECT_TRUE(next->stop().isCleanExit());
    next.reset();
    live->closeInput();
    EXPECT_EQ(live->wait(20s), 0) << live->standardError();
    EXPECT_EQ(scratch.list(), std::vector<std::string>{});
}

TEST_F(RynRunnerCliPrivateFolderTest, TheSweepTakesOnlyFoldersProvablyAbandoned) {
    const std::string prefix = "ryn-runner-";
    const std::string identity = ownIdentity();
    // No process can have a pid above the system's largest, 2^22.
    const std::string deadRunner = identity.substr(0, identity.find('-')) + "-4194305-12345-";

    makeFolder(prefix + deadRunner + "abc123");
    // This process's pid with another start time: the pid was reused, the runner that had it is gone.
    makeFolder(prefix + ownIdentity(1) + "Reused");
    const std::vector<std::string> swept = {prefix + deadRunner + "abc123", prefix + ownIdentity(1) + "Reused"};
    writeFile(scratch / (prefix + deadRunner + "abc123") + "/telemetry", "");

    // A runner that is running: this process.
    makeFolder(prefix + ownIdentity() + "Living");
    // Another pid namespace: its runner may be running where this one can't see it.
    makeFolder(prefix + ownIdentity(0, 1) + "Others");
    // Not this user's private kind of folder.
    makeFolder(prefix + deadRunner + "Opened", 0755);
    // Names of another kind, or of older runners that didn't say who made them.
    makeFolder("ryn-runner-Aqb3Xz");
    makeFolder(prefix + deadRunner + "toolong7");
    makeFolder("ryn-cli-" + deadRunner + "abc123");
    // Not folders.
    writeFile(scratch / (prefix + deadRunner + "IsFile"), "keep");
    makeFolder("target");
    writeFile(scratch / "target/telemetry", "keep");
    ASSERT_EQ(symlink("target", (scratch / (prefix + deadRunner + "IsLink")).c_str()), 0);

    std::vector<std::string> before = scratch.list();
    EXPECT_EQ(ryn::sweepAbandonedPrivateFolders(), 2);
    std::vector<std::string> kept;
    for (const std::string &name : before)
        if (std::find(swept.begin(), swept.end(), name) == swept.end()) kept.push_back(name);
    EXPECT_EQ(scratch.list(), kept);
    EXPECT_EQ(scratch.list("target"), std::vector<std::string>{"telemetry"}) << "a link isn't followed";
}

}  // namespace
