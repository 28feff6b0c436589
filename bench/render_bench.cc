// A Shadertoy-style frame (rings of coloured arcs) at 640x480 and 16 bits per channel: drawn through
// RynImageRenderer_render, against the same fragment program drawn with bare EGL and GL calls into a framebuffer of
// the same format. Both finish every frame (glFinish). Goal: the renderer within 1.1x of the bare draw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "RynBenchRateReporter.h"
#include "RynImageRenderer.h"
#include "render_bare_frame.h"

namespace {

using ryn::bench::BareFrame;
using ryn::bench::frameHeight;
using ryn::bench::frameWidth;

void BM_Baseline_BareEglFrame(benchmark::State &state) {
    BareFrame *frame = BareFrame::shared();
    if (!frame || !frame->makeCurrent()) {
        state.SkipWithError("no bare EGL context");
        return;
    }
    float seconds = 0;
    for (auto _ : state) {
        frame->draw(seconds);
        seconds += 1 / 60.f;
    }
    frame->release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_BareEglFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_RendererFrame(benchmark::State &state) {
    RynShader shader = RynShader_make("Shadertoy Fragment Shader");
    RynShader_retain(shader);
    shader->isTransparent = true;
    RynShader_addSource(shader, RynMesh_IndividualTriangles, ryn::bench::shadertoyVertexSource, nullptr,
                        ryn::bench::ringsFragmentSource);
    RynShader_setUniform_RynPoint3d(shader, "iResolution", RynPoint3d{frameWidth, frameHeight, 1});
    double seconds = 0;
    for (auto _ : state) {
        RynShader_setUniform_RynReal(shader, "iGlobalTime", seconds);
        RynImage image = RynImageRenderer_render(shader, frameWidth, frameHeight, RynImageColorDepth_16);
        RynImage_retain(image);
        RynGlContext_perform([](RynGlContext) { glFinish(); });
        if (!image) {
            state.SkipWithError("the renderer gave no image");
            break;
        }
        RynImage_release(image);
        seconds += 1 / 60.0;
    }
    RynShader_release(shader);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;
    const double renderer = reporter.rateOf("BM_RendererFrame"), bare = reporter.rateOf("BM_Baseline_BareEglFrame");
    if (renderer > 0 && bare > 0)
        printf(
            "\nFrames/s at %dx%d, 16 bits: the renderer %.3g, the bare draw %.3g; a frame takes %.2fx the bare "
            "draw's time (goal: at most 1.1x)\n",
            frameWidth, frameHeight, renderer, bare, bare / renderer);
    return 0;
}
