// `ryn-runner render --out NAME.mp4|.mkv|.webm|.mov|.gif`: video files encoded as the frames render, read back with
// the FFmpeg libraries; alpha kept where the container can hold it; Ctrl-C and unwritable targets leave nothing that
// looks complete.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>

#include "RynRunnerCliTestSupport.h"
#include "RynRunnerVideoDecoding.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::CliProcess;
using ryn::test::contains;
using ryn::test::DecodedVideo;
using ryn::test::decodeVideo;
using ryn::test::runCli;
using ryn::test::ScratchFolder;
using ryn::test::writeFile;

// Renders small shaders through the real ryn-runner into each video container and decodes the
// files with decodeVideo. It checks codec, size, frame count, timestamps and sampled colours
// against per-container tolerances taken from the containers table. Other tests check that WebM
// and MOV keep alpha, and they interrupt or starve an encode mid-file through CliProcess, using
// waitForPartialVideo to act while the file is still growing. The remaining tests check targets
// and options that are refused before anything renders. These dimensions and counts must agree
// with the literal options the first test passes.
const int width = 64, height = 48, frames = 6, fps = 12;

// The top half a red ramp from left to right; below, orange on the left and blue on the right. Opaque.
const char *const pictureProgram =
    "void main() {\n"
    "    vec2 p = gl_FragCoord.xy / iResolution.xy;\n"
    "    gl_FragColor = p.y > 0.5 ? vec4(p.x, 0.0, 0.0, 1.0)\n"
    "                             : (p.x < 0.5 ? vec4(1.0, 0.5, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0));\n"
    "}\n";

// Green at half coverage, as a straight colour: a file keeping alpha holds (0, 255, 0, 128).
const char *const alphaProgram = "void main() { gl_FragColor = vec4(0.0, 0.5, 0.0, 0.5); }\n";

// One row per container gives the extension used for --out, the codec name decodeVideo should
// report, and the tolerances for lossy colour and rounded timestamps.
struct Container {
    const char *extension;
    const char *codec;
    int tolerance;         ///< per channel, against the rendered colour
    double timeTolerance;  ///< seconds: exact where the container counts in the frame rate's own units
};

// Matroska (and so WebM) counts milliseconds; GIF hundredths of a second.
const Container containers[] = {
    {"mp4", "h264", 24, 1e-9},  {"mkv", "h264", 24, 0.0005}, {"webm", "vp9", 24, 0.0005},
    {"mov", "prores", 8, 1e-9}, {"gif", "gif", 12, 0.005},
};

