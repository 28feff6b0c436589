// Images between processes: interprocess JSON in one process, resolved in another (this program re-executes itself
// as the receiver: main() below runs that role when its first argument names it); forged surface IDs and segments;
// and the resolve functions for hosts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RynImageTestSupport.h"
#include "RynIoSurfacePool.h"
#include "RynList_RynImage.h"

namespace {

using ryn::test::bgraPixel;
using ryn::test::expectBgra;
using ryn::test::HeldImage;
using ryn::test::logOf;
using ryn::test::takeText;

// 5x3 pixels, premultiplied, some translucent and one fully transparent.
std::vector<uint8_t> pattern() {
    // Builds rows top to bottom, four bytes per pixel. Columns 0 to 3 are opaque; column 4 has
    // alpha 0 in row 0 and 128 below. Colour bytes are zeroed where alpha is 0 and elsewhere stay
    // at or below alpha, as premultiplied data needs: pixel (4,2) is 90, 85, 64, 128 and pixel
    // (1,2) is 30, 85, 127, 255.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t alpha = static_cast<uint8_t>(x == 4 ? (y == 0 ? 0 : 128) : 255);
            pixels.insert(pixels.end(),
                          {static_cast<uint8_t>(alpha ? 20 * x + 10 : 0), static_cast<uint8_t>(alpha ? 40 * y + 5 : 0),
                           static_cast<uint8_t>(alpha / 2), alpha});
        }
    return pixels;
}

// 64-bit FNV-1a over the bytes, so the receiving process can report its whole buffer as one
// printed number. The test compares that number with the same hash of the sent image.
uint64_t hashBytes(const unsigned char *bytes, size_t length) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// --- The receiving process ---------------------------------------------------------------------------------------

// Resolves the interprocess JSON text and prints what it got: size, scale, target and a hash of its BGRA pixels.
int receive(const char *text) {
    // Exit codes 10 and 11 tell the parent which step failed: parsing, or reading the BGRA buffer.
    // The printed line's five fields must keep the order the test's sscanf expects.
    RynImage image = RynImage_makeFromString(text);
    if (!image) return 10;
    RynImage_retain(image);
    const unsigned char *pixels = RynImage_getBuffer(image, GL_BGRA);
    if (!pixels) return 11;
    printf("%llu %llu %g %s %llu\n", static_cast<unsigned long long>(image->pixelsWide),
           static_cast<unsigned long long>(image->pixelsHigh), static_cast<double>(image->scaleFactor),
           ryn::image::constantName(image->glTextureTarget).c_str(),
           static_cast<unsigned long long>(hashBytes(pixels, 4 * image->pixelsWide * image->pixelsHigh)));
    RynImage_release(image);
    return 0;
}

