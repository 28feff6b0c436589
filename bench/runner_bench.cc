// Round trips of the control request "get published input names" through the runner client library to a running
// composition, against a raw ZeroMQ REQ/REP ping-pong of the same frames with a process that only echoes the
// reply, over the same kind of endpoint (ipc in a private directory). Prints how many times as long the library's
// round trip takes. Goal: at most 1.5x.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zmq.h>
#include "RynBenchRateReporter.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RynRunnerProcess.h"

namespace {

/// The frames the composition answers the request with.
const std::vector<std::string> replyFrames = {ryn::intFrame(9), ryn::textFrame("time"), ryn::textFrame("width"),
                                              ryn::textFrame("height"), ryn::textFrame("mode")};

void BM_ClientLibraryRoundTrip(benchmark::State &state) {
    ryn::LaunchOptions options;
    options.executable = RYN_BENCH_COMPOSITION;
    std::string error;
    std::unique_ptr<ryn::CompositionProcess> process = ryn::CompositionProcess::launch(options, &error);
    if (!process) {
        state.SkipWithError(error.c_str());
        return;
    }
    ryn::ControlClient &control = process->control();
    // A runner slows the heartbeat down once it is connected.
    control.reduceHeartbeat();
    for (auto _ : state) {
        auto names = control.getPublishedInputNames();
        if (!names || names.value.size() != 4) {
            state.SkipWithError(("unexpected reply: " + names.error).c_str());
            break;
        }
    }
    process->stop();
    state.SetItemsProcessed(state.iterations());
}

/// A child process that answers every request on `endpoint` with the composition's reply frames.
pid_t startEchoServer(const std::string &endpoint) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    void *context = zmq_ctx_new();
    void *reply = zmq_socket(context, ZMQ_REP);
    if (zmq_bind(reply, endpoint.c_str()) != 0) _exit(1);
    for (;;) {
        int more = 0;
        do {
            zmq_msg_t message;
            zmq_msg_init(&message);
            if (zmq_msg_recv(&message, reply, 0) < 0) _exit(0);
            more = zmq_msg_more(&message);
            zmq_msg_close(&message);
        } while (more);
        for (size_t i = 0; i < replyFrames.size(); ++i)
            zmq_send(reply, replyFrames[i].data(), replyFrames[i].size(), i + 1 < replyFrames.size() ? ZMQ_SNDMORE : 0);
    }
}

void BM_RawZeroMQRoundTrip(benchmark::State &state) {
    char directory[] = "/tmp/ryn-bench-XXXXXX";
    if (!mkdtemp(directory)) {
        state.SkipWithError("no private directory");
        return;
    }
    std::string path = std::string(directory) + "/control";
    std::string endpoint = "ipc://" + path;
    pid_t server = startEchoServer(endpoint);

    void *context = zmq_ctx_new();
    void *request = zmq_socket(context, ZMQ_REQ);
    int linger = 0;
    zmq_setsockopt(request, ZMQ_LINGER, &linger, sizeof linger);
    zmq_connect(request, endpoint.c_str());
    const std::string requestFrame = ryn::intFrame(9);
    for (auto _ : state) {
        zmq_send(request, requestFrame.data(), requestFrame.size(), 0);
        int more = 0;
        int frames = 0;
        do {
            zmq_msg_t message;
            zmq_msg_init(&message);
            zmq_msg_recv(&message, request, 0);
            more = zmq_msg_more(&message);
            zmq_msg_close(&message);
            ++frames;
        } while (more);
        benchmark::DoNotOptimize(frames);
    }
    zmq_close(request);
    zmq_ctx_term(context);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    unlink(path.c_str());
    rmdir(directory);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ClientLibraryRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RawZeroMQRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;

    double library = reporter.rateOf("BM_ClientLibraryRoundTrip");
    double raw = reporter.rateOf("BM_RawZeroMQRoundTrip");
    if (library > 0 && raw > 0)
        printf(
            "\nRound trips/s: client library %.3g, raw REQ/REP %.3g; the library's round trip takes %.2fx as long "
            "(goal: at most 1.5x)\n",
            library, raw, raw / library);
    return 0;
}
