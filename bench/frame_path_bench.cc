// The whole frame path, process against process: `ryn-runner render --out -` (the default --jobs) against the bare
// program (bare_render_program: plain EGL and GL drawing the same rings program into a 16-bit framebuffer, converting
// it to 8 bits by drawing into an 8-bit texture, reading that back and writing it out). Both write raw RGBA frames to
// /dev/null. Goals: frames/s at least 0.9x the bare program's at 320x240 and 0.95x at 640x480, 1920x1080 and
// 3840x2160; CPU time per frame is shown beside. Start-up: one 64x64 frame, whole process, at most 1.2x the bare
// program's. Medians of five runs of each (eleven for start-up), alternated. With RYN_BENCH_EARLIER_RUNNER naming
// another build's ryn-runner, that one runs alternately too and is shown beside: a change's before and after in one
// run.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "RynBenchRingsFile.h"
#include "RynBenchRunnerProcess.h"

namespace {

using ryn::bench::ProcessRun;
using ryn::bench::runProcess;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// Medians of one size's runs: frames per second and CPU seconds per frame, ours and the bare program's.
struct Figures {
    int width = 0, height = 0, frames = 0;
    double ours = 0, bare = 0, oursCpu = 0, bareCpu = 0;
    double earlier = 0, earlierCpu = 0;  ///< the earlier build's, when one is given
};
std::vector<std::pair<std::string, Figures>> results;  ///< in the order measured

const ryn::bench::RingsFile rings;  ///< the program ryn-runner renders as the bare program draws it

/// The earlier build's ryn-runner to compare with, or null.
const char *earlierRunner() {
    const char *path = getenv("RYN_BENCH_EARLIER_RUNNER");
    return path && *path ? path : nullptr;
}

std::vector<std::string> runnerArguments(int width, int height, int frames, const char *runner = RYN_BENCH_RUNNER) {
    return {runner,     "render",
            "--shader", rings.path,
            "--size",   std::to_string(width) + "x" + std::to_string(height),
            "--frames", std::to_string(frames),
            "--fps",    "30",
            "--out",    "-",
            "--quiet"};
}
std::vector<std::string> bareArguments(int width, int height, int frames) {
    return {RYN_BENCH_BARE_PROGRAM, std::to_string(width), std::to_string(height), std::to_string(frames), "30"};
}

/// Runs both programs `repeats` times, alternated, and keeps the medians under `name`.
void compare(benchmark::State &state, const std::string &name, int width, int height, int frames) {
    std::vector<double> ours, bare, oursCpu, bareCpu, earlier, earlierCpu;
    std::string errors;
    for (auto _ : state) {
        if (earlierRunner()) {
            const ProcessRun earlierRun = runProcess(runnerArguments(width, height, frames, earlierRunner()), errors);
            if (!earlierRun.succeeded) {
                state.SkipWithError(("the earlier ryn-runner failed: " + errors).c_str());
                return;
            }
            earlier.push_back(frames / earlierRun.wallSeconds);
            earlierCpu.push_back(earlierRun.cpuSeconds / frames);
        }
        const ProcessRun bareRun = runProcess(bareArguments(width, height, frames), errors);
        if (!bareRun.succeeded) {
            state.SkipWithError(("the bare program failed: " + errors).c_str());
            return;
        }
        const ProcessRun ourRun = runProcess(runnerArguments(width, height, frames), errors);
        if (!ourRun.succeeded) {
            state.SkipWithError(("ryn-runner failed: " + errors).c_str());
            return;
        }
        bare.push_back(frames / bareRun.wallSeconds);
        ours.push_back(frames / ourRun.wallSeconds);
        bareCpu.push_back(bareRun.cpuSeconds / frames);
        oursCpu.push_back(ourRun.cpuSeconds / frames);
    }
    results.push_back({name,
                       {width, height, frames, median(ours), median(bare), median(oursCpu), median(bareCpu),
                        median(earlier), median(earlierCpu)}});
    const Figures &figures = results.back().second;
    state.counters["ours_fps"] = figures.ours;
    state.counters["bare_fps"] = figures.bare;
}

void BM_FramePath(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    // About two seconds of drawing a run, so that start-up is a small part of it.
    const int frames = std::max(6, static_cast<int>(60e6 / (static_cast<double>(width) * height)));
    compare(state, std::to_string(width) + "x" + std::to_string(height), width, height, frames);
}
BENCHMARK(BM_FramePath)
    ->Args({320, 240})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_StartUpToOneSmallFrame(benchmark::State &state) {
    compare(state, "start-up", 64, 64, 1);
}
BENCHMARK(BM_StartUpToOneSmallFrame)->Unit(benchmark::kMillisecond)->Iterations(11)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printf("\nWhole processes writing raw frames to /dev/null, medians (five runs; start-up eleven):\n");
    for (const auto &[name, figures] : results) {
        if (figures.bare <= 0 || figures.ours <= 0) continue;
        if (name == "start-up") {
            printf(
                "  start-up, one 64x64 frame: ryn-runner %.0f ms, bare %.0f ms: %.2fx the bare program's time "
                "(goal: at most 1.2x: %s)\n",
                1000 / figures.ours, 1000 / figures.bare, figures.bare / figures.ours,
                figures.bare / figures.ours <= 1.2 ? "met" : "NOT met");
            if (figures.earlier > 0)
                printf("    the earlier build: %.0f ms, %.2fx\n", 1000 / figures.earlier,
                       figures.bare / figures.earlier);
            continue;
        }
        const double goal = figures.width * figures.height <= 320 * 240 ? 0.9 : 0.95;
        printf(
            "  %-9s (%3d frames): ryn-runner %7.1f frames/s, bare %7.1f: %.2fx (goal: at least %.2fx: %s); CPU a "
            "frame %.1f ms against %.1f ms\n",
            name.c_str(), figures.frames, figures.ours, figures.bare, figures.ours / figures.bare, goal,
            figures.ours / figures.bare >= goal ? "met" : "NOT met", 1000 * figures.oursCpu, 1000 * figures.bareCpu);
        if (figures.earlier > 0)
            printf("    the earlier build: %7.1f frames/s, %.2fx; CPU a frame %.1f ms\n", figures.earlier,
                   figures.earlier / figures.bare, 1000 * figures.earlierCpu);
    }
    return 0;
}
