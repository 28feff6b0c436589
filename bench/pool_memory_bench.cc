// Memory the pools hold when a composition's output size keeps changing: 200 distinct sizes of a Shadertoy-style
// frame, each rendered, handed out as a shared surface and received (copied and signalled) the way the runner does,
// through the real texture and surface pools. Reported for the pools as they are (bounded by bytes and idle age)
// against the same pools with only the per-size limits they had before (unbounded): the shared memory the process
// holds mapped (/dev/shm segments), its count of segments and the process's RSS, right after the 200 sizes and again
// once the pools have been idle for 6 seconds. Each configuration runs in a fresh process (the program re-executes
// itself: main() runs that role when its first argument names it), so that one's memory doesn't hide the other's.
// Also the same size every frame, bounded and unbounded, to show the bound costs the steady case nothing.
// Goals: bounded shared memory within the 64 MiB free-surface cap, and once idle no more than the last frame's; the
// same-size frame rate at least 0.95x the unbounded pools'.
#include <benchmark/benchmark.h>
#include <json-c/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "RynBenchRateReporter.h"
#include "RynGlPool.h"
#include "RynGlTexturePool.h"
#include "RynImageRenderer.h"
#include "RynIoSurfacePool.h"
#include "render_rings.h"

namespace {

const int sizeCount = 200;
const int idleSeconds = 6;

/// Memory the process holds now.
struct Held {
    unsigned long segments = 0;       // shared-surface segments mapped
    unsigned long long shmBytes = 0;  // their bytes
    unsigned long long rssBytes = 0;  // resident set
};

Held measure() {
    Held held;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/dev/shm/ryn-surface-") == std::string::npos) continue;
        unsigned long long start = 0, end = 0;
        if (sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2) continue;
        ++held.segments;
        held.shmBytes += end - start;
    }
    std::ifstream status("/proc/self/status");
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) held.rssBytes = std::stoull(line.substr(6)) * 1024;
    return held;
}

/// The pools as they were before the bound: only their per-size limits (and the texture and buffer pools' 64 in all).
void unbound() {
    RynGlTexturePool__setIdleLimits({8, 64, ~0ull, 1e9});
    RynGlPool__setIdleLimits({8, 64, ~0ull, 1e9});
    RynIoSurfacePool__setFreeLimits({4, ~0ul, ~0ull, 1e9});
}

/// The Shadertoy-style program, retained; the caller releases it.
RynShader makeShader() {
    RynShader shader = RynShader_make("Shadertoy Fragment Shader");
    RynShader_retain(shader);
    shader->isTransparent = true;
    RynShader_addSource(shader, RynMesh_IndividualTriangles, ryn::bench::shadertoyVertexSource, nullptr,
                        ryn::bench::ringsFragmentSource);
    return shader;
}

/// Renders one frame of that size, hands it out as a shared surface and receives it as the runner does. False on
/// failure.
bool frame(RynShader shader, uint16_t width, uint16_t height, double seconds) {
    RynShader_setUniform_RynPoint3d(shader, "iResolution", RynPoint3d{float(width), float(height), 1});
    RynShader_setUniform_RynReal(shader, "iGlobalTime", seconds);
    RynImage image = RynImageRenderer_render(shader, width, height, RynImageColorDepth_8);
    RynImage_retain(image);
    json_object *json = RynImage_getInterprocessJson(image);
    RynImage_release(image);
    json_object *id = nullptr;
    if (!json || !json_object_object_get_ex(json, "ioSurface", &id)) return false;
    RynIoSurfaceRef surface = RynIoSurface_lookup(static_cast<uint32_t>(json_object_get_int64(id)));
    json_object_put(json);
    if (!surface) return false;
    std::vector<unsigned char> pixels(size_t{width} * height * 4);
    bool copied = RynIoSurface_copyPixels(surface, pixels.data(), size_t{width} * 4);
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    return copied;
}

// The child's role: renders the distinct sizes and prints what it holds then, and after idling.
int runDistinctSizes(bool bounded) {
    if (!bounded) unbound();
    RynGlContext_perform([](RynGlContext) {});
    Held start = measure();
    RynShader shader = makeShader();
    bool ok = true;
    for (int i = 0; i < sizeCount && ok; ++i)
        ok = frame(shader, static_cast<uint16_t>(400 + 2 * i), static_cast<uint16_t>(300 + 2 * i), i / 60.0);
    RynShader_release(shader);
    if (!ok) return 1;
    Held after = measure();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    Held idle = measure();
    printf("%llu %lu %llu %llu %lu %llu %llu\n", start.rssBytes, after.segments, after.shmBytes, after.rssBytes,
           idle.segments, idle.shmBytes, idle.rssBytes);
    return 0;
}

struct Result {
    Held start, after, idle;
};
std::map<std::string, Result> results;  // by configuration; written and read on the main thread only

