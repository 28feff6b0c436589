/**
 * The boundary between the video encoder (RynRunnerVideoEncoder) and the code that drives libavcodec and
 * libavformat, which is the module ryn-runner-video.so (RynRunnerModules.h), loaded when the first video file is
 * prepared.
 *
 * loadVideoCodecModule may be called from any thread; one thread at a time may use a session.
 */
#pragma once

#include <string>

#include "RynRunnerPixels.h"
#include "RynRunnerVideoSettings.h"

namespace ryn::cli {

/// What a session needs to know of the settled settings, names resolved (RynRunnerVideoSettings.h).
struct VideoCodecChoice {
    VideoCodec codec = VideoCodec::h264;
    const char *muxer = "";    ///< libavformat's name of the container
    const char *encoder = "";  ///< libavcodec's name of the encoder
    const char *title = "";    ///< "H.264", ... for messages
    int quality = -1;          ///< -1: the codec's default
    double fps = 30;
};

/// One video file being encoded through a descriptor that the caller keeps owning. The reasons it gives name no
/// file: the encoder puts the path in front.
class VideoCodecSession {
public:
    virtual ~VideoCodecSession() = default;
    /// Encodes the next frame, which must have the first one's size and 8-bit depth (the caller checks). False,
    /// with `error` set, on failure.
    virtual bool add(const RgbaFrame &frame, std::string &error) noexcept = 0;
    /// Drains the codec, writes the container's trailer and flushes everything to the descriptor. False, with
    /// `error` set, on failure.
    virtual bool finish(std::string &error) noexcept = 0;
    /// Frame `first`'s size, which every frame must have.
    virtual int width() const noexcept = 0;
    virtual int height() const noexcept = 0;
};

/// The module's entry point: opens the codec and the container for `first`'s size, writing through `fd`. Returns
/// a new session the caller deletes, or null with `error` set. Catches everything: no exception leaves it.
using OpenVideoCodecSession = VideoCodecSession *(*)(int fd, const VideoCodecChoice &choice, const RgbaFrame &first,
                                                     std::string &error) noexcept;

/// The name the module exports its entry point under (C linkage).
#define RYN_RUNNER_VIDEO_OPEN_SYMBOL "RynRunnerVideo__openSession"

/// Loads ryn-runner-video.so (RynRunnerModules.h) the first time, and returns its entry point; null, with `error`
/// saying why, when it can't be loaded (every call says so again). Thread-safe.
OpenVideoCodecSession loadVideoCodecModule(std::string &error);

}  // namespace ryn::cli
