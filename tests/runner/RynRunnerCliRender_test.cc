// `ryn-runner render` with the real composition, as a user runs it: PNG sequences, raw frames on standard output,
// a shader of the user's, a shader that doesn't compile, Ctrl-C in the middle and a composition that dies.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "RynRunnerCliTestSupport.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::childProcessOf;
using ryn::test::CliProcess;
using ryn::test::contains;
using ryn::test::PngImage;
using ryn::test::readPng;
using ryn::test::runCli;
using ryn::test::ScratchFolder;
using ryn::test::withoutCompositionLog;
using ryn::test::writeFile;

/// The shared-surface segments that process `pid` has mapped.
std::vector<std::string> sharedSurfacesOf(pid_t pid) {
    std::vector<std::string> segments;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        // Each maps line ends in the mapped file's path, and lines that don't name a
        // shared-surface segment are skipped.
        size_t at = line.find("/dev/shm/ryn-surface-");
        if (at == std::string::npos) continue;
        // The path runs from the prefix to the next space; with no space, find gives npos and
        // substr takes the rest of the line.
        std::string path = line.substr(at, line.find(' ', at) - at);
        // A segment mapped at several address ranges shows up on several lines, but it is kept
        // only once.
        if (std::find(segments.begin(), segments.end(), path) == segments.end()) segments.push_back(path);
    }
    return segments;
}

TEST(RynRunnerCliRenderTest, ThreeFramesBecomeThreeUprightPngsOfTheRequestedSizeThatDiffer) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    std::string errors;
    // The range 0 to 0.3 s at 10 frames per second must give exactly three files, numbered from 1
    // and padded by %04d, in a frames folder that the test never creates.
    ASSERT_EQ(
        runCli({"render", "--size", "48x32", "--time", "0:0.3", "--fps", "10", "--out", folder / "frames/f-%04d.png"},
               nullptr, &errors),
        0)
        << errors;
    EXPECT_EQ(folder.list("frames"), (std::vector<std::string>{"f-0001.png", "f-0002.png", "f-0003.png"}));
    std::vector<PngImage> frames;
    for (const char *name : {"f-0001.png", "f-0002.png", "f-0003.png"}) {
        frames.push_back(readPng(folder / "frames/" + name));
        const PngImage &frame = frames.back();
        ASSERT_TRUE(frame.ok) << name;
        // Every frame must be 8-bit RGBA at exactly the requested 48x32.
        EXPECT_EQ(frame.width, 48u);
        EXPECT_EQ(frame.height, 32u);
        EXPECT_EQ(frame.bitDepth, 8);
        EXPECT_EQ(frame.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    }
    // Only neighbouring frames are compared: two equal consecutive frames would mean the time
    // didn't advance between them.
    EXPECT_NE(frames[0].rgba, frames[1].rgba) << "time moves the picture";
    EXPECT_NE(frames[1].rgba, frames[2].rgba);
    // The closing summary goes to standard error, with the frame count and the size.
    EXPECT_TRUE(contains(errors, "ryn-runner: rendered 3 frames of 48x32 in ")) << errors;
    EXPECT_TRUE(contains(errors, "frames per second")) << errors;
    // The composition's closing diagnostics are no news after a clean run.
    EXPECT_FALSE(contains(errors, "RynHeap")) << errors;
}

TEST(RynRunnerCliRenderTest, RawFramesOnStandardOutputAreThePngFramesByteForByte) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    const std::vector<std::string> common = {"render", "--size", "40x30", "--time", "0.5", "--frames", "4", "-q"};
    std::vector<std::string> raw = common, png = common;
    raw.insert(raw.end(), {"--out", "-"});
    png.insert(png.end(), {"--out", folder / "%d.png"});
    std::string output, errors;
    ASSERT_EQ(runCli(raw, &output, &errors), 0) << errors;
    // Raw output is the frames back to back, four bytes a pixel and no header: 40 × 30 × 4 = 4800
    // bytes a frame, 19200 for the four.
    const size_t frameBytes = 40 * 30 * 4;
    ASSERT_EQ(output.size(), 4 * frameBytes);
    ASSERT_EQ(runCli(png, nullptr, &errors), 0) << errors;
    // Each decoded PNG's RGBA bytes must equal the matching slice of the raw stream, so both share
    // row order, channel order and frame order.
    for (int i = 0; i < 4; ++i) {
        PngImage frame = readPng(folder / (std::to_string(i + 1) + ".png"));
        ASSERT_TRUE(frame.ok);
        ASSERT_EQ(frame.rgba.size(), frameBytes);
        EXPECT_EQ(std::string(frame.rgba.begin(), frame.rgba.end()), output.substr(i * frameBytes, frameBytes))
            << "frame " << i + 1;
    }
    // withoutCompositionLog strips what the composition prints, so only the runner's own lines
    // would be left here.
    EXPECT_EQ(withoutCompositionLog(errors), "") << "--quiet: ryn-runner says nothing of its own";
}

