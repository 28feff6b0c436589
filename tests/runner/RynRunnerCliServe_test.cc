// `ryn-runner serve` against the real composition: the access token, the frames streamed over the WebSocket, the
// controls, hot reload of the shader file and a stop with Ctrl-C.
#include <gtest/gtest.h>
#include <stdio.h>

#include "RynRunnerChannelImage.h"
#include "RynRunnerChannelPictures.h"
#include "RynRunnerCliTestSupport.h"
#include "RynRunnerServeTestClient.h"
#include "RynRunnerServeTestProcess.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::blueShader;
using ryn::test::brokenShader;
using ryn::test::contains;
using ryn::test::greenShader;
using ryn::test::PreviewClient;
using ryn::test::PreviewFrame;
using ryn::test::ScratchFolder;
using ryn::test::ServeProcess;
using ryn::test::timeShader;

/// A frame's picture, decoded.
ryn::cli::ChannelPixels decode(const PreviewFrame &frame) {
    ryn::cli::ChannelPixels pixels;
    std::string error;
    // EXPECT rather than ASSERT because this helper returns a value; callers treat a width of 0 as
    // "no picture".
    EXPECT_TRUE(ryn::cli::decodeChannelImage(frame.jpeg, "frame", pixels, error)) << error;
    return pixels;
}

/// The colour at the middle of a frame: {red, green, blue}.
std::vector<int> middleColour(const PreviewFrame &frame) {
    ryn::cli::ChannelPixels pixels = decode(frame);
    if (pixels.width == 0) return {};
    // This is the byte offset of the middle pixel in row-major RGBA. For 64x48 it is (24 × 64 +
    // 32) × 4 = 6272.
    size_t at = (static_cast<size_t>(pixels.height / 2) * pixels.width + pixels.width / 2) * 4;
    return {pixels.rgba[at], pixels.rgba[at + 1], pixels.rgba[at + 2]};
}

// The tolerance of 6 per channel absorbs JPEG error. An empty colour, from a failed decode, never
// matches.
bool near(const std::vector<int> &colour, std::vector<int> expected, int tolerance = 6) {
    if (colour.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(colour[i] - expected[i]) > tolerance) return false;
    return true;
}

/// Waits for a frame after `after` frames whose middle is near `expected`; returns it (empty JPEG if none came).
PreviewFrame waitForColour(PreviewClient &client, size_t after, std::vector<int> expected,
                           std::chrono::milliseconds timeout = 10s) {
    PreviewFrame found;
    // checked survives between waitFor's calls of the predicate, so each frame is decoded only
    // once. Starting at after skips frames from before a change that could match too early.
    size_t checked = after;
    client.waitFor(
        [&] {
            for (; checked < client.frames.size(); ++checked)
                if (!client.frames[checked].jpeg.empty() && near(middleColour(client.frames[checked]), expected)) {
                    found = client.frames[checked];
                    return true;
                }
            return false;
        },
        timeout);
    // found keeps an empty JPEG when the timeout ran out, which the callers test for.
    return found;
}

/// Replaces the file as editors do: a new file renamed over the old.
void saveLikeAnEditor(const std::string &path, const std::string &text) {
    // Writing a side file and renaming it over the path replaces the file rather than changing it
    // in place. The server has to follow that, as it does for editors.
    ryn::test::writeFile(path + ".swap", text);
    ASSERT_EQ(rename((path + ".swap").c_str(), path.c_str()), 0);
}

class RynRunnerCliServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests that need the real composition are skipped rather than failed when it wasn't
        // built.
        if (!ryn::test::haveComposition()) GTEST_SKIP() << "ryn-composition isn't built";
    }
    ScratchFolder folder;
};

