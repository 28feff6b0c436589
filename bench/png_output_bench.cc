// PNG files against raw frames, process against process: `ryn-runner render` of the rings program to PNG files in a
// temporary folder at each compression level measured, against the same render with `--out -` (raw RGBA to
// /dev/null). Goal: PNG files at the default level at least 0.8x the raw path's frames/s at 640x480 and 1920x1080.
// Medians of five runs of each, alternated; the files' average size beside.
//
// Then the encoder alone (Google Benchmark): one 1920x1080 frame of the rings picture encoded at levels 0 (stored),
// 1 (the default) and 2, and libdeflate level 1 on the same filtered rows (the old default's compressor): ms a frame
// (CPU), MB/s of RGBA in, and the file's size. The old default can't be asked for on the command line any more, so its
// whole-process figures come from a build before the change (see the closing note of issue 17).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RynBenchRingsFile.h"
#include "RynBenchRunnerProcess.h"
#include "RynRunnerPngEncoder.h"

namespace {

using ryn::bench::ProcessRun;
using ryn::bench::runProcess;

const ryn::bench::RingsFile rings;
const int measuredLevels[] = {1, 2};
const int goalLevel = ryn::cli::pngDefaultCompression;
const double goal = 0.8;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// A temporary folder for one run's files; emptied and removed when this goes.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        char name[] = "/tmp/ryn-bench-png-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~ScratchFolder() {
        empty();
        if (!path.empty()) rmdir(path.c_str());
    }
    /// Removes the files in the folder; returns how many there were and their total size in `bytes`.
    long empty(double *bytes = nullptr) {
        long count = 0;
        DIR *folder = path.empty() ? nullptr : opendir(path.c_str());
        if (!folder) return 0;
        while (dirent *entry = readdir(folder)) {
            if (entry->d_name[0] == '.') continue;
            const std::string file = path + "/" + entry->d_name;
            struct stat info {};
            if (bytes && stat(file.c_str(), &info) == 0) *bytes += static_cast<double>(info.st_size);
            unlink(file.c_str());
            ++count;
        }
        closedir(folder);
        return count;
    }
};

std::vector<std::string> renderArguments(int width, int height, int frames, const std::string &out) {
    return {RYN_BENCH_RUNNER, "render",
            "--shader",       rings.path,
            "--size",         std::to_string(width) + "x" + std::to_string(height),
            "--frames",       std::to_string(frames),
            "--fps",          "30",
            "--out",          out,
            "--quiet"};
}

/// One output's medians at one size: frames/s, CPU seconds a frame, and bytes a file (PNG only).
struct Output {
    std::string name;
    int level = -1;  ///< -1: raw frames
    double fps = 0, cpu = 0, fileBytes = 0;
};
struct Size {
    int width = 0, height = 0, frames = 0;
    std::vector<Output> outputs;  ///< raw first, then each level measured
};
std::vector<Size> sizes;  ///< in the order measured

void BM_PngAgainstRaw(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    // About two seconds of drawing a run, so that start-up is a small part of it.
    const int frames = std::max(6, static_cast<int>(60e6 / (static_cast<double>(width) * height)));
    if (rings.path.empty()) {
        state.SkipWithError("couldn't write the rings program to a temporary file");
        return;
    }
    ScratchFolder folder;
    std::vector<std::pair<int, std::string>> runs = {{-1, "-"}};
    for (int level : measuredLevels)
        runs.push_back({level, folder.path + "/frame-%04d.png"});
    std::vector<std::vector<double>> fps(runs.size()), cpu(runs.size()), bytes(runs.size());
    std::string errors;
    for (auto _ : state) {
        for (size_t i = 0; i < runs.size(); ++i) {
            std::vector<std::string> arguments = renderArguments(width, height, frames, runs[i].second);
            if (runs[i].first >= 0) {
                arguments.push_back("--png-compression");
                arguments.push_back(std::to_string(runs[i].first));
            }
            const ProcessRun run = runProcess(arguments, errors);
            double written = 0;
            const long files = folder.empty(&written);
            if (!run.succeeded || (runs[i].first >= 0 && files != frames)) {
                state.SkipWithError(("ryn-runner failed: " + errors).c_str());
                return;
            }
            fps[i].push_back(frames / run.wallSeconds);
            cpu[i].push_back(run.cpuSeconds / frames);
            if (files > 0) bytes[i].push_back(written / static_cast<double>(files));
        }
    }
    Size size{width, height, frames, {}};
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string name = runs[i].first < 0 ? "raw to /dev/null" : "PNG level " + std::to_string(runs[i].first);
        size.outputs.push_back({name, runs[i].first, median(fps[i]), median(cpu[i]), median(bytes[i])});
    }
    sizes.push_back(size);
    state.counters["raw_fps"] = size.outputs[0].fps;
    state.counters["png_fps"] = size.outputs[1].fps;
}
BENCHMARK(BM_PngAgainstRaw)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

/// The rings picture at time 1 s as the program draws it, drawn on the CPU: 8-bit RGBA, alpha 1.
std::vector<uint8_t> ringsFrame(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    const double time = 1.0, pi2 = 6.2831853;
    auto smoothstep = [](double from, double to, double x) {
        const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The GL's rows go upwards; the frame's top row is first.
            const double px = (x + 0.5 - 0.5 * width) / height, py = (height - 1 - y + 0.5 - 0.5 * height) / height;
            const double radius = std::hypot(px, py), ring = std::floor(radius * 10);
            const double turn = time * (std::fmod(ring, 2.0) * 2 - 1) * (0.5 + 0.1 * ring);
            const double arc = (std::atan2(py, px) + turn) / pi2 * (3 + ring);
            const double inArc = arc - std::floor(arc) >= 0.35 ? 1 : 0;
            const double across = radius * 10 - ring;
            const double band = smoothstep(0.05, 0.15, across) * (1 - smoothstep(0.85, 0.95, across));
            const double shown = inArc * band * (ring <= 4 ? 1 : 0) * (ring >= 1 ? 1 : 0);
            const double background[3] = {0.05, 0.05, 0.08}, phase[3] = {0.0, 0.33, 0.67};
            uint8_t *pixel = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                const double hue = 0.5 + 0.5 * std::cos(pi2 * (ring / 7 + phase[c]));
                pixel[c] = static_cast<uint8_t>(std::lround(255 * (background[c] + (hue - background[c]) * shown)));
            }
            pixel[3] = 255;
        }
    return rgba;
}