TEST(RynRunnerCliRenderTest, AShaderOfTheUsersIsRenderedUprightInItsColours) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // Orange over the top half, opaque blue below: gl_FragCoord counts rows from the bottom.
    writeFile(folder / "halves.glsl",
              "void main() {\n"
              "    gl_FragColor = gl_FragCoord.y > iResolution.y * 0.5 ? vec4(1.0, 0.5, 0.0, 1.0)\n"
              "                                                        : vec4(0.0, 0.0, 1.0, 1.0);\n"
              "}\n");
    std::string errors;
    ASSERT_EQ(runCli({"render", "--size", "16x8", "--frames", "2", "--depth", "8", "--shader", folder / "halves.glsl",
                      "--out", folder / "h%d.png"},
                     nullptr, &errors),
              0)
        << errors;
    for (const char *name : {"h1.png", "h2.png"}) {
        PngImage image = readPng(folder / name);
        ASSERT_TRUE(image.ok);
        // PNG rows run top down, so rows 0 to 3 of the 8 are the top half; green 0.5 × 255 is
        // 127.5, which the tolerance of 1 accepts as 128 either way.
        for (unsigned y = 0; y < image.height; ++y)
            for (unsigned x = 0; x < image.width; ++x) {
                const unsigned char *p = image.pixel(x, y);
                std::vector<int> pixel(p, p + 4);
                std::vector<int> expected =
                    y < 4 ? std::vector<int>{255, 128, 0, 255} : std::vector<int>{0, 0, 255, 255};
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(pixel[c], expected[c], 1) << name << " at " << x << "," << y << " channel " << c;
            }
    }
}

// Pixels a shader discards come out transparent, also when the image's texture held an earlier frame's picture (the
// texture pool hands the first frame's back by the third): the image is cleared before such a shader draws.
TEST(RynRunnerCliRenderTest, PixelsAShaderDiscardsAreTransparentInEveryFrame) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "curtain.glsl",
              "void main() {\n"
              "    if (iTime > 1.5 && gl_FragCoord.x < iResolution.x * 0.5) discard;\n"
              "    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
              "}\n");
    std::string output, errors;
    // With --jobs 1 a single composition renders all five frames, one second apart from time 0, so
    // its textures get reused from frame to frame.
    ASSERT_EQ(runCli({"render", "--size", "8x4", "--frames", "5", "--fps", "1", "--jobs", "1", "--shader",
                      folder / "curtain.glsl", "--out", "-"},
                     &output, &errors),
              0)
        << errors;
    const size_t frameBytes = 8 * 4 * 4;
    ASSERT_EQ(output.size(), 5 * frameBytes);
    for (size_t frame = 0; frame < 5; ++frame)
        for (size_t pixel = 0; pixel < 8 * 4; ++pixel) {
            // Frames 3 to 5 (index 2 onward) fall at 2, 3 and 4 s, past 1.5; pixel % 8 < 4 picks
            // the left four pixels of each eight-pixel row.
            const bool discarded = frame >= 2 && pixel % 8 < 4;
            const std::vector<int> expected =
                discarded ? std::vector<int>{0, 0, 0, 0} : std::vector<int>{255, 0, 0, 255};
            const unsigned char *p =
                reinterpret_cast<const unsigned char *>(output.data()) + frame * frameBytes + pixel * 4;
            EXPECT_EQ(std::vector<int>(p, p + 4), expected) << "frame " << frame + 1 << ", pixel " << pixel;
        }
}

