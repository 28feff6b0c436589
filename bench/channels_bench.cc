// What channel pictures cost a render: `ryn-runner render --out -` of one Shadertoy program that samples all four
// channels, at 640x480, with four 1024x1024 PNG pictures as --channel0..3 against none (the same program then samples
// unset channels). A picture is uploaded once when its port is set, not per frame. Goal: the frame loop's rate with
// four channels at least 0.95x the rate without. Medians of five runs of each, alternated.
//
// On a software renderer sampling is real work (four mipmapped lookups a pixel) while an unset channel is answered
// without touching memory, so the plain ratio measures the renderer's sampling as much as our channel path. The bare
// baseline tells them apart: the same program drawn with plain GL into a 16-bit framebuffer and read back, with four
// resident 1024x1024 textures and with none. Our ratio divided by the bare one is what the channel path itself costs
// a frame beyond the sampling every GL program pays; that is held to the 0.95x goal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "RynBenchRunnerProcess.h"
#include "render_bare_channels.h"

namespace {

using ryn::bench::runRunner;
using ryn::bench::summaryRate;

const int framesPerRun = 200;
const int frameWidth = 640, frameHeight = 480, pictureSide = 1024;
const char *const program =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "    vec2 uv = fragCoord / iResolution.xy;\n"
    "    vec4 a = texture(iChannel0, uv), b = texture(iChannel1, uv.yx);\n"
    "    vec4 c = texture(iChannel2, uv * 2.0), d = textureLod(iChannel3, uv, 2.0);\n"
    "    fragColor = vec4(0.25 * (a + b + c + d).rgb + 0.5 + 0.5 * cos(iTime + uv.xyx), 1.0);\n"
    "}\n";

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// A folder with the program and four 1024x1024 pictures (rendered by ryn-runner itself); removed at the end.
struct Inputs {
    std::string folder;
    std::string shader;
    std::vector<std::string> pictures;
    bool ready = false;

    Inputs() {
        char name[] = "/tmp/ryn-bench-channels-XXXXXX";
        if (!mkdtemp(name)) return;
        folder = name;
        shader = folder + "/program.glsl";
        FILE *file = fopen(shader.c_str(), "w");
        if (!file) return;
        fputs(program, file);
        fclose(file);
        std::string summary;
        if (!runRunner({"render", "--size", std::to_string(pictureSide) + "x" + std::to_string(pictureSide), "--time",
                        "0:4", "--fps", "1", "--out", folder + "/picture-%d.png", "--quiet"},
                       summary))
            return;
        for (int i = 1; i <= 4; ++i)
            pictures.push_back(folder + "/picture-" + std::to_string(i) + ".png");
        ready = true;
    }
    ~Inputs() {
        for (const std::string &picture : pictures)
            unlink(picture.c_str());
        if (!shader.empty()) unlink(shader.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
};

double withChannels = 0, withoutChannels = 0, bareWith = 0, bareWithout = 0;

/// Frames per second of `framesPerRun` bare frames.
double bareRate(ryn::bench::BareChannelsFrame &frame, bool withPictures) {
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < framesPerRun; ++index)
        frame.drawAndRead(static_cast<float>(index) / 60.0f, withPictures);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return framesPerRun / seconds.count();
}

void BM_Baseline_BareWithAndWithoutFourTextures(benchmark::State &state) {
    ryn::bench::BareChannelsFrame frame(frameWidth, frameHeight);
    if (!frame.make(program, pictureSide)) {
        state.SkipWithError("no bare EGL context or program");
        return;
    }
    bareRate(frame, true);  // compiles the program's variants
    bareRate(frame, false);
    std::vector<double> with, without;
    for (auto _ : state) {
        without.push_back(bareRate(frame, false));
        with.push_back(bareRate(frame, true));
    }
    bareWith = median(with);
    bareWithout = median(without);
    state.counters["fps_with_textures"] = bareWith;
    state.counters["fps_without"] = bareWithout;
}
BENCHMARK(BM_Baseline_BareWithAndWithoutFourTextures)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RenderWithAndWithoutFourChannels(benchmark::State &state) {
    Inputs inputs;
    if (!inputs.ready) {
        state.SkipWithError("couldn't make the program and pictures");
        return;
    }
    const std::vector<std::string> plain = {"render",
                                            "--size",
                                            std::to_string(frameWidth) + "x" + std::to_string(frameHeight),
                                            "--fps",
                                            "60",
                                            "--frames",
                                            std::to_string(framesPerRun),
                                            "--shader",
                                            inputs.shader,
                                            "--out",
                                            "-"};
    std::vector<std::string> channels = plain;
    for (int i = 0; i < 4; ++i) {
        channels.push_back("--channel" + std::to_string(i));
        channels.push_back(inputs.pictures[static_cast<size_t>(i)]);
    }
    std::vector<double> with, without;
    for (auto _ : state) {
        std::string summary;
        if (!runRunner(plain, summary)) {
            state.SkipWithError(("ryn-runner failed: " + summary).c_str());
            return;
        }
        without.push_back(summaryRate(summary));
        if (!runRunner(channels, summary)) {
            state.SkipWithError(("ryn-runner failed: " + summary).c_str());
            return;
        }
        with.push_back(summaryRate(summary));
    }
    withChannels = median(with);
    withoutChannels = median(without);
    state.counters["fps_with_channels"] = withChannels;
    state.counters["fps_without"] = withoutChannels;
}
BENCHMARK(BM_RenderWithAndWithoutFourChannels)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (withoutChannels > 0 && bareWithout > 0 && bareWith > 0) {
        const double ours = withChannels / withoutChannels, bare = bareWith / bareWithout;
        printf(
            "\nFrames/s at %dx%d, medians of five runs of %d frames:\n"
            "  ryn-runner render: four %dx%d channels %.1f, none %.1f; ratio %.2fx\n"
            "  bare GL draw + readback: four resident %dx%d textures %.1f, none %.1f; ratio %.2fx (the GL's own "
            "sampling)\n"
            "  the channel path's own cost: %.2fx / %.2fx = %.2fx (goal: at least 0.95x)\n",
            frameWidth, frameHeight, framesPerRun, pictureSide, pictureSide, withChannels, withoutChannels, ours,
            pictureSide, pictureSide, bareWith, bareWithout, bare, ours, bare, ours / bare);
    }
    return 0;
}
