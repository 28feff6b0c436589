// The preview page of `ryn-runner serve` in a real browser (Debian's chromium, headless): it shows frames that
// follow the clock, its controls change what is rendered, a saved shader shows up within a second or two, a broken
// one shows its error line and keeps the last picture, and nothing is served without the token.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>

#include "RynRunnerCliTestSupport.h"
#include "RynRunnerHeadlessBrowser.h"
#include "RynRunnerServeTestProcess.h"

namespace {

using namespace std::chrono_literals;
using ryn::test::blueShader;
using ryn::test::brokenShader;
using ryn::test::greenShader;
using ryn::test::HeadlessBrowser;
using ryn::test::ScratchFolder;
using ryn::test::ServeProcess;
using ryn::test::timeShader;

/// The canvas's middle pixel as "[r,g,b]", and the time of the frame it shows, read at once.
const char *const middlePixel =
    "(() => { const c = document.getElementById('frame');"
    " const d = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;"
    " return [d[0], d[1], d[2], window.rynPreview.frameTime]; })()";

/// A condition on the middle pixel: each channel within 8 of r, g, b.
std::string middleIs(int red, int green, int blue) {
    return "(() => { const c = document.getElementById('frame');"
           " const d = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;"
           " return Math.abs(d[0] - " +
           std::to_string(red) + ") <= 8 && Math.abs(d[1] - " + std::to_string(green) + ") <= 8 && Math.abs(d[2] - " +
           std::to_string(blue) + ") <= 8; })()";
}

/// Reads "[r,g,b,time]".
std::vector<double> numbers(const std::string &json) {
    std::vector<double> values;
    double a, b, c, d;
    if (sscanf(json.c_str(), "[%lf,%lf,%lf,%lf]", &a, &b, &c, &d) == 4) values = {a, b, c, d};
    return values;
}

class RynRunnerCliServeBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ryn::test::haveComposition()) GTEST_SKIP() << "ryn-composition isn't built";
        browser = std::make_unique<HeadlessBrowser>();
        if (!browser->ready()) GTEST_SKIP() << "chromium can't run here, so the page isn't tested: " << browser->why();
    }
    void TearDown() override { browser.reset(); }

    /// Starts serve with `arguments` and opens its page; false when either fails.
    bool openPage(const std::vector<std::string> &arguments) {
        serve = std::make_unique<ServeProcess>(arguments);
        if (!serve->ready) {
            ADD_FAILURE() << "serve didn't start: " << serve->process.standardError();
            return false;
        }
        if (!browser->open(serve->address)) {
            ADD_FAILURE() << browser->lastError();
            return false;
        }
        return true;
    }

    ScratchFolder folder;
    std::unique_ptr<HeadlessBrowser> browser;
    std::unique_ptr<ServeProcess> serve;
};

TEST_F(RynRunnerCliServeBrowserTest, ThePageShowsFramesThatFollowTheClock) {
    const std::string shader = folder / "time.glsl";
    ryn::test::writeFile(shader, timeShader);
    ASSERT_TRUE(openPage({"--quiet", "--shader", shader, "--size", "64x48"}));
    ASSERT_TRUE(browser->waitForTrue("window.rynPreview && window.rynPreview.framesShown >= 2"))
        << browser->lastError() << serve->process.standardError();
    EXPECT_EQ(browser->evaluate("document.getElementById('frame').width"), "64");
    // Each picture shows its own time (red is the fraction of a second), and a later one a later time.
    std::vector<double> first = numbers(browser->evaluate(middlePixel));
    ASSERT_EQ(first.size(), 4u);
    ASSERT_TRUE(browser->waitForTrue("window.rynPreview.frameTime > " + std::to_string(first[3] + 0.2)));
    std::vector<double> later = numbers(browser->evaluate(middlePixel));
    ASSERT_EQ(later.size(), 4u);
    for (const auto &sample : {first, later}) {
        double expected = (sample[3] - std::floor(sample[3])) * 255;
        EXPECT_NEAR(sample[0], expected, 10) << "at time " << sample[3];
    }
    EXPECT_TRUE(browser->waitForTrue(
        "document.getElementById('rate').textContent.includes('frames/s') &&"
        " document.querySelector('#inputs td') !== null && document.querySelector('#ports input') !== null"))
        << "the rate, the published inputs and the ports are shown";
}

