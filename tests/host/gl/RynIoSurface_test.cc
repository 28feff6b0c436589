// Shared surfaces between real processes. This test program re-executes itself as the other process:
// main() below runs a helper role when its first argument names one, and the tests otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "HelperProcess.h"
#include "RynGlPool.h"
#include "RynIoSurfacePool.h"
#include "RynIoSurfacePrivate.h"

namespace {

using ryn::test::Helper;

const uint16_t patternWidth = 37, patternHeight = 23;

// The test frame, as BGRA bytes of the pixel (x, y) counted from the bottom left.
std::array<uint8_t, 4> patternPixel(int x, int y) {
    if (x < 5 && y < 3) return {50, 100, 200, 255};                  // bottom-left block
    if (y == patternHeight - 1 && x >= 30) return {0, 255, 0, 128};  // end of the top row
    return {30, 20, 10, 255};                                        // background
}

// Draws the pattern into a surface's texture (inside a GL block).
void drawPattern(GLuint texture) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, patternWidth, patternHeight);
    glClearColor(10 / 255.f, 20 / 255.f, 30 / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 5, 3);
    glClearColor(200 / 255.f, 100 / 255.f, 50 / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(30, patternHeight - 1, patternWidth - 30, 1);
    glClearColor(0, 1, 0, 128 / 255.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

// The number of pixels of a BGRA bottom-up buffer that differ from the pattern.
int patternMismatches(const uint8_t *pixels, size_t bytesPerRow) {
    int mismatches = 0;
    for (int y = 0; y < patternHeight; ++y)
        for (int x = 0; x < patternWidth; ++x) {
            std::array<uint8_t, 4> expected = patternPixel(x, y);
            if (memcmp(pixels + y * bytesPerRow + x * 4, expected.data(), 4) != 0) ++mismatches;
        }
    return mismatches;
}

// Receives surface `id` in this process as a receiver would: the pixels that differ from the pattern (-1 when it can't
// be read), then signals it.
int receivedMismatches(uint32_t id) {
    RynIoSurfaceRef received = RynIoSurface_lookup(id);
    if (!received) return -1;
    std::vector<uint8_t> pixels(patternWidth * patternHeight * 4);
    const int mismatches = RynIoSurface_copyPixels(received, pixels.data(), patternWidth * 4)
                               ? patternMismatches(pixels.data(), patternWidth * 4)
                               : -1;
    RynIoSurfacePool_signal(received);
    RynIoSurface_release(received);
    return mismatches;
}

bool segmentExists(uint32_t id) {
    char name[32];
    RynIoSurface_getSegmentName(id, name);
    return access((std::string("/dev/shm") + name).c_str(), F_OK) == 0;
}

// --- Helper roles, run in a separate process --------------------------------------------------------

// Receives the surface: validates, copies (directly and through a texture), checks the pattern, signals.
int receive(uint32_t id) {
    RynIoSurfaceRef surface = RynIoSurface_lookup(id);
    if (!surface) return 10;
    if (RynIoSurface_getWidth(surface) != patternWidth || RynIoSurface_getHeight(surface) != patternHeight) return 11;

    std::vector<uint8_t> pixels(patternWidth * patternHeight * 4);
    if (!RynIoSurface_copyPixels(surface, pixels.data(), patternWidth * 4)) return 12;
    if (int mismatches = patternMismatches(pixels.data(), patternWidth * 4)) {
        fprintf(stderr, "receiver: %d pixels differ\n", mismatches);
        return 13;
    }

    int status = 0;
    RynGlContext_perform([&](RynGlContext context) {
        GLuint texture = RynGlTexturePool_use(context, RynGlTexturePool_IOSurface, GL_TEXTURE_RECTANGLE, GL_RGBA,
                                              patternWidth, patternHeight, GL_BGRA, surface);
        if (!texture) {
            status = 14;
            return;
        }
        std::vector<uint8_t> fromTexture(pixels.size());
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, fromTexture.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        if (patternMismatches(fromTexture.data(), patternWidth * 4)) status = 15;
        RynGlTexturePool_disuse(RynGlTexturePool_IOSurface, GL_TEXTURE_RECTANGLE, GL_RGBA, patternWidth, patternHeight,
                                texture);
    });
    if (status) return status;

    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    return 0;
}

// Makes a published surface and one in use, prints their IDs, waits for a line, then exits normally.
int send() {
    uint32_t ids[2] = {};
    RynGlContext_perform([&](RynGlContext context) {
        GLuint texture = 0;
        RynIoSurfaceRef published = RynIoSurfacePool_use(context, patternWidth, patternHeight, &texture);
        RynIoSurfaceRef inUse = RynIoSurfacePool_use(context, patternWidth, patternHeight, &texture);
        ids[0] = RynIoSurfacePool_getId(published);
        ids[1] = RynIoSurfacePool_getId(inUse);
        RynIoSurfacePool_disuse(published, true);
    });
    printf("%u %u\n", ids[0], ids[1]);
    fflush(stdout);
    char line[8];
    if (!fgets(line, sizeof line, stdin)) return 1;
    return ids[0] && ids[1] ? 0 : 2;
}

// Creates a segment, then a forked child exits through exit(): the segment must still be there after.
int forkGuard() {
    // Kept until exit on purpose (the exit handler unlinks the segment); static, so it isn't a leak.
    static RynIoSurface *surface = ryn::gl::createSurfaceSegment(4, 4);
    if (!surface) return 20;
    printf("%u\n", surface->id);
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) exit(0);  // runs the exit handlers a fork inherits
    int status = 0;
    waitpid(child, &status, 0);
    return segmentExists(surface->id) ? 0 : 21;  // then exits normally, which unlinks it
}

// In a mount namespace of its own with a 1 MiB /dev/shm, asks for a 4 MiB segment: 0 when it is refused, 77 when the
// namespace can't be had (no right to it), 30 when a segment came back (writing its pixels would have met a SIGBUS).
int smallShm() {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=1m") != 0)
        return 77;
    RynIoSurface *surface = ryn::gl::createSurfaceSegment(1024, 1024);
    if (!surface) return 0;
    memset(surface->mapping + RynIoSurface_headerSize, 0x55, surface->mappingLength - RynIoSurface_headerSize);
    return 30;
}

// --- Tests ---------------------------------------------------------------------------------------

class RynIoSurfaceTest : public testing::Test {
protected:
    void TearDown() override {
        RynIoSurfacePool_fini();
        RynIoSurfacePool__setQuarantineLimits(10, 32);
        for (uint32_t id : ids)
            EXPECT_FALSE(segmentExists(id)) << "segment " << id << " is left behind";
    }

    // A surface of the test size from the pool, with the pattern drawn; its ID is checked at tear-down.
    RynIoSurfaceRef drawnSurface(RynGlContext context) {
        GLuint texture = 0;
        RynIoSurfaceRef surface = RynIoSurfacePool_use(context, patternWidth, patternHeight, &texture);
        EXPECT_NE(surface, nullptr);
        EXPECT_NE(texture, 0u);
        if (!surface) return nullptr;
        ids.push_back(RynIoSurfacePool_getId(surface));
        drawPattern(texture);
        return surface;
    }

    std::vector<uint32_t> ids;
};

TEST_F(RynIoSurfaceTest, AFrameCrossesToAnotherProcessAndItsSurfaceReturnsOnlyAfterTheSignal) {
    uint32_t id = 0;
    RynGlContext_perform([&](RynGlContext context) {
        RynIoSurfaceRef surface = drawnSurface(context);
        id = RynIoSurfacePool_getId(surface);
        RynIoSurfacePool_disuse(surface, true);
    });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(segmentExists(id));

    // Not signalled yet: a new request gets a different surface.
    RynGlContext_perform([&](RynGlContext context) {
        GLuint texture = 0;
        RynIoSurfaceRef other = RynIoSurfacePool_use(context, patternWidth, patternHeight, &texture);
        ASSERT_NE(other, nullptr);
        ids.push_back(RynIoSurfacePool_getId(other));
        EXPECT_NE(RynIoSurfacePool_getId(other), id);
        RynIoSurfacePool_disuse(other, false);
    });
    unsigned long quarantined = 0;
    RynIoSurfacePool__getCounts(nullptr, &quarantined, nullptr);
    EXPECT_EQ(quarantined, 1u);

    Helper receiver = Helper::start({"--ryn-test-receive", std::to_string(id)});
    EXPECT_EQ(receiver.wait(), 0);

    // Signalled: the surface is free again and the next request of its size may take it.
    RynGlContext_perform([&](RynGlContext context) {
        GLuint texture = 0;
        RynIoSurfaceRef again = RynIoSurfacePool_use(context, patternWidth, patternHeight, &texture);
        EXPECT_EQ(RynIoSurfacePool_getId(again), id);
        RynIoSurfacePool_disuse(again, false);
    });
    RynIoSurfacePool__getCounts(nullptr, &quarantined, nullptr);
    EXPECT_EQ(quarantined, 0u);
}

TEST_F(RynIoSurfaceTest, AReceiverInTheSendingProcessReadsTheSameFrame) {
    RynGlContext_perform([&](RynGlContext context) {
        RynIoSurfaceRef sent = drawnSurface(context);
        RynIoSurfacePool_disuse(sent, true);

        RynIoSurfaceRef received = RynIoSurface_lookup(RynIoSurfacePool_getId(sent));
        ASSERT_NE(received, nullptr);
        std::vector<uint8_t> pixels(patternWidth * patternHeight * 4 + 4 * patternHeight);
        const size_t paddedRow = patternWidth * 4 + 4;  // the copy honours the destination's stride
        ASSERT_TRUE(RynIoSurface_copyPixels(received, pixels.data(), paddedRow));
        EXPECT_EQ(patternMismatches(pixels.data(), paddedRow), 0);
        RynIoSurfacePool_signal(received);
        RynIoSurface_release(received);

        unsigned long freeCount = 0, quarantined = 0;
        GLuint texture = 0;
        RynIoSurfaceRef again = RynIoSurfacePool_use(context, patternWidth, patternHeight, &texture);
        EXPECT_EQ(again, sent);
        RynIoSurfacePool__getCounts(&freeCount, &quarantined, nullptr);
        EXPECT_EQ(quarantined, 0u);
        RynIoSurfacePool_disuse(again, false);
    });
}

// A picture drawn elsewhere is converted into the surface through one texture for all surfaces of its size: a texture
// per surface held as much memory again as the segments, each filled with zeros by the software GL when made. A
// surface that is later drawn into gets its own.
TEST_F(RynIoSurfaceTest, PicturesDrawnElsewhereShareOneConversionTextureAndADrawnSurfaceGetsItsOwn) {
    RynGlContext_perform([&](RynGlContext context) {
        GLuint picture = 0;
        glGenTextures(1, &picture);
        glBindTexture(GL_TEXTURE_RECTANGLE, picture);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA16F, patternWidth, patternHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        drawPattern(picture);

        const unsigned long long before = RynGlPool_getVRAMAllocated();
        std::vector<RynIoSurfaceRef> published;
        for (int i = 0; i < 3; ++i) {
            RynIoSurfaceRef surface = RynIoSurfacePool_use(context, patternWidth, patternHeight, nullptr);
            ASSERT_NE(surface, nullptr);
            ids.push_back(RynIoSurfacePool_getId(surface));
            RynIoSurfacePool_disusePublishingTexture(surface, GL_TEXTURE_RECTANGLE, picture);
            published.push_back(surface);
        }
        EXPECT_EQ(RynGlPool_getVRAMAllocated() - before, uint64_t{patternWidth} * patternHeight * 4)
            << "three surfaces, one conversion texture";

        for (RynIoSurfaceRef surface : published)
            EXPECT_EQ(receivedMismatches(RynIoSurfacePool_getId(surface)), 0);

        // Back in the pool without a texture: drawn into now, it gets one.
        GLuint texture = 0;
        RynIoSurfaceRef drawn = RynIoSurfacePool_use(context, patternWidth, patternHeight, &texture);
        ASSERT_NE(drawn, nullptr);
        EXPECT_NE(texture, 0u);
        EXPECT_NE(std::find(published.begin(), published.end(), drawn), published.end()) << "taken from the pool";
        drawPattern(texture);
        RynIoSurfacePool_disuse(drawn, true);
        EXPECT_EQ(receivedMismatches(RynIoSurfacePool_getId(drawn)), 0);
        glDeleteTextures(1, &picture);
    });
}

TEST_F(RynIoSurfaceTest, RowsReadInPiecesAreTheWholeCopysAndRangesBeyondTheHeightAreRefused) {
    RynGlContext_perform([&](RynGlContext context) {
        RynIoSurfaceRef sent = drawnSurface(context);
        RynIoSurfacePool_disuse(sent, true);
        RynIoSurfaceRef received = RynIoSurface_lookup(RynIoSurfacePool_getId(sent));
        ASSERT_NE(received, nullptr);
        const size_t rowBytes = patternWidth * 4;
        std::vector<uint8_t> whole(rowBytes * patternHeight), pieces(whole.size(), 0);
        ASSERT_TRUE(RynIoSurface_copyPixels(received, whole.data(), rowBytes));
        for (uint32_t row = 0; row < patternHeight; row += 3) {
            const uint32_t rows = std::min<uint32_t>(3, patternHeight - row);
            ASSERT_TRUE(RynIoSurface_copyRows(received, row, rows, pieces.data() + row * rowBytes, rowBytes));
        }
        EXPECT_EQ(pieces, whole);

        struct Range {
            uint32_t first, count;
        };
        const uint32_t height = patternHeight;
        for (Range range : {Range{height + 1, 0}, Range{0, height + 1}, Range{1, height}, Range{1, UINT32_MAX},
                            Range{UINT32_MAX, 2}}) {
            std::vector<uint8_t> untouched(whole.size(), 7);
            EXPECT_FALSE(RynIoSurface_copyRows(received, range.first, range.count, untouched.data(), rowBytes))
                << range.first << " + " << range.count;
            EXPECT_EQ(untouched, std::vector<uint8_t>(whole.size(), 7));
        }
        EXPECT_TRUE(RynIoSurface_copyRows(received, patternHeight, 0, pieces.data(), rowBytes)) << "no rows: nothing";
        RynIoSurfacePool_signal(received);
        RynIoSurface_release(received);
    });
}

// Segments made by hand: everything a receiver must check before it reads a pixel.
TEST_F(RynIoSurfaceTest, ForgedOrTruncatedSegmentsAreRefused) {
    struct Forgery {
        const char *what;
        void (*alter)(RynIoSurfaceHeader &header, size_t &length, mode_t &mode);
    };
    const Forgery forgeries[] = {
        {"wrong magic", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.magic[0] = 'X'; }},
        {"version 2", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.version = 2; }},
        {"header size 32", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.headerSize = 32; }},
        {"other pixel format", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.pixelFormat = 2; }},
        {"width 0", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.width = 0; }},
        {"height 0", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.height = 0; }},
        {"width beyond 16 bits", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.width = 70000; }},
        {"stride below width x 4", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.bytesPerRow = 4 * h.width - 4; }},
        {"stride not a multiple of 4", [](RynIoSurfaceHeader &h, size_t &, mode_t &) { h.bytesPerRow += 2; }},
        {"pixels past the end", [](RynIoSurfaceHeader &, size_t &length, mode_t &) { length -= 1; }},
        {"size overflowing 32 bits",
         [](RynIoSurfaceHeader &h, size_t &, mode_t &) {
             h.width = 65535;
             h.height = 65535;
             h.bytesPerRow = 65535 * 4;
         }},
        {"shorter than its header", [](RynIoSurfaceHeader &, size_t &length, mode_t &) { length = 40; }},
        {"empty", [](RynIoSurfaceHeader &, size_t &length, mode_t &) { length = 0; }},
        {"readable by others", [](RynIoSurfaceHeader &, size_t &, mode_t &mode) { mode = 0644; }},
    };
    for (const Forgery &forgery : forgeries) {
        SCOPED_TRACE(forgery.what);
        RynIoSurfaceHeader header{};
        memcpy(header.magic, RynIoSurface_magic, sizeof header.magic);
        header.version = RynIoSurface_version;
        header.headerSize = RynIoSurface_headerSize;
        header.width = 8;
        header.height = 4;
        header.bytesPerRow = 32;
        header.pixelFormat = RynIoSurface_pixelFormatBgra8;
        size_t length = RynIoSurface_headerSize + 32 * 4;
        mode_t mode = 0600;
        forgery.alter(header, length, mode);

        uint32_t id = 0;
        while (id == 0)
            ASSERT_EQ(getrandom(&id, sizeof id, 0), 4);
        char name[32];
        RynIoSurface_getSegmentName(id, name);
        int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fchmod(fd, mode), 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(length)), 0);
        ASSERT_EQ(pwrite(fd, &header, std::min(length, sizeof header), 0),
                  static_cast<ssize_t>(std::min(length, sizeof header)));
        close(fd);

        testing::internal::CaptureStderr();
        RynIoSurfaceRef surface = RynIoSurface_lookup(id);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(surface, nullptr);
        EXPECT_NE(log.find("Error: Refusing shared surface"), std::string::npos) << log;
        RynIoSurface_release(surface);
        shm_unlink(name);
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(RynIoSurface_lookup(0), nullptr);
    uint32_t absent = 0;
    do
        ASSERT_EQ(getrandom(&absent, sizeof absent, 0), 4);
    while (absent == 0 || segmentExists(absent));
    EXPECT_EQ(RynIoSurface_lookup(absent), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Couldn't open shared surface"), std::string::npos) << log;
}

