// The files ryn-runner reads and writes at paths a user gives: only regular files are read (a bounded size) or
// replaced; devices, FIFOs and folders are refused before anything starts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RynRunnerCliTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::contains;
using ryn::test::runCli;
using ryn::test::ScratchFolder;
using ryn::test::writeFile;

TEST(RynRunnerCliFilesTest, ShaderFilesThatArentSmallRegularFilesAreRefusedBeforeTheCompositionStarts) {
    ScratchFolder folder;
    ASSERT_EQ(mkfifo((folder / "fifo.glsl").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder / "folder.glsl").c_str(), 0700), 0);
    writeFile(folder / "large.glsl", "");
    ASSERT_EQ(truncate((folder / "large.glsl").c_str(), (1 << 20) + 1), 0);
    writeFile(folder / "binary.glsl", std::string("void main() {}\0", 15));
    struct Case {
        std::string shader;
        std::string message;
    };
    const Case cases[] = {
        // Read without end before.
        {"/dev/zero", "can't read the shader file /dev/zero: it is a character device, not a regular file"},
        // Waited forever for a writer before.
        {folder / "fifo.glsl", "it is a FIFO (named pipe), not a regular file"},
        // Read as an empty program before.
        {folder / "folder.glsl", "it is a folder, not a regular file"},
        {folder / "large.glsl", "can't read the shader file " + (folder / "large.glsl") + ": it is larger than 1 MB"},
        {folder / "binary.glsl", "isn't a fragment program (it holds zero bytes: it is binary)"},
        {folder / "missing.glsl", "can't read the shader file " + (folder / "missing.glsl") + ": No such file"},
    };
    for (const Case &c : cases) {
        std::string errors;
        // /bin/true would fail as a composition: the shader must be refused before it runs.
        EXPECT_EQ(runCli({"render", "--composition", "/bin/true", "--shader", c.shader, "--out", folder / "f%d.png"},
                         nullptr, &errors, "", 20s),
                  1)
            << c.shader;
        EXPECT_TRUE(contains(errors, c.message)) << c.shader << ": " << errors;
        EXPECT_FALSE(contains(errors, "composition")) << "refused before it starts: " << errors;
    }
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"binary.glsl", "fifo.glsl", "folder.glsl", "large.glsl"}));
}

}  // namespace
