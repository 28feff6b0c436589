/*
 * Tests the helpers that find files relative to the running executable. A TemporaryTree builds a
 * throwaway directory layout under /tmp. It remembers only the directories it actually created, so
 * its destructor can remove them deepest-first and then remove the root. The parameterized test
 * lays out several trees around root/bin and checks which license directory licenseDirectoryBeside
 * picks from bin. The other tests check that the framework-path getters return heap strings that
 * the caller frees, and that executableDirectory names the directory holding this test binary.
 */
#include "RynApp.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RynAppPaths.h"

namespace {

/// A fresh directory tree under /tmp, removed with everything in it at the end of the test.
class TemporaryTree {
public:
    TemporaryTree() {
        char pattern[] = "/tmp/ryn-app-test-XXXXXX";
        char *made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        char resolved[PATH_MAX];
        // Resolving the name keeps the expected paths comparable with what the code under test
        // builds if /tmp is a symbolic link; if realpath fails, the unresolved name is used.
        root = realpath(made, resolved) ? resolved : made;
    }
    ~TemporaryTree() {
        // Reverse creation order removes children before their parents, because rmdir only removes
        // empty directories.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            rmdir(it->c_str());
        rmdir(root.c_str());
    }
    /// Makes `relative` (and its parents) under the root; returns its full path.
    std::string makeDirectory(const std::string &relative) {
        std::string path = root;
        size_t start = 0;
        // Walks one path component at a time: "share/ryn/licenses" makes root/share, then
        // root/share/ryn, then root/share/ryn/licenses.
        while (start < relative.size()) {
            size_t slash = relative.find('/', start);
            if (slash == std::string::npos) slash = relative.size();
            path += "/" + relative.substr(start, slash - start);
            // Only directories this call created are recorded; an existing one such as "bin" fails
            // mkdir and is not listed twice.
            if (mkdir(path.c_str(), 0700) == 0) made.push_back(path);
            start = slash + 1;
        }
        return path;
    }
    std::string root;

private:
    std::vector<std::string> made;
};

struct LayoutCase {
    const char *name;
    std::vector<const char *> directories;  // made under the root; the executable lives in root/bin
    // An empty expected string means licenseDirectoryBeside must return an empty path.
    const char *expected;                   // relative to the root, or "" for none
};

class RynAppLicenseDirectoryTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(RynAppLicenseDirectoryTest, PrefersTheInstalledCopyThenTheBuildTreeCopy) {
    const LayoutCase &c = GetParam();
    TemporaryTree tree;
    std::string bin = tree.makeDirectory("bin");
    for (const char *directory : c.directories)
        tree.makeDirectory(directory);

    std::string expected = *c.expected ? tree.root + "/" + c.expected : "";
    EXPECT_EQ(ryn::app::licenseDirectoryBeside(bin), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RynAppLicenseDirectoryTest,
    testing::Values(LayoutCase{"none", {}, ""}, LayoutCase{"buildTree", {"bin/licenses"}, "bin/licenses"},
                    LayoutCase{"installed", {"share/ryn/licenses"}, "share/ryn/licenses"},
                    LayoutCase{"both", {"share/ryn/licenses", "bin/licenses"}, "share/ryn/licenses"},
                    LayoutCase{"onlyTheParentFolders", {"share/ryn"}, ""}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

TEST(RynAppTest, FrameworkPathsAreNewTextsNamingADirectoryOrEmpty) {
    char *framework = RynApp_getRynFrameworkPath();
    ASSERT_NE(framework, nullptr);
    struct stat info;
    // An empty framework path passes; only a non-empty one must name an existing directory.
    if (*framework) {
        EXPECT_TRUE(stat(framework, &info) == 0 && S_ISDIR(info.st_mode)) << framework;
    }
    free(framework);

    char *runner = RynApp_getRynRunnerFrameworkPath();
    ASSERT_NE(runner, nullptr);
    EXPECT_STREQ(runner, "");
    free(runner);
}

TEST(RynAppTest, ExecutableDirectoryHoldsThisTest) {
    std::string directory = ryn::app::executableDirectory();
    ASSERT_FALSE(directory.empty());
    // Relies on this test binary being named host_app_RynApp_test.
    EXPECT_EQ(access((directory + "/host_app_RynApp_test").c_str(), X_OK), 0) << directory;
}

}  // namespace
