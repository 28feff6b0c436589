// What channel pictures cost a render: `ryn-runner render --out -` of one Shadertoy program that samples all four
// channels, at 640x480, with four 1024x1024 PNG pictures as --channel0..3 against none (the same program then samples
// unset channels). A picture is uploaded once when its port is set, not per frame. Goal: the frame loop's rate with
// four channels at least 0.95x the rate without. Medians of five runs of each, alternated. On the software renderer
// most of the difference is sampling: unset channels are answered without touching memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "RynBenchRunnerProcess.h"

namespace {

using ryn::bench::runRunner;
using ryn::bench::summaryRate;

const int framesPerRun = 200;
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
        if (!runRunner({"render", "--size", "1024x1024", "--time", "0:4", "--fps", "1", "--out",
                        folder + "/picture-%d.png", "--quiet"},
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

double withChannels = 0, withoutChannels = 0;

void BM_RenderWithAndWithoutFourChannels(benchmark::State &state) {
    Inputs inputs;
    if (!inputs.ready) {
        state.SkipWithError("couldn't make the program and pictures");
        return;
    }
    const std::vector<std::string> plain = {"render", "--size", "640x480", "--fps", "60", "--frames",
                                            std::to_string(framesPerRun), "--shader", inputs.shader, "--out", "-"};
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
    if (withoutChannels > 0)
        printf("\nFrames/s at 640x480, medians of five runs: four 1024x1024 channels %.1f, none %.1f; ratio %.2fx "
               "(goal: at least 0.95x)\n",
               withChannels, withoutChannels, withChannels / withoutChannels);
    return 0;
}
