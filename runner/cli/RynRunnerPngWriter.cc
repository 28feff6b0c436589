/*
 * Writes RGBA frames as PNG files. writePng creates the missing parent folders, opens an
 * OutputFile, encodes into it and commits it, stopping at the first step that fails.
 * encodePngAtLevel takes over the file's descriptor, encodes with a per-thread PngEncoder, then
 * writes and closes the descriptor itself; the caller still commits or abandons the file.
 */
#include "RynRunnerPngWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "RynRunnerPngEncoder.h"

namespace ryn::cli {

namespace {

/// Writes all of `bytes` to `descriptor`; false with `error` naming the system's reason.
bool writeAll(int descriptor, const std::vector<uint8_t> &bytes, std::string &error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        // A zero count is treated as a failure, so the loop can't spin without progress.
        if (count <= 0) {
            error = count < 0 ? strerror(errno) : "the write failed";
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

}  // namespace

bool createParentFolders(const std::string &path, std::string &error) {
    // The search starts at 1 so an absolute path's leading slash yields no empty folder;
    // "out/a/f.png" makes "out", then "out/a". EEXIST is accepted, so existing folders pass.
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
    return encodePngAtLevel(file, frame, pngDefaultCompression, error);
}

bool encodePngAtLevel(OutputFile &file, const RgbaFrame &frame, int level, std::string &error) {
    // One encoder a writer thread, kept from frame to frame with its compressor and buffers.
    thread_local std::unique_ptr<PngEncoder> encoder;
    thread_local int encoderLevel = -1;
    thread_local std::vector<uint8_t> png;
    // A level change rebuilds the encoder, since it is built for one level.
    if (!encoder || encoderLevel != level) {
        encoder.reset(new PngEncoder(level));
        encoderLevel = level;
    }
    std::string problem;
    // From here this function owns the descriptor and must close it on every path.
    int descriptor = file.releaseDescriptor();
    bool ok = descriptor >= 0;
    if (!ok) problem = strerror(EBADF);
    ok = ok && encoder->encode(frame.pixels.data(), frame.width, frame.height, frame.bytesPerChannel, png, problem) &&
         writeAll(descriptor, png, problem);
    // A close error counts only when all else succeeded, so the first reason is the one reported.
    if (descriptor >= 0 && close(descriptor) != 0 && ok) {
        ok = false;
        problem = strerror(errno);
    }
    // A 4K frame's bytes aren't worth keeping between frames of a small render.
    if (png.capacity() > (64u << 20)) std::vector<uint8_t>().swap(png);
    if (!ok) error = "couldn't write " + file.path() + ": " + problem;
    return ok;
}

bool writePng(const std::string &path, const RgbaFrame &frame, std::string &error) {
    OutputFile file;
    return createParentFolders(path, error) && file.open(path, error) && encodePng(file, frame, error) &&
           file.commit(error);
}

}  // namespace ryn::cli
