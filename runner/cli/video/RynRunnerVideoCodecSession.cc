// The module ryn-runner-video.so (RynRunnerVideoCodec.h): one video file encoded through libavcodec and written by
// libavformat to a descriptor, frame by frame. Frame N has the time N / fps exactly (the time base is the frame
// rate's own), but in GIF, whose delays count hundredths of a second.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "RynRunnerGifPalette.h"
#include "RynRunnerVideoCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ryn::cli {

namespace {

const int ioBufferBytes = 1 << 16;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool hasTransparency(const RgbaFrame &frame) {
    const uint8_t *pixel = frame.pixels.data();
    const size_t count = static_cast<size_t>(frame.width) * frame.height;
    for (size_t i = 0; i < count; ++i, pixel += 4)
        if (pixel[3] != 255) return true;
    return false;
}

/// The libav objects of one file, freed together. `systemError` keeps the reason a write failed: libav reports only
/// its own code.
class LibavSession final : public VideoCodecSession {
public:
    LibavSession(int fd, const VideoCodecChoice &choice) : fd(fd), choice(choice) {}
    ~LibavSession() override {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) avformat_free_context(format);  // the custom I/O context isn't the format's to free
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    bool open(const RgbaFrame &first, std::string &error);
    bool add(const RgbaFrame &frame, std::string &error) noexcept override;
    bool finish(std::string &error) noexcept override;
    int width() const noexcept override { return codec->width; }
    int height() const noexcept override { return codec->height; }

private:
    static int write(void *opaque, uint8_t *bytes, int length);
    static int64_t seek(void *opaque, int64_t offset, int whence);
    int encode(AVFrame *input);
    std::string failure(int result) const { return systemError ? strerror(systemError) : avError(result); }

