// Launching a composition: an executable that can't run is reported with the system's reason and leaves nothing
// behind (no process, no private folder); the composition leads a process group of its own only when asked.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "RynRunnerTestSupport.h"

namespace {

using ryn::test::launchFixture;

/// The private folders this process has in /tmp: their names hold the runner's process id
/// (RynRunnerPrivateFolder.h).
std::vector<std::string> ownPrivateFolders() {
    std::vector<std::string> found;
    const std::string mark = "-" + std::to_string(getpid()) + "-";
    if (DIR *entries = opendir("/tmp")) {
        while (struct dirent *entry = readdir(entries)) {
            const std::string name = entry->d_name;
            if (name.rfind("ryn-runner-", 0) == 0 && name.find(mark) != std::string::npos) found.push_back(name);
        }
        closedir(entries);
    }
    return found;
}

/// A folder of its own holding the files the failure cases try to run; removed with them.
class UnrunnableFiles {
public:
    UnrunnableFiles() {
        char pattern[] = "/tmp/ryn-launch-XXXXXX";
        folder = mkdtemp(pattern);
        std::ofstream(folder + "/text", std::ios::binary) << "not a program\n";
        chmod((folder + "/text").c_str(), 0700);
        std::ofstream(folder + "/unexecutable", std::ios::binary) << "#!/bin/sh\nexit 0\n";
        chmod((folder + "/unexecutable").c_str(), 0600);
    }
    ~UnrunnableFiles() {
        unlink((folder + "/text").c_str());
        unlink((folder + "/unexecutable").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
};

TEST(RynRunnerLaunchTest, AnExecutableThatCantRunIsReportedAndLeavesNothingBehind) {
    UnrunnableFiles files;
    struct Case {
        std::string executable;
        int reason;
    };
    const Case cases[] = {
        {files.folder + "/missing", ENOENT},
        {files.folder + "/unexecutable", EACCES},
        {files.folder + "/text", ENOEXEC},
        {files.folder, EACCES},
    };
    const std::vector<std::string> foldersBefore = ownPrivateFolders();
    for (const Case &tried : cases) {
        ryn::LaunchOptions options;
        options.executable = tried.executable;
        options.ownProcessGroup = true;
        std::string error;
        std::unique_ptr<ryn::CompositionProcess> process = ryn::CompositionProcess::launch(options, &error);
        EXPECT_FALSE(process) << tried.executable;
        EXPECT_EQ(error, "couldn't run " + tried.executable + ": " + strerror(tried.reason));
        EXPECT_EQ(ownPrivateFolders(), foldersBefore) << tried.executable << ": its private folder is removed";
        int status = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << tried.executable << ": no child process is left";
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST(RynRunnerLaunchTest, TheCompositionLeadsAProcessGroupOfItsOwnOnlyWhenAsked) {
    for (bool ownProcessGroup : {false, true}) {
        ryn::LaunchOptions options;
        options.captureOutput = true;
        options.ownProcessGroup = ownProcessGroup;
        std::unique_ptr<ryn::CompositionProcess> process = launchFixture(options);
        ASSERT_TRUE(process);
        EXPECT_EQ(getpgid(process->pid()), ownProcessGroup ? process->pid() : getpgrp()) << ownProcessGroup;
        EXPECT_TRUE(process->stop().isCleanExit()) << process->standardError();
    }
}

}  // namespace
