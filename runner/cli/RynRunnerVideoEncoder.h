/**
 * A video file encoded frame by frame through libavcodec and written by libavformat into an OutputFile (so it
 * appears under its name only once complete). The FFmpeg side is the module ryn-runner-video.so, loaded by prepare()
 * (RynRunnerVideoCodec.h). Frames are 8-bit RGBA with plain (straight) alpha, top row first;
 * frame N has the time N / fps exactly (the time base is the frame rate's own), but in GIF, whose delays count
 * hundredths of a second.
 *
 * The codec's pixel format follows the settings: H.264 yuv420p; VP9 yuva420p when the first frame has any pixel
 * that isn't opaque, else yuv420p; ProRes 4444 yuva444p10le; GIF a palette made for each frame (RynRunnerGifPalette).
 *
 * One thread at a time may use an encoder (RynRunnerVideoQueue gives it a thread of its own).
 */
#pragma once

#include <memory>
#include <string>

#include "RynRunnerOutputFile.h"
#include "RynRunnerPixels.h"
#include "RynRunnerVideoCodec.h"
#include "RynRunnerVideoSettings.h"

namespace ryn::cli {

class VideoEncoder {
public:
    /// `settings` must be settled (settleVideoSettings).
    VideoEncoder(std::string path, const VideoSettings &settings);
    /// Abandons the file unless finish() committed it.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder &) = delete;
    VideoEncoder &operator=(const VideoEncoder &) = delete;

    /// Loads the encoder module, creates the file's folders and the file itself under its temporary name, so that a
    /// missing encoder or a target that can't be written is refused before anything is rendered. False, with
    /// `error` set, on failure.
    bool prepare(std::string &error);
    /// Encodes the next frame; the first one opens the codec and the codec at its size. All frames must have the
    /// first one's size. False, with `error` set, on failure (the file is abandoned then).
    bool add(const RgbaFrame &frame, std::string &error);
    /// Drains the codec, writes the container's trailer and commits the file under its name. False, with `error`
    /// set, on failure (or when no frame came); the file is abandoned then.
    bool finish(std::string &error);
    /// Removes the unfinished file; nothing appears under the name.
    void abandon();

    /// Frames encoded so far.
    long frames() const { return added; }

private:
    bool openCodec(const RgbaFrame &first, std::string &error);

    std::string path;
    VideoSettings settings;
    OutputFile file;
    OpenVideoCodecSession openSession = nullptr;  ///< the module's entry point, once prepared
    std::unique_ptr<VideoCodecSession> session;   ///< from the first frame on
    long added = 0;
};

}  // namespace ryn::cli