/// Runs this program as the receiver of `json`; returns its exit status and its output line.
int runReceiver(const std::string &json, std::string &output) {
    int fromChild[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program. dup2 then gives the child's
    // standard output a copy without that flag, so the write end survives execv as stdout.
    if (pipe2(fromChild, O_CLOEXEC) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        dup2(fromChild[1], STDOUT_FILENO);
        // Re-executes this same binary through the Linux /proc/self/exe link, so main sees the
        // role flag and runs receive. The arrays are static and non-const because execv takes char
        // pointers.
        static char self[] = "/proc/self/exe", role[] = "--ryn-test-receive-image";
        char *argv[] = {self, role, const_cast<char *>(json.c_str()), nullptr};
        execv(self, argv);
        // Reached only if execv fails. _exit skips the atexit handlers and the stdio flushing of
        // the state copied from the parent.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see end of file.
    close(fromChild[1]);
    char buffer[256];
    ssize_t length;
    while ((length = read(fromChild[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(length));
    close(fromChild[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Returns the child's exit status, or -1 when it ended by a signal. A failed pipe also gives
    // -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- Tests -------------------------------------------------------------------------------------------------------

class RynImageInterprocessTest : public ryn::test::ImageTest {
protected:
    void TearDown() override {
        RynIoSurfacePool_fini();  // unlinks the segments the tests published
        ImageTest::TearDown();
    }
};

TEST_F(RynImageInterprocessTest, AnotherProcessGetsTheSizeScaleAndPixels) {
    HeldImage sent(ryn::test::makeBgraImage(pattern(), 5, 3));
    // Set after the image is made, so the JSON and the receiver must carry 2 rather than the
    // image's initial scale.
    sent->scaleFactor = 2;
    const std::string json = takeText(RynImage_getInterprocessString(sent.get()));
    json_object *parsed = json_tokener_parse(json.c_str());
    ASSERT_NE(parsed, nullptr) << json;
    json_object *id = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(parsed, "ioSurface", &id)) << json;
    // The surface ID is only known after publishing, so it is read back from the parsed JSON and
    // spliced into an otherwise exact expected text. That text fixes the key order and the 2.0
    // formatting.
    const std::string expected = "{\"ioSurface\":" + std::to_string(json_object_get_int64(id)) +
                                 ",\"pixelsWide\":5,\"pixelsHigh\":3,\"scaleFactor\":2.0}";
    EXPECT_EQ(json, expected);
    json_object_put(parsed);

    std::string output;
    ASSERT_EQ(runReceiver(json, output), 0) << output;
    unsigned long long wide = 0, high = 0, hash = 0;
    double scale = 0;
    char target[64] = {};
    // All five fields must parse. %63s keeps the target name within the 64-byte buffer together
    // with its terminator.
    ASSERT_EQ(sscanf(output.c_str(), "%llu %llu %lg %63s %llu", &wide, &high, &scale, target, &hash), 5) << output;
    EXPECT_EQ(wide, 5u);
    EXPECT_EQ(high, 3u);
    EXPECT_EQ(scale, 2.0);
    EXPECT_STREQ(target, "GL_TEXTURE_2D");
    // Equal hashes mean the other process read the very bytes this one holds.
    EXPECT_EQ(hash, hashBytes(RynImage_getBuffer(sent.get(), GL_BGRA), 5 * 3 * 4)) << "the receiver's pixels differ";
}

TEST_F(RynImageInterprocessTest, TheReceiverMayAskForAnotherSizeAndDeepImagesTravelAtEightBits) {
    // Red 1, green 0.5, blue 0 at 6x4 reads back as BGRA 0, 128, 255, 255.
    HeldImage solid(RynImage_makeColorImage(RynColor{1, 0.5f, 0, 1}, 6, 4));
    json_object *json = RynImage_getInterprocessJson(solid.get());
    ASSERT_NE(json, nullptr);
    // A zero height keeps the surface's own height, 4, while the width becomes 12. The rightmost
    // bottom pixel still carries the colour.
    HeldImage wider(RynImage_makeFromJsonWithDimensions(json, 12, 0));
    ASSERT_NE(wider.get(), nullptr);
    EXPECT_EQ(wider->pixelsWide, 12u);
    EXPECT_EQ(wider->pixelsHigh, 4u);
    EXPECT_EQ(wider->glInternalFormat, static_cast<GLenum>(GL_RGBA));
    expectBgra(bgraPixel(wider.get(), 11, 3), {0, 128, 255, 255});
    json_object_put(json);

    // The copy's final true argument gives the deep image. Once sent and received, it still reads
    // as the same 8-bit colour.
    HeldImage deep(RynImage_makeCopy(solid.get(), false, 0, 0, true));
    json = RynImage_getInterprocessJson(deep.get());
    HeldImage received(RynImage_makeFromJson(json));
    json_object_put(json);
    ASSERT_NE(received.get(), nullptr);
    expectBgra(bgraPixel(received.get(), 0, 0), {0, 128, 255, 255});
    EXPECT_EQ(RynImage_getInterprocessJson(nullptr), nullptr);
}

TEST_F(RynImageInterprocessTest, ForgedSurfaceIdsAndSegmentsGiveNullWithoutReadingAPixel) {
    // An ID nobody published; above 2^31, so that it must be logged as the unsigned number it is.
    uint32_t absent = 0;
    char name[32];
    // Draws random IDs with the top bit set, so the ID exceeds the signed 32-bit range and a
    // signed print would not match the unsigned text in lookupFailed. The loop repeats while
    // /dev/shm already holds a segment of that name, and it leaves name set for the forged segment
    // below.
    do {
        ASSERT_EQ(getrandom(&absent, sizeof absent, 0), 4);
        absent |= 0x80000000u;
        RynIoSurface_getSegmentName(absent, name);
    } while (access((std::string("/dev/shm") + name).c_str(), F_OK) == 0);
    const std::string absentJson =
        "{\"ioSurface\": " + std::to_string(absent) + ", \"pixelsWide\": 4, \"pixelsHigh\": 4}";
    const std::string lookupFailed = "Error: IOSurfaceLookup(" + std::to_string(absent) + ") failed.";
    std::string log = logOf([&] { EXPECT_EQ(RynImage_makeFromString(absentJson.c_str()), nullptr); });
    EXPECT_NE(log.find(lookupFailed), std::string::npos) << log;
    json_object *absentObject = json_tokener_parse(absentJson.c_str());
    log = logOf([&] {
        // The framebuffer path must fail the same lookup and log the same message.
        RynGlContext_perform([&](RynGlContext context) {
            EXPECT_FALSE(RynImage_resolveInterprocessJsonOntoFramebuffer(absentObject, context, false));
        });
    });
    EXPECT_NE(log.find(lookupFailed), std::string::npos) << log;
    json_object_put(absentObject);

    // A segment of the right name whose header lies: refused before its pixels are touched.
    RynIoSurfaceHeader header{};
    // Every header field is plausible except the magic, so the refusal can only come from it. The
    // eight-byte copy includes the string's terminator.
    memcpy(header.magic, "NotRyn!", 8);
    header.version = RynIoSurface_version;
    header.headerSize = RynIoSurface_headerSize;
    header.width = header.height = 4;
    header.bytesPerRow = 16;
    header.pixelFormat = RynIoSurface_pixelFormatBgra8;
    // O_EXCL makes the open fail rather than reuse a segment of that name. The size is the header
    // plus 64 bytes, exactly 4 rows of 16 bytes, so only the header is wrong.
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, RynIoSurface_headerSize + 64), 0);
    ASSERT_EQ(pwrite(fd, &header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    close(fd);
    log = logOf([&] { EXPECT_EQ(RynImage_makeFromString(absentJson.c_str()), nullptr); });
    EXPECT_NE(log.find("Error: Refusing shared surface"), std::string::npos) << log;
    // Unlinked so that the forged segment doesn't stay in /dev/shm.
    shm_unlink(name);

    // A real surface whose JSON claims another size.
    HeldImage image(RynImage_makeColorImage(RynColor{1, 1, 1, 1}, 4, 4));
    json_object *json = RynImage_getInterprocessJson(image.get());
    // Takes a real 4x4 surface and rewrites its width to 400. The mismatch message names the size
    // the JSON claims.
    json_object_object_add(json, "pixelsWide", json_object_new_int64(400));
    log = logOf([&] { EXPECT_EQ(RynImage_makeFromJson(json), nullptr); });
    EXPECT_NE(log.find("not the 400x4 its JSON gives"), std::string::npos) << log;
    json_object_put(json);

    // A zero, negative, 2^32 or string ID must each give null. The log is captured only to keep it
    // quiet.
    for (const char *text : {"{\"ioSurface\": 0, \"pixelsWide\": 4, \"pixelsHigh\": 4}",
                             "{\"ioSurface\": -5, \"pixelsWide\": 4, \"pixelsHigh\": 4}",
                             "{\"ioSurface\": 4294967296, \"pixelsWide\": 4, \"pixelsHigh\": 4}",
                             "{\"ioSurface\": \"x\", \"pixelsWide\": 4, \"pixelsHigh\": 4}"}) {
        SCOPED_TRACE(text);
        logOf([&] { EXPECT_EQ(RynImage_makeFromString(text), nullptr); });
    }
}

TEST_F(RynImageInterprocessTest, ImageListsSendEachImage) {
    HeldImage image(RynImage_makeColorImage(RynColor{0, 0, 1, 1}, 2, 2));
    RynList_RynImage list = RynListCreate_RynImage();
    RynList_RynImage_retain(list);
    RynListAppendValue_RynImage(list, image.get());
    // A null entry in the list becomes JSON null at index 1, so the array still has two entries.
    RynListAppendValue_RynImage(list, nullptr);
    json_object *json = RynList_RynImage_getInterprocessJson(list);
    ASSERT_EQ(json_object_array_length(json), 2u);
    HeldImage received(RynImage_makeFromJson(json_object_array_get_idx(json, 0)));
    EXPECT_TRUE(RynImage_areEqual(received.get(), image.get()));
    EXPECT_EQ(json_object_array_get_idx(json, 1), nullptr);
    json_object_put(json);
    const std::string text = takeText(RynList_RynImage_getInterprocessString(list));
    EXPECT_EQ(text.find("[{\"ioSurface\":"), 0u) << text;
    // In the compact text, the array opens with the first surface object and ends with the null
    // entry.
    EXPECT_NE(text.find(",\"pixelsWide\":2,\"pixelsHigh\":2,\"scaleFactor\":1.0},null]"), std::string::npos) << text;
    RynList_RynImage_release(list);
}

// --- Resolving in a host -----------------------------------------------------------------------------------------

// The host's rectangle texture, 8-bit RGBA, read back as BGRA rows bottom-up.
std::vector<uint8_t> readRectangle(GLuint texture, unsigned int width, unsigned int height) {
    // Converted to size_t before multiplying, so large dimensions don't wrap in unsigned int
    // arithmetic.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    RynGlContext_perform([&](RynGlContext) {
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    });
    return pixels;
}

GLuint newRectangleTexture() {
    // Creates only a name. The provider's texture gets its storage from the resolve routine, while
    // the host's own texture below allocates its storage itself.
    GLuint texture = 0;
    RynGlContext_perform([&](RynGlContext) { glGenTextures(1, &texture); });
    return texture;
}

void deleteTexture(GLuint texture) {
    RynGlContext_perform([&](RynGlContext) { glDeleteTextures(1, &texture); });
}

TEST_F(RynImageInterprocessTest, AHostGetsTheImageIntoItsOwnTexture) {
    HeldImage sent(ryn::test::makeBgraImage(pattern(), 5, 3));
    const std::vector<uint8_t> expected(RynImage_getBuffer(sent.get(), GL_BGRA),
                                        RynImage_getBuffer(sent.get(), GL_BGRA) + 5 * 3 * 4);

    // A texture from the host's provider, at the image's size.
    struct Provider {
        GLuint texture;
        unsigned int askedWide = 0, askedHigh = 0;
    } provider{newRectangleTexture()};
    json_object *json = RynImage_getInterprocessJson(sent.get());
    unsigned int wide = 0, high = 0;
    RynIoSurfaceRef surface = nullptr;
    // The captureless lambda converts to a plain function pointer. It records the size asked for
    // through the context pointer and hands back the host's texture.
    GLuint texture = RynImage_resolveInterprocessJsonUsingTextureProvider(
        json,
        [](unsigned int w, unsigned int h, void *context) {
            Provider *p = static_cast<Provider *>(context);
            p->askedWide = w;
            p->askedHigh = h;
            return p->texture;
        },
        &provider, &wide, &high, &surface);
    json_object_put(json);
    EXPECT_EQ(texture, provider.texture);
    EXPECT_EQ(provider.askedWide, 5u);
    EXPECT_EQ(provider.askedHigh, 3u);
    EXPECT_EQ(wide, 5u);
    EXPECT_EQ(high, 3u);
    ASSERT_NE(surface, nullptr);
    // The surface handed out through the last argument is signalled to the pool and then released
    // before the pixels are checked.
    RynIoSurfacePool_signal(surface);
    RynIoSurface_release(surface);
    EXPECT_EQ(readRectangle(provider.texture, 5, 3), expected);

    // The host's own texture at the same size: a copy.
    json = RynImage_getInterprocessJson(sent.get());
    // Storage at the image's size with no data, so the resolve can copy into it.
    GLuint own = newRectangleTexture();
    RynGlContext_perform([&](RynGlContext) {
        glBindTexture(GL_TEXTURE_RECTANGLE, own);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 5, 3, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    });
    EXPECT_TRUE(RynImage_resolveInterprocessJsonUsingClientTexture(json, own, 5, 3, nullptr));
    EXPECT_EQ(readRectangle(own, 5, 3), expected);

    // At another size: drawn pixel for pixel, centred horizontally and at the bottom, edges stretched beyond.
    EXPECT_TRUE(RynImage_resolveInterprocessJsonUsingClientTexture(json, own, 9, 4, nullptr));
    // In a 9x4 texture the 5x3 image sits at columns 2 to 6, since (9 - 5) / 2 = 2. It occupies
    // rows 0 to 2, the bottom rows, because the read comes back bottom-up. The stretched edges
    // aren't checked.
    const std::vector<uint8_t> larger = readRectangle(own, 9, 4);
    for (unsigned int y = 0; y < 3; ++y)
        for (unsigned int x = 0; x < 5; ++x)
            EXPECT_EQ(std::vector<uint8_t>(larger.begin() + 4 * (y * 9 + x + 2), larger.begin() + 4 * (y * 9 + x + 3)),
                      std::vector<uint8_t>(expected.begin() + 4 * (y * 5 + x), expected.begin() + 4 * (y * 5 + x + 1)))
                << x << "," << y;
    json_object_put(json);

    // Null JSON fails. JSON without pixelsHigh gives texture 0 even though the provider would hand
    // out name 1, with every out-pointer and the context null.
    EXPECT_FALSE(RynImage_resolveInterprocessJsonUsingClientTexture(nullptr, own, 5, 3, nullptr));
    json = json_tokener_parse("{\"ioSurface\": 12, \"pixelsWide\": 5}");
    EXPECT_EQ(
        RynImage_resolveInterprocessJsonUsingTextureProvider(
            json, [](unsigned int, unsigned int, void *) -> GLuint { return 1; }, nullptr, nullptr, nullptr, nullptr),
        0u);
    json_object_put(json);
    deleteTexture(provider.texture);
    deleteTexture(own);
}

TEST_F(RynImageInterprocessTest, AHostDrawsTheImageOntoItsFramebufferUprightOrFlipped) {
    HeldImage sent(ryn::test::makeBgraImage(pattern(), 5, 3));
    const unsigned char *expected = RynImage_getBuffer(sent.get(), GL_BGRA);
    // Each pass makes its own JSON and its own target texture.
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "upright");
        json_object *json = RynImage_getInterprocessJson(sent.get());
        GLuint target = newRectangleTexture();
        bool drawn = false;
        std::vector<uint8_t> pixels(5 * 3 * 4);
        RynGlContext_perform([&](RynGlContext context) {
            glBindTexture(GL_TEXTURE_RECTANGLE, target);
            glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, 5, 3, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            GLuint framebuffer = 0;
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            // The rectangle texture is the framebuffer's colour attachment, and the viewport
            // matches its 5x3 size, so the draw covers it exactly.
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, target, 0);
            glViewport(0, 0, 5, 3);
            drawn = RynImage_resolveInterprocessJsonOntoFramebuffer(json, context, flip);
            // Read while the framebuffer is still bound, before it is unbound and deleted.
            glReadPixels(0, 0, 5, 3, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
        });
        json_object_put(json);
        EXPECT_TRUE(drawn);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // When flipped, output row y matches source row 2 - y. With three rows, row 1
                // matches itself either way.
                const int from = flip ? 2 - y : y;
                EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4 * (y * 5 + x), pixels.begin() + 4 * (y * 5 + x + 1)),
                          std::vector<uint8_t>(expected + 4 * (from * 5 + x), expected + 4 * (from * 5 + x + 1)))
                    << x << "," << y;
            }
        deleteTexture(target);
    }

    // The shaders still draw after the routine changed the current program behind their back.
    HeldImage after(RynImage_makeColorImage(RynColor{0, 1, 0, 1}, 2, 2));
    // Opaque green reads as BGRA 0, 255, 0, 255.
    expectBgra(bgraPixel(after.get(), 1, 1), {0, 255, 0, 255});
}

}  // namespace

int main(int argc, char **argv) {
    // The receiver role is checked before gtest parses the arguments, so the JSON in argv[2]
    // reaches receive untouched.
    if (argc >= 3 && !strcmp(argv[1], "--ryn-test-receive-image")) return receive(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
