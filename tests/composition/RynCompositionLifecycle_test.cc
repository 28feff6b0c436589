// The composition's life as a process: on its own, under a runner that supplies its own shader before the first
// unpause, and the clean stop that leaves no heap value behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "RynCompositionTestSupport.h"
#include "RynSharedSurfaceSegments.h"

extern char **environ;

namespace ryn::test {
namespace {

/// Whether process `pid` has a handler installed for `signal` (its caught-signals mask in /proc).
bool catchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

TEST(RynCompositionLifecycle, RunsOnItsOwnAndStopsOnInterrupt) {
    const char *argv[] = {RYN_COMPOSITION, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, RYN_COMPOSITION, &actions, nullptr, const_cast<char **>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Until the runtime has installed its handler, an interrupt would end the process the default way.
    EXPECT_TRUE(waitUntil([&] { return catchesSignal(pid, SIGINT); }, std::chrono::seconds(10)));
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A stopped composition ends without the GL libraries' exit-time clean-up, but still unlinks every segment it made:
// the last frame's whether the runner has read it (received, back in the pool) or not (still handed out).
TEST(RynCompositionLifecycle, AStopAfterRenderingLeavesNoSegmentBehind) {
    for (bool lastFrameRead : {true, false}) {
        std::unique_ptr<CompositionProcess> process = launchComposition();
        ASSERT_TRUE(process);
        {
            TelemetryLog telemetry(*process);
            renderFrame(*process, telemetry, {{"time", "1"}, {"width", "64"}, {"height", "48"}});
            ASSERT_TRUE(readOutputImage(*process));
            renderFrame(*process, telemetry, {{"time", "2"}});
            if (lastFrameRead) {
                ASSERT_TRUE(readOutputImage(*process));
            }
        }
        ASSERT_FALSE(segmentsCreatedBy(process->pid()).empty()) << "the frames are in segments while it runs";
        ExitStatus ended = process->stop();
        EXPECT_TRUE(ended.isCleanExit()) << lastFrameRead << ": " << process->standardError();
        EXPECT_EQ(segmentsCreatedBy(process->pid()), std::vector<std::string>()) << lastFrameRead;
    }
}

TEST(RynCompositionLifecycle, StopReleasesEveryHeapValue) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    {
        TelemetryLog telemetry(*process);
        renderFrame(*process, telemetry, {{"time", "1"}, {"width", "64"}, {"height", "48"}});
        ASSERT_TRUE(readOutputImage(*process));
        // A value set from outside is held by its port until the end.
        ASSERT_TRUE(process->control().setPortValue("Top", "ImageWithShadertoy:Channel0",
                                                    portValue(*process, "ImageWithShadertoy:shaderImage")));
        renderFrame(*process, telemetry, {{"time", "2"}});
    }
    ASSERT_TRUE(process->stop().isCleanExit());
    std::string log = process->standardError();
    EXPECT_TRUE(contains(log, "0 block(s) still registered")) << log;
}

/// A paused composition given `program` for its shader before it first runs; then one frame at 32x24.
struct SuppliedShader {
    std::unique_ptr<CompositionProcess> process;
    std::optional<Frame> frame;
    Result<Text> output;
};

SuppliedShader renderWithShader(const std::string &program) {
    SuppliedShader result;
    LaunchOptions options;
    options.startPaused = true;
    result.process = launchComposition(options);
    if (!result.process) return result;
    CompositionProcess &process = *result.process;
    TelemetryLog telemetry(process);
    json_object *text = json_object_new_string(program.c_str());
    EXPECT_TRUE(process.control().setPortValue("Top", "ImageWithShadertoy:fragmentShader",
                                               json_object_to_json_string_ext(text, JSON_C_TO_STRING_PLAIN)));
    json_object_put(text);
    EXPECT_TRUE(process.control().unpause());
    renderFrame(process, telemetry, {{"time", "1"}, {"width", "32"}, {"height", "24"}});
    result.output = process.control().getPublishedOutputValue("outputImage", true);
    result.frame = readOutputImage(process);
    return result;
}

TEST(RynCompositionLifecycle, ARunnerSuppliesItsOwnShaderBeforeTheFirstUnpause) {
    SuppliedShader good = renderWithShader("void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
    ASSERT_TRUE(good.process);
    ASSERT_TRUE(good.frame);
    ASSERT_EQ(good.frame->width, 32u);
    EXPECT_TRUE(good.frame->isUniform());
    // BGRA, 8 bits per channel.
    const uint8_t *pixel = good.frame->pixel(5, 5);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_TRUE(good.process->stop().isCleanExit());
}

TEST(RynCompositionLifecycle, ABrokenShaderGivesNoImageAndSaysWhy) {
    SuppliedShader broken = renderWithShader("void main() {\n  gl_FragColor = vec4(1.0) +;\n}\n");
    ASSERT_TRUE(broken.process);
    ASSERT_TRUE(broken.output);
    EXPECT_EQ(broken.output.value.value_or("(null)"), "null");
    EXPECT_FALSE(broken.frame);
    ASSERT_TRUE(broken.process->stop().isCleanExit());
    std::string log = broken.process->standardError();
    // The compiler's message, counting lines from the program's first line, then the renderer's, which gives up
    // when it looks for the program's attributes, before activation.
    EXPECT_TRUE(contains(log, "Error: Couldn't compile the fragment shader: 0:2")) << log;
    EXPECT_TRUE(contains(log, "Error: Failed to get attribute locations.")) << log;
    // Stopped right after the event, the workers' last holds are gone before the heap is checked.
    EXPECT_TRUE(contains(log, "0 block(s) still registered")) << log;
}

}  // namespace
}  // namespace ryn::test
