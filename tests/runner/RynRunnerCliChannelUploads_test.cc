// A channel picture is copied into a texture once, when its port is set, not once a frame: pixels changed in the
// shared surface afterwards don't reach later frames, which a composition reading the surface every frame would show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RynIoSurface.h"
#include "RynIoSurfaceFromPixels.h"
#include "RynRunnerCliTestSupport.h"
#include "RynRunnerInterrupt.h"
#include "RynRunnerPixels.h"
#include "RynRunnerSession.h"
#include "RynRunnerTerminal.h"

namespace {

using namespace ryn::cli;

/// Fires the published time and returns the centre pixel's red, green and blue.
std::vector<int> renderCentre(Session &session, const std::string &time) {
    EXPECT_TRUE(session.control().setPublishedInputValues({{"time", time}}));
    EXPECT_TRUE(session.fire({"time"}));
    EXPECT_EQ(session.waitForEventFinished(std::chrono::seconds(30)), WaitOutcome::finished);
    SurfaceReference image;
    bool isEmpty = false;
    std::string error;
    std::vector<uint8_t> scratch;
    RgbaFrame frame;
    if (!session.fetchImage("outputImage", image, isEmpty, error) ||
        !readSurfaceFrame(image.id, image.width, image.height, scratch, frame, error)) {
        ADD_FAILURE() << "no frame: " << error;
        return {};
    }
    const uint8_t *centre = &frame.pixels[(static_cast<size_t>(frame.height / 2) * frame.width + frame.width / 2) * 4];
    return {centre[0], centre[1], centre[2]};
}

TEST(RynRunnerCliChannelUploadsTest, APictureIsCopiedOnceWhenItsPortIsSetNotEveryFrame) {
    RYN_REQUIRE_COMPOSITION();
    Terminal terminal(false);
    InterruptWatch interrupt;
    std::string error;
    // Paused, so that the program set below is the one the node compiles when it starts.
    std::unique_ptr<Session> session = Session::start({RYN_COMPOSITION, true}, terminal, interrupt, error);
    ASSERT_TRUE(session) << error;
    // Red and green from the channel; blue from the time, so each frame is seen to be a new one.
    const uint8_t red[4] = {0, 0, 255, 255};  // BGRA
    RynIoSurfaceRef surface = RynIoSurface_makeFromPixels(1, 1, red, 4);
    ASSERT_TRUE(surface);
    const std::string picture = "{\"ioSurface\": " + std::to_string(RynIoSurface_getId(surface)) +
                                ", \"pixelsWide\": 1, \"pixelsHigh\": 1, \"filter\": \"nearest\"}";
    ASSERT_TRUE(session->control().setPortValue(
        "", "ImageWithShadertoy:fragmentShader",
        "\"void main() { gl_FragColor = vec4(texture2D(iChannel0, vec2(0.5)).rg, iGlobalTime / 4.0, 1.0); }\""));
    ASSERT_TRUE(session->control().setPortValue("", "ImageWithShadertoy:Channel0", picture));
    ASSERT_TRUE(session->control().unpause());
    ASSERT_TRUE(session->control().setPublishedInputValues({{"width", "4"}, {"height", "4"}}));

    EXPECT_EQ(renderCentre(*session, "1"), (std::vector<int>{255, 0, 64}));
    // Paint the surface green behind the composition's back: 64 header bytes, then BGRA pixels.
    char segment[32];
    RynIoSurface_getSegmentName(RynIoSurface_getId(surface), segment);
    const int fd = shm_open(segment, O_RDWR, 0);
    ASSERT_GE(fd, 0);
    const uint8_t green[4] = {0, 255, 0, 255};
    EXPECT_EQ(pwrite(fd, green, sizeof green, 64), static_cast<ssize_t>(sizeof green));
    close(fd);
    EXPECT_EQ(renderCentre(*session, "2"), (std::vector<int>{255, 0, 128}))
        << "a later frame still shows the picture as it was when the port was set";

    // Setting the port again copies the surface again.
    ASSERT_TRUE(session->control().setPortValue("", "ImageWithShadertoy:Channel0", picture));
    EXPECT_EQ(renderCentre(*session, "3"), (std::vector<int>{0, 255, 191}));
    session->finish();
    RynIoSurface_release(surface);
}

}  // namespace