// Only as many channels as `expected` holds are compared, so three values check RGB and ignore
// alpha, while four check alpha as well; each failure names the container, frame, point and
// channel.
void expectNear(const DecodedVideo &video, size_t frame, int x, int y, std::vector<int> expected, int tolerance,
                const std::string &where) {
    const unsigned char *p = video.pixel(frame, x, y);
    for (size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(p[c], expected[c], tolerance)
            << where << " frame " << frame << " at " << x << "," << y << " channel " << c;
}

TEST(RynRunnerCliVideoTest, EachContainerHoldsEveryFrameAtItsSizeRateAndColours) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "picture.glsl", pictureProgram);
    for (const Container &container : containers) {
        const std::string path = folder / (std::string("video.") + container.extension);
        std::string errors;
        // "64x48" is spelled out here, so it must stay equal to width and height, which the later
        // checks use.
        ASSERT_EQ(runCli({"render", "--size", "64x48", "--frames", std::to_string(frames), "--fps", std::to_string(fps),
                          "--shader", folder / "picture.glsl", "--out", path},
                         nullptr, &errors),
                  0)
            << errors;
        // The summary on standard error is matched literally, so it also depends on 6 frames of
        // 64x48.
        EXPECT_TRUE(contains(errors, "rendered 6 frames of 64x48")) << errors;
        DecodedVideo video = decodeVideo(path);
        ASSERT_TRUE(video.ok) << container.extension << ": " << video.error;
        EXPECT_EQ(video.codec, container.codec);
        EXPECT_EQ(video.width, width);
        EXPECT_EQ(video.height, height);
        ASSERT_EQ(video.rgba.size(), static_cast<size_t>(frames)) << container.extension;
        // GIF's rate isn't compared; its timestamps still have to fall within 0.005 s of i / fps.
        // For example, 1/12 s is about 0.0833, and the nearest hundredth, 0.08, is 0.0033 away.
        if (std::string(container.extension) != "gif") {
            EXPECT_DOUBLE_EQ(video.frameRate, fps) << container.extension;
        }
        // Frame i should start at i / 12 s, so frame 5 starts at about 0.41667 s. Matroska's
        // milliseconds hold that as 0.417, which is within the 0.0005 allowed.
        for (int i = 0; i < frames; ++i)
            EXPECT_NEAR(video.times[static_cast<size_t>(i)], static_cast<double>(i) / fps, container.timeTolerance)
                << container.extension << " frame " << i;
        const std::string where = container.extension;
        for (size_t i = 0; i < video.rgba.size(); ++i) {
            // Decoded rows run from the top while gl_FragCoord counts from the bottom, so row 36
            // of 48 is in the lower half. There, x 8 is orange (255, 128, 0) and x 56 is blue.
            expectNear(video, i, 8, 36, {255, 128, 0}, container.tolerance, where);
            expectNear(video, i, 56, 36, {0, 0, 255}, container.tolerance, where);
            // Row 12 lies in the red ramp, whose red is (x + 0.5) / 64 × 255 rounded: x 4 gives
            // 18, x 20 gives 82, x 36 gives 145 and x 52 gives 209.
            for (int x : {4, 20, 36, 52})
                expectNear(video, i, x, 12, {static_cast<int>((x + 0.5) / width * 255 + 0.5), 0, 0},
                           container.tolerance, where);
        }
    }
    // list sorts the names, so the expectation is alphabetical. Only the shader and the five
    // finished files may remain, with nothing under a temporary name.
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"picture.glsl", "video.gif", "video.mkv", "video.mov",
                                                       "video.mp4", "video.webm"}))
        << "no temporary file is left";
}

// Only the WebM and MOV files are expected to keep alpha; two frames are rendered and the second
// is checked.
TEST(RynRunnerCliVideoTest, WebmAndMovKeepTheShadersAlpha) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "alpha.glsl", alphaProgram);
    for (const char *name : {"alpha.webm", "alpha.mov"}) {
        std::string errors;
        ASSERT_EQ(runCli({"render", "--size", "32x32", "--frames", "2", "--shader", folder / "alpha.glsl", "--out",
                          folder / name},
                         nullptr, &errors),
                  0)
            << errors;
        DecodedVideo video = decodeVideo(folder / name);
        ASSERT_TRUE(video.ok) << name << ": " << video.error;
        ASSERT_EQ(video.rgba.size(), 2u);
        // Green 0.5 at alpha 0.5 unpremultiplies to 255, with alpha 0.5 stored as 128; passing
        // four values makes expectNear check alpha too.
        expectNear(video, 1, 16, 16, {0, 255, 0, 128}, 12, name);
    }
}

/// Waits until the folder holds one file, the video under its temporary name, larger than `bytes`.
bool waitForPartialVideo(const ScratchFolder &folder, off_t bytes) {
    // Polls for up to 60 s. Exactly one entry must exist, since the final name isn't written yet,
    // and it must be larger than `bytes` so the test acts while frames are being encoded.
    return ryn::test::waitUntil(
        [&] {
            std::vector<std::string> files = folder.list();
            struct stat status;
            return files.size() == 1 && stat((folder / files[0]).c_str(), &status) == 0 && status.st_size > bytes;
        },
        60s);
}

TEST(RynRunnerCliVideoTest, CtrlCMidEncodeLeavesNoFile) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // 100000 frames keep the encode running long enough to interrupt it. No shader is given.
    CliProcess render({"render", "--size", "32x32", "--frames", "100000", "--out", folder / "long.mp4"});
    // The file grows under its temporary name while the frames are encoded.
    ASSERT_TRUE(waitForPartialVideo(folder, 4096));
    // The temporary name is the final name followed by a dot and more characters.
    EXPECT_TRUE(contains(folder.list()[0], "long.mp4.")) << folder.list()[0];
    render.signal(SIGINT);
    // wait reports 128 plus the signal for a process killed by SIGINT, and an exit status of 130
    // looks the same. Either way this is 128 + 2.
    EXPECT_EQ(render.wait(20s), 130) << render.standardError();
    EXPECT_TRUE(contains(render.standardError(), "the unfinished video " + (folder / "long.mp4") + " was removed"))
        << render.standardError();
    // Once the message is printed, neither the temporary file nor long.mp4 is left.
    EXPECT_EQ(folder.list(), std::vector<std::string>{});
}

