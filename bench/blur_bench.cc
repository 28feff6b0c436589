// A Gaussian blur of radius 10 on a 640x480 8-bit image, against the baseline of a copy of the same image through the
// renderer (RynImage_makeCopy: one draw, one sample a pixel). The blur is measured as RynImage_blur (a blur object made
// per call) and through one blur object kept across calls. Every iteration finishes the GPU's work (glFinish). Prints
// how many times as long as the copy each blur takes, from the medians of the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "RynBenchRateReporter.h"
#include "RynHeap.h"
#include "RynImageBlur.h"
#include "RynImageRenderer.h"

namespace {

constexpr uint64_t width = 640, height = 480;
constexpr double radius = 10;

/// The image every benchmark reads: an opaque 8-bit pattern with detail at every scale.
RynImage sourceImage() {
    static RynImage image = [] {
        auto *pixels = static_cast<unsigned char *>(malloc(4 * width * height));
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < width; ++x) {
                unsigned char *p = pixels + 4 * (y * width + x);
                p[0] = static_cast<unsigned char>(x ^ y);
                p[1] = static_cast<unsigned char>(x * 3 + y);
                p[2] = static_cast<unsigned char>((x / 16 + y / 16) % 2 ? 255 : 0);
                p[3] = 255;
            }
        RynImage made = RynImage_makeFromBuffer(pixels, GL_BGRA, width, height, RynImageColorDepth_8, free);
        RynImage_retain(made);  // kept for the program's life
        return made;
    }();
    return image;
}

/// Runs `work` (which returns a new image) once per iteration, finishing the GPU's work each time.
template <typename Work>
void measure(benchmark::State &state, Work work) {
    RynImage source = sourceImage();
    if (!source) {
        state.SkipWithError("no source image");
        return;
    }
    for (auto _ : state) {
        RynImage result = work(source);
        RynImage_retain(result);
        RynGlContext_perform([](RynGlContext) { glFinish(); });
        if (!result || result == source) {
            state.SkipWithError("no new image");
            break;
        }
        RynImage_release(result);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Baseline_RendererCopy(benchmark::State &state) {
    measure(state, [](RynImage source) { return RynImage_makeCopy(source, false, 0, 0, false); });
}

void BM_GaussianBlur(benchmark::State &state) {
    measure(state, [](RynImage source) { return RynImage_blur(source, radius); });
}

void BM_GaussianBlurKeptObject(benchmark::State &state) {
    RynImageBlur blur = RynImageBlur_make();
    RynRetain(blur);
    measure(state, [blur](RynImage source) {
        return RynImageBlur_blur(blur, source, nullptr, RynBlurShape_Gaussian, radius, 1, false);
    });
    RynRelease(blur);
}

BENCHMARK(BM_Baseline_RendererCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_GaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_GaussianBlurKeptObject)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;

    const double copy = reporter.rateOf("BM_Baseline_RendererCopy");
    const double blur = reporter.rateOf("BM_GaussianBlur/"), kept = reporter.rateOf("BM_GaussianBlurKeptObject");
    if (copy > 0 && blur > 0 && kept > 0)
        printf(
            "\nImages/s at %llux%llu, 8-bit (medians): copy %.3g, Gaussian blur of radius %g %.3g (kept blur object "
            "%.3g); the blur takes %.1fx as long as the copy (%.1fx with a kept object)\n",
            static_cast<unsigned long long>(width), static_cast<unsigned long long>(height), copy, radius, blur, kept,
            copy / blur, copy / kept);
    return 0;
}
