// Frames per second at 640x480 through the whole system: a runner sets the time, fires it, waits for the event to be
// reported finished, fetches the output's interprocess value and reads the pixels from the shared surface. Against
// the bare baseline: the same rings program drawn with plain EGL and GL calls, and its pixels read back, in the same
// process. Both frames are 16 bits per channel, read as 8-bit BGRA. Goal: at least 0.8x the baseline's rate.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RynBenchRateReporter.h"
#include "RynIoSurface.h"
#include "RynIoSurfacePool.h"
#include "RynRunnerProcess.h"
#include "render_bare_frame.h"

namespace {

using ryn::bench::BareFrame;
using ryn::bench::frameHeight;
using ryn::bench::frameWidth;

std::vector<uint8_t> pixels(size_t(frameWidth) * frameHeight * 4);

void BM_Baseline_BareFrameWithReadback(benchmark::State &state) {
    BareFrame *frame = BareFrame::shared();
    if (!frame || !frame->makeCurrent()) {
        state.SkipWithError("no bare EGL context");
        return;
    }
    float seconds = 0;
    for (auto _ : state) {
        frame->draw(seconds);
        frame->readPixels(pixels.data());
        seconds += 1 / 60.f;
    }
    frame->release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_BareFrameWithReadback)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3)->UseRealTime();

std::string jsonString(const std::string &text) {
    json_object *json = json_object_new_string(text.c_str());
    std::string encoded = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
    return encoded;
}

/// Copies the output's pixels out of its shared surface; false when there is no image.
bool readOutput(ryn::ControlClient &control) {
    ryn::Result<ryn::Text> value = control.getPublishedOutputValue("outputImage", true);
    if (!value.value) return false;
    json_object *json = json_tokener_parse(value.value->c_str());
    json_object *id = nullptr;
    bool found = json && json_object_object_get_ex(json, "ioSurface", &id);
    RynIoSurfaceRef surface = found ? RynIoSurface_lookup(static_cast<uint32_t>(json_object_get_int64(id))) : nullptr;
    json_object_put(json);
    if (!surface) return false;
    bool copied = RynIoSurface_getWidth(surface) == uint32_t(frameWidth) &&
                  RynIoSurface_getHeight(surface) == uint32_t(frameHeight) &&
                  RynIoSurface_copyPixels(surface, pixels.data(), frameWidth * 4);
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    return copied;
}

void BM_CompositionFrame(benchmark::State &state) {
    ryn::LaunchOptions options;
    options.executable = RYN_BENCH_COMPOSITION;
    options.startPaused = true;
    std::string error;
    std::unique_ptr<ryn::CompositionProcess> process = ryn::CompositionProcess::launch(options, &error);
    if (!process) {
        state.SkipWithError(error.c_str());
        return;
    }
    ryn::ControlClient &control = process->control();
    std::unique_ptr<ryn::TelemetrySubscriber> telemetry = process->subscribeToTelemetry();
    // The same program as the baseline, compiled when the node starts.
    control.setPortValue("Top", "ImageWithShadertoy:fragmentShader", jsonString(ryn::bench::ringsProgram));
    control.unpause();
    telemetry->waitUntilConnected(std::chrono::seconds(10));
    control.setPublishedInputValues({{"width", std::to_string(frameWidth)}, {"height", std::to_string(frameHeight)}});
    control.firePublishedInputs({"width", "height"});

    double seconds = 0;
    for (auto _ : state) {
        control.setPublishedInputValues({{"time", std::to_string(seconds)}});
        control.firePublishedInputs({"time"});
        bool finished = false;
        while (!finished) {
            std::optional<ryn::TelemetryMessage> message = telemetry->receive(std::chrono::seconds(10));
            if (!message) break;
            finished = message->is(ryn::TelemetryKind::EventFinished);
        }
        if (!finished || !readOutput(control)) {
            state.SkipWithError("the composition gave no frame");
            break;
        }
        seconds += 1 / 60.0;
    }
    process->stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompositionFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    ryn::bench::RateReporter reporter;
    if (!ryn::bench::runBenchmarks(argc, argv, reporter)) return 1;

    double composition = reporter.rateOf("BM_CompositionFrame");
    double bare = reporter.rateOf("BM_Baseline_BareFrameWithReadback");
    if (composition > 0 && bare > 0)
        printf(
            "\nFrames/s at %dx%d: whole system %.3g, bare draw + readback %.3g; the system runs at %.2fx the "
            "baseline's rate (goal: at least 0.8x)\n",
            frameWidth, frameHeight, composition, bare, composition / bare);
    return 0;
}
