// Memory over long runs, from /proc/PID/status (VmRSS) sampled while the processes work:
// - `ryn-runner render --jobs 1` of 10,000 frames of 64x64 (raw frames to a pipe this program drains): the
//   composition's RSS after 1,000 frames (warm-up) against its RSS at the end (after 9,990 frames, before the stop),
//   goal within ±5%; the runner's RSS at 1,000 frames against the end, goal within ±5% (independent of the frame
//   count).
// - A composition driven through the client library as the runner drives it, through 200 frames of changing sizes:
//   cycling 10 times through 20 sizes from 320x240 to 1232x924, and 200 sizes each new from 320x240 to 1116x837
//   (more texture and surface memory than the pools may keep). Goal: bounded whatever the sequence of sizes: from
//   the 20th frame on, RSS grows by no more than the pools' caps (144 MiB) and the last frame's own growth.
// Each line prints the figures, the goal and whether it is met.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <json-c/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RynBenchRingsFile.h"
#include "RynIoSurface.h"
#include "RynIoSurfacePool.h"
#include "RynRunnerProcess.h"

namespace {

const long longRenderFrames = 10000, warmUpFrames = 1000, endFrames = 9990;
const int longRenderSize = 64;

/// The resident set of process `pid` in KiB, 0 when it can't be read (the process has gone).
double rssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return atof(line.c_str() + 6);
    return 0;
}

/// The first child of `parent` (the composition a ryn-runner started), or -1.
pid_t childOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = -1;
    return children >> child ? child : -1;
}

/// Figures of the long render, in KiB; written and read on the main thread only.
struct LongRender {
    double compositionWarm = 0, compositionEnd = 0, compositionHighest = 0;
    double runnerWarm = 0, runnerEnd = 0;
} longRender;

