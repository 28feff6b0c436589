// Standalone shared surfaces written from CPU pixels: the segment a receiver finds, the `received` signal, and the
// unlink at the last release.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "RynIoSurfaceFromPixels.h"
#include "RynIoSurfacePool.h"

namespace {

// Prefixes the segment name that RynIoSurface_getSegmentName writes into the 32-byte buffer with
// /dev/shm, so the test can stat, open and probe the segment as a plain file.
std::string segmentPath(uint32_t id) {
    char name[32];
    RynIoSurface_getSegmentName(id, name);
    return std::string("/dev/shm") + name;
}

TEST(RynIoSurfaceFromPixelsTest, AReceiverFindsThePixelsAndTheSegmentGoesAtTheLastRelease) {
    // 3 x 2 pixels in rows 16 bytes apart (4 bytes of padding each), every byte distinct.
    const uint32_t width = 3, height = 2;
    std::vector<uint8_t> pixels(16 * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i + 1);
    RynIoSurfaceRef made = RynIoSurface_makeFromPixels(width, height, pixels.data(), 16);
    ASSERT_TRUE(made);
    const uint32_t id = RynIoSurface_getId(made);
    const std::string path = segmentPath(id);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Only the owner may read or write the segment.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    RynIoSurfaceHeader header;
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pread(fd, &header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    close(fd);
    // The source rows are 16 bytes apart, but the segment stores them 3 × 4 = 12 bytes apart, so
    // the padding is dropped when the pixels are written.
    EXPECT_EQ(header.bytesPerRow, width * 4);
    EXPECT_EQ(header.received, static_cast<uint32_t>(RynIoSurface_waiting));
    EXPECT_EQ(header.creatorPid, static_cast<uint32_t>(getpid())) << "the sweep can tell it's ours";
    EXPECT_NE(header.creatorStartTime, 0u);

    // As a receiver does it.
    RynIoSurfaceRef received = RynIoSurface_lookup(id);
    ASSERT_TRUE(received);
    std::vector<uint8_t> copy(width * 4 * height);
    ASSERT_TRUE(RynIoSurface_copyPixels(received, copy.data(), width * 4));
    for (uint32_t row = 0; row < height; ++row)
        EXPECT_EQ(0, memcmp(&copy[row * width * 4], &pixels[row * 16], width * 4)) << "row " << row;
    EXPECT_FALSE(RynIoSurface_wasReceived(made));
    RynIoSurfacePool_signal(received);
    RynIoSurface_release(received);
    // The signal went through the receiver's own handle, yet the creator's handle sees it, because
    // both read the same segment header.
    EXPECT_TRUE(RynIoSurface_wasReceived(made));

    RynIoSurface_release(made);
    // The receiver's handle is already released, so this release is the last one and removes the
    // segment file.
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "unlinked";
}

TEST(RynIoSurfaceFromPixelsTest, RefusesWhatNoSegmentCanHold) {
    std::vector<uint8_t> pixels(16, 0);
    EXPECT_FALSE(RynIoSurface_makeFromPixels(0, 1, pixels.data(), 4));
    // A width of 65536 is one past what 16 bits hold.
    EXPECT_FALSE(RynIoSurface_makeFromPixels(65536, 1, pixels.data(), 65536 * 4));
    // A stride of 7 is less than the 2 × 4 = 8 bytes that one row needs.
    EXPECT_FALSE(RynIoSurface_makeFromPixels(2, 1, pixels.data(), 7)) << "rows shorter than the width";
    EXPECT_FALSE(RynIoSurface_makeFromPixels(2, 1, nullptr, 8));
    EXPECT_FALSE(RynIoSurface_wasReceived(nullptr));
}

}  // namespace