TEST_F(RynRunnerCliServeTest, EveryRequestWithoutTheTokenIsRefused) {
    ServeProcess serve({"--quiet"});
    ASSERT_TRUE(serve.ready) << serve.process.standardError();
    // own is the address the server listens on; it serves as the Origin of the server's own page
    // further down.
    const std::string own = "127.0.0.1:" + std::to_string(serve.port);
    struct Case {
        const char *what;
        std::string target;
        std::string host;
        int status;
    } cases[] = {
        {"the page without a token", "/", "", 403},
        {"the page with a wrong token", "/?token=" + std::string(serve.token.size(), '0'), "", 403},
        {"a file without a token", "/preview.js", "", 403},
        {"the frame without a token", "/frame.png", "", 403},
        {"a token that is a prefix", "/?token=" + serve.token.substr(0, 8), "", 403},
        {"a foreign host name (DNS rebinding)", "/?token=" + serve.token,
         "attacker.example:" + std::to_string(serve.port), 403},
        {"the page", "/?token=" + serve.token, "", 200},
        {"the page by name", "/?token=" + serve.token, "localhost:" + std::to_string(serve.port), 200},
        {"its script", "/preview.js?token=" + serve.token, "", 200},
        {"a file that isn't there", "/missing?token=" + serve.token, "", 404},
    };
    // An empty host lets httpGet send its own Host header; the tests that name a host override it.
    for (const Case &item : cases)
        EXPECT_EQ(ryn::test::httpGet(serve.port, item.target, nullptr, item.host), item.status) << item.what;

    std::string page;
    ASSERT_EQ(ryn::test::httpGet(serve.port, "/?token=" + serve.token, &page), 200);
    // The page links its script with the token appended, so the browser's follow-up request passes
    // the token check too.
    EXPECT_TRUE(contains(page, "preview.js?token=" + serve.token)) << "the page's files carry the token";

    // Both the token and the Origin are checked at the WebSocket upgrade, not only for plain HTTP
    // requests.
    EXPECT_FALSE(PreviewClient(serve.port, "").connected()) << "a WebSocket without the token";
    EXPECT_FALSE(PreviewClient(serve.port, serve.token, true, "http://attacker.example").connected())
        << "a WebSocket from another site's page";
    PreviewClient own_page(serve.port, serve.token, true, "http://" + own);
    EXPECT_TRUE(own_page.connected()) << own_page.connectionError();
}