TEST_F(RynIoSurfaceTest, ASegmentThatShrinksAfterTheLookupGivesAFailedCopyNotACrash) {
    RynGlContext_perform([&](RynGlContext context) {
        RynIoSurfaceRef sent = drawnSurface(context);
        RynIoSurfacePool_disuse(sent, true);
        RynIoSurfaceRef received = RynIoSurface_lookup(RynIoSurfacePool_getId(sent));
        ASSERT_NE(received, nullptr);

        char name[32];
        RynIoSurface_getSegmentName(RynIoSurfacePool_getId(sent), name);
        int fd = shm_open(name, O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 100), 0);
        close(fd);

        std::vector<uint8_t> pixels(patternWidth * patternHeight * 4);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(RynIoSurface_copyPixels(received, pixels.data(), patternWidth * 4));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("ended before its pixels did"), std::string::npos);
        RynIoSurface_release(received);
        // The sender's own mapping can't be trusted either now: drop the surface without touching its pixels.
        RynIoSurfacePool_fini();
    });
}

TEST_F(RynIoSurfaceTest, SurfacesNobodySignalsLeaveQuarantineByBeingDestroyed) {
    RynIoSurfacePool__setQuarantineLimits(60, 2);
    RynGlContext_perform([&](RynGlContext context) {
        RynIoSurfaceRef surfaces[3];
        for (RynIoSurfaceRef &surface : surfaces)
            surface = drawnSurface(context);
        for (RynIoSurfaceRef surface : surfaces)
            RynIoSurfacePool_disuse(surface, true);

        // Beyond the count limit the oldest is destroyed, never reused.
        unsigned long freeCount = 0, quarantined = 0;
        RynIoSurfacePool__getCounts(&freeCount, &quarantined, nullptr);
        EXPECT_EQ(quarantined, 2u);
        EXPECT_EQ(freeCount, 0u);
        EXPECT_FALSE(segmentExists(ids[0]));
        EXPECT_EQ(RynIoSurface_lookup(ids[0]), nullptr);
        EXPECT_TRUE(segmentExists(ids[1]));

        // Past the time limit the rest go at the next request.
        RynIoSurfacePool__setQuarantineLimits(-1, 2);
        GLuint texture = 0;
        RynIoSurfaceRef fresh = RynIoSurfacePool_use(context, patternWidth, patternHeight, &texture);
        ids.push_back(RynIoSurfacePool_getId(fresh));
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(RynIoSurfacePool_getId(fresh), ids[i]);
        EXPECT_FALSE(segmentExists(ids[1]));
        EXPECT_FALSE(segmentExists(ids[2]));
        RynIoSurfacePool_disuse(fresh, false);
    });
}

