#include "RynRunnerVideoEncoder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "RynRunnerGifPalette.h"
#include "RynRunnerPngWriter.h"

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

}  // namespace

/// The libav objects of one file, freed together. `systemError` keeps the reason a write failed: libav reports only
/// its own code.
struct VideoEncoder::State {
    int fd = -1;  ///< the OutputFile's descriptor, which it keeps owning
    int systemError = 0;
    AVFormatContext *format = nullptr;
    AVIOContext *io = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    SwsContext *scaler = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool headerWritten = false;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) avformat_free_context(format);  // the custom I/O context isn't the format's to free
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    static int write(void *opaque, uint8_t *bytes, int length) {
        auto *state = static_cast<State *>(opaque);
        int left = length;
        while (left > 0) {
            ssize_t written = ::write(state->fd, bytes, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                state->systemError = written < 0 ? errno : EIO;
                return AVERROR(state->systemError);
            }
            bytes += written;
            left -= static_cast<int>(written);
        }
        return length;
    }

    static int64_t seek(void *opaque, int64_t offset, int whence) {
        auto *state = static_cast<State *>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat status;
            return fstat(state->fd, &status) == 0 ? status.st_size : AVERROR(errno);
        }
        off_t at = lseek(state->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }

    /// Sends `input` (null: the end) to the codec and writes every packet it gives back. Libav's code on failure.
    int encode(AVFrame *input) {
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
};

VideoEncoder::VideoEncoder(std::string path, const VideoSettings &settings)
    : path(std::move(path)), settings(settings) {}

VideoEncoder::~VideoEncoder() {
    abandon();
}

void VideoEncoder::abandon() {
    state.reset();
    file.abandon();
}

bool VideoEncoder::prepare(std::string &error) {
    // The libraries' notes (encoder statistics, versions) would mix with the progress line; their errors come
    // through as ours.
    static std::once_flag quietened;
    std::call_once(quietened, [] { av_log_set_level(AV_LOG_ERROR); });
    return createParentFolders(path, error) && file.open(path, error);
}