/// Runs the long render, sampling as the frames come; false with `error` set when it fails.
bool runLongRender(const std::string &shaderPath, LongRender &figures, std::string &error) {
    const std::string size = std::to_string(longRenderSize) + "x" + std::to_string(longRenderSize);
    std::vector<std::string> arguments = {RYN_BENCH_RUNNER, "render", "--shader", shaderPath,
                                          "--size",         size,     "--frames", std::to_string(longRenderFrames),
                                          "--jobs",         "1",      "--out",    "-",
                                          "--quiet"};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int frames[2];
    if (pipe2(frames, O_CLOEXEC) != 0) {
        error = "no pipe";
        return false;
    }
    pid_t runner = fork();
    if (runner == 0) {
        dup2(frames[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(frames[1]);
    const size_t frameBytes = size_t{longRenderSize} * longRenderSize * 4;
    std::vector<char> buffer(1 << 20);
    size_t received = 0;
    pid_t composition = -1;
    for (ssize_t count; (count = read(frames[0], buffer.data(), buffer.size())) > 0;) {
        const long before = static_cast<long>(received / frameBytes);
        received += static_cast<size_t>(count);
        const long now = static_cast<long>(received / frameBytes);
        if (composition < 0 && now > 0) composition = childOf(runner);
        // Every 100 frames, the highest the composition reached.
        if (now / 100 != before / 100 && composition > 0)
            figures.compositionHighest = std::max(figures.compositionHighest, rssKiB(composition));
        if (before < warmUpFrames && now >= warmUpFrames) {
            figures.compositionWarm = rssKiB(composition);
            figures.runnerWarm = rssKiB(runner);
        }
        if (before < endFrames && now >= endFrames) {
            figures.compositionEnd = rssKiB(composition);
            figures.runnerEnd = rssKiB(runner);
        }
    }
    close(frames[0]);
    int status = 0;
    waitpid(runner, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received != frameBytes * longRenderFrames) {
        error = "ryn-runner failed after " + std::to_string(received / frameBytes) + " frames";
        return false;
    }
    if (figures.compositionWarm <= 0 || figures.compositionEnd <= 0) {
        error = "the composition's memory couldn't be read";
        return false;
    }
    return true;
}

void BM_TenThousandFrames(benchmark::State &state) {
    ryn::bench::RingsFile rings;
    for (auto _ : state) {
        std::string error;
        if (rings.path.empty() || !runLongRender(rings.path, longRender, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["composition_warm_MiB"] = longRender.compositionWarm / 1024;
    state.counters["composition_end_MiB"] = longRender.compositionEnd / 1024;
    state.counters["runner_warm_MiB"] = longRender.runnerWarm / 1024;
    state.counters["runner_end_MiB"] = longRender.runnerEnd / 1024;
    state.SetItemsProcessed(longRenderFrames);
}
BENCHMARK(BM_TenThousandFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// One sequence of frame sizes rendered by one composition: its RSS after the first 20 frames, at the end and the
/// highest in between (sampled every 20 frames), in KiB, and the growth of the last frame's own memory over the
/// 20th's. Written and read on the main thread only.
struct SizeSequence {
    double first = 0, end = 0, highest = 0;
    double liveGrowthKiB = 0;
};
std::map<std::string, SizeSequence> sizeSequences;

std::string jsonString(const std::string &text) {
    json_object *json = json_object_new_string(text.c_str());
    std::string encoded = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
    return encoded;
}

/// Receives the output image as the runner does (its pixels copied out, the surface signalled back); false when there
/// is none of that size.
bool receiveOutput(ryn::ControlClient &control, int width, int height, std::vector<uint8_t> &pixels) {
    ryn::Result<ryn::Text> value = control.getPublishedOutputValue("outputImage", true);
    if (!value || !value.value) return false;
    json_object *json = json_tokener_parse(value.value->c_str());
    json_object *id = nullptr;
    bool found = json && json_object_object_get_ex(json, "ioSurface", &id);
    RynIoSurfaceRef surface = found ? RynIoSurface_lookup(static_cast<uint32_t>(json_object_get_int64(id))) : nullptr;
    json_object_put(json);
    if (!surface) return false;
    pixels.resize(size_t(width) * height * 4);
    bool copied = RynIoSurface_getWidth(surface) == uint32_t(width) &&
                  RynIoSurface_getHeight(surface) == uint32_t(height) &&
                  RynIoSurface_copyPixels(surface, pixels.data(), size_t(width) * 4);
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    return copied;
}

/// The memory a frame of that size holds while it is the current one: two 16-bit RGBA textures (the shader's
/// target and the converted image's) and an 8-bit shared surface, in KiB.
double liveFrameKiB(int width, int height) {
    return double(width) * height * (8 + 8 + 4) / 1024;
}

/// Renders frame k at `sizeOf(k)` for k from 0 to `frames` - 1 in one composition, driven as the runner drives it.
template <typename SizeOf>
void renderSizes(benchmark::State &state, const std::string &name, int frames, SizeOf sizeOf) {
    SizeSequence figures;
    for (auto _ : state) {
        ryn::LaunchOptions options;
        options.executable = RYN_BENCH_COMPOSITION;
        options.startPaused = true;
        options.extraEnvironment = {"RYN_SURFACE_PIXEL_FORMAT=bgra8"};  // as ryn-runner asks by default
        std::string error;
        std::unique_ptr<ryn::CompositionProcess> process = ryn::CompositionProcess::launch(options, &error);
        if (!process) {
            state.SkipWithError(error.c_str());
            return;
        }
        ryn::ControlClient &control = process->control();
        std::unique_ptr<ryn::TelemetrySubscriber> telemetry = process->subscribeToTelemetry();
        control.setPortValue("Top", "ImageWithShadertoy:fragmentShader", jsonString(ryn::bench::ringsProgram));
        control.unpause();
        telemetry->waitUntilConnected(std::chrono::seconds(10));
        std::vector<uint8_t> pixels;
        for (int k = 0; k < frames; ++k) {
            const auto [width, height] = sizeOf(k);
            control.setPublishedInputValues({{"time", std::to_string(k / 30.0)},
                                             {"width", std::to_string(width)},
                                             {"height", std::to_string(height)}});
            control.firePublishedInputs({"time", "width", "height"});
            bool finished = false;
            while (!finished) {
                std::optional<ryn::TelemetryMessage> message = telemetry->receive(std::chrono::seconds(30));
                if (!message) break;
                finished = message->is(ryn::TelemetryKind::EventFinished);
            }
            if (!finished || !receiveOutput(control, width, height, pixels)) {
                state.SkipWithError("the composition gave no frame of the size asked for");
                return;
            }
            if ((k + 1) % 20 == 0) {
                const double rss = rssKiB(process->pid());
                if (k + 1 == 20) {
                    figures.first = rss;
                    figures.liveGrowthKiB = -liveFrameKiB(width, height);
                }
                figures.highest = std::max(figures.highest, rss);
                figures.end = rss;
            }
        }
        const auto [width, height] = sizeOf(frames - 1);
        figures.liveGrowthKiB = std::max(0.0, figures.liveGrowthKiB + liveFrameKiB(width, height));
        process->stop();
    }
    state.counters["first_MiB"] = figures.first / 1024;
    state.counters["end_MiB"] = figures.end / 1024;
    state.SetItemsProcessed(frames);
    sizeSequences[name] = figures;
}

// 10 times through 20 sizes from 320x240 to 1232x924.
void BM_CyclingSizes(benchmark::State &state) {
    renderSizes(state, "cycling 10 times through 20 sizes (320x240 to 1232x924)", 200, [](int k) {
        const int i = k % 20;
        return std::pair<int, int>(320 + 48 * i, 240 + 36 * i);
    });
}
BENCHMARK(BM_CyclingSizes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 200 sizes, each new, from 320x240 to 1116x837.
void BM_DistinctSizes(benchmark::State &state) {
    renderSizes(state, "through 200 new sizes (320x240 to 1116x837)", 200,
                [](int k) { return std::pair<int, int>(320 + 4 * k, 240 + 3 * k); });
}
BENCHMARK(BM_DistinctSizes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

const char *verdict(bool met) {
    return met ? "met" : "NOT met";
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double mib = 1024;
    printf("\n");
    if (longRender.compositionWarm > 0 && longRender.compositionEnd > 0) {
        const double change = longRender.compositionEnd / longRender.compositionWarm - 1;
        printf(
            "Composition over %ld frames of %dx%d: RSS %.1f MiB after %ld frames, %.1f MiB at the end (highest %.1f): "
            "%+.1f%% (goal: within 5%%): %s\n",
            longRenderFrames, longRenderSize, longRenderSize, longRender.compositionWarm / mib, warmUpFrames,
            longRender.compositionEnd / mib, longRender.compositionHighest / mib, 100 * change,
            verdict(change >= -0.05 && change <= 0.05));
    }
    if (longRender.runnerWarm > 0 && longRender.runnerEnd > 0) {
        const double change = longRender.runnerEnd / longRender.runnerWarm - 1;
        printf(
            "ryn-runner over the same: RSS %.1f MiB after %ld frames, %.1f MiB at the end: %+.1f%% (goal: within "
            "5%%, independent of the frame count): %s\n",
            longRender.runnerWarm / mib, warmUpFrames, longRender.runnerEnd / mib, 100 * change,
            verdict(change >= -0.05 && change <= 0.05));
    }
    // What the pools may keep free: 64 MiB of textures, 16 MiB of buffers, 64 MiB of shared surfaces.
    const double poolCapsKiB = (64 + 16 + 64) * 1024.0;
    for (const auto &[name, figures] : sizeSequences) {
        if (figures.first <= 0) continue;
        const double growth = figures.end - figures.first, bound = poolCapsKiB + figures.liveGrowthKiB;
        printf(
            "Composition %s: RSS %.1f MiB after 20 frames, %.1f MiB at the end (highest %.1f): %+.1f MiB (goal: at "
            "most %.0f MiB, the pools' caps and the last frame's growth, bounded): %s\n",
            name.c_str(), figures.first / mib, figures.end / mib, figures.highest / mib, growth / mib, bound / mib,
            verdict(growth <= bound && figures.highest - figures.first <= bound));
    }
    return 0;
}
