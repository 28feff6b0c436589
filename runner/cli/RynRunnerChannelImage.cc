// Decoding channel pictures with libpng and libjpeg, each with an error handler that returns to the decoder instead
// of ending the process.
#include "RynRunnerChannelImage.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <cstring>

#include "RynRunnerInputFile.h"

namespace ryn::cli {

namespace {

/// A progressive JPEG may hold any number of scans, each a pass over the whole picture: more than this is no
/// picture anyone made, only a way to make decoding take forever.
const int maximumJpegScans = 256;

std::string sizeText(uint64_t width, uint64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

/// Whether a picture of that size may be decoded; false with `error` set when it exceeds the limits.
bool sizeAllowed(uint64_t width, uint64_t height, const std::string &name, std::string &error) {
    if (width == 0 || height == 0) {
        error = "the picture " + name + " has no pixels";
        return false;
    }
    if (width > maximumChannelSide || height > maximumChannelSide || width * height * 4 > maximumChannelBytes) {
        error = "the picture " + name + " is " + sizeText(width, height) + " pixels: channel pictures may be at most " +
                std::to_string(maximumChannelSide) + " pixels a side and 256 MB as RGBA (64 million pixels)";
        return false;
    }
    return true;
}

bool isPng(const std::string &bytes) {
    return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

bool isJpeg(const std::string &bytes) {
    return bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xff && static_cast<uint8_t>(bytes[1]) == 0xd8 &&
           static_cast<uint8_t>(bytes[2]) == 0xff;
}

/// The bytes libpng reads from, and where it has got to.
struct PngSource {
    const std::string *bytes;
    size_t offset;
};

void readPngBytes(png_structp png, png_bytep out, size_t length) {
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (length > source->bytes->size() - source->offset) png_error(png, "the file ends early");
    memcpy(out, source->bytes->data() + source->offset, length);
    source->offset += length;
}

void ignorePngWarning(png_structp, png_const_charp) {}

/// libpng reports errors with longjmp: the message is kept here on the way out.
void leavePng(png_structp png, png_const_charp message) {
    auto *text = static_cast<char *>(png_get_error_ptr(png));
    snprintf(text, 200, "%s", message);
    png_longjmp(png, 1);
}

/// The decoding proper, in C style: no object with a destructor lives between the setjmp and a longjmp, and nothing
/// read after a longjmp changes after the setjmp. Every kind of PNG (palette, grey, with or without alpha or a
/// transparent colour, 1 to 16 bits) comes out as RGBA with straight alpha: 8 bits a channel, or 16 (in the machine's
/// byte order) for a 16-bit file. `rows` gives the memory for them.
/// Returns 0 on success, 1 for a size beyond the limits (the callback set the error), 2 for a damaged file
/// (`message` set).
int decodePngRows(PngSource &source, char (&message)[200], bool &sixteen, bool (*sized)(void *, uint32_t, uint32_t),
                  void *context, uint8_t *(*rows)(void *, bool)) {
    message[0] = 0;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, leavePng, ignorePngWarning);
    if (!png) {
        snprintf(message, sizeof message, "out of memory");
        return 2;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        snprintf(message, sizeof message, "out of memory");
        return 2;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 2;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (!sized(context, width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    const int colorType = png_get_color_type(png, info);
    sixteen = png_get_bit_depth(png, info) == 16;
    if (sixteen && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) png_set_swap(png);  // PNG's are big-endian
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, sixteen ? 0xffff : 0xff, PNG_FILLER_AFTER);  // no effect where there is alpha already
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = static_cast<size_t>(width) * (sixteen ? 8 : 4);
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected pixel layout");
    uint8_t *out = rows(context, sixteen);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 row = 0; row < height; ++row)
            png_read_row(png, out + row * rowBytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

/// Where the decoders put a picture: checks the size they found, then holds the pixels.
struct Target {
    const std::string *name;
    std::string *error;
    ChannelPixels *pixels;
};

bool sizeTarget(void *context, uint32_t width, uint32_t height) {
    auto *target = static_cast<Target *>(context);
    if (!sizeAllowed(width, height, *target->name, *target->error)) return false;
    target->pixels->width = width;
    target->pixels->height = height;
    target->pixels->rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    return true;
}

uint8_t *targetRows(void *context, bool sixteen) {
    ChannelPixels &pixels = *static_cast<Target *>(context)->pixels;
    if (!sixteen) return pixels.rgba.data();
    pixels.rgba16.assign(pixels.rgba.size(), 0);
    return reinterpret_cast<uint8_t *>(pixels.rgba16.data());
}

bool decodePng(const std::string &bytes, const std::string &name, ChannelPixels &pixels, std::string &error) {
    PngSource source{&bytes, 0};
    char message[200];
    bool sixteen = false;
    Target target{&name, &error, &pixels};
    const int outcome = decodePngRows(source, message, sixteen, sizeTarget, &target, targetRows);
    if (outcome == 0) {
        // The 8-bit picture beside the 16-bit one: what an 8-bit receiver gets.
        for (size_t i = 0; sixteen && i < pixels.rgba16.size(); ++i)
            pixels.rgba[i] = static_cast<uint8_t>(pixels.rgba16[i] >> 8);
        return true;
    }
    if (outcome == 2) error = "the picture " + name + " is a damaged or truncated PNG file (" + message + ")";
    pixels = ChannelPixels();
    return false;
}

/// libjpeg's error manager, with a way back to the decoder instead of exit().
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void leaveJpeg(j_common_ptr info) {
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    (*info->err->format_message)(info, errors->message);
    longjmp(errors->back, 1);
}

void ignoreJpegWarning(j_common_ptr, int) {}

/// Stops a progressive picture with too many scans.
void watchJpegScans(j_common_ptr info) {
    auto *decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > maximumJpegScans) {
        auto *errors = reinterpret_cast<JpegErrors *>(info->err);
        snprintf(errors->message, sizeof errors->message, "more than %d scans", maximumJpegScans);
        longjmp(errors->back, 1);
    }
}

/// The decoding proper, in C style: between setjmp and a longjmp there is no object with a destructor here, and the
/// variables read after a longjmp don't change after the setjmp. The rows go into `rgba`, which the caller sized
/// when `sized` was called. Returns 0 on success, 1 for a size beyond the limits (with `error` set), 2 for a
/// damaged file (`message` set).
int decodeJpegRows(const std::string &bytes, JpegErrors &errors, uint32_t &width, uint32_t &height,
                   bool (*sized)(void *, uint32_t, uint32_t), void *context, uint8_t *(*rows)(void *, bool)) {
    jpeg_decompress_struct info;
    memset(&info, 0, sizeof info);
    jpeg_progress_mgr progress;
    memset(&progress, 0, sizeof progress);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveJpeg;
    errors.manager.emit_message = ignoreJpegWarning;
    errors.message[0] = 0;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    jpeg_create_decompress(&info);
    progress.progress_monitor = watchJpegScans;
    info.progress = &progress;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        snprintf(errors.message, sizeof errors.message, "CMYK pictures aren't supported; save it as RGB");
        jpeg_destroy_decompress(&info);
        return 2;
    }
    width = info.image_width;
    height = info.image_height;
    if (!sized(context, width, height)) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    info.out_color_space = JCS_EXT_RGBA;  // grey and colour pictures alike, alpha 255
    jpeg_start_decompress(&info);
    uint8_t *out = rows(context, false);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out + static_cast<size_t>(info.output_scanline) * width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

bool decodeJpeg(const std::string &bytes, const std::string &name, ChannelPixels &pixels, std::string &error) {
    JpegErrors errors;
    Target target{&name, &error, &pixels};
    uint32_t width = 0, height = 0;
    int outcome = decodeJpegRows(bytes, errors, width, height, sizeTarget, &target, targetRows);
    if (outcome == 0) return true;
    if (outcome == 2) error = "the picture " + name + " is a damaged or truncated JPEG file (" + errors.message + ")";
    pixels = ChannelPixels();
    return false;
}

}  // namespace

bool decodeChannelImage(const std::string &bytes, const std::string &name, ChannelPixels &pixels, std::string &error) {
    pixels = ChannelPixels();
    if (isPng(bytes)) return decodePng(bytes, name, pixels, error);
    if (isJpeg(bytes)) return decodeJpeg(bytes, name, pixels, error);
    error = "the picture " + name + " is neither a PNG nor a JPEG file";
    return false;
}

bool loadChannelImage(const std::string &path, ChannelPixels &pixels, std::string &error) {
    std::string bytes;
    if (!readUserFile(path, "the picture", maximumChannelFileBytes, "256 MB", bytes, error)) return false;
    return decodeChannelImage(bytes, path, pixels, error);
}

ChannelPixels keyboardPixels() {
    ChannelPixels pixels;
    pixels.width = 256;
    pixels.height = 3;
    pixels.rgba.assign(256 * 3 * 4, 0);
    return pixels;
}

}  // namespace ryn::cli
