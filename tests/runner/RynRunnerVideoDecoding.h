// Private to tests/runner: reads a video file back with the FFmpeg libraries (libavformat, libavcodec, libswscale),
// as a player would, into 8-bit RGBA frames.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace ryn::test {

/// What a video file holds: its first video stream's codec and frames, decoded into 8-bit RGBA, top row first.
struct DecodedVideo {
    bool ok = false;
    std::string error;
    std::string codec;        ///< the codec's short name ("h264", "vp9", "prores", "gif")
    std::string pixelFormat;  ///< what the stream stores ("yuv420p", "yuva420p", "pal8", ...)
    int width = 0;
    int height = 0;
    double frameRate = 0;                          ///< the stream's average frame rate
    std::vector<double> times;                     ///< each frame's presentation time in seconds
    std::vector<std::vector<unsigned char>> rgba;  ///< each frame's pixels

    const unsigned char *pixel(size_t frame, int x, int y) const {
        return rgba[frame].data() + (static_cast<size_t>(y) * width + x) * 4;
    }
};

/// Decodes every frame of `path`. VP9 is decoded with libvpx, which keeps an alpha channel stored beside the
/// colours (libavcodec's own VP9 decoder drops it).
inline DecodedVideo decodeVideo(const std::string &path) {
    av_log_set_level(AV_LOG_ERROR);  // libvpx announces its version otherwise
    DecodedVideo video;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        video.error = "libavformat can't open it";
        return video;
    }
    AVCodecContext *codec = nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    SwsContext *scaler = nullptr;
    int streamIndex = -1;
    auto take = [&](AVFrame *decoded, AVStream *stream) {
        scaler = sws_getCachedContext(scaler, decoded->width, decoded->height,
                                      static_cast<AVPixelFormat>(decoded->format), decoded->width, decoded->height,
                                      AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        std::vector<unsigned char> pixels(static_cast<size_t>(decoded->width) * decoded->height * 4);
        uint8_t *destination[1] = {pixels.data()};
        int destinationStride[1] = {decoded->width * 4};
        sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, destination, destinationStride);
        video.rgba.push_back(std::move(pixels));
        const int64_t pts = decoded->best_effort_timestamp;
        video.times.push_back(pts == AV_NOPTS_VALUE ? -1 : pts * av_q2d(stream->time_base));
    };
    do {
        if (avformat_find_stream_info(format, nullptr) < 0) {
            video.error = "no stream information";
            break;
        }
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (streamIndex < 0) {
            video.error = "no video stream";
            break;
        }
        AVStream *stream = format->streams[streamIndex];
        const AVCodec *decoder = stream->codecpar->codec_id == AV_CODEC_ID_VP9
                                     ? avcodec_find_decoder_by_name("libvpx-vp9")
                                     : avcodec_find_decoder(stream->codecpar->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0 ||
            avcodec_open2(codec, decoder, nullptr) < 0) {
            video.error = "no decoder";
            break;
        }
        video.codec = avcodec_get_name(stream->codecpar->codec_id);
        const char *formatName = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
        video.pixelFormat = formatName ? formatName : "";
        video.width = stream->codecpar->width;
        video.height = stream->codecpar->height;
        video.frameRate = av_q2d(stream->avg_frame_rate);
        bool failed = false;
        while (!failed && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == streamIndex && avcodec_send_packet(codec, packet) >= 0)
                while (avcodec_receive_frame(codec, frame) >= 0)
                    take(frame, stream);
            av_packet_unref(packet);
        }
        avcodec_send_packet(codec, nullptr);
        while (avcodec_receive_frame(codec, frame) >= 0)
            take(frame, stream);
        video.ok = true;
    } while (false);
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return video;
}

}  // namespace ryn::test
