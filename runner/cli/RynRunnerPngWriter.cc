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

/// libpng reports errors through this callback; it keeps the text and leaves through the jump buffer.
void pngError(png_structp png, png_const_charp message) {
    auto *text = static_cast<std::string *>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

/// Writes the whole image to `file`; false with `error` set on failure. Kept apart from anything with a destructor:
/// libpng leaves by longjmp.
bool encode(FILE *file, const RgbaFrame &frame, std::string &error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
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
    png_init_io(png, file);
    // Frames come by the hundred: fast compression is worth a slightly larger file (at 640x480 the Up filter with
    // zlib level 1 takes half the time of the defaults for a tenth more bytes).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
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

bool writePng(const std::string &path, const RgbaFrame &frame, std::string &error) {
    if (!createParentFolders(path, error)) return false;
    const std::string partial = path + ".part";
    int descriptor = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) {
        error = "couldn't write " + partial + ": " + strerror(errno);
        return false;
    }
    FILE *file = fdopen(descriptor, "wb");
    if (!file) {
        error = "couldn't write " + partial + ": " + strerror(errno);
        close(descriptor);
        unlink(partial.c_str());
        return false;
    }
    std::string problem;
    bool ok = encode(file, frame, problem);
    if (fflush(file) != 0 && ok) {
        ok = false;
        problem = strerror(errno);
    }
    if (fclose(file) != 0 && ok) {
        ok = false;
        problem = strerror(errno);
    }
    if (ok && rename(partial.c_str(), path.c_str()) != 0) {
        ok = false;
        problem = std::string("couldn't rename it: ") + strerror(errno);
    }
    if (!ok) {
        unlink(partial.c_str());
        error = "couldn't write " + path + ": " + problem;
    }
    return ok;
}

}  // namespace ryn::cli