TEST_F(RynIoSurfaceTest, FiniUnlinksEverySegmentAndDestroysSurfacesStillOut) {
    RynGlContext_perform([&](RynGlContext context) {
        RynIoSurfaceRef published = drawnSurface(context);
        RynIoSurfaceRef spare = drawnSurface(context);
        RynIoSurfaceRef out = drawnSurface(context);
        RynIoSurfacePool_disuse(published, true);
        RynIoSurfacePool_disuse(spare, false);

        RynIoSurfacePool_fini();
        for (uint32_t id : ids)
            EXPECT_FALSE(segmentExists(id));
        unsigned long freeCount = 1, quarantined = 1, inUse = 0;
        RynIoSurfacePool__getCounts(&freeCount, &quarantined, &inUse);
        EXPECT_EQ(freeCount + quarantined, 0u);
        EXPECT_EQ(inUse, 1u);

        RynIoSurfacePool_disuse(out, true);
        RynIoSurfacePool__getCounts(&freeCount, &quarantined, &inUse);
        EXPECT_EQ(freeCount + quarantined + inUse, 0u);
    });
}

TEST_F(RynIoSurfaceTest, TheSendersSegmentsAreUnlinkedWhenItExits) {
    Helper sender = Helper::start({"--ryn-test-send"});
    unsigned int published = 0, inUse = 0;
    ASSERT_EQ(fscanf(sender.output, "%u %u", &published, &inUse), 2);
    EXPECT_TRUE(segmentExists(published));
    EXPECT_TRUE(segmentExists(inUse));
    ASSERT_EQ(write(sender.input, "go\n", 3), 3);
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_FALSE(segmentExists(published));
    EXPECT_FALSE(segmentExists(inUse));
}