TEST(RynRunnerCliRenderTest, TranslucentColoursComeOutPlainAndUprightInRawAndPngFrames) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // Premultiplied: half-transparent over the top half, opaque grey below (gl_FragCoord counts from the bottom).
    writeFile(folder / "veil.glsl",
              "void main() {\n"
              "    gl_FragColor = gl_FragCoord.y > iResolution.y * 0.5 ? vec4(0.0, 0.25, 0.1, 0.5)\n"
              "                                                        : vec4(0.3, 0.3, 0.3, 1.0);\n"
              "}\n");
    const std::vector<std::string> common = {"render", "--size", "6x4", "--shader", folder / "veil.glsl", "-q"};
    std::vector<std::string> raw = common, png = common;
    raw.insert(raw.end(), {"--out", "-"});
    png.insert(png.end(), {"--out", folder / "veil.png"});
    std::string output, errors;
    ASSERT_EQ(runCli(raw, &output, &errors), 0) << errors;
    // With no --frames a single 6x4 frame is made: 6 × 4 × 4 = 96 bytes.
    ASSERT_EQ(output.size(), 6u * 4 * 4);
    ASSERT_EQ(runCli(png, nullptr, &errors), 0) << errors;
    PngImage image = readPng(folder / "veil.png");
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(std::string(image.rgba.begin(), image.rgba.end()), output) << "the raw frame is the PNG's";
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 6; ++x) {
            const unsigned char *p = image.pixel(x, y);
            // Plain colours: 0.25 and 0.1 of alpha 0.5 are green 0.5 and blue 0.2.
            const std::vector<int> expected =
                y < 2 ? std::vector<int>{0, 128, 51, 128} : std::vector<int>{77, 77, 77, 255};
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(p[c], expected[c], 2) << x << "," << y << " channel " << c;
        }
}

TEST(RynRunnerCliRenderTest, EachFrameShowsItsOwnTime) {
    RYN_REQUIRE_COMPOSITION();
    // The runner sets a frame's time while the frame before it renders: each must still show its own.
    std::string sequence, errors;
    // Three frames at 4 a second from 0.5 s fall at 0.5, 0.75 and 1.0 s.
    ASSERT_EQ(runCli({"render", "--size", "24x16", "--time", "0.5", "--fps", "4", "--frames", "3", "--out", "-"},
                     &sequence, &errors),
              0)
        << errors;
    const size_t frameBytes = 24 * 16 * 4;
    ASSERT_EQ(sequence.size(), 3 * frameBytes);
    for (int i = 1; i < 3; ++i) {
        std::string single;
        // Each later frame is rendered alone at its own time (i = 1 gives 0.75, i = 2 gives 1.0)
        // and must match its slice of the sequence byte for byte; the first frame isn't checked
        // again.
        ASSERT_EQ(runCli({"render", "--size", "24x16", "--time", std::to_string(0.5 + i * 0.25), "--out", "-"}, &single,
                         &errors),
                  0)
            << errors;
        EXPECT_EQ(sequence.substr(i * frameBytes, frameBytes), single) << "frame " << i + 1;
    }
}

TEST(RynRunnerCliRenderTest, CompositionsRenderingSideBySideGiveTheSameFramesInOrder) {
    RYN_REQUIRE_COMPOSITION();
    std::string alone, together, errors;
    const std::vector<std::string> common = {"render", "--size", "24x16", "--time", "0:0.7",
                                             "--fps",  "10",     "--out", "-"};
    std::vector<std::string> one = common, three = common;
    one.insert(one.end(), {"--jobs", "1"});
    three.insert(three.end(), {"--jobs", "3"});
    ASSERT_EQ(runCli(one, &alone, &errors), 0) << errors;
    // The range 0 to 0.7 s at 10 a second gives seven frames; three compositions must still
    // deliver them in time order, identical to what one composition gives.
    ASSERT_EQ(runCli(three, &together, &errors), 0) << errors;
    // 7 × 24 × 16 × 4 = 10752 bytes.
    ASSERT_EQ(alone.size(), 7u * 24 * 16 * 4);
    EXPECT_EQ(together, alone);
}

TEST(RynRunnerCliRenderTest, SpeedScalesTheTimeTheShaderSees) {
    RYN_REQUIRE_COMPOSITION();
    std::string doubled, plain, errors;
    // At speed 2 the shader sees twice the given time, so 0.75 s must render exactly what 1.5 s
    // renders at normal speed.
    ASSERT_EQ(runCli({"render", "--size", "24x16", "--time", "0.75", "--speed", "2", "--out", "-"}, &doubled, &errors),
              0)
        << errors;
    ASSERT_EQ(runCli({"render", "--size", "24x16", "--time", "1.5", "--out", "-"}, &plain, &errors), 0) << errors;
    ASSERT_EQ(doubled.size(), 24u * 16 * 4);
    EXPECT_EQ(doubled, plain);
}

