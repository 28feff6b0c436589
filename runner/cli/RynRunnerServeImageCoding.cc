#include "RynRunnerServeImageCoding.h"

#include <setjmp.h>
#include <stdio.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <vector>

#include "RynRunnerPngEncoder.h"

namespace ryn::cli {

namespace {

/// libjpeg's error manager, with a way back to the encoder instead of exit().
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr info) {
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    (*info->err->format_message)(info, errors->message);
    longjmp(errors->back, 1);
}

/// Frees the memory jpeg_mem_dest allocated, however the encoder ends.
struct JpegBuffer {
    unsigned char *bytes = nullptr;
    unsigned long size = 0;
    ~JpegBuffer() { free(bytes); }
};

/// Compresses with `info` set up; a separate function so that no object with a destructor lives across setjmp.
bool compress(jpeg_compress_struct &info, JpegErrors &errors, const SurfacePixels &pixels, int quality,
              JpegBuffer &buffer) {
    if (setjmp(errors.back)) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer.bytes, &buffer.size);
    info.image_width = static_cast<JDIMENSION>(pixels.width);
    info.image_height = static_cast<JDIMENSION>(pixels.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Speed over the last fraction of size: the picture crosses a local socket, many times a second.
    info.dct_method = JDCT_IFAST;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(pixels.width) * 4;
    while (info.next_scanline < info.image_height) {
        // The surface's rows run bottom up; the picture's top row goes first.
        const size_t row = info.image_height - 1 - info.next_scanline;
        JSAMPROW bytes = const_cast<JSAMPROW>(pixels.bgraBottomUp.data() + row * stride);
        jpeg_write_scanlines(&info, &bytes, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

bool encodeJpeg(const SurfacePixels &pixels, int quality, std::string &jpeg, std::string &error) {
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.bgraBottomUp.size() != static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4) {
        error = "no frame to encode";
        return false;
    }
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    JpegBuffer buffer;
    bool ok = compress(info, errors, pixels, quality, buffer);
    jpeg_destroy_compress(&info);
    if (!ok) {
        error = std::string("couldn't encode the frame as JPEG: ") + errors.message;
        return false;
    }
    jpeg.assign(reinterpret_cast<const char *>(buffer.bytes), buffer.size);
    return true;
}

bool encodePngInMemory(const RgbaFrame &frame, std::string &png, std::string &error) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4) {
        error = "no frame to encode";
        return false;
    }
    // A frame saved now and then: smaller at a little more time than render's files.
    PngEncoder encoder(3);
    std::vector<uint8_t> bytes;
    if (!encoder.encode(frame.pixels.data(), frame.width, frame.height, 1, bytes, error)) {
        error = "couldn't encode the frame as PNG: " + error;
        return false;
    }
    png.assign(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return true;
}

}  // namespace ryn::cli
