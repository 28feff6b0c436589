// The composition's ports as a runner sees them: initial values, published ports, and how published-input
// changes travel (data only) until an event carries them on.
#include <gtest/gtest.h>

#include "RynCompositionTestSupport.h"

namespace ryn::test {
namespace {

TEST(RynCompositionPorts, StartsWithTheGraphsInitialValues) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    struct Case {
        const char *port;
        const char *value;
    };
    const Case cases[] = {
        {"ImageWithShadertoy:width", "640"},
        {"ImageWithShadertoy:height", "480"},
        {"ImageWithShadertoy:colorDepth", "\"16bpc\""},
        {"ImageWithShadertoy:mousePosition", "{\"x\":0.0,\"y\":0.0}"},
        {"ImageWithShadertoy:mouseIsPressed", "false"},
        {"ImageWithShadertoy:frameRate", "0.0"},
        {"ImageWithShadertoy:firstFrameTime", "0.0"},
        {"ImageWithShadertoy:frameTime", "0.0"},
        {"ChangeSpeed:speed", "1.0"},
        // The published inputs start empty, which reads as 0, and their values have reached the ports they feed.
        {"PublishedInputs:time", "0.0"},
        {"PublishedInputs:width", "0"},
        {"PublishedInputs:height", "0"},
        {"ChangeSpeed:time", "0.0"},
        {"AllowChanges2:value", "0"},
        {"AllowChanges3:value", "0"},
        {"ImageWithShadertoy:GlobalTime", "0.0"},
        // Event-only ports hold no value.
        {"ImageWithShadertoy:refresh", "(null)"},
        {"PublishedOutputs:gather", "(null)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(portValue(*process, c.port), c.value) << c.port;

    Result<Text> summary = process->control().getInputPortSummary("Top", "ImageWithShadertoy:width");
    ASSERT_TRUE(summary.value);
    EXPECT_EQ(*summary.value, "640");
    // The default program is a Shadertoy-style one reading the resolution and the time.
    std::string shader = portValue(*process, "ImageWithShadertoy:fragmentShader");
    EXPECT_TRUE(contains(shader, "iResolution") && contains(shader, "iGlobalTime") && contains(shader, "gl_FragColor"))
        << shader;
    EXPECT_TRUE(process->stop().isCleanExit());
}

TEST(RynCompositionPorts, DescribesItsPublishedPorts) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    ControlClient &control = process->control();
    auto texts = [](const Result<std::vector<Text>> &result) {
        std::vector<std::string> values;
        for (const Text &text : result.value)
            values.push_back(text ? *text : "(null)");
        return values;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(texts(control.getPublishedInputNames()), (Texts{"time", "width", "height"}));
    EXPECT_EQ(texts(control.getPublishedInputTypes()), (Texts{"RynReal", "RynInteger", "RynInteger"}));
    EXPECT_EQ(texts(control.getPublishedInputDetails()), (Texts{"{}", "{}", "{}"}));
    EXPECT_EQ(texts(control.getPublishedOutputNames()), (Texts{"outputImage"}));
    EXPECT_EQ(texts(control.getPublishedOutputTypes()), (Texts{"RynImage"}));
    EXPECT_EQ(texts(control.getPublishedOutputDetails()), (Texts{"{}"}));
    EXPECT_TRUE(process->stop().isCleanExit());
}

TEST(RynCompositionPorts, PublishedInputChangesGoNoFurtherThanTheFirstNodesUntilFired) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    ASSERT_TRUE(process->control().setPublishedInputValues({{"width", "800"}}));
    EXPECT_EQ(portValue(*process, "PublishedInputs:width"), "800");
    EXPECT_EQ(portValue(*process, "AllowChanges2:value"), "800");
    EXPECT_EQ(portValue(*process, "ImageWithShadertoy:width"), "640");
    Result<Text> published = process->control().getPublishedInputValue("width");
    ASSERT_TRUE(published.value);
    EXPECT_EQ(*published.value, "800");
    // No event ran: nothing was reported finished.
    EXPECT_EQ(countOf(telemetry, TelemetryKind::EventFinished), 0u);

    ASSERT_TRUE(process->control().firePublishedInputs({"width"}));
    waitForEventsFinished(telemetry, 1);
    EXPECT_EQ(portValue(*process, "ImageWithShadertoy:width"), "800");
    std::optional<Frame> frame = readOutputImage(*process);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 800u);
    EXPECT_EQ(frame->height, 480u);
    EXPECT_TRUE(process->stop().isCleanExit());
}

TEST(RynCompositionPorts, PortsAreReadAndWrittenByIdentifier) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    TelemetryLog telemetry(*process);
    // A change of an internal port takes effect at the next event and starts none.
    ASSERT_TRUE(process->control().setPortValue("Top", "ChangeSpeed:speed", "2"));
    EXPECT_EQ(portValue(*process, "ChangeSpeed:speed"), "2.0");
    renderFrame(*process, telemetry, {{"time", "1.5"}, {"width", "32"}, {"height", "24"}});
    EXPECT_EQ(countOf(telemetry, TelemetryKind::EventFinished), 1u);
    EXPECT_EQ(portValue(*process, "ImageWithShadertoy:GlobalTime"), "3.0");
    // The frame time is the published time itself, before Change Speed.
    EXPECT_EQ(portValue(*process, "ImageWithShadertoy:frameTime"), "1.5");

    // An image port: its plain form names the live image, the interprocess form its shared surface.
    std::string image = portValue(*process, "ImageWithShadertoy:shaderImage");
    EXPECT_TRUE(contains(image, "\"pointer\"")) << image;
    Result<Text> interprocess = process->control().getOutputPortValue("Top", "ImageWithShadertoy:shaderImage", true);
    ASSERT_TRUE(interprocess.value);
    EXPECT_TRUE(contains(*interprocess.value, "\"ioSurface\"") && contains(*interprocess.value, "\"pixelsWide\":32"))
        << *interprocess.value;

    // Unknown names and identifiers change nothing and leave the composition serving.
    process->control().setPublishedInputValues({{"depth", "3"}});
    process->control().setPortValue("Top", "NoSuchNode:port", "1");
    Result<Text> unknown = process->control().getPublishedOutputValue("nothing");
    EXPECT_FALSE(unknown.value);
    EXPECT_EQ(portValue(*process, "ImageWithShadertoy:width"), "32");
    EXPECT_TRUE(process->stop().isCleanExit());
}

}  // namespace
}  // namespace ryn::test