bool runChild(const char *configuration, Result &result) {
    int fromChild[2];
    if (pipe(fromChild) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fromChild[1], STDOUT_FILENO);
        close(fromChild[0]);
        close(fromChild[1]);
        execl("/proc/self/exe", "pool_memory_bench", "--ryn-bench-distinct-sizes", configuration,
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fromChild[1]);
    FILE *output = fdopen(fromChild[0], "r");
    int read = fscanf(output, "%llu %lu %llu %llu %lu %llu %llu", &result.start.rssBytes, &result.after.segments,
                      &result.after.shmBytes, &result.after.rssBytes, &result.idle.segments, &result.idle.shmBytes,
                      &result.idle.rssBytes);
    fclose(output);
    int status = 0;
    waitpid(pid, &status, 0);
    return read == 7 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void distinctSizes(benchmark::State &state, const char *configuration) {
    Result result;
    for (auto _ : state) {
        if (!runChild(configuration, result)) {
            state.SkipWithError("the child process failed");
            return;
        }
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["start_rss_MiB"] = static_cast<double>(result.start.rssBytes) / mib;
    state.counters["shm_MiB"] = static_cast<double>(result.after.shmBytes) / mib;
    state.counters["segments"] = static_cast<double>(result.after.segments);
    state.counters["rss_MiB"] = static_cast<double>(result.after.rssBytes) / mib;
    state.counters["idle_shm_MiB"] = static_cast<double>(result.idle.shmBytes) / mib;
    state.counters["idle_segments"] = static_cast<double>(result.idle.segments);
    state.counters["idle_rss_MiB"] = static_cast<double>(result.idle.rssBytes) / mib;
    results[configuration] = result;
}

void BM_DistinctSizes_Unbounded(benchmark::State &state) {
    distinctSizes(state, "unbounded");
}
BENCHMARK(BM_DistinctSizes_Unbounded)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_DistinctSizes_Bounded(benchmark::State &state) {
    distinctSizes(state, "bounded");
}
BENCHMARK(BM_DistinctSizes_Bounded)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The steady case: 640x480 every frame, rendered, handed out and received, finished with glFinish.
void sameSize(benchmark::State &state, bool bounded) {
    const RynGlIdleLimits textures = RynGlTexturePool__getIdleLimits(), buffers = RynGlPool__getIdleLimits(),
                          surfaces = RynIoSurfacePool__getFreeLimits();
    if (!bounded) unbound();
    RynShader shader = makeShader();
    frame(shader, 640, 480, 0);  // the pools' first textures and surface
    const unsigned long long allocatedBefore = RynGlPool_getVRAMAllocated();
    double seconds = 0;
    for (auto _ : state) {
        if (!frame(shader, 640, 480, seconds)) {
            state.SkipWithError("no frame");
            break;
        }
        RynGlContext_perform([](RynGlContext) { glFinish(); });
        seconds += 1 / 60.0;
    }
    // Whatever the pools had to make anew during the frames: 0 when every frame reused.
    state.counters["new_MiB"] = static_cast<double>(RynGlPool_getVRAMAllocated() - allocatedBefore) / (1024.0 * 1024.0);
    RynShader_release(shader);
    RynGlTexturePool__setIdleLimits(textures);
    RynGlPool__setIdleLimits(buffers);
    RynIoSurfacePool__setFreeLimits(surfaces);
    state.SetItemsProcessed(state.iterations());
}

void BM_SameSizeFrame_Unbounded(benchmark::State &state) {
    sameSize(state, false);
}
BENCHMARK(BM_SameSizeFrame_Unbounded)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3)->UseRealTime();

void BM_SameSizeFrame_Bounded(benchmark::State &state) {
    sameSize(state, true);
}
BENCHMARK(BM_SameSizeFrame_Bounded)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && !strcmp(argv[1], "--ryn-bench-distinct-sizes"))
        return runDistinctSizes(!strcmp(argv[2], "bounded"));

    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;

    const double mib = 1024.0 * 1024.0;
    auto bounded = results.find("bounded"), unbounded = results.find("unbounded");
    if (bounded != results.end() && unbounded != results.end()) {
        const Result &b = bounded->second, &u = unbounded->second;
        printf(
            "\nAfter %d distinct sizes: shared memory %.1f MiB in %lu segments, RSS %.1f MiB (bounded) against "
            "%.1f MiB in %lu segments, RSS %.1f MiB (unbounded): %.2fx the shared memory, %.2fx the RSS\n",
            sizeCount, b.after.shmBytes / mib, b.after.segments, b.after.rssBytes / mib, u.after.shmBytes / mib,
            u.after.segments, u.after.rssBytes / mib, double(b.after.shmBytes) / double(u.after.shmBytes),
            double(b.after.rssBytes) / double(u.after.rssBytes));
        printf(
            "Idle for %d s: shared memory %.1f MiB in %lu segments, RSS %.1f MiB (bounded) against %.1f MiB in %lu "
            "segments, RSS %.1f MiB (unbounded) (goal: bounded shared memory within the 64 MiB free-surface cap, and "
            "once idle no more than the last frame's)\n",
            idleSeconds, b.idle.shmBytes / mib, b.idle.segments, b.idle.rssBytes / mib, u.idle.shmBytes / mib,
            u.idle.segments, u.idle.rssBytes / mib);
    }
    double boundedRate = reporter.rateOf("BM_SameSizeFrame_Bounded"),
           unboundedRate = reporter.rateOf("BM_SameSizeFrame_Unbounded");
    if (boundedRate > 0 && unboundedRate > 0)
        printf("Same size every frame: %.3g frames/s bounded, %.3g unbounded: %.2fx (goal: at least 0.95x)\n",
               boundedRate, unboundedRate, boundedRate / unboundedRate);
    return 0;
}
