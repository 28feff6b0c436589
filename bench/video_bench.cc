// Video files and 16-bit frames, side by side in one run, each the median of 5 whole ryn-runner runs:
//
// - `ryn-runner render --out NAME.mp4` at 1280x720 against the baseline of `ryn-runner render --out -` piped into the
//   ffmpeg command-line encoder with the same codec settings (libx264, CRF 23, preset medium, yuv420p, its own
//   threads). Goal: at least 0.9x the baseline's frames per second. Needs `ffmpeg` on the PATH for the baseline.
// - Raw frames on standard output (to /dev/null) at 1280x720 with --bits 16 against --bits 8. Goal: at least 0.8x.
//
// Both run the rings program, the composition's built-in picture, as the other runner benchmarks do.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RynBenchRateReporter.h"
#include "RynBenchRunnerProcess.h"
#include "render_rings.h"

namespace {

using ryn::bench::runRunner;

const int width = 1280, height = 720;
/// Frames per run: enough that start-up is a small part of the time, few enough for a shared machine.
const int framesPerRun = 60;
const std::string size = std::to_string(width) + "x" + std::to_string(height);

/// The rings program without the Shadertoy header, which the composition's node puts in front itself.
std::string ringsProgramBody() {
    std::string source = ryn::bench::ringsFragmentSource;
    const std::string marker = "#line 0\n";
    return source.substr(source.find(marker) + marker.size());
}

/// A scratch folder holding the shader, removed with what the runs left in it.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/ryn-bench-video-XXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
        if (FILE *file = fopen(shader().c_str(), "w")) {
            const std::string body = ringsProgramBody();
            ready = fwrite(body.data(), 1, body.size(), file) == body.size();
            ready = fclose(file) == 0 && ready;
        }
    }
    ~Scratch() {
        for (const char *name : {"rings.glsl", "runner.mp4", "piped.mp4"})
            unlink((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
    std::string shader() const { return folder + "/rings.glsl"; }
    std::string path(const char *name) const { return folder + "/" + name; }

    std::string folder;
    bool ready = false;
};

/// The options every run shares: size, rate, frames and the shader.
std::vector<std::string> renderArguments(const Scratch &scratch) {
    return {"render",   "--size",         size, "--fps", "30", "--frames", std::to_string(framesPerRun),
            "--shader", scratch.shader(), "-q"};
}

/// Runs ryn-runner with `extra` after the shared options, once per iteration.
void runRunnerBenchmark(benchmark::State &state, const std::vector<std::string> &extra) {
    Scratch scratch;
    if (!scratch.ready) {
        state.SkipWithError("couldn't write the shader file");
        return;
    }
    std::vector<std::string> arguments = renderArguments(scratch);
    for (const std::string &argument : extra)
        arguments.push_back(argument == "OUT.mp4" ? scratch.path("runner.mp4") : argument);
    for (auto _ : state) {
        std::string summary;
        if (!runRunner(arguments, summary)) {
            state.SkipWithError(("ryn-runner failed: " + summary).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * framesPerRun);
}

/// A word for the shell: in single quotes.
std::string quoted(const std::string &text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

bool haveFfmpeg() {
    return system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

void BM_Mp4_RunnerEncodes(benchmark::State &state) {
    runRunnerBenchmark(state, {"--out", "OUT.mp4"});
}
BENCHMARK(BM_Mp4_RunnerEncodes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void BM_Mp4_Baseline_RawPipedIntoFfmpeg(benchmark::State &state) {
    if (!haveFfmpeg()) {
        state.SkipWithError("no ffmpeg on the PATH (the Debian package ffmpeg)");
        return;
    }
    Scratch scratch;
    if (!scratch.ready) {
        state.SkipWithError("couldn't write the shader file");
        return;
    }
    std::string command = RYN_BENCH_RUNNER;
    for (const std::string &argument : renderArguments(scratch))
        command += " " + quoted(argument);
    command += " --out - | ffmpeg -loglevel error -y -f rawvideo -pix_fmt rgba -s " + size +
               " -r 30 -i - -c:v libx264 -crf 23 -preset medium -pix_fmt yuv420p " + quoted(scratch.path("piped.mp4"));
    for (auto _ : state) {
        int status = system(command.c_str());
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the pipe into ffmpeg failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * framesPerRun);
}
BENCHMARK(BM_Mp4_Baseline_RawPipedIntoFfmpeg)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();

void BM_Raw_16Bit(benchmark::State &state) {
    runRunnerBenchmark(state, {"--bits", "16", "--out", "-"});
}
BENCHMARK(BM_Raw_16Bit)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void BM_Raw_Baseline_8Bit(benchmark::State &state) {
    runRunnerBenchmark(state, {"--bits", "8", "--out", "-"});
}
BENCHMARK(BM_Raw_Baseline_8Bit)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;

    const double mp4 = reporter.rateOf("BM_Mp4_RunnerEncodes"), piped = reporter.rateOf("BM_Mp4_Baseline_");
    const double deep = reporter.rateOf("BM_Raw_16Bit"), shallow = reporter.rateOf("BM_Raw_Baseline_8Bit");
    printf("\nMedians of 5 runs of %d frames at %dx%d, whole processes:\n", framesPerRun, width, height);
    if (mp4 > 0 && piped > 0)
        printf(
            "  MP4: ryn-runner --out NAME.mp4 %.2f frames/s, --out - piped into ffmpeg %.2f; ratio %.2fx (goal: at "
            "least 0.9x)\n",
            mp4, piped, mp4 / piped);
    if (deep > 0 && shallow > 0)
        printf("  Raw frames: --bits 16 %.2f frames/s, --bits 8 %.2f; ratio %.2fx (goal: at least 0.8x)\n", deep,
               shallow, deep / shallow);
    return 0;
}
