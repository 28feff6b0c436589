// Frames per second of `ryn-runner render --out -` at 640x480, standard output to /dev/null, the whole process timed
// (start-up included), against the bare baseline: the same rings program rendered in this process with
// RynImageRenderer at 16 bits per channel, its pixels read back as 8-bit RGBA and the same raw frames (top row first)
// written to /dev/null. Goal: at least 0.8x the baseline's rate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RynBenchRateReporter.h"
#include "RynBenchRunnerProcess.h"
#include "RynGl.h"
#include "RynImageRenderer.h"
#include "render_rings.h"

namespace {

using ryn::bench::runRunner;
using ryn::bench::summaryRate;

using ryn::bench::frameHeight;
using ryn::bench::frameWidth;

/// Frames per ryn-runner run: enough that its start-up is a small part of the time, as in real use.
const int framesPerRun = 300;

/// Writes all of `bytes`; false when the descriptor refuses.
bool writeAll(int descriptor, const unsigned char *bytes, size_t length) {
    while (length > 0) {
        ssize_t written = write(descriptor, bytes, length);
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

void BM_Baseline_RendererFramesToDevNull(benchmark::State &state) {
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    RynShader shader = RynShader_make("Shadertoy Fragment Shader");
    RynShader_retain(shader);
    shader->isTransparent = true;
    RynShader_addSource(shader, RynMesh_IndividualTriangles, ryn::bench::shadertoyVertexSource, nullptr,
                        ryn::bench::ringsFragmentSource);
    RynShader_setUniform_RynPoint3d(shader, "iResolution", RynPoint3d{frameWidth, frameHeight, 1});
    const size_t rowBytes = size_t(frameWidth) * 4;
    std::vector<unsigned char> frame(rowBytes * frameHeight);
    double seconds = 0;
    for (auto _ : state) {
        RynShader_setUniform_RynReal(shader, "iGlobalTime", seconds);
        RynImage image = RynImageRenderer_render(shader, frameWidth, frameHeight, RynImageColorDepth_16);
        RynImage_retain(image);
        const unsigned char *pixels = image ? RynImage_getBuffer(image, GL_RGBA) : nullptr;
        if (!pixels) {
            RynImage_release(image);
            state.SkipWithError("the renderer gave no frame");
            break;
        }
        // GL reads rows bottom-up; the frame goes out top row first, as ryn-runner writes it.
        for (int row = 0; row < frameHeight; ++row)
            std::copy(pixels + rowBytes * (frameHeight - 1 - row), pixels + rowBytes * (frameHeight - row),
                      frame.begin() + rowBytes * row);
        bool written = writeAll(devNull, frame.data(), frame.size());
        RynImage_release(image);
        if (!written) {
            state.SkipWithError("couldn't write to /dev/null");
            break;
        }
        seconds += 1 / 60.0;
    }
    RynShader_release(shader);
    close(devNull);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_RendererFramesToDevNull)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

/// The mean frame-loop rate of the runner benchmark, for the closing line (benchmarks run on the main thread).
std::atomic<double> loopRate{0};

void BM_RunnerRenderToDevNull(benchmark::State &state) {
    char shaderPath[] = "/tmp/ryn-bench-rings-XXXXXX";
    int shaderFile = mkstemp(shaderPath);
    std::string body = ryn::bench::ringsProgram;
    bool ready =
        shaderFile >= 0 && writeAll(shaderFile, reinterpret_cast<const unsigned char *>(body.data()), body.size());
    if (shaderFile >= 0) close(shaderFile);
    if (!ready) {
        state.SkipWithError("couldn't write the shader file");
        return;
    }
    const std::vector<std::string> arguments = {"render",
                                                "--size",
                                                std::to_string(frameWidth) + "x" + std::to_string(frameHeight),
                                                "--fps",
                                                "60",
                                                "--frames",
                                                std::to_string(framesPerRun),
                                                "--shader",
                                                shaderPath,
                                                "--out",
                                                "-"};
    double loopRates = 0;
    for (auto _ : state) {
        std::string summary;
        if (!runRunner(arguments, summary)) {
            state.SkipWithError(("ryn-runner failed: " + summary).c_str());
            break;
        }
        loopRates += summaryRate(summary);
    }
    unlink(shaderPath);
    state.SetItemsProcessed(state.iterations() * framesPerRun);
    loopRate = state.iterations() ? loopRates / state.iterations() : 0;
}
BENCHMARK(BM_RunnerRenderToDevNull)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;

    double runner = reporter.rateOf("BM_RunnerRenderToDevNull");
    double baseline = reporter.rateOf("BM_Baseline_RendererFramesToDevNull");
    double loop = loopRate;
    if (runner > 0 && baseline > 0)
        printf(
            "\nFrames/s at %dx%d to /dev/null: ryn-runner render %.1f for the whole process (%.1f in its frame loop, "
            "without start-up and stop), bare renderer %.1f; ratio %.2fx (frame loop alone %.2fx; goal: at least "
            "0.8x)\n",
            frameWidth, frameHeight, runner, loop, baseline, runner / baseline, loop / baseline);
    return 0;
}