bool VideoEncoder::openCodec(const RgbaFrame &first, std::string &error) {
    if (file.temporaryPath().empty() && !prepare(error)) return false;
    state.reset(new State);
    State &s = *state;
    s.fd = file.descriptor();
    auto fail = [&](const std::string &what, int code) {
        error = "couldn't write " + path + ": " + what + (code ? ": " + avError(code) : "");
        return false;
    };

    int result = avformat_alloc_output_context2(&s.format, nullptr, muxerName(settings.container), nullptr);
    if (result < 0 || !s.format) return fail("no muxer for the container", result);
    auto *buffer = static_cast<unsigned char *>(av_malloc(ioBufferBytes));
    if (!buffer) return fail("out of memory", 0);
    s.io = avio_alloc_context(buffer, ioBufferBytes, 1, &s, nullptr, State::write, State::seek);
    if (!s.io) {
        av_free(buffer);
        return fail("out of memory", 0);
    }
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVCodec *codec = avcodec_find_encoder_by_name(encoderName(settings.codec));
    if (!codec)
        return fail(std::string("this system's libavcodec has no ") + encoderName(settings.codec) + " encoder", 0);
    s.stream = avformat_new_stream(s.format, nullptr);
    s.codec = avcodec_alloc_context3(codec);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.stream || !s.codec || !s.frame || !s.packet) return fail("out of memory", 0);

    // The frame rate as an exact fraction (29.97 is 2997/100), and the time base its inverse: frame N has pts N.
    const AVRational rate = av_d2q(settings.fps, 1000000);
    s.codec->width = first.width;
    s.codec->height = first.height;
    s.codec->time_base = av_inv_q(rate);
    s.codec->framerate = rate;
    s.codec->sample_aspect_ratio = {1, 1};
    s.codec->thread_count = 0;  // the codec's own threads, as many as it finds useful (libavcodec's default is 1)
    AVDictionary *options = nullptr;
    switch (settings.codec) {
        case VideoCodec::h264:
            s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
            av_dict_set_int(&options, "crf", settings.quality, 0);
            break;
        case VideoCodec::vp9:
            s.codec->pix_fmt = hasTransparency(first) ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
            s.codec->bit_rate = 0;  // constant quality
            av_dict_set_int(&options, "crf", settings.quality, 0);
            // libvpx's defaults take seconds a frame; this speed keeps most of the quality.
            av_dict_set(&options, "deadline", "good", 0);
            av_dict_set_int(&options, "cpu-used", 4, 0);
            av_dict_set_int(&options, "row-mt", 1, 0);
            break;
        case VideoCodec::prores:
            s.codec->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
            av_dict_set(&options, "profile", "4444", 0);
            av_dict_set(&options, "vendor", "apl0", 0);
            if (settings.quality > 0) {
                s.codec->flags |= AV_CODEC_FLAG_QSCALE;
                s.codec->global_quality = FF_QP2LAMBDA * settings.quality;
            }
            break;
        default:
            s.codec->pix_fmt = AV_PIX_FMT_PAL8;
            break;
    }
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(s.codec, codec, &options);
    av_dict_free(&options);
    if (result < 0) return fail(std::string("the ") + codecTitle(settings.codec) + " encoder didn't start", result);
    result = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    if (result < 0) return fail("the stream couldn't be described", result);
    s.stream->time_base = s.codec->time_base;
    s.stream->avg_frame_rate = rate;
    s.stream->r_frame_rate = rate;
    result = avformat_write_header(s.format, nullptr);
    if (result < 0)
        return fail(s.systemError ? strerror(s.systemError) : "the container's header", s.systemError ? 0 : result);
    s.headerWritten = true;

    s.frame->format = s.codec->pix_fmt;
    s.frame->width = first.width;
    s.frame->height = first.height;
    result = av_frame_get_buffer(s.frame, 0);
    if (result < 0) return fail("out of memory", result);
    if (settings.codec != VideoCodec::gif) {
        s.scaler = sws_getContext(first.width, first.height, AV_PIX_FMT_RGBA, first.width, first.height,
                                  s.codec->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!s.scaler) return fail("no conversion from RGBA to the codec's pixels", 0);
    }
    return true;
}

bool VideoEncoder::add(const RgbaFrame &frame, std::string &error) {
    if (!state && !openCodec(frame, error)) {
        abandon();
        return false;
    }
    State &s = *state;
    if (frame.width != s.codec->width || frame.height != s.codec->height || frame.bytesPerChannel != 1) {
        error = "couldn't write " + path + ": a frame changed size or depth";
        abandon();
        return false;
    }
    int result = av_frame_make_writable(s.frame);  // the codec may still hold the buffers of the frame before
    if (result >= 0) {
        if (settings.codec == VideoCodec::gif) {
            quantizeFrame(frame, s.frame->data[0], s.frame->linesize[0],
                          reinterpret_cast<uint32_t *>(s.frame->data[1]));
        } else {
            const uint8_t *source[1] = {frame.pixels.data()};
            const int sourceStride[1] = {frame.width * 4};
            sws_scale(s.scaler, source, sourceStride, 0, frame.height, s.frame->data, s.frame->linesize);
        }
        s.frame->pts = added;
        result = s.encode(s.frame);
    }
    if (result < 0) {
        error = "couldn't write " + path + ": " + (s.systemError ? strerror(s.systemError) : avError(result));
        abandon();
        return false;
    }
    ++added;
    return true;
}

bool VideoEncoder::finish(std::string &error) {
    if (!state) {
        if (error.empty()) error = "couldn't write " + path + ": no frame was rendered";
        abandon();
        return false;
    }
    State &s = *state;
    int result = s.encode(nullptr);
    if (result >= 0) result = av_write_trailer(s.format);
    if (result >= 0) {
        avio_flush(s.io);
        if (s.io->error < 0) result = s.io->error;
    }
    if (result < 0) {
        error = "couldn't write " + path + ": " + (s.systemError ? strerror(s.systemError) : avError(result));
        abandon();
        return false;
    }
    state.reset();
    return file.commit(error);
}

}  // namespace ryn::cli
