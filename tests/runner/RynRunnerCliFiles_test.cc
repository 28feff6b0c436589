// The files ryn-runner reads and writes at paths a user gives: only regular files are read (a bounded size) or
// replaced; devices, FIFOs and folders are refused before anything starts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "RynRunnerCliTestSupport.h"
#include "RynRunnerOutputFile.h"
#include "RynRunnerPngWriter.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::CliProcess;
using ryn::test::contains;
using ryn::test::readPng;
using ryn::test::runCli;
using ryn::test::ScratchFolder;
using ryn::test::writeFile;

/// The kind of what is at `path` itself (S_IFREG, S_IFIFO, ...), 0 when nothing is.
mode_t kindAt(const std::string &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

/// A folder holding one of each thing that must never be replaced, and links: `fifo`, `folder`, `socket`,
/// `null` (a link to /dev/null), `dangling` (a link to nothing), `link.png` (a relative link to `real/target.png`,
/// a regular file) and `chain.png` (a link to link.png).
class SpecialFiles {
public:
    SpecialFiles() {
        EXPECT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
        EXPECT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
        EXPECT_EQ(mkdir((folder / "real").c_str(), 0700), 0);
        writeFile(folder / "real/target.png", "old");
        EXPECT_EQ(symlink("/dev/null", (folder / "null").c_str()), 0);
        EXPECT_EQ(symlink("missing.png", (folder / "dangling").c_str()), 0);
        EXPECT_EQ(symlink("real/target.png", (folder / "link.png").c_str()), 0);
        EXPECT_EQ(symlink((folder / "link.png").c_str(), (folder / "chain.png").c_str()), 0);
        socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::string path = folder / "socket";
        EXPECT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(socketFd, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
    }
    ~SpecialFiles() { close(socketFd); }

    /// Whether everything is as made, the link's target holding `targetContents` (a PNG when empty) and nothing else
    /// in the folder.
    void expectUntouched(bool targetIsPng) const {
        EXPECT_EQ(kindAt(folder / "fifo"), S_IFIFO);
        EXPECT_EQ(kindAt(folder / "folder"), S_IFDIR);
        EXPECT_EQ(folder.list("folder"), std::vector<std::string>{});
        EXPECT_EQ(kindAt(folder / "socket"), S_IFSOCK);
        for (const char *link : {"null", "dangling", "link.png", "chain.png"})
            EXPECT_EQ(kindAt(folder / link), S_IFLNK) << link;
        EXPECT_EQ(kindAt("/dev/null"), S_IFCHR);
        EXPECT_EQ(readPng(folder / "real/target.png").ok, targetIsPng);
        EXPECT_EQ(folder.list("real"), std::vector<std::string>{"target.png"}) << "no temporary file stays behind";
        EXPECT_EQ(folder.list(), (std::vector<std::string>{"chain.png", "dangling", "fifo", "folder", "link.png",
                                                           "null", "real", "socket"}));
    }

    ScratchFolder folder;

private:
    int socketFd = -1;
};

/// The refusal each special name gets.
struct Refusal {
    const char *name;
    std::string message;
};

std::vector<Refusal> refusals(const ScratchFolder &folder) {
    return {
        {"fifo", "won't write " + (folder / "fifo") + ": it is a FIFO (named pipe) (only a regular file is replaced)"},
        {"folder", "won't write " + (folder / "folder") + ": it is a folder (only a regular file is replaced)"},
        {"socket", "won't write " + (folder / "socket") + ": it is a socket (only a regular file is replaced)"},
        {"null", "won't write " + (folder / "null") +
                     ": it links to /dev/null, a character device (only a regular file is replaced)"},
        {"dangling", "won't write " + (folder / "dangling") + ": it links to " + (folder / "missing.png") +
                         ", which doesn't exist (a link must point to a file)"},
    };
}

TEST(RynRunnerCliFilesTest, RenderRefusesSpecialFilesAtAnyFramesNameBeforeTheCompositionStarts) {
    SpecialFiles special;
    const ScratchFolder &folder = special.folder;
    for (const Refusal &refusal : refusals(folder)) {
        std::string errors;
        // /bin/true would fail as a composition: the names must be refused before it runs.
        EXPECT_EQ(runCli({"render", "--composition", "/bin/true", "--out", folder / refusal.name}, nullptr, &errors),
                  1);
        EXPECT_TRUE(contains(errors, "ryn-runner: error: " + refusal.message)) << errors;
        EXPECT_FALSE(contains(errors, "composition")) << errors;
    }
    // A pattern: every frame's name is looked at, in a folder read once and through a folder per frame.
    ASSERT_EQ(mkdir((folder / "folder/f-0002.png").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder / "folder/7").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((folder / "folder/7/f.png").c_str(), 0600), 0);
    ASSERT_EQ(symlink("../fifo", (folder / "folder/g-4.png").c_str()), 0);
    struct Case {
        std::string pattern;
        std::string frames;
        std::string message;
    };
    const Case cases[] = {
        {folder / "folder/f-%04d.png", "5", "won't write " + (folder / "folder/f-0002.png") + ": it is a folder"},
        {folder / "folder/%d/f.png", "9", "won't write " + (folder / "folder/7/f.png") + ": it is a FIFO"},
        {folder / "folder/g-%d.png", "1000",
         "won't write " + (folder / "folder/g-4.png") + ": it links to " + (folder / "folder/../fifo") + ", a FIFO"},
    };
    std::string errors;
    for (const Case &c : cases) {
        EXPECT_EQ(runCli({"render", "--composition", "/bin/true", "--frames", c.frames, "--out", c.pattern}, nullptr,
                         &errors),
                  1);
        EXPECT_TRUE(contains(errors, "ryn-runner: error: " + c.message)) << c.pattern << ": " << errors;
    }
    // Names beyond the last frame don't matter.
    EXPECT_EQ(runCli({"render", "--composition", "/bin/true", "--frames", "6", "--out", folder / "folder/%d/f.png"},
                     nullptr, &errors),
              1);
    EXPECT_TRUE(contains(errors, "the composition failed to start")) << errors;
    rmdir((folder / "folder/f-0002.png").c_str());
    unlink((folder / "folder/7/f.png").c_str());
    rmdir((folder / "folder/7").c_str());
    unlink((folder / "folder/g-4.png").c_str());
    special.expectUntouched(false);
}

TEST(RynRunnerCliFilesTest, ShellSaveNeverReplacesASpecialFileAndWritesThroughLinks) {
    RYN_REQUIRE_COMPOSITION();
    SpecialFiles special;
    const ScratchFolder &folder = special.folder;
    std::string script = "set width 8\nset height 8\nfire time width height\n";
    const std::vector<Refusal> refused = refusals(folder);
    for (const Refusal &refusal : refused)
        script += "save " + (folder / refusal.name) + "\n";
    script += "save " + (folder / "link.png") + "\n";
    std::string errors;
    EXPECT_EQ(runCli({"shell"}, nullptr, &errors, script), 1);
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_TRUE(contains(errors, "ryn-runner: error: line " + std::to_string(i + 4) + ": " + refused[i].message))
            << errors;
    special.expectUntouched(true);
}

TEST(RynRunnerCliFilesTest, RenderWritesThroughLinksAndLeavesThemLinks) {
    RYN_REQUIRE_COMPOSITION();
    SpecialFiles special;
    const ScratchFolder &folder = special.folder;
    std::string errors;
    EXPECT_EQ(runCli({"render", "--size", "8x8", "-q", "--out", folder / "chain.png"}, nullptr, &errors), 0) << errors;
    special.expectUntouched(true);
}

TEST(RynRunnerCliFilesTest, TheTemporaryFileHasANameOfItsOwn) {
    // A fixed temporary name (NAME.part) could itself be a FIFO or a link: it was opened and renamed over the name.
    ScratchFolder folder;
    ASSERT_EQ(mkfifo((folder / "frame.png.part").c_str(), 0600), 0);
    // A reader on the FIFO, so that opening it to write wouldn't hang.
    int reader = open((folder / "frame.png.part").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ryn::cli::RgbaFrame frame;
    frame.width = frame.height = 1;
    frame.pixels = {1, 2, 3, 4};
    std::string error;
    EXPECT_TRUE(ryn::cli::writePng(folder / "frame.png", frame, error)) << error;
    close(reader);
    EXPECT_TRUE(readPng(folder / "frame.png").ok);
    EXPECT_EQ(kindAt(folder / "frame.png.part"), S_IFIFO);
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"frame.png", "frame.png.part"}));
}