TEST(RynRunnerCliRenderTest, AShaderThatDoesntCompileFailsWithTheCompilersMessage) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    writeFile(folder / "broken.glsl", "void main() {\n    gl_FragColor = vec4(1.0, 0.5;\n}\n");
    std::string errors;
    // A shader that fails to compile makes the run exit with status 1.
    EXPECT_EQ(runCli({"render", "--size", "16x16", "--shader", folder / "broken.glsl", "--out", folder / "b%d.png"},
                     nullptr, &errors),
              1);
    EXPECT_TRUE(contains(errors, "Couldn't compile the fragment shader")) << errors;
    EXPECT_TRUE(contains(errors, "syntax error")) << errors;
    EXPECT_TRUE(contains(errors,
                         "ryn-runner: error: the composition made no image for frame 1 (time 0.000 s): the "
                         "shader " +
                             (folder / "broken.glsl") + " doesn't compile"))
        << errors;
    // The compiler's report comes before the runner's verdict.
    EXPECT_LT(errors.find("syntax error"), errors.find("ryn-runner: error:"));
    // No PNG is left behind: the folder holds only the shader.
    EXPECT_EQ(folder.list(), std::vector<std::string>{"broken.glsl"});
}

TEST(RynRunnerCliRenderTest, AFrameThatCantBeWrittenStopsTheRenderWithTheReason) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // A regular file sits where a folder is needed, so creating f1.png inside it fails with
    // ENOTDIR.
    writeFile(folder / "file", "not a folder");
    std::string errors;
    EXPECT_EQ(
        runCli({"render", "--size", "16x16", "--frames", "5", "--out", folder / "file/f%d.png"}, nullptr, &errors), 1);
    // The error names f1.png, so the render stops at the first frame it can't write and goes no
    // further.
    EXPECT_TRUE(contains(errors, "ryn-runner: error: couldn't write " + (folder / "file/f1.png") + ": Not a directory"))
        << errors;
    EXPECT_EQ(folder.list(), std::vector<std::string>{"file"});
}

TEST(RynRunnerCliRenderTest, CtrlCStopsTheCompositionAndKeepsTheFramesWritten) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // 100000 frames keep the render busy long enough to interrupt it after a few frames.
    CliProcess render({"render", "--size", "16x16", "--frames", "100000", "--out", folder / "f%06d.png"});
    ASSERT_TRUE(ryn::test::waitUntil([&] { return folder.list().size() >= 3; }, 30s));
    render.signal(SIGINT);
    // 130 is 128 plus 2, SIGINT's number.
    EXPECT_EQ(render.wait(20s), 130) << render.standardError();
    EXPECT_TRUE(contains(render.standardError(), "ryn-runner: interrupted after ")) << render.standardError();
    std::vector<std::string> files = folder.list();
    ASSERT_GE(files.size(), 3u);
    // Names must run from f000001.png with no gap and each file must decode, so a frame half
    // written when the signal came would fail here.
    for (size_t i = 0; i < files.size(); ++i) {
        char expected[32];
        snprintf(expected, sizeof expected, "f%06zu.png", i + 1);
        EXPECT_EQ(files[i], expected) << "frames in order, no partial file";
        EXPECT_TRUE(readPng(folder / files[i]).ok) << files[i];
    }
}

TEST(RynRunnerCliRenderTest, ACompositionThatDiesIsReportedWithHowItEnded) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    CliProcess render({"render", "--size", "16x16", "--frames", "100000", "--out", folder / "f%06d.png"});
    ASSERT_TRUE(ryn::test::waitUntil([&] { return folder.list().size() >= 2; }, 30s));
    // childProcessOf finds the composition that the runner started.
    pid_t composition = childProcessOf(render.processId());
    ASSERT_GT(composition, 0);
    // A composition that is killed can't unlink its shared surfaces: the test does, afterwards.
    std::vector<std::string> segments = sharedSurfacesOf(composition);
    kill(composition, SIGKILL);
    EXPECT_EQ(render.wait(20s), 1);
    std::string errors = render.standardError();
    // SIGKILL is signal 9; the runner exits 1, says how the composition ended and reports what it
    // kept.
    EXPECT_TRUE(contains(errors, "ryn-runner: error: the composition was killed by signal 9 (Killed)")) << errors;
    EXPECT_TRUE(contains(errors, "ryn-runner: kept the ")) << errors;
    // The segments are files under /dev/shm, so unlinking them removes what the killed composition
    // couldn't remove itself.
    for (const std::string &segment : segments)
        unlink(segment.c_str());
}

}  // namespace
