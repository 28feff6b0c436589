/**
 * What a video file of `ryn-runner render` holds: the container its name asks for (.mp4, .mkv, .webm, .mov, .gif),
 * the codec (--codec, else the container's own) and the quality (--quality), checked together before anything
 * starts. docs/runner.md describes the choices.
 *
 * Plain functions of their arguments; any thread.
 */
#pragma once

#include <string>

namespace ryn::cli {

enum class VideoContainer { none, mp4, mkv, webm, mov, gif };
enum class VideoCodec { automatic, h264, vp9, prores, gif };

struct VideoSettings {
    VideoContainer container = VideoContainer::none;
    VideoCodec codec = VideoCodec::automatic;
    int quality = -1;  ///< -1: the codec's default (see qualityRange)
    double fps = 30;
};

/// The container a file name's extension asks for (case-insensitive), or none for any other name.
VideoContainer videoContainerOf(const std::string &path);

/// Reads --codec's value ("h264", "vp9", "prores", "gif"); false with `error` set for any other.
bool parseVideoCodec(const std::string &text, VideoCodec &codec, std::string &error);

/// Settles the codec (the container's default when automatic) and checks that the container can hold it and that
/// the quality is within the codec's range; false with `error` set otherwise.
bool settleVideoSettings(VideoSettings &settings, std::string &error);

/// The quality range of a codec and its default; false for a codec that takes no quality (GIF).
bool qualityRange(VideoCodec codec, int &lowest, int &highest, int &standard);

/// The name of the muxer (libavformat) and of the encoder (libavcodec) for the settled settings.
const char *muxerName(VideoContainer container);
const char *encoderName(VideoCodec codec);
/// "H.264", "VP9", ...
const char *codecTitle(VideoCodec codec);

}  // namespace ryn::cli
