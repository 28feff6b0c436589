// Helpers of the composition tests (private to tests/composition): launching `ryn-composition`, rendering a frame
// through the published ports and reading its pixels from the shared surface.
#pragma once

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RynIoSurface.h"
#include "RynIoSurfacePool.h"
#include "RynRunnerProcess.h"
#include "RynRunnerTestSupport.h"
#include "RynTestSupport.h"

namespace ryn::test {

/// Launches `ryn-composition` with its standard error captured.
inline std::unique_ptr<CompositionProcess> launchComposition(LaunchOptions options = LaunchOptions()) {
    options.executable = RYN_COMPOSITION;
    options.captureOutput = true;
    return launchFixture(options);
}

/// A port's value (its JSON form) as the runner reads it; "(null)" when the composition answers with none.
inline std::string portValue(CompositionProcess &process, const std::string &portIdentifier) {
    Result<Text> value = process.control().getInputPortValue("Top", portIdentifier);
    EXPECT_TRUE(value) << value.error;
    return value.value ? *value.value : "(null)";
}

/// An image read from a shared surface: 8-bit BGRA, bottom row first.
struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t *pixel(uint32_t x, uint32_t y) const { return &pixels[(size_t(y) * width + x) * 4]; }
    bool isUniform() const {
        for (size_t i = 4; i < pixels.size(); i += 4)
            if (!std::equal(&pixels[i], &pixels[i] + 4, &pixels[0])) return false;
        return true;
    }
};

/// The published output's size from its interprocess JSON, and the pixels of its surface; none for a null image.
inline std::optional<Frame> readOutputImage(CompositionProcess &process) {
    Result<Text> value = process.control().getPublishedOutputValue("outputImage", true);
    EXPECT_TRUE(value) << value.error;
    if (!value.value) return std::nullopt;
    json_object *json = json_tokener_parse(value.value->c_str());
    json_object *id = nullptr;
    if (!json || !json_object_object_get_ex(json, "ioSurface", &id)) {
        json_object_put(json);
        return std::nullopt;
    }
    RynIoSurfaceRef surface = RynIoSurface_lookup(static_cast<uint32_t>(json_object_get_int64(id)));
    json_object_put(json);
    EXPECT_TRUE(surface) << "the output's shared surface can't be opened: " << *value.value;
    if (!surface) return std::nullopt;
    Frame frame;
    frame.width = RynIoSurface_getWidth(surface);
    frame.height = RynIoSurface_getHeight(surface);
    frame.pixels.resize(size_t(frame.width) * frame.height * 4);
    EXPECT_TRUE(RynIoSurface_copyPixels(surface, frame.pixels.data(), frame.width * 4));
    // The composition may reuse the surface now.
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    return frame;
}

/// Sets the published inputs, fires them and waits for the event to be reported finished.
inline size_t countOf(TelemetryLog &telemetry, TelemetryKind kind) {
    size_t count = 0;
    for (const TelemetryMessage &message : telemetry.recorded())
        count += message.is(kind);
    return count;
}

/// Waits until `count` event-finished reports have arrived in all.
inline bool waitForEventsFinished(TelemetryLog &telemetry, size_t count) {
    bool arrived =
        waitUntil([&] { return countOf(telemetry, TelemetryKind::EventFinished) >= count; }, std::chrono::seconds(20));
    EXPECT_TRUE(arrived) << "only " << countOf(telemetry, TelemetryKind::EventFinished) << " of " << count
                         << " event-finished reports arrived";
    return arrived;
}

/// Sets the published inputs, fires them all and waits for the event to be reported finished.
inline void renderFrame(CompositionProcess &process, TelemetryLog &telemetry,
                        const std::vector<std::pair<std::string, std::string>> &inputs) {
    size_t finishedBefore = countOf(telemetry, TelemetryKind::EventFinished);
    ASSERT_TRUE(process.control().setPublishedInputValues(inputs));
    std::vector<std::string> names;
    for (const auto &input : inputs)
        names.push_back(input.first);
    ASSERT_TRUE(process.control().firePublishedInputs(names));
    waitForEventsFinished(telemetry, finishedBefore + 1);
}

}  // namespace ryn::test
