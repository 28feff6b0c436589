// Video files and 16-bit frames against their baselines, whole ryn-runner runs of 60 frames at 1280x720:
//
// - `ryn-runner render --out NAME.mp4` against `ryn-runner render --out -` piped into the ffmpeg command-line
//   encoder with the same codec settings (libx264, CRF 23, preset medium, yuv420p, its own threads). Goal: at least
//   0.9x the baseline's frames per second. Needs `ffmpeg` on the PATH for the baseline.
// - Raw frames on standard output (to /dev/null) with --bits 16 against --bits 8. Goal: at least 0.8x.
//
// Each comparison is one benchmark whose iterations run the measurement and its baseline back to back, in turns
// (which goes first alternates), so that a shared machine's changing load falls on both alike; the medians of each
// side's runs (5 or more) give the rates and their ratio. Both render the rings program, as the other runner
// benchmarks do.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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
const int pairs = 5;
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

/// A word for the shell: in single quotes.
std::string quoted(const std::string &text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// One side of a comparison: runs once, true when it succeeded.
typedef std::function<bool()> Run;

/// The medians, in frames per second, of the last comparison of each name (benchmarks run on the main thread).
struct Rates {
    double measured = 0;
    double baseline = 0;
};
Rates mp4Rates, rawRates;

/// Runs `measured` and `baseline` in turns, timing each run; the counters and `rates` get their median rates.
void compare(benchmark::State &state, const Run &measured, const Run &baseline, Rates &rates) {
    std::vector<double> measuredRates, baselineRates;
    auto timed = [](const Run &run, std::vector<double> &into) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return false;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        into.push_back(framesPerRun / seconds);
        return true;
    };
    bool measuredFirst = true;
    for (auto _ : state) {
        const bool ok = measuredFirst ? timed(measured, measuredRates) && timed(baseline, baselineRates)
                                      : timed(baseline, baselineRates) && timed(measured, measuredRates);
        if (!ok) {
            state.SkipWithError("a run failed (see its messages above)");
            return;
        }
        measuredFirst = !measuredFirst;
    }
    rates = {median(measuredRates), median(baselineRates)};
    state.counters["measured_fps"] = rates.measured;
    state.counters["baseline_fps"] = rates.baseline;
    state.counters["ratio"] = rates.baseline > 0 ? rates.measured / rates.baseline : 0;
}

/// ryn-runner with the shared options and `extra`.
Run runnerRun(const Scratch &scratch, const std::vector<std::string> &extra) {
    std::vector<std::string> arguments = renderArguments(scratch);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return [arguments] {
        std::string summary;
        if (runRunner(arguments, summary)) return true;
        fprintf(stderr, "ryn-runner failed: %s\n", summary.c_str());
        return false;
    };
}

void BM_Mp4_AgainstRawPipedIntoFfmpeg(benchmark::State &state) {
    if (system("command -v ffmpeg >/dev/null 2>&1") != 0) {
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
    const Run piped = [command] {
        const int status = system(command.c_str());
        return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    compare(state, runnerRun(scratch, {"--out", scratch.path("runner.mp4")}), piped, mp4Rates);
}
BENCHMARK(BM_Mp4_AgainstRawPipedIntoFfmpeg)->Unit(benchmark::kSecond)->Iterations(pairs)->UseRealTime();

void BM_Raw16Bit_AgainstRaw8Bit(benchmark::State &state) {
    Scratch scratch;
    if (!scratch.ready) {
        state.SkipWithError("couldn't write the shader file");
        return;
    }
    compare(state, runnerRun(scratch, {"--bits", "16", "--out", "-"}),
            runnerRun(scratch, {"--bits", "8", "--out", "-"}), rawRates);
}
BENCHMARK(BM_Raw16Bit_AgainstRaw8Bit)->Unit(benchmark::kSecond)->Iterations(pairs)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;

    printf("\nMedians of %d runs each, in turns, of %d frames at %dx%d (whole processes):\n", pairs, framesPerRun,
           width, height);
    if (mp4Rates.measured > 0 && mp4Rates.baseline > 0)
        printf(
            "  MP4: ryn-runner --out NAME.mp4 %.2f frames/s, --out - piped into ffmpeg %.2f; ratio %.2fx (goal: at "
            "least 0.9x)\n",
            mp4Rates.measured, mp4Rates.baseline, mp4Rates.measured / mp4Rates.baseline);
    if (rawRates.measured > 0 && rawRates.baseline > 0)
        printf("  Raw frames: --bits 16 %.2f frames/s, --bits 8 %.2f; ratio %.2fx (goal: at least 0.8x)\n",
               rawRates.measured, rawRates.baseline, rawRates.measured / rawRates.baseline);
    return 0;
}