TEST(RynRunnerCliVideoTest, AWriteThatFailsMidEncodeStopsTheRenderWithTheReasonAndLeavesNoFile) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    CliProcess render({"render", "--size", "64x64", "--frames", "100000", "--out", folder / "full.mkv"});
    ASSERT_TRUE(waitForPartialVideo(folder, 8192)) << render.standardError();
    // A limit on the runner's files below what it has written: its next write fails as on a full disk.
    struct rlimit limit = {4096, 4096};
    ASSERT_EQ(prlimit(render.processId(), RLIMIT_FSIZE, &limit, nullptr), 0) << strerror(errno);
    // Status 1, as opposed to the 2 of a usage error, marks a failure while running.
    EXPECT_EQ(render.wait(30s), 1) << render.standardError();
    EXPECT_TRUE(contains(render.standardError(),
                         "ryn-runner: error: couldn't write " + (folder / "full.mkv") + ": File too large"))
        << render.standardError();
    EXPECT_EQ(folder.list(), std::vector<std::string>{});
}

// Needs no composition. Each target must fail with status 1 and no "rendered" summary, and the
// folder must keep only the FIFO and the plain file afterwards.
TEST(RynRunnerCliVideoTest, ASpecialOrUnwritableTargetIsRefusedBeforeRendering) {
    ScratchFolder folder;
    // Opening a FIFO for writing blocks until a reader appears, so this run finishing depends on
    // the target being refused by its type.
    ASSERT_EQ(mkfifo((folder / "fifo.mp4").c_str(), 0600), 0);
    writeFile(folder / "file", "not a folder");
    struct Case {
        std::string out;
        std::string message;
    };
    // A path below a plain file fails with ENOTDIR, which the system words as Not a directory.
    const Case cases[] = {
        {folder / "fifo.mp4", "won't write " + (folder / "fifo.mp4") + ": it is a FIFO"},
        {folder / "file/video.webm", "couldn't write " + (folder / "file/video.webm") + ": Not a directory"},
    };
    for (const Case &each : cases) {
        std::string errors;
        EXPECT_EQ(runCli({"render", "--size", "16x16", "--frames", "3", "--out", each.out}, nullptr, &errors), 1);
        EXPECT_TRUE(contains(errors, each.message)) << errors;
        EXPECT_FALSE(contains(errors, "rendered")) << errors;
    }
    EXPECT_EQ(folder.list(), (std::vector<std::string>{"fifo.mp4", "file"}));
}

// Each combination must be refused with status 2, and its message is matched as a substring of
// standard error. No composition is needed.
TEST(RynRunnerCliVideoTest, CodecAndQualityThatDontFitAreUsageErrors) {
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {{"--out", "v.webm", "--codec", "h264"}, "a .webm file can't hold H.264 video"},
        {{"--out", "v.mp4", "--quality", "52"}, "--quality of H.264 must be from 0 (best) to 51"},
        {{"--out", "v.gif", "--quality", "3"}, "--quality doesn't apply to GIF"},
        {{"--out", "f%d.png", "--codec", "vp9"}, "--codec applies to video files"},
        {{"--out", "v.mkv", "--codec", "av1"}, "--codec must be h264, vp9, prores or gif, not 'av1'"},
    };
    for (const Case &each : cases) {
        std::vector<std::string> arguments = {"render"};
        arguments.insert(arguments.end(), each.options.begin(), each.options.end());
        std::string errors;
        EXPECT_EQ(runCli(arguments, nullptr, &errors), 2) << errors;
        EXPECT_TRUE(contains(errors, each.message)) << errors;
    }
}

}  // namespace