TEST_F(RynRunnerCliServeBrowserTest, TheControlsChangeWhatIsRendered) {
    const std::string shader = folder / "time.glsl";
    ryn::test::writeFile(shader, timeShader);
    ASSERT_TRUE(openPage({"--quiet", "--shader", shader, "--size", "64x48"}));
    ASSERT_TRUE(
        browser->waitForTrue("window.rynPreview && window.rynPreview.state !== null &&"
                             " window.rynPreview.framesShown >= 1"));
    // Pause, then drag the time slider to a quarter second: the picture shows that time.
    browser->evaluate("document.getElementById('play').click()");
    ASSERT_TRUE(browser->waitForTrue("window.rynPreview.state.playing === false"));
    EXPECT_EQ(browser->evaluate("document.getElementById('play').textContent"), "\"Play\"");
    browser->evaluate(
        "(() => { const s = document.getElementById('time-slider'); s.value = '0.25';"
        " s.dispatchEvent(new Event('input')); })()");
    ASSERT_TRUE(browser->waitForTrue("window.rynPreview.frameTime === 0.25"));
    EXPECT_EQ(browser->evaluate(middleIs(64, 0, 0)), "true") << browser->evaluate(middlePixel);
    // The time field too.
    browser->evaluate(
        "(() => { const t = document.getElementById('time'); t.value = '0.75';"
        " t.dispatchEvent(new Event('change')); })()");
    ASSERT_TRUE(browser->waitForTrue("window.rynPreview.frameTime === 0.75"));
    EXPECT_EQ(browser->evaluate(middleIs(191, 0, 0)), "true") << browser->evaluate(middlePixel);
    // The size.
    browser->evaluate(
        "(() => { document.getElementById('width').value = '32';"
        " document.getElementById('height').value = '20';"
        " document.getElementById('apply-size').click(); })()");
    EXPECT_TRUE(
        browser->waitForTrue("document.getElementById('frame').width === 32 &&"
                             " document.getElementById('frame').height === 20"));
    // The depth, shown back in the state and the ports.
    browser->evaluate(
        "(() => { const d = document.getElementById('depth'); d.value = '8';"
        " d.dispatchEvent(new Event('change')); })()");
    EXPECT_TRUE(
        browser->waitForTrue("window.rynPreview.state.depth === 8 &&"
                             " JSON.stringify(window.rynPreview.state.ports).includes('8bpc')"));
    // Save PNG fetches the current frame, whole, as PNG.
    EXPECT_EQ(browser->evaluate("fetch(document.getElementById('save').href).then((r) => r.blob())"
                                ".then((b) => createImageBitmap(b)).then((i) => [i.width, i.height])"),
              "[32,20]");
    // A program typed into the page replaces the file's, in the preview only.
    browser->evaluate(
        "(() => { document.getElementById('program-text').value ="
        " 'void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 0.0, 1.0, 1.0); }';"
        " document.getElementById('apply-program').click(); })()");
    EXPECT_TRUE(browser->waitForTrue(middleIs(0, 0, 255))) << browser->evaluate(middlePixel);
    EXPECT_TRUE(browser->waitForTrue("document.getElementById('program-source').textContent.includes('page')"));
    // Play again: the frames move on from where the clock was.
    browser->evaluate("document.getElementById('play').click()");
    EXPECT_TRUE(browser->waitForTrue("window.rynPreview.frameTime > 0.9"));
}

TEST_F(RynRunnerCliServeBrowserTest, ASavedShaderShowsAndABrokenOneShowsItsErrorLine) {
    const std::string shader = folder / "live.glsl";
    ryn::test::writeFile(shader, greenShader);
    ASSERT_TRUE(openPage({"--quiet", "--shader", shader, "--size", "64x48"}));
    ASSERT_TRUE(browser->waitForTrue(middleIs(0, 255, 0))) << browser->evaluate(middlePixel);

    // Saved, the new picture shows within a second or two.
    ryn::test::writeFile(shader, blueShader);
    auto saved = std::chrono::steady_clock::now();
    ASSERT_TRUE(browser->waitForTrue(middleIs(0, 0, 255), 10s)) << browser->evaluate(middlePixel);
    EXPECT_LT(std::chrono::steady_clock::now() - saved, 2s);

    // Broken: line 3 is marked with the compiler's message, and the blue picture stays.
    ryn::test::writeFile(shader, brokenShader);
    ASSERT_TRUE(browser->waitForTrue(
        "(() => { const line = document.querySelector('#listing .line.error');"
        " return line !== null && line.dataset.line === '3' && line.textContent.includes('error'); })()"))
        << browser->evaluate("document.getElementById('program').innerText");
    EXPECT_EQ(browser->evaluate("document.getElementById('program-failed').hidden"), "false");
    EXPECT_EQ(browser->evaluate("document.getElementById('messages').textContent.startsWith('line 3: error')"), "true");
    EXPECT_EQ(browser->evaluate(middleIs(0, 0, 255)), "true") << "the last good picture stays";

    // Fixed, it runs again and the messages go.
    ryn::test::writeFile(shader, greenShader);
    EXPECT_TRUE(browser->waitForTrue(middleIs(0, 255, 0))) << browser->evaluate(middlePixel);
    EXPECT_TRUE(
        browser->waitForTrue("document.getElementById('program-failed').hidden &&"
                             " document.querySelector('#listing .line.error') === null"));
}

TEST_F(RynRunnerCliServeBrowserTest, WithoutTheTokenNothingIsServed) {
    ASSERT_TRUE(openPage({"--quiet", "--size", "64x48"}));
    ASSERT_TRUE(browser->waitForTrue("window.rynPreview && window.rynPreview.connected"));
    // From the page itself (same origin): without the token, or with a wrong one, every request gets 403.
    EXPECT_EQ(browser->evaluate("Promise.all(['/', '/preview.js', '/frame.png', '/?token=0123'].map("
                                "(path) => fetch(path).then((r) => r.status)))"),
              "[403,403,403,403]");
    EXPECT_EQ(browser->evaluate("new Promise((done) => { const s = new WebSocket(`ws://${location.host}/ws`);"
                                " s.onopen = () => done('open'); s.onerror = () => done('refused'); })"),
              "\"refused\"");
    // A page opened without the token says how to get in.
    ASSERT_TRUE(browser->open("http://127.0.0.1:" + std::to_string(serve->port) + "/"));
    EXPECT_TRUE(browser->waitForTrue("document.body !== null && document.body.innerText.includes('access token')"));
}

}  // namespace
