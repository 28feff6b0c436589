/**
 * Turns the preview's frames into the messages the pages receive, on a thread of its own, so the driver can ask the
 * composition for the next frame meanwhile. It holds one frame waiting at most: a newer one replaces it (the older
 * one is dropped, nobody would see it). It also keeps the last frame it encoded, whole, for the page's save button.
 *
 * A frame message is a 16-byte header, then the JPEG: the frame's time in seconds (a little-endian IEEE double), its
 * number (little-endian, 32 bits, counting from 1) and 4 bytes reserved (zero).
 *
 * submit() from the driver; snapshotPng() from any thread; thread-safe.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "RynRunnerServeSurfaceCopy.h"
#include "RynRunnerServeViewers.h"
#include "RynRunnerTerminal.h"

namespace ryn::cli {

/// The frame message's header size.
constexpr size_t frameHeaderBytes = 16;

class FrameEncoder {
public:
    FrameEncoder(ViewerHub &hub, Terminal &terminal, int quality);
    /// Waits for the frame being encoded, drops the one waiting.
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder &) = delete;
    FrameEncoder &operator=(const FrameEncoder &) = delete;

    /// Takes `frame` (swapping it with a spare buffer the caller may reuse) for encoding, with its time; returns
    /// the number the frame will carry (a frame dropped for a newer one leaves its number unused).
    uint32_t submit(SurfacePixels &frame, double time);
    /// The last frame encoded, as PNG; false when there is none yet.
    bool snapshotPng(std::string &png, double &time);

private:
    void run();

    ViewerHub &hub;
    Terminal &terminal;
    const int quality;
    std::mutex mutex;  ///< guards everything below
    std::condition_variable changed;
    SurfacePixels waiting;  ///< the frame to encode next, when `hasWaiting`
    double waitingTime = 0;
    uint32_t waitingNumber = 0;
    bool hasWaiting = false;
    SurfacePixels last;  ///< the last frame encoded (for snapshots), when `hasLast`
    double lastTime = 0;
    bool hasLast = false;
    uint32_t number = 0;
    bool stopping = false;
    std::thread worker;  ///< last: starts once the members above exist
};

}  // namespace ryn::cli
