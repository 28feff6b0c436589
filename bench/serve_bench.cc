// `ryn-runner serve` at 640x480 with the rings program: the frames/s a client that reads the WebSocket as fast as it
// can receives, against `ryn-runner render --out -` (its frame loop, to /dev/null) on the same machine, in rounds
// one after the other, and the time from a time-slider change to the picture of that time. Goals: at least 0.8x
// render's rate; a slider change shows within 2 frame times + 20 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "RynBenchRateReporter.h"
#include "RynBenchRunnerProcess.h"
#include "RynRunnerServeTestClient.h"
#include "render_rings.h"

namespace {

using Clock = std::chrono::steady_clock;
using ryn::bench::frameHeight;
using ryn::bench::frameWidth;

const int framesPerRun = 300;
const std::string frameSize = std::to_string(frameWidth) + "x" + std::to_string(frameHeight);

/// The rings program without the header the composition's node puts in front itself, in a file of its own.
class RingsFile {
public:
    RingsFile() {
        std::string source = ryn::bench::ringsFragmentSource;
        const std::string marker = "#line 0\n";
        source = source.substr(source.find(marker) + marker.size());
        int file = mkstemp(path);
        ok = file >= 0 && write(file, source.data(), source.size()) == static_cast<ssize_t>(source.size());
        if (file >= 0) close(file);
    }
    ~RingsFile() { unlink(path); }
    char path[32] = "/tmp/ryn-bench-rings-XXXXXX";
    bool ok = false;
};

/// `ryn-runner serve` running, with the port and token of the address it printed.
class Serve {
public:
    explicit Serve(const std::string &shader) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> arguments = {RYN_BENCH_RUNNER, "serve",   "--quiet",  "--port", "0",
                                              "--size",         frameSize, "--shader", shader};
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        struct pollfd item = {out[0], POLLIN, 0};
        while (poll(&item, 1, 30000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        size_t colon = line.rfind(':'), token = line.find("token=");
        if (colon == std::string::npos || token == std::string::npos) return;
        port = atoi(line.c_str() + colon + 1);
        accessToken = line.substr(token + 6);
    }
    ~Serve() {
        if (pid <= 0) return;
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    bool ready() const { return port > 0; }
    int port = 0;
    std::string accessToken;

private:
    pid_t pid = -1;
};

std::atomic<double> renderMedian{0};
std::atomic<double> serveMedian{0};
std::atomic<double> ratioMedian{0};
std::atomic<double> latencyMedian{0};
std::atomic<double> frameTimeMedian{0};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Rounds of render then serve, one after the other, so that both meet the same load on a shared machine: each
/// round renders 300 frames with `render --out -` (its frame-loop rate) while the preview is paused, then plays the
/// preview until the client has received 300 frames. The ratio is each round's own.
void BM_ServeAgainstRender(benchmark::State &state) {
    RingsFile rings;
    Serve serve(rings.path);
    if (!rings.ok || !serve.ready()) return state.SkipWithError("serve didn't start");
    ryn::test::PreviewClient client(serve.port, serve.accessToken);
    if (!client.connected() || !client.waitFor([&] { return !client.frames.empty(); }))
        return state.SkipWithError("no frame arrived");
    const std::vector<std::string> render = {
        "render",   "--size",   frameSize, "--fps", "60", "--frames", std::to_string(framesPerRun),
        "--shader", rings.path, "--out",   "-"};
    std::vector<double> renderRates, serveRates, ratios;
    for (auto _ : state) {
        client.send("{\"type\":\"pause\"}");
        std::string summary;
        if (!ryn::bench::runRunner(render, summary)) return state.SkipWithError(("render failed: " + summary).c_str());
        const double renderRate = ryn::bench::summaryRate(summary);
        client.send("{\"type\":\"play\"}");
        // Counted from the first frame after the play, so the pause's last frames don't count.
        const size_t before = client.frameCount();
        if (!client.waitFor([&] { return client.frames.size() > before; })) return state.SkipWithError("no frame");
        const size_t start = client.frameCount();
        const Clock::time_point began = Clock::now();
        if (!client.waitFor([&] { return client.frames.size() >= start + framesPerRun; }, std::chrono::seconds(120)))
            return state.SkipWithError("the frames stopped");
        const double serveRate = framesPerRun / std::chrono::duration<double>(Clock::now() - began).count();
        renderRates.push_back(renderRate);
        serveRates.push_back(serveRate);
        ratios.push_back(renderRate > 0 ? serveRate / renderRate : 0);
    }
    renderMedian = median(renderRates);
    serveMedian = median(serveRates);
    ratioMedian = median(ratios);
    state.counters["render_fps"] = renderMedian.load();
    state.counters["serve_fps"] = serveMedian.load();
    state.counters["ratio"] = ratioMedian.load();
}
BENCHMARK(BM_ServeAgainstRender)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

void BM_ServeSliderToPicture(benchmark::State &state) {
    RingsFile rings;
    Serve serve(rings.path);
    if (!rings.ok || !serve.ready()) return state.SkipWithError("serve didn't start");
    ryn::test::PreviewClient client(serve.port, serve.accessToken);
    if (!client.connected() || !client.waitFor([&] { return !client.frames.empty(); }))
        return state.SkipWithError("no frame arrived");
    client.send("{\"type\":\"pause\"}");
    std::vector<double> latencies, frameTimes;
    double time = 100;
    for (auto _ : state) {
        time += 0.125;
        char request[80];
        snprintf(request, sizeof request, "{\"type\":\"time\",\"value\":%.3f}", time);
        const Clock::time_point sent = Clock::now();
        client.send(request);
        if (!client.waitFor([&] { return client.frames.back().time == time; }, std::chrono::seconds(20)))
            return state.SkipWithError("the picture of the new time didn't come");
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    // The frame time as the preview measures it (the composition's round trip for one frame).
    std::string stateText = client.stateCopy();
    size_t at = stateText.find("\"frameMs\":");
    if (at != std::string::npos) frameTimeMedian = atof(stateText.c_str() + at + 10);
    latencyMedian = median(latencies);
    state.counters["median_ms"] = latencyMedian.load();
}
BENCHMARK(BM_ServeSliderToPicture)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;
    if (ratioMedian > 0)
        printf(
            "\nFrames/s at %s (medians of rounds run one after the other): serve to a client reading as fast as it "
            "can %.1f, render --out - (frame loop) %.1f; ratio %.2fx (median of the rounds' own; goal: at least "
            "0.8x)\n",
            frameSize.c_str(), serveMedian.load(), renderMedian.load(), ratioMedian.load());
    if (latencyMedian > 0)
        printf(
            "Time slider to picture: median %.1f ms; frame time %.1f ms, so the goal is at most %.1f ms "
            "(2 frame times + 20 ms)\n",
            latencyMedian.load(), frameTimeMedian.load(), 2 * frameTimeMedian.load() + 20);
    return 0;
}
