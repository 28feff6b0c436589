// A surface's pixels written straight to a descriptor: the same bytes, padding left out, to every kind of output
// (the kernel's copy for files and devices, read and write for pipes and sockets), and an error, not a crash or a
// short frame passed off as whole, when the segment shrinks under the receiver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "RynIoSurfaceFromPixels.h"

namespace {

// Rows 5 pixels wide, 24 bytes apart in the segment (4 bytes of padding), tall enough to take several 256 KiB pieces.
const uint32_t width = 5, height = 30000, bytesPerRow = 24;

/// A receiver's segment made by hand, padded rows of distinct bytes (padding 0xEE); unlinked when it goes.
class PaddedSegment {
public:
    PaddedSegment() {
        while (id == 0)
            EXPECT_EQ(getrandom(&id, sizeof id, 0), 4);
        RynIoSurface_getSegmentName(id, name);
        const int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0);
        RynIoSurfaceHeader header{};
        memcpy(header.magic, RynIoSurface_magic, sizeof header.magic);
        header.version = RynIoSurface_version;
        header.headerSize = RynIoSurface_headerSize;
        header.width = width;
        header.height = height;
        header.bytesPerRow = bytesPerRow;
        header.pixelFormat = RynIoSurface_pixelFormatRgba8Upright;
        std::vector<uint8_t> segment(RynIoSurface_headerSize + static_cast<size_t>(bytesPerRow) * height, 0xEE);
        memcpy(segment.data(), &header, sizeof header);
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t i = 0; i < width * 4; ++i) {
                const uint8_t value = static_cast<uint8_t>(row * 7 + i * 13 + 1);
                segment[RynIoSurface_headerSize + row * bytesPerRow + i] = value;
                pixels.push_back(value);
            }
        EXPECT_EQ(write(fd, segment.data(), segment.size()), static_cast<ssize_t>(segment.size()));
        close(fd);
    }
    ~PaddedSegment() { shm_unlink(name); }
    PaddedSegment(const PaddedSegment &) = delete;
    PaddedSegment &operator=(const PaddedSegment &) = delete;

    void shrink() const {
        const int fd = shm_open(name, O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, RynIoSurface_headerSize + bytesPerRow * 100), 0);
        close(fd);
    }

    uint32_t id = 0;
    char name[32] = {};
    std::vector<uint8_t> pixels;  ///< the rows without their padding
};

/// Writes all of the surface's pixels to `descriptor` as a caller does; the errno of a failure, else 0.
int writeAll(RynIoSurfaceRef surface, int descriptor) {
    uint64_t offset = 0;
    for (;;) {
        const ssize_t written = RynIoSurface_writePixels(surface, offset, descriptor);
        if (written == 0) return 0;
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        offset += static_cast<uint64_t>(written);
    }
}

/// Everything readable from `descriptor` until its other end closes.
std::vector<uint8_t> readToEnd(int descriptor) {
    std::vector<uint8_t> bytes;
    uint8_t piece[65536];
    ssize_t got;
    while ((got = read(descriptor, piece, sizeof piece)) > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    return bytes;
}

enum class Output { file, pipe, socket, null };

struct OutputCase {
    const char *name;
    Output kind;
};

/// Writes the surface to an output of `kind`; what arrived (nothing for /dev/null) and the writer's errno.
std::pair<std::vector<uint8_t>, int> writeTo(Output kind, RynIoSurfaceRef surface) {
    std::vector<uint8_t> arrived;
    int error = 0;
    if (kind == Output::file) {
        FILE *file = tmpfile();
        error = writeAll(surface, fileno(file));
        rewind(file);
        arrived = readToEnd(fileno(file));
        fclose(file);
    } else if (kind == Output::null) {
        const int null = open("/dev/null", O_WRONLY);
        error = writeAll(surface, null);
        close(null);
    } else {
        int ends[2];
        EXPECT_EQ(kind == Output::pipe ? pipe(ends) : socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        std::thread reader([&] { arrived = readToEnd(ends[0]); });
        error = writeAll(surface, ends[1]);
        close(ends[1]);
        reader.join();
        close(ends[0]);
    }
    return {arrived, error};
}

const OutputCase outputs[] = {
    {"file", Output::file}, {"pipe", Output::pipe}, {"socket", Output::socket}, {"null", Output::null}};

TEST(RynIoSurfaceWritePixelsTest, EveryOutputGetsTheRowsWithoutTheirPadding) {
    PaddedSegment segment;
    RynIoSurfaceRef surface = RynIoSurface_lookupAnyPixelFormat(segment.id);
    ASSERT_TRUE(surface);
    for (const OutputCase &output : outputs) {
        SCOPED_TRACE(output.name);
        auto [arrived, error] = writeTo(output.kind, surface);
        EXPECT_EQ(error, 0) << strerror(error);
        if (output.kind != Output::null) {
            EXPECT_TRUE(arrived == segment.pixels) << arrived.size() << " bytes";
        }
    }
    EXPECT_EQ(RynIoSurface_writePixels(surface, segment.pixels.size(), STDOUT_FILENO), 0) << "nothing left";
    RynIoSurface_release(surface);
}

TEST(RynIoSurfaceWritePixelsTest, ASendersOwnSurfaceIsWrittenFromItsMapping) {
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    RynIoSurfaceRef made = RynIoSurface_makeFromPixels(2, 2, pixels, 8);
    ASSERT_TRUE(made);
    auto [arrived, error] = writeTo(Output::pipe, made);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(arrived, std::vector<uint8_t>(pixels, pixels + 16));
    RynIoSurface_release(made);
}

TEST(RynIoSurfaceWritePixelsTest, ASegmentThatShrinksAfterTheLookupGivesAnErrorOnEveryOutput) {
    for (const OutputCase &output : outputs) {
        SCOPED_TRACE(output.name);
        PaddedSegment segment;
        RynIoSurfaceRef surface = RynIoSurface_lookupAnyPixelFormat(segment.id);
        ASSERT_TRUE(surface);
        segment.shrink();
        auto [arrived, error] = writeTo(output.kind, surface);
        EXPECT_EQ(error, ENODATA) << strerror(error);
        EXPECT_LT(arrived.size(), segment.pixels.size());
        RynIoSurface_release(surface);
    }
}

}  // namespace
