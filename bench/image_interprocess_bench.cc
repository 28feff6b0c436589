// A 640x480, 16-bit Shadertoy-style frame handed to a second process: its interprocess JSON made here and resolved
// there into an image of its own (finished with glFinish), against a memcpy of the frame's bytes. The program
// re-executes itself as the receiver: main() runs that role when its first argument names it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RynImageRenderer.h"
#include "RynIoSurfacePool.h"
#include "render_rings.h"

namespace {

using ryn::bench::frameHeight;
using ryn::bench::frameWidth;

// The frame's own bytes: four half floats per pixel.
constexpr size_t frameBytes = static_cast<size_t>(frameWidth) * frameHeight * 8;

// Reads JSON texts line by line, resolves each into an image, finishes the GL work and answers "1" (or "0").
int receive() {
    char *line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, stdin) > 0) {
        RynImage image = RynImage_makeFromString(line);
        RynImage_retain(image);
        RynGlContext_perform([](RynGlContext) { glFinish(); });
        const bool received = image && image->pixelsWide == frameWidth && image->pixelsHigh == frameHeight;
        RynImage_release(image);
        fputs(received ? "1\n" : "0\n", stdout);
        fflush(stdout);
    }
    free(line);
    return 0;
}

/// The receiving process, started once and kept for every run.
class Receiver {
public:
    bool start() {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) || pipe2(fromChild, O_CLOEXEC)) return false;
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            static char self[] = "/proc/self/exe", role[] = "--ryn-bench-receive";
            char *argv[] = {self, role, nullptr};
            execv(self, argv);
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input = fdopen(toChild[1], "w");
        output = fdopen(fromChild[0], "r");
        return pid > 0 && input && output;
    }

    /// Sends one JSON text and waits for the answer.
    bool resolve(const char *json) {
        fprintf(input, "%s\n", json);
        fflush(input);
        char answer[8];
        return fgets(answer, sizeof answer, output) && answer[0] == '1';
    }

    void stop() {
        if (input) fclose(input);
        if (output) fclose(output);
        input = output = nullptr;
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    FILE *input = nullptr;
    FILE *output = nullptr;
};

RynImage renderFrame() {
    RynShader shader = RynShader_make("Shadertoy Fragment Shader");
    RynShader_retain(shader);
    shader->isTransparent = true;
    RynShader_addSource(shader, RynMesh_IndividualTriangles, ryn::bench::shadertoyVertexSource, nullptr,
                        ryn::bench::ringsFragmentSource);
    RynShader_setUniform_RynPoint3d(shader, "iResolution", RynPoint3d{frameWidth, frameHeight, 1});
    RynShader_setUniform_RynReal(shader, "iGlobalTime", 1.5);
    RynImage image = RynImageRenderer_render(shader, frameWidth, frameHeight, RynImageColorDepth_16);
    RynImage_retain(image);
    RynShader_release(shader);
    return image;
}

void BM_Baseline_MemcpyFrameBytes(benchmark::State &state) {
    std::vector<unsigned char> from(frameBytes, 7), to(frameBytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), frameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}
BENCHMARK(BM_Baseline_MemcpyFrameBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_InterprocessJsonResolvedInAnotherProcess(benchmark::State &state) {
    static RynImage frame = renderFrame();
    Receiver receiver;
    if (!frame || !receiver.start()) {
        state.SkipWithError("no frame or no receiving process");
        return;
    }
    for (auto _ : state) {
        char *json = RynImage_getInterprocessString(frame);
        const bool received = receiver.resolve(json);
        free(json);
        if (!received) {
            state.SkipWithError("the receiver got no image");
            break;
        }
    }
    receiver.stop();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}
BENCHMARK(BM_InterprocessJsonResolvedInAnotherProcess)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && !strcmp(argv[1], "--ryn-bench-receive")) return receive();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RynIoSurfacePool_fini();
    return 0;
}