const int microWidth = 1920, microHeight = 1080;
const std::vector<uint8_t> &microFrame() {
    static const std::vector<uint8_t> frame = ringsFrame(microWidth, microHeight);
    return frame;
}

/// The encoder alone: CPU ms a frame and KB a file, by name, for the closing lines.
struct Encoding {
    double milliseconds = 0, kilobytes = 0;
};
std::vector<std::pair<std::string, Encoding>> encodings;  ///< in the order first measured

/// Keeps `encoding` under `name`: the library runs a benchmark a few times to find how many iterations to run, and
/// the last run is the one it reports.
void keepEncoding(const std::string &name, Encoding encoding) {
    for (auto &entry : encodings)
        if (entry.first == name) {
            entry.second = encoding;
            return;
        }
    encodings.push_back({name, encoding});
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_EncodeRingsFrame(benchmark::State &state) {
    const std::vector<uint8_t> &rgba = microFrame();
    ryn::cli::PngEncoder encoder(static_cast<int>(state.range(0)));
    std::vector<uint8_t> png;
    std::string error;
    const double start = threadSeconds();
    for (auto _ : state)
        if (!encoder.encode(rgba.data(), microWidth, microHeight, 1, png, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    const double seconds = threadSeconds() - start;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rgba.size()));
    state.counters["file_KB"] = static_cast<double>(png.size()) / 1e3;
    keepEncoding("level " + std::to_string(state.range(0)),
                 {1000 * seconds / static_cast<double>(state.iterations()), png.size() / 1e3});
}
BENCHMARK(BM_EncodeRingsFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

/// The old default's compressor: the frame's rows Up-filtered as the encoder stores them, then libdeflate level 1.
void BM_LibdeflateLevel1RingsFrame(benchmark::State &state) {
    const std::vector<uint8_t> &rgba = microFrame();
    const size_t rowBytes = static_cast<size_t>(microWidth) * 4, stride = rowBytes + 1;
    std::vector<uint8_t> filtered(stride * microHeight);
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(1);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor, filtered.size()));
    size_t compressed = 0;
    const double start = threadSeconds();
    for (auto _ : state) {
        for (int row = 0; row < microHeight; ++row) {
            const uint8_t *in = &rgba[rowBytes * row];
            uint8_t *bytes = &filtered[stride * row];
            bytes[0] = row == 0 ? 0 : 2;
            for (size_t i = 0; i < rowBytes; ++i)
                bytes[1 + i] = static_cast<uint8_t>(in[i] - (row == 0 ? 0 : in[i - rowBytes]));
        }
        compressed = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), out.data(), out.size());
        benchmark::DoNotOptimize(compressed);
    }
    const double seconds = threadSeconds() - start;
    libdeflate_free_compressor(compressor);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rgba.size()));
    state.counters["file_KB"] = static_cast<double>(compressed) / 1e3;
    keepEncoding("libdeflate level 1 (the old default)",
                 {1000 * seconds / static_cast<double>(state.iterations()), compressed / 1e3});
}
BENCHMARK(BM_LibdeflateLevel1RingsFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!encodings.empty()) {
        printf("\nThe encoder alone, one 1920x1080 rings frame, CPU time:\n");
        double fast = 0, old = 0;
        for (const auto &[name, encoding] : encodings) {
            printf("  %-38s %6.2f ms a frame, %6.0f MB/s, %5.0f KB\n", name.c_str(), encoding.milliseconds,
                   encoding.milliseconds > 0 ? 8.2944 / encoding.milliseconds * 1e3 : 0, encoding.kilobytes);
            if (name == "level 1") fast = encoding.milliseconds;
            if (name.rfind("libdeflate", 0) == 0) old = encoding.milliseconds;
        }
        if (fast > 0 && old > 0) printf("  the default level takes %.2fx the old default's time\n", fast / old);
    }
    if (sizes.empty()) return 0;
    printf("\nWhole processes rendering the rings program, medians of five alternated runs:\n");
    for (const Size &size : sizes) {
        const Output &raw = size.outputs[0];
        printf("  %dx%d (%d frames): raw to /dev/null %.1f frames/s, CPU a frame %.1f ms\n", size.width, size.height,
               size.frames, raw.fps, 1000 * raw.cpu);
        for (size_t i = 1; i < size.outputs.size(); ++i) {
            const Output &png = size.outputs[i];
            const double ratio = raw.fps > 0 ? png.fps / raw.fps : 0;
            printf("    %-12s %7.1f frames/s: %.2fx raw", png.name.c_str(), png.fps, ratio);
            if (png.level == goalLevel) printf(" (goal: at least %.2fx: %s)", goal, ratio >= goal ? "met" : "NOT met");
            // On a machine others load too, the wall time swings with their load; CPU time shows the cost itself.
            printf("; CPU a frame %.1f ms (raw's take %.2fx that); %.0f KB a file\n", 1000 * png.cpu,
                   png.cpu > 0 ? raw.cpu / png.cpu : 0, png.fileBytes / 1e3);
        }
    }
    return 0;
}
