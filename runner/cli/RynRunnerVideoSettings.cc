/*
 * Turns an output file name and the --codec and --quality options into a checked VideoSettings. It
 * also names the libavformat muxer, the libavcodec encoder and the message title for settled
 * settings. settleVideoSettings checks in order: a container must be present, an automatic codec
 * takes the container's default, and the container must accept the codec. Last, the quality is
 * checked against the codec's range or filled with its default.
 */
#include "RynRunnerVideoSettings.h"

#include <strings.h>

namespace ryn::cli {

namespace {

// Case-insensitive through strcasecmp. The name must be longer than the suffix, so ".mp4" alone
// isn't a video file but "a.MP4" is.
bool endsWith(const std::string &text, const char *suffix) {
    const size_t length = std::char_traits<char>::length(suffix);
    return text.size() > length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

VideoCodec defaultCodec(VideoContainer container) {
    switch (container) {
        case VideoContainer::webm:
            return VideoCodec::vp9;
        case VideoContainer::mov:
            return VideoCodec::prores;
        case VideoContainer::gif:
            return VideoCodec::gif;
        default:
            return VideoCodec::h264;
    }
}

bool holds(VideoContainer container, VideoCodec codec) {
    switch (container) {
        case VideoContainer::mp4:
            return codec == VideoCodec::h264 || codec == VideoCodec::vp9;
        case VideoContainer::mkv:
            return codec == VideoCodec::h264 || codec == VideoCodec::vp9 || codec == VideoCodec::prores;
        case VideoContainer::webm:
            return codec == VideoCodec::vp9;
        case VideoContainer::mov:
            return codec == VideoCodec::prores || codec == VideoCodec::h264;
        case VideoContainer::gif:
            return codec == VideoCodec::gif;
        case VideoContainer::none:
            break;
    }
    return false;
}

const char *extensionOf(VideoContainer container) {
    switch (container) {
        case VideoContainer::mp4:
            return ".mp4";
        case VideoContainer::mkv:
            return ".mkv";
        case VideoContainer::webm:
            return ".webm";
        case VideoContainer::mov:
            return ".mov";
        case VideoContainer::gif:
            return ".gif";
        case VideoContainer::none:
            break;
    }
    return "";
}

}  // namespace

// Tests each extension in turn. No extension is a suffix of another, so at most one can match.
VideoContainer videoContainerOf(const std::string &path) {
    for (VideoContainer container :
         {VideoContainer::mp4, VideoContainer::mkv, VideoContainer::webm, VideoContainer::mov, VideoContainer::gif})
        if (endsWith(path, extensionOf(container))) return container;
    return VideoContainer::none;
}

// Exact, case-sensitive match. automatic can't be asked for by name; it is only the default.
bool parseVideoCodec(const std::string &text, VideoCodec &codec, std::string &error) {
    if (text == "h264")
        codec = VideoCodec::h264;
    else if (text == "vp9")
        codec = VideoCodec::vp9;
    else if (text == "prores")
        codec = VideoCodec::prores;
    else if (text == "gif")
        codec = VideoCodec::gif;
    else {
        error = "--codec must be h264, vp9, prores or gif, not '" + text + "'";
        return false;
    }
    return true;
}

bool qualityRange(VideoCodec codec, int &lowest, int &highest, int &standard) {
    switch (codec) {
        case VideoCodec::h264:  // x264's constant rate factor: lower is better
            lowest = 0, highest = 51, standard = 23;
            return true;
        case VideoCodec::vp9:  // libvpx's constant quality level: lower is better
            lowest = 0, highest = 63, standard = 31;
            return true;
        // A standard of -1 makes settleVideoSettings leave quality at -1, so ProRes gets no
        // quantiser unless --quality is given.
        case VideoCodec::prores:  // the quantiser: lower is better; the default lets the profile set the rate
            lowest = 1, highest = 31, standard = -1;
            return true;
        // GIF and automatic land here. settleVideoSettings settles the codec before calling this,
        // so there only GIF does.
        default:
            return false;
    }
}

bool settleVideoSettings(VideoSettings &settings, std::string &error) {
    if (settings.container == VideoContainer::none) {
        error = "the output isn't a video file";
        return false;
    }
    if (settings.codec == VideoCodec::automatic) settings.codec = defaultCodec(settings.container);
    if (!holds(settings.container, settings.codec)) {
        error = std::string("a ") + extensionOf(settings.container) + " file can't hold " + codecTitle(settings.codec) +
                " video";
        return false;
    }
    int lowest = 0, highest = 0, standard = 0;
    if (!qualityRange(settings.codec, lowest, highest, standard)) {
        // GIF takes no quality: any value of 0 or more is refused, and -1 leaves the settings as
        // they are.
        if (settings.quality >= 0) {
            error = std::string("--quality doesn't apply to ") + codecTitle(settings.codec) +
                    " (its palette is made from each frame)";
            return false;
        }
        return true;
    }
    // For example, --quality 60 fails for H.264 (range 0 to 51) but passes for VP9. 0 is allowed
    // for both but refused for ProRes, whose lowest is 1.
    if (settings.quality >= 0 && (settings.quality < lowest || settings.quality > highest)) {
        error = std::string("--quality of ") + codecTitle(settings.codec) + " must be from " + std::to_string(lowest) +
                " (best) to " + std::to_string(highest);
        return false;
    }
    if (settings.quality < 0) settings.quality = standard;
    return true;
}

const char *muxerName(VideoContainer container) {
    switch (container) {
        case VideoContainer::mp4:
            return "mp4";
        case VideoContainer::mkv:
            return "matroska";
        case VideoContainer::webm:
            return "webm";
        case VideoContainer::mov:
            return "mov";
        case VideoContainer::gif:
            return "gif";
        case VideoContainer::none:
            break;
    }
    // Null for none; settled settings never have the container none.
    return nullptr;
}

const char *encoderName(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::h264:
            return "libx264";
        case VideoCodec::vp9:
            return "libvpx-vp9";
        case VideoCodec::prores:
            return "prores_ks";
        case VideoCodec::gif:
            return "gif";
        case VideoCodec::automatic:
            break;
    }
    return nullptr;
}

const char *codecTitle(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::h264:
            return "H.264";
        case VideoCodec::vp9:
            return "VP9";
        case VideoCodec::prores:
            return "ProRes 4444";
        case VideoCodec::gif:
            return "GIF";
        case VideoCodec::automatic:
            break;
    }
    // Gives a string even for automatic, unlike encoderName, so the messages built from it never
    // get null.
    return "automatic";
}

}  // namespace ryn::cli
