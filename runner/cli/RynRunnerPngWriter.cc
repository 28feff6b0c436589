#include "RynRunnerPngWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace ryn::cli {

namespace {

/// Where libpng's bytes go, and why writing them failed.
struct PngOutput {
    FILE *file = nullptr;
    std::string *error = nullptr;
};

/// libpng reports errors through this callback; it keeps the text (unless the write function said better) and
/// leaves through the jump buffer.
void pngError(png_structp png, png_const_charp message) {
    auto *output = static_cast<PngOutput *>(png_get_error_ptr(png));
    if (output && output->error->empty()) *output->error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

/// libpng's own write function says only "Write Error": this one keeps the system's reason (no space left, file
/// too large, ...).
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto *output = static_cast<PngOutput *>(png_get_io_ptr(png));
    errno = 0;
    if (fwrite(data, 1, length, output->file) == length) return;
    *output->error = errno != 0 ? strerror(errno) : "the write failed";
    png_error(png, "write failed");
}

void pngFlush(png_structp png) {
    auto *output = static_cast<PngOutput *>(png_get_io_ptr(png));
    errno = 0;
    if (fflush(output->file) == 0) return;
    *output->error = errno != 0 ? strerror(errno) : "the write failed";
    png_error(png, "flush failed");
}

/// Writes the whole image to `file`; false with `error` set on failure. Kept apart from anything with a destructor:
/// libpng leaves by longjmp.
bool encode(FILE *file, const RgbaFrame &frame, std::string &error) {
    PngOutput output{file, &error};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, pngError, pngWarning);
    if (!png) {
        error = "libpng couldn't start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (error.empty()) error = "libpng failed";
        return false;
    }
    png_set_write_fn(png, &output, pngWrite, pngFlush);
    // Frames come by the hundred: fast compression is worth a slightly larger file (at 640x480 the Up filter with
    // zlib level 1 takes half the time of the defaults for a tenth more bytes).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height),
                 frame.bytesPerChannel * 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores 16-bit channels big-endian; the frame holds them in the machine's order.
    if (frame.bytesPerChannel == 2 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) png_set_swap(png);
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4 * frame.bytesPerChannel;
    for (int row = 0; row < frame.height; ++row)
        png_write_row(png, frame.pixels.data() + rowBytes * row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool createParentFolders(const std::string &path, std::string &error) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "couldn't create the folder " + folder + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

bool encodePng(OutputFile &file, const RgbaFrame &frame, std::string &error) {
    int descriptor = file.releaseDescriptor();
    FILE *stream = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (!stream) {
        error = "couldn't write " + file.path() + ": " + strerror(descriptor >= 0 ? errno : EBADF);
        if (descriptor >= 0) close(descriptor);
        return false;
    }
    std::string problem;
    bool ok = encode(stream, frame, problem);
    if (fflush(stream) != 0 && ok) {
        ok = false;
        problem = strerror(errno);
    }
    if (fclose(stream) != 0 && ok) {
        ok = false;
        problem = strerror(errno);
    }
    if (!ok) error = "couldn't write " + file.path() + ": " + problem;
    return ok;
}

bool writePng(const std::string &path, const RgbaFrame &frame, std::string &error) {
    OutputFile file;
    return createParentFolders(path, error) && file.open(path, error) && encodePng(file, frame, error) &&
           file.commit(error);
}

}  // namespace ryn::cli
