// The module ryn-runner-exr.so (RynRunnerModules.h): a frame written as an OpenEXR file through libopenexr into a
// descriptor (RynRunnerExrWriter.h says what the files hold).
#include <errno.h>
#include <unistd.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <half.h>

#include <cstring>
#include <exception>
#include <vector>

#include "RynRunnerPixels.h"

namespace ryn::cli {

namespace {

/// libopenexr's output, into the caller's descriptor. Failures leave as exceptions, which the entry point catches.
class DescriptorStream : public Imf::OStream {
public:
    DescriptorStream(int fd, const std::string &name) : Imf::OStream(name.c_str()), fd(fd) {}

    void write(const char bytes[], int count) override {
        while (count > 0) {
            ssize_t written = ::write(fd, bytes, static_cast<size_t>(count));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) throw std::runtime_error(written < 0 ? strerror(errno) : "the write failed");
            bytes += written;
            count -= static_cast<int>(written);
            position += static_cast<uint64_t>(written);
        }
    }
    uint64_t tellp() override { return position; }
    void seekp(uint64_t at) override {
        if (lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) throw std::runtime_error(strerror(errno));
        position = at;
    }

private:
    int fd;
    uint64_t position = 0;
};

template <typename Channel>
void writeChannels(DescriptorStream &stream, const RgbaFrame &frame, Imf::PixelType type) {
    const size_t count = static_cast<size_t>(frame.width) * frame.height * 4;
    std::vector<Channel> values(count);
    if (frame.bytesPerChannel == 4) {
        const float *in = frame.channels32f();
        for (size_t i = 0; i < count; ++i)
            values[i] = Channel(in[i]);
    } else {
        const uint16_t *in = frame.channels16();
        for (size_t i = 0; i < count; ++i)
            values[i] = Channel(static_cast<float>(in[i]) / 65535.0f);
    }
    Imf::Header header(frame.width, frame.height);
    header.compression() = Imf::ZIP_COMPRESSION;
    const char *const names[4] = {"R", "G", "B", "A"};
    Imf::FrameBuffer buffer;
    for (int c = 0; c < 4; ++c) {
        header.channels().insert(names[c], Imf::Channel(type));
        buffer.insert(names[c], Imf::Slice(type, reinterpret_cast<char *>(values.data() + c), sizeof(Channel) * 4,
                                           sizeof(Channel) * 4 * static_cast<size_t>(frame.width)));
    }
    Imf::OutputFile output(stream, header, 1);
    output.setFrameBuffer(buffer);
    output.writePixels(frame.height);
}

}  // namespace

}  // namespace ryn::cli

/// Encodes `frame` (float or 16-bit RGBA, premultiplied) as an EXR file into `fd` (which the caller keeps owning),
/// with half channels, or float ones when `asFloat`; `name` names the file for libopenexr. False, with `error` set to
/// the reason (naming no file), on failure. No exception leaves: libopenexr reports everything, a full disk included,
/// by throwing.
extern "C" __attribute__((visibility("default"))) bool RynRunnerExr__encode(int fd, const char *name,
                                                                            const ryn::cli::RgbaFrame &frame,
                                                                            bool asFloat, std::string &error) noexcept {
    try {
        ryn::cli::DescriptorStream stream(fd, name);
        if (asFloat)
            ryn::cli::writeChannels<float>(stream, frame, Imf::FLOAT);
        else
            ryn::cli::writeChannels<half>(stream, frame, Imf::HALF);
    } catch (const std::exception &problem) {
        error = problem.what();
        return false;
    } catch (...) {
        error = "libopenexr failed";
        return false;
    }
    return true;
}
