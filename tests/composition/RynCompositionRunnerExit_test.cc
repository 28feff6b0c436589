// A composition whose runner goes away ends its process in time, also when it is busy with a long GPU frame that
// keeps the control queue, and so the ordinary stop, from running.
#include <gtest/gtest.h>

#include <chrono>

#include "RynCompositionTestSupport.h"

namespace ryn::test {
namespace {

/// Many seconds per frame at 2048x2048 on the software renderer.
const char *heavyProgram =
    "void main() {\n"
    "  float c = gl_FragCoord.x;\n"
    "  for (int i = 0; i < 20000; ++i) c = sin(c + iGlobalTime * float(i));\n"
    "  gl_FragColor = vec4(c, 0.0, 0.0, 1.0);\n"
    "}\n";

TEST(RynCompositionRunnerExit, AnOrphanBusyWithALongFrameEndsWithinTheStopTimeout) {
    LaunchOptions options;
    options.startPaused = true;
    std::unique_ptr<CompositionProcess> process = launchComposition(options);
    ASSERT_TRUE(process);
    ControlClient &control = process->control();
    json_object *text = json_object_new_string(heavyProgram);
    ASSERT_TRUE(control.setPortValue("Top", "ImageWithShadertoy:fragmentShader",
                                     json_object_to_json_string_ext(text, JSON_C_TO_STRING_PLAIN)));
    json_object_put(text);
    ASSERT_TRUE(control.unpause());
    {
        TelemetryLog telemetry(*process);
        renderFrame(*process, telemetry, {{"time", "3"}, {"width", "2048"}, {"height", "2048"}});
    }
    // The frame's pixels are read back for the shared surface, which waits for the renderer: the control queue
    // is busy with the request long after the runner has stopped waiting for the reply.
    control.setReplyTimeout(std::chrono::milliseconds(300));
    EXPECT_FALSE(control.getPublishedOutputValue("outputImage", true));
    ASSERT_FALSE(process->hasExited());

    auto runnerLeft = std::chrono::steady_clock::now();
    process->closeRunnerPipe();
    std::optional<ExitStatus> status = process->waitForExit(std::chrono::seconds(15));
    auto took = std::chrono::steady_clock::now() - runnerLeft;
    ASSERT_TRUE(status) << "still running 15 s after the runner left";
    EXPECT_TRUE(status->exited) << "ended by signal " << status->signal;
    EXPECT_EQ(status->code, 2);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_GE(took, std::chrono::seconds(4)) << "the stop had its time";
    EXPECT_TRUE(contains(process->standardError(), "the runner has gone and the composition hasn't stopped"))
        << process->standardError();
}

}  // namespace
}  // namespace ryn::test