TEST_F(RynRunnerCliServeTest, FramesFollowTheClockAndTheControls) {
    const std::string shader = folder.path + "/time.glsl";
    ryn::test::writeFile(shader, timeShader);
    ServeProcess serve({"--quiet", "--shader", shader, "--size", "64x48"});
    ASSERT_TRUE(serve.ready) << serve.process.standardError();
    PreviewClient client(serve.port, serve.token);
    ASSERT_TRUE(client.connected()) << client.connectionError();

    // Playing, the frames' times move on.
    ASSERT_TRUE(client.waitFor([&] { return client.frames.size() >= 3 && client.frames.back().time > 0.05; }))
        << serve.process.standardError();
    // framesCopy returns a fixed vector, while client.frames keeps growing as frames arrive.
    std::vector<PreviewFrame> frames = client.framesCopy();
    EXPECT_GT(frames.back().number, frames.front().number);
    EXPECT_GT(frames.back().time, frames.front().time);
    ryn::cli::ChannelPixels first = decode(frames.front());
    EXPECT_EQ(first.width, 64u);
    EXPECT_EQ(first.height, 48u);

    // Paused at a chosen time, the picture shows that time.
    client.send("{\"type\":\"pause\"}");
    // The time shader's red follows the time. The expected red is time × 255 rounded: 0.25 gives
    // 64, and 0.75 gives 191.
    for (double time : {0.25, 0.75}) {
        // std::to_string writes "0.250000", which parses back to exactly 0.25, so the exact !=
        // comparison below can succeed.
        client.send("{\"type\":\"time\",\"value\":" + std::to_string(time) + "}");
        PreviewFrame shown;
        ASSERT_TRUE(client.waitFor([&] {
            if (client.frames.back().time != time) return false;
            shown = client.frames.back();
            return true;
        })) << "no frame at time "
            << time;
        EXPECT_TRUE(near(middleColour(shown), {static_cast<int>(time * 255 + 0.5), 0, 0})) << "at time " << time;
    }

    // The size control changes the frames' size; a bad request is refused with a reason and changes nothing.
    client.send("{\"type\":\"size\",\"width\":32,\"height\":20}");
    // This waits until a frame shows the new size.
    ASSERT_TRUE(client.waitFor([&] { return decode(client.frames.back()).width == 32; }));
    EXPECT_EQ(decode(client.framesCopy().back()).height, 20u);
    // A zero width and an unknown request type each yield an error message. The state must still
    // say width 32 afterwards.
    client.send("{\"type\":\"size\",\"width\":0,\"height\":20}");
    client.send("{\"type\":\"fly\"}");
    ASSERT_TRUE(client.waitFor([&] { return client.errors.size() >= 2; }));
    EXPECT_TRUE(client.waitFor([&] { return contains(client.state, "\"width\":32"); }));

    // A page can fetch the current frame as PNG.
    std::string png;
    ASSERT_EQ(ryn::test::httpGet(serve.port, "/frame.png?token=" + serve.token, &png), 200);
    // These 8 bytes are the standard PNG file signature.
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

TEST_F(RynRunnerCliServeTest, PicturesAreUpright) {
    const std::string shader = folder.path + "/halves.glsl";
    // Red above, blue below: fragCoord counts from the bottom.
    ryn::test::writeFile(shader,
                         "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                         "    fragColor = fragCoord.y > iResolution.y / 2.0 ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1);\n"
                         "}\n");
    // The size is 32x24, so the stream frame and the saved frame.png below are both 32 pixels wide
    // and 24 high.
    ServeProcess serve({"--quiet", "--shader", shader, "--size", "32x24"});
    ASSERT_TRUE(serve.ready) << serve.process.standardError();
    PreviewClient client(serve.port, serve.token);
    ASSERT_TRUE(client.waitFor([&] { return !client.frames.empty(); })) << serve.process.standardError();
    ryn::cli::ChannelPixels streamed = decode(client.framesCopy().back());
    ASSERT_EQ(streamed.width, 32u);
    // This is the byte offset of the first pixel in the bottom row: (24 − 1) × 32 × 4 = 2944.
    const size_t lastRow = static_cast<size_t>(streamed.height - 1) * streamed.width * 4;
    // Row 0 is the top of the picture. Since fragCoord counts from the bottom, red must come first
    // in an upright picture.
    EXPECT_TRUE(near({streamed.rgba[0], streamed.rgba[1], streamed.rgba[2]}, {255, 0, 0})) << "the top row is red";
    EXPECT_TRUE(near({streamed.rgba[lastRow], streamed.rgba[lastRow + 1], streamed.rgba[lastRow + 2]}, {0, 0, 255}));

    std::string png, error;
    ASSERT_EQ(ryn::test::httpGet(serve.port, "/frame.png?token=" + serve.token, &png), 200);
    ryn::cli::ChannelPixels saved;
    ASSERT_TRUE(ryn::cli::decodeChannelImage(png, "frame.png", saved, error)) << error;
    ASSERT_EQ(saved.height, 24u);
    const size_t savedLastRow = static_cast<size_t>(saved.height - 1) * saved.width * 4;
    // PNG is lossless, so exact values, alpha included, are expected here, unlike the tolerance
    // used for JPEG frames.
    EXPECT_EQ(std::vector<int>(saved.rgba.begin(), saved.rgba.begin() + 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>(saved.rgba.begin() + savedLastRow, saved.rgba.begin() + savedLastRow + 4),
              (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(RynRunnerCliServeTest, SavingTheShaderRebuildsItAndABrokenOneKeepsTheLastPicture) {
    const std::string shader = folder.path + "/live.glsl";
    ryn::test::writeFile(shader, greenShader);
    // This run has no --quiet, so standard error keeps the "changed" notice checked at the end.
    ServeProcess serve({"--shader", shader, "--size", "64x48"});
    ASSERT_TRUE(serve.ready) << serve.process.standardError();
    PreviewClient client(serve.port, serve.token);
    ASSERT_TRUE(client.connected()) << client.connectionError();
    // The first green frame proves the shader ran before it is replaced.
    ASSERT_FALSE(waitForColour(client, 0, {0, 255, 0}).jpeg.empty()) << serve.process.standardError();

    // Saved as an editor saves: the picture changes.
    saveLikeAnEditor(shader, blueShader);
    // Searching from frame 0 is enough because no earlier frame was blue.
    ASSERT_FALSE(waitForColour(client, 0, {0, 0, 255}).jpeg.empty()) << serve.process.standardError();

    // A program that doesn't compile: its error and line reach the page, and no frame replaces the last good one.
    ryn::test::writeFile(shader, brokenShader);
    ASSERT_TRUE(client.waitFor([&] {
        return contains(client.program, "\"status\":\"failed\"") && contains(client.program, "\"line\":3");
    })) << client.programCopy();
    EXPECT_TRUE(contains(client.programCopy(), "\"kind\":\"error\""));
    // The program message carries the file's text, so the page can show the broken source.
    EXPECT_TRUE(contains(client.programCopy(), "vec4(1.0, 1.0, 0.0, 1.0)")) << "the page gets the program's text";
    const std::vector<PreviewFrame> framesWhenBroken = client.framesCopy();
    // No kept picture may show the broken program's yellow.
    for (const PreviewFrame &frame : framesWhenBroken) {
        if (frame.jpeg.empty()) continue;  // only the last frames' pictures are kept
        EXPECT_FALSE(near(middleColour(frame), {255, 255, 0})) << "a frame of the broken program";
    }

    // Fixed, it runs again.
    saveLikeAnEditor(shader, greenShader);
    // Searching starts after the frames seen while broken; otherwise the green frames from before
    // would match at once.
    ASSERT_FALSE(waitForColour(client, framesWhenBroken.size(), {0, 255, 0}).jpeg.empty()) << client.programCopy();
    // A good compile sets the program status back to ok.
    EXPECT_TRUE(client.waitFor([&] { return contains(client.program, "\"status\":\"ok\""); }));

    // A program sent by the page replaces it too (until the file is saved again).
    client.send("{\"type\":\"program\",\"text\":\"void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\"}");
    // Searching from 0 is enough because white never appeared before.
    EXPECT_FALSE(waitForColour(client, 0, {255, 255, 255}).jpeg.empty()) << client.programCopy();
    // The notice names the file that changed.
    EXPECT_TRUE(contains(serve.process.standardError(), "live.glsl changed"));
}

TEST_F(RynRunnerCliServeTest, APageThatDoesntKeepUpGetsOnlyTheLatestFrames) {
    const std::string shader = folder.path + "/time.glsl";
    ryn::test::writeFile(shader, timeShader);
    ServeProcess serve({"--quiet", "--shader", shader, "--size", "64x48"});
    ASSERT_TRUE(serve.ready) << serve.process.standardError();
    // false makes this client not acknowledge frames on its own, so the server's limit on frames
    // in flight can be seen.
    PreviewClient slow(serve.port, serve.token, false);
    ASSERT_TRUE(slow.connected()) << slow.connectionError();
    // Four frames may travel before the page acknowledges one; then none until it does.
    ASSERT_TRUE(slow.waitFor([&] { return slow.frames.size() >= 4; }));
    // This wait is expected to time out: a fifth frame within 500 ms would mean a frame was sent
    // without acknowledgement.
    EXPECT_FALSE(slow.waitFor([&] { return slow.frames.size() > 4; }, 500ms)) << "frames sent without acknowledgement";
    // The preview's clock went on meanwhile: the next frame is a new one, not one that waited in a queue.
    const double before = slow.framesCopy().back().time;
    std::this_thread::sleep_for(300ms);  // the clock must move on measurably for the check below
    // Acknowledging once allows the next frame through.
    slow.acknowledge();
    ASSERT_TRUE(slow.waitFor([&] { return slow.frames.size() == 5; }));
    // 0.25 leaves 50 ms of margin on the 300 ms sleep. An older, queued frame would carry a time
    // near before.
    EXPECT_GE(slow.framesCopy().back().time, before + 0.25);
}

TEST_F(RynRunnerCliServeTest, SeveralPagesWatchAtOnceAndComeAndGo) {
    const std::string shader = folder.path + "/time.glsl";
    ryn::test::writeFile(shader, timeShader);
    ServeProcess serve({"--quiet", "--shader", shader, "--size", "32x24"});
    ASSERT_TRUE(serve.ready) << serve.process.standardError();
    // A unique_ptr lets the first page be closed mid-test with reset.
    auto first = std::make_unique<PreviewClient>(serve.port, serve.token);
    PreviewClient second(serve.port, serve.token);
    ASSERT_TRUE(first->connected() && second.connected());
    for (PreviewClient *client : {first.get(), &second})
        EXPECT_TRUE(client->waitFor([&] { return client->frames.size() >= 5; }));
    // The state tells every page how many pages are watching.
    EXPECT_TRUE(second.waitFor([&] { return contains(second.state, "\"viewers\":2"); }));
    // A page closed: the others go on.
    first.reset();
    EXPECT_TRUE(second.waitFor([&] { return contains(second.state, "\"viewers\":1"); }));
    // Counting from now, five more frames show the remaining page still gets frames after the
    // other closed.
    const size_t seen = second.frameCount();
    EXPECT_TRUE(second.waitFor([&] { return second.frames.size() >= seen + 5; }));

    // At most 8 at once: the next is told so and closed.
    std::vector<std::unique_ptr<PreviewClient>> more;
    // Seven more clients bring the count to 8 with second.
    for (int i = 0; i < 7; ++i)
        more.push_back(std::make_unique<PreviewClient>(serve.port, serve.token));
    EXPECT_TRUE(second.waitFor([&] { return contains(second.state, "\"viewers\":8"); }));
    PreviewClient ninth(serve.port, serve.token);
    // The ninth still completes the WebSocket handshake; the refusal comes as an error message
    // followed by a close.
    ASSERT_TRUE(ninth.connected());
    EXPECT_TRUE(ninth.waitFor([&] { return ninth.closed && !ninth.errors.empty(); }));
    EXPECT_TRUE(contains(ninth.errors.front(), "too many pages")) << ninth.errors.front();
}

TEST_F(RynRunnerCliServeTest, AChangedChannelPictureShows) {
    const std::string shader = folder.path + "/channel.glsl";
    ryn::test::writeFile(shader,
                         "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                         "    fragColor = texture(iChannel0, vec2(0.5));\n"
                         "}\n");
    const std::string picture = folder.path + "/picture.png";
    // solid builds a 4x4 8-bit RGB PNG in one colour; each row is 4 pixels of 3 bytes, 12 bytes in
    // all.
    auto solid = [](uint8_t red, uint8_t green, uint8_t blue) {
        std::vector<std::vector<uint8_t>> rows(4);
        for (auto &row : rows)
            for (int x = 0; x < 4; ++x)
                row.insert(row.end(), {red, green, blue});
        return ryn::test::pngBytes(4, 4, PNG_COLOR_TYPE_RGB, 8, rows);
    };
    ryn::test::writeFile(picture, solid(255, 0, 0));
    ServeProcess serve({"--quiet", "--shader", shader, "--size", "32x24", "--channel0", picture});
    ASSERT_TRUE(serve.ready) << serve.process.standardError();
    PreviewClient client(serve.port, serve.token);
    ASSERT_TRUE(client.connected());
    ASSERT_FALSE(waitForColour(client, 0, {255, 0, 0}).jpeg.empty()) << serve.process.standardError();
    // The channel picture is replaced by rename, as an editor would save it; the frames must then
    // show the new colour.
    saveLikeAnEditor(picture, solid(0, 0, 255));
    EXPECT_FALSE(waitForColour(client, 0, {0, 0, 255}).jpeg.empty()) << serve.process.standardError();
}

TEST_F(RynRunnerCliServeTest, CtrlCStopsTheServerAndTheComposition) {
    ServeProcess serve({"--quiet"});
    ASSERT_TRUE(serve.ready) << serve.process.standardError();
    // This finds the composition the server started, so it can be checked after the server is
    // gone.
    pid_t composition = ryn::test::childProcessOf(serve.process.processId());
    ASSERT_GT(composition, 0);
    {
        // The client lives in this block so it is closed before the checks that follow.
        PreviewClient client(serve.port, serve.token);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.waitFor([&] { return !client.frames.empty(); }));
        serve.process.signal(SIGINT);
        // 130 is the shell convention of 128 plus SIGINT's number, 2.
        EXPECT_EQ(serve.process.wait(20s), 130) << serve.process.standardError();
        EXPECT_TRUE(client.waitFor([&] { return client.closed; }));
    }
    // kill with signal 0 only tests whether the process exists; it fails once the composition has
    // gone.
    EXPECT_TRUE(ryn::test::waitUntil([&] { return kill(composition, 0) != 0; }, 5s)) << "the composition still runs";
    // -1 is httpGet's answer when no connection could be made.
    EXPECT_EQ(ryn::test::httpGet(serve.port, "/?token=" + serve.token), -1) << "the server still answers";
}

TEST_F(RynRunnerCliServeTest, ProblemsAtTheStartAreErrors) {
    std::string errors;
    // A missing shader file is a runtime failure with status 1, and the error names the file.
    EXPECT_EQ(ryn::test::runCli({"serve", "--port", "0", "--shader", folder.path + "/none.glsl"}, nullptr, &errors), 1);
    EXPECT_TRUE(contains(errors, "none.glsl")) << errors;
    // A bad --listen value is a usage error, status 2; it must be an IPv4 address, not a host
    // name.
    EXPECT_EQ(ryn::test::runCli({"serve", "--listen", "localhost"}, nullptr, &errors), 2);
    EXPECT_TRUE(contains(errors, "--listen needs an IPv4 address")) << errors;
    // A port already taken is said at once, with a way out.
    ServeProcess first({"--quiet"});
    ASSERT_TRUE(first.ready) << first.process.standardError();
    // A second server on a port already in use fails at once with status 1.
    EXPECT_EQ(ryn::test::runCli({"serve", "--port", std::to_string(first.port)}, nullptr, &errors), 1);
    EXPECT_TRUE(contains(errors, "couldn't listen on 127.0.0.1:" + std::to_string(first.port))) << errors;
    // The error suggests --port 0 as a way out.
    EXPECT_TRUE(contains(errors, "--port 0")) << errors;
}

}  // namespace