    int fd;  ///< the caller's, which it keeps owning
    VideoCodecChoice choice;
    int systemError = 0;
    AVFormatContext *format = nullptr;
    AVIOContext *io = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    SwsContext *scaler = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    long added = 0;
};

int LibavSession::write(void *opaque, uint8_t *bytes, int length) {
    auto *session = static_cast<LibavSession *>(opaque);
    int left = length;
    while (left > 0) {
        ssize_t written = ::write(session->fd, bytes, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            session->systemError = written < 0 ? errno : EIO;
            return AVERROR(session->systemError);
        }
        bytes += written;
        left -= static_cast<int>(written);
    }
    return length;
}

int64_t LibavSession::seek(void *opaque, int64_t offset, int whence) {
    auto *session = static_cast<LibavSession *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status;
        return fstat(session->fd, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    off_t at = lseek(session->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

/// Sends `input` (null: the end) to the codec and writes every packet it gives back. Libav's code on failure.
int LibavSession::encode(AVFrame *input) {
    int result = avcodec_send_frame(codec, input);
    while (result >= 0) {
        result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
        if (result < 0) break;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = av_interleaved_write_frame(format, packet);  // takes the packet's data
    }
    return result;
}

bool LibavSession::open(const RgbaFrame &first, std::string &error) {
    auto fail = [&](const std::string &what, int code) {
        error = what + (code ? ": " + avError(code) : "");
        return false;
    };

    int result = avformat_alloc_output_context2(&format, nullptr, choice.muxer, nullptr);
    if (result < 0 || !format) return fail("no muxer for the container", result);
    auto *buffer = static_cast<unsigned char *>(av_malloc(ioBufferBytes));
    if (!buffer) return fail("out of memory", 0);
    io = avio_alloc_context(buffer, ioBufferBytes, 1, this, nullptr, write, seek);
    if (!io) {
        av_free(buffer);
        return fail("out of memory", 0);
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVCodec *found = avcodec_find_encoder_by_name(choice.encoder);
    if (!found) return fail(std::string("this system's libavcodec has no ") + choice.encoder + " encoder", 0);
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(found);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!stream || !codec || !frame || !packet) return fail("out of memory", 0);

    // The frame rate as an exact fraction (29.97 is 2997/100), and the time base its inverse: frame N has pts N.
    const AVRational rate = av_d2q(choice.fps, 1000000);
    codec->width = first.width;
    codec->height = first.height;
    codec->time_base = av_inv_q(rate);
    codec->framerate = rate;
    codec->sample_aspect_ratio = {1, 1};
    codec->thread_count = 0;  // the codec's own threads, as many as it finds useful (libavcodec's default is 1)
    AVDictionary *options = nullptr;
    switch (choice.codec) {
        case VideoCodec::h264:
            codec->pix_fmt = AV_PIX_FMT_YUV420P;
            av_dict_set_int(&options, "crf", choice.quality, 0);
            break;
        case VideoCodec::vp9:
            codec->pix_fmt = hasTransparency(first) ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
            codec->bit_rate = 0;  // constant quality
            av_dict_set_int(&options, "crf", choice.quality, 0);
            // libvpx's defaults take seconds a frame; this speed keeps most of the quality.
            av_dict_set(&options, "deadline", "good", 0);
            av_dict_set_int(&options, "cpu-used", 4, 0);
            av_dict_set_int(&options, "row-mt", 1, 0);
            break;
        case VideoCodec::prores:
            codec->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
            av_dict_set(&options, "profile", "4444", 0);
            av_dict_set(&options, "vendor", "apl0", 0);
            if (choice.quality > 0) {
                codec->flags |= AV_CODEC_FLAG_QSCALE;
                codec->global_quality = FF_QP2LAMBDA * choice.quality;
            }
            break;
        default:
            codec->pix_fmt = AV_PIX_FMT_PAL8;
            break;
    }
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(codec, found, &options);
    av_dict_free(&options);
    if (result < 0) return fail(std::string("the ") + choice.title + " encoder didn't start", result);
    result = avcodec_parameters_from_context(stream->codecpar, codec);
    if (result < 0) return fail("the stream couldn't be described", result);
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = rate;
    stream->r_frame_rate = rate;
    result = avformat_write_header(format, nullptr);
    if (result < 0)
        return fail(systemError ? strerror(systemError) : "the container's header", systemError ? 0 : result);

    frame->format = codec->pix_fmt;
    frame->width = first.width;
    frame->height = first.height;
    result = av_frame_get_buffer(frame, 0);
    if (result < 0) return fail("out of memory", result);
    if (choice.codec != VideoCodec::gif) {
        scaler = sws_getContext(first.width, first.height, AV_PIX_FMT_RGBA, first.width, first.height, codec->pix_fmt,
                                SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler) return fail("no conversion from RGBA to the codec's pixels", 0);
    }
    return true;
}

bool LibavSession::add(const RgbaFrame &input, std::string &error) noexcept {
    try {
        int result = av_frame_make_writable(frame);  // the codec may still hold the buffers of the frame before
        if (result >= 0) {
            if (choice.codec == VideoCodec::gif) {
                quantizeFrame(input, frame->data[0], frame->linesize[0], reinterpret_cast<uint32_t *>(frame->data[1]));
            } else {
                const uint8_t *source[1] = {input.pixels.data()};
                const int sourceStride[1] = {input.width * 4};
                sws_scale(scaler, source, sourceStride, 0, input.height, frame->data, frame->linesize);
            }
            frame->pts = added;
            result = encode(frame);
        }
        if (result < 0) {
            error = failure(result);
            return false;
        }
        ++added;
        return true;
    } catch (...) {
        error = "out of memory";
        return false;
    }
}

bool LibavSession::finish(std::string &error) noexcept {
    try {
        int result = encode(nullptr);
        if (result >= 0) result = av_write_trailer(format);
        if (result >= 0) {
            avio_flush(io);
            if (io->error < 0) result = io->error;
        }
        if (result < 0) {
            error = failure(result);
            return false;
        }
        return true;
    } catch (...) {
        error = "out of memory";
        return false;
    }
}

}  // namespace

}  // namespace ryn::cli

extern "C" __attribute__((visibility("default"))) ryn::cli::VideoCodecSession *RynRunnerVideo__openSession(
    int fd, const ryn::cli::VideoCodecChoice &choice, const ryn::cli::RgbaFrame &first, std::string &error) noexcept {
    // The libraries' notes (encoder statistics, versions) would mix with the progress line; their errors come
    // through as ours.
    static std::once_flag quietened;
    try {
        std::call_once(quietened, [] { av_log_set_level(AV_LOG_ERROR); });
        std::unique_ptr<ryn::cli::LibavSession> session(new ryn::cli::LibavSession(fd, choice));
        if (!session->open(first, error)) return nullptr;
        return session.release();
    } catch (...) {
        error = "out of memory";
        return nullptr;
    }
}

// The entry point has the type the runner expects.
static_assert(std::is_same_v<decltype(&RynRunnerVideo__openSession), ryn::cli::OpenVideoCodecSession>);