// A /dev/shm too small for a frame (a container's default is 64 MB; a 4K float frame is 133 MB) gives a clear error
// when the surface is made, not a SIGBUS when its pixels are written.
TEST_F(RynIoSurfaceTest, ASurfaceThatDoesntFitInSharedMemoryIsRefusedWhenItIsMade) {
    Helper helper = Helper::start({"--ryn-test-small-shm"});
    const int status = helper.waitForStatus();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of our own here";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(RynIoSurfaceTest, AForkedChildThatExitsLeavesItsParentsSegmentsAlone) {
    Helper guard = Helper::start({"--ryn-test-fork-guard"});
    unsigned int id = 0;
    ASSERT_EQ(fscanf(guard.output, "%u", &id), 1);
    EXPECT_EQ(guard.wait(), 0);
    EXPECT_FALSE(segmentExists(id));  // gone with the process that made it
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && !strcmp(argv[1], "--ryn-test-receive"))
        return receive(static_cast<uint32_t>(strtoul(argv[2], nullptr, 10)));
    if (argc >= 2 && !strcmp(argv[1], "--ryn-test-send")) return send();
    if (argc >= 2 && !strcmp(argv[1], "--ryn-test-fork-guard")) return forkGuard();
    if (argc >= 2 && !strcmp(argv[1], "--ryn-test-small-shm")) return smallShm();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
