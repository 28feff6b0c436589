/*
 * Writes one video file by pairing an OutputFile, which keeps the data under a temporary name
 * until commit, with a codec session from the loaded module. prepare loads the module and opens
 * the file. The first add opens the session at the first frame's size, later adds check size and
 * depth, and finish drains the session and commits. Any failure abandons both, so nothing appears
 * under the name.
 */
#include "RynRunnerVideoEncoder.h"

#include "RynRunnerModules.h"
#include "RynRunnerPngWriter.h"
#include "RynRunnerVideoCodec.h"

namespace ryn::cli {

// Asks loadRunnerModuleSymbol for the module's entry point and puts a common prefix on its reason;
// a null result is passed on as it is.
OpenVideoCodecSession loadVideoCodecModule(std::string &error) {
    std::string why;
    void *entry = loadRunnerModuleSymbol("ryn-runner-video.so", RYN_RUNNER_VIDEO_OPEN_SYMBOL, why);
    if (!entry) error = "couldn't load the video encoder: " + why;
    return reinterpret_cast<OpenVideoCodecSession>(entry);
}

VideoEncoder::VideoEncoder(std::string path, const VideoSettings &settings)
    : path(std::move(path)), settings(settings) {}

VideoEncoder::~VideoEncoder() {
    abandon();
}

void VideoEncoder::abandon() {
    session.reset();
    file.abandon();
}

bool VideoEncoder::prepare(std::string &error) {
    // The encoder is loaded here, so that a missing one is reported before anything is rendered.
    openSession = loadVideoCodecModule(error);
    return openSession && createParentFolders(path, error) && file.open(path, error);
}

bool VideoEncoder::openCodec(const RgbaFrame &first, std::string &error) {
    // An empty temporary path means no file is open yet, so a caller that skipped prepare still
    // gets the module and the file here.
    if (file.temporaryPath().empty() && !prepare(error)) return false;
    VideoCodecChoice choice;
    choice.codec = settings.codec;
    choice.muxer = muxerName(settings.container);
    choice.encoder = encoderName(settings.codec);
    choice.title = codecTitle(settings.codec);
    choice.quality = settings.quality;
    choice.fps = settings.fps;
    std::string reason;
    session.reset(openSession(file.descriptor(), choice, first, reason));
    if (!session) error = "couldn't write " + path + ": " + reason;
    return session != nullptr;
}

bool VideoEncoder::add(const RgbaFrame &frame, std::string &error) {
    if (!session && !openCodec(frame, error)) {
        abandon();
        return false;
    }
    // A bytesPerChannel of 1 is 8-bit, so a 16-bit frame (2) is refused, as is any frame whose
    // size differs from the first.
    if (frame.width != session->width() || frame.height != session->height() || frame.bytesPerChannel != 1) {
        error = "couldn't write " + path + ": a frame changed size or depth";
        abandon();
        return false;
    }
    std::string reason;
    if (!session->add(frame, reason)) {
        error = "couldn't write " + path + ": " + reason;
        abandon();
        return false;
    }
    ++added;
    return true;
}

bool VideoEncoder::finish(std::string &error) {
    if (!session) {
        // Keeps an error already set by a failed add, which has already abandoned the session,
        // instead of overwriting it.
        if (error.empty()) error = "couldn't write " + path + ": no frame was rendered";
        abandon();
        return false;
    }
    std::string reason;
    if (!session->finish(reason)) {
        error = "couldn't write " + path + ": " + reason;
        abandon();
        return false;
    }
    session.reset();
    return file.commit(error);
}

}  // namespace ryn::cli