TEST(RynRunnerCliFilesTest, WhatAppearsAtTheNameWhileAFileIsWrittenIsCheckedAgainBeforeTheRename) {
    ScratchFolder folder;
    const std::string name = folder / "frame.png";
    std::string error;
    {
        ryn::cli::OutputFile file;
        ASSERT_TRUE(file.open(name, error)) << error;
        ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
        EXPECT_FALSE(file.commit(error));
        EXPECT_TRUE(contains(error, "won't write " + name + ": it is a FIFO")) << error;
        EXPECT_EQ(kindAt(name), S_IFIFO);
        EXPECT_EQ(folder.list(), std::vector<std::string>{"frame.png"}) << "the temporary file is removed";
        ASSERT_EQ(unlink(name.c_str()), 0);
    }
    {
        // A file that is never committed leaves nothing behind.
        ryn::cli::OutputFile file;
        ASSERT_TRUE(file.open(name, error)) << error;
        ASSERT_EQ(write(file.descriptor(), "x", 1), 1);
        EXPECT_EQ(folder.list().size(), 1u);
    }
    EXPECT_EQ(folder.list(), std::vector<std::string>{});
    {
        ryn::cli::OutputFile file;
        ASSERT_TRUE(file.open(name, error)) << error;
        ASSERT_EQ(write(file.descriptor(), "x", 1), 1);
        EXPECT_TRUE(file.commit(error)) << error;
    }
    struct stat status;
    ASSERT_EQ(stat(name.c_str(), &status), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << "the usual permissions";
    EXPECT_EQ(status.st_size, 1);
}

TEST(RynRunnerCliFilesTest, AFailedWriteKeepsExactlyTheFramesBeforeItAndSaysWhy) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // Frames at even seconds are noise (a PNG file of tens of kilobytes), the others one colour (a few hundred
    // bytes): once files are limited to 4 KB, a noisy frame fails while the flat one after it would still fit.
    writeFile(folder / "alternate.glsl",
              "float noise(vec2 p, float s) { return fract(sin(dot(p, vec2(12.9898, 78.233)) + s) * 43758.5453); }\n"
              "void main() {\n"
              "    if (mod(floor(iGlobalTime + 0.5), 2.0) > 0.5) { gl_FragColor = vec4(0.2, 0.4, 0.6, 1.0); return; }\n"
              "    vec2 p = gl_FragCoord.xy;\n"
              "    gl_FragColor = vec4(noise(p, 0.0), noise(p, 1.7), noise(p, 3.1), 1.0);\n"
              "}\n");
    CliProcess render({"render", "--size", "128x128", "--fps", "1", "--frames", "100000", "--shader",
                       folder / "alternate.glsl", "--out", folder / "frames/f%06d.png"});
    ASSERT_TRUE(ryn::test::waitUntil([&] { return folder.list("frames").size() >= 4; }, 30s)) << render.standardError();
    // A real limit on the runner's files (not the composition's): its writes fail as on a full disk.
    struct rlimit limit = {4096, 4096};
    ASSERT_EQ(prlimit(render.processId(), RLIMIT_FSIZE, &limit, nullptr), 0) << strerror(errno);
    EXPECT_EQ(render.wait(30s), 1);
    const std::string errors = render.standardError();

    const std::vector<std::string> files = folder.list("frames");
    ASSERT_GE(files.size(), 2u);
    for (size_t i = 0; i < files.size(); ++i) {
        char expected[32];
        snprintf(expected, sizeof expected, "f%06zu.png", i + 1);
        ASSERT_EQ(files[i], expected) << "the frames kept are the first ones, in order, and no temporary file";
        EXPECT_TRUE(readPng(folder / "frames/" + files[i]).ok) << files[i];
    }
    char failed[32], last[32];
    snprintf(failed, sizeof failed, "f%06zu.png", files.size() + 1);
    snprintf(last, sizeof last, "f%06zu.png", files.size());
    // The system's reason, for the frame after the last one kept, and exactly the frames that exist.
    EXPECT_TRUE(
        contains(errors, "ryn-runner: error: couldn't write " + (folder / "frames/") + failed + ": File too large"))
        << errors;
    EXPECT_TRUE(contains(errors, "ryn-runner: kept the " + std::to_string(files.size()) + " frames written before (" +
                                     (folder / "frames/f000001.png") + " ... " + (folder / "frames/") + last + ")"))
        << errors;
}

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
