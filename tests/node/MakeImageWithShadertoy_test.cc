// Make Image with Shadertoy on the real GL: the uniforms it sets (read back through the pixels of programs that write
// them out), the output's format, the sizes it refuses, compile failures and the instance's lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "RynIoSurfacePool.h"
#include "RynNodeTestSupport.h"
#include "ryn.image.make.shadertoy.h"

namespace {

using ryn::test::logOf;
using Rgba = std::array<float, 4>;

/// Writes a uniform per column at 32 bits per channel, so the floats come back exactly.
const char *const probeProgram = R"(
void main() {
    float column = floor(gl_FragCoord.x);
    if (column == 0.0) gl_FragColor = iMouse;
    else if (column == 1.0) gl_FragColor = vec4(iResolution, iGlobalTime);
    else if (column == 2.0) gl_FragColor = iDate;
    else if (column == 3.0) gl_FragColor = vec4(iChannelResolution[1], iSampleRate);
    else gl_FragColor = texture2D(iChannel1, vec2(0.5));
}
)";
// Draws solid green in any pixel, for tests that only need a working program.
const char *const greenProgram = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
// Lacks a semicolon, so it never compiles.
const char *const brokenProgram = "void main() { gl_FragColor = vec4(iGlobalTime) }\n";

// The probe program's columns, in the order its branches test them.
enum Column { MouseColumn = 0, ResolutionColumn = 1, DateColumn = 2, ChannelResolutionColumn = 3, ChannelColumn = 4 };

/// One event's inputs; what a test doesn't set keeps these values.
struct Inputs {
    RynText fragmentShader = nullptr;
    bool fragmentShaderEvent = false;
    RynReal globalTime = 0;
    RynImage channels[4] = {nullptr, nullptr, nullptr, nullptr};
    RynInteger width = 8, height = 2;
    // Unlike the other suite's inputs, the depth can be varied here.
    RynImageColorDepth colorDepth = RynImageColorDepth_32;
    RynPoint2d mousePosition = {0, 0};
    RynBoolean mouseIsPressed = 0;
    RynReal frameTime = 0, frameRate = 0, firstFrameTime = 0;
};

/// One node instance driven as the generated code drives it, including the output port's retain.
class ShadertoyNode {
public:
    explicit ShadertoyNode(RynText fragmentShader)
        : instance(ryn_image_make_shadertoy__nodeInstanceInit(fragmentShader),
                   ryn_image_make_shadertoy__nodeInstanceFini) {}
    ~ShadertoyNode() { RynImage_release(output); }

    /// Executes the node; returns the new output, which the node keeps until the next event.
    RynImage event(const Inputs &in) {
        RynImage previous = output;
        ryn_image_make_shadertoy__nodeInstanceEvent(
            instance.cell(), in.fragmentShader, in.fragmentShaderEvent, in.globalTime, in.channels[0], in.channels[1],
            in.channels[2], in.channels[3], in.width, in.height, in.colorDepth, in.mousePosition, false,
            in.mouseIsPressed, false, in.frameTime, in.frameRate, in.firstFrameTime, &output);
        // Retained before the previous one is released, so an output equal to the previous one
        // stays alive.
        RynImage_retain(output);
        RynImage_release(previous);
        return output;
    }
    // The node's state block, read through the instance cell.
    ryn_image_make_shadertoy_instanceData *state() {
        return static_cast<ryn_image_make_shadertoy_instanceData *>(*instance.cell());
    }

private:
    ryn::test::NodeInstance<decltype(&ryn_image_make_shadertoy__nodeInstanceFini)> instance;
    RynImage output = nullptr;
};

/// The RGBA floats of pixel (x, y), counted from the bottom left, of a 32-bit-per-channel image.
Rgba pixelOf(RynImage image, uint64_t x, uint64_t y) {
    const auto *pixels = reinterpret_cast<const float *>(RynImage_getBuffer(image, GL_RGBA32F_ARB));
    // NaN never compares equal, so a missing buffer fails any expectation.
    if (!pixels) return {NAN, NAN, NAN, NAN};
    const float *p = pixels + 4 * (y * image->pixelsWide + x);
    return {p[2], p[1], p[0], p[3]};  // the buffer is in BGRA order
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class MakeImageWithShadertoyTest : public ryn::test::NodeTest {};

// Mouse positions are centred with x from −1 to 1 across the width and y scaled by half the width:
// at 640×480, (−1, −0.75) is 320 − 320 = 0 and 240 − 0.75 × 320 = 0; at 8×2, (0, 0.125) is (4, 1 +
// 0.5).
TEST_F(MakeImageWithShadertoyTest, MouseMovesWhilePressedAndTheClickSitsOffTheImageWhileUp) {
    struct Step {
        std::string name;
        RynPoint2d position;
        bool pressed;
        RynInteger width, height;
        Rgba iMouse;  ///< (mouse x, y, click x, y) in pixels
    };
    const Step steps[] = {
        {"up at start", {0.5, 0.5}, false, 640, 480, {0, 0, -420, -285}},
        {"press at the centre", {0, 0}, true, 640, 480, {320, 240, 320, 240}},
        {"drag to the right edge", {1, 0}, true, 640, 480, {640, 240, 320, 240}},
        {"release keeps the last pixel", {0, 0}, false, 640, 480, {640, 240, -420, -285}},
        {"press at the bottom left corner", {-1, -0.75}, true, 640, 480, {0, 0, 0, 0}},
        {"drag at another size", {0, 0.125}, true, 8, 2, {4, 1.5, 0, 0}},
        {"press with no size keeps the last pixel", {0.5, 0.5}, true, 0, 2, {}},
        {"which is still there, finite, afterwards", {0.5, 0.5}, false, 8, 2, {4, 1.5, -420, -285}},
    };
    ShadertoyNode node(probeProgram);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        Inputs in;
        in.mousePosition = step.position;
        in.mouseIsPressed = step.pressed;
        in.width = step.width;
        in.height = step.height;
        RynImage image = node.event(in);
        // A zero width gives no image; the step checks that the mouse keeps its last pixel rather
        // than going non-finite.
        if (!step.width) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        // After the zero-width press, the next step still reads (4, 1.5).
        EXPECT_EQ(pixelOf(image, MouseColumn, 0), step.iMouse);
    }
}

TEST_F(MakeImageWithShadertoyTest, ResolutionAndTimeReachTheProgram) {
    struct Size {
        RynInteger width, height;
        RynReal time;
    };
    ShadertoyNode node(probeProgram);
    // A negative time must pass through unchanged, and each size is read from the image's top row.
    for (const Size &size : {Size{640, 480, 1.25}, Size{5, 3, 0}, Size{5, 1, -7.5}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Inputs in;
        in.width = size.width;
        in.height = size.height;
        in.globalTime = size.time;
        RynImage image = node.event(in);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelsWide, static_cast<uint64_t>(size.width));
        EXPECT_EQ(image->pixelsHigh, static_cast<uint64_t>(size.height));
        EXPECT_EQ(
            pixelOf(image, ResolutionColumn, size.height - 1),
            (Rgba{static_cast<float>(size.width), static_cast<float>(size.height), 1, static_cast<float>(size.time)}));
        // Column 3's alpha holds iSampleRate.
        EXPECT_EQ(pixelOf(image, ChannelResolutionColumn, 0)[3], 44100) << "iSampleRate";
    }
}

// The date is read at draw time and compared with the local dates before and after the draw.
TEST_F(MakeImageWithShadertoyTest, DateIsTheLocalCalendarDayAndSecondsSinceMidnight) {
    // Retried if the day turns over during the draw.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ShadertoyNode node(probeProgram);
        const time_t before = time(nullptr);
        RynImage image = node.event(Inputs{});
        const time_t after = time(nullptr);
        ASSERT_NE(image, nullptr);
        const RynPoint4d first = ryn_image_make_shadertoy__dateUniform(before),
                         last = ryn_image_make_shadertoy__dateUniform(after);
        // A day that changed during the draw makes the fields ambiguous, so the draw is retried.
        if (first.z != last.z) continue;
        const Rgba iDate = pixelOf(image, DateColumn, 0);
        EXPECT_EQ(iDate[0], first.x);
        EXPECT_EQ(iDate[1], first.y);
        EXPECT_EQ(iDate[2], first.z);
        // The seconds since midnight must lie between the readings before and after the draw.
        EXPECT_GE(iDate[3], first.w);
        EXPECT_LE(iDate[3], last.w);
        // A plain sanity check that the clock gives a real date.
        EXPECT_GE(iDate[0], 2024);
        return;
    }
    FAIL() << "the day kept turning over";
}

TEST_F(MakeImageWithShadertoyTest, DateUniformCountsSecondsFromLocalMidnight) {
    struct Case {
        int year, month, day, hour, minute, second;
        float secondsSinceMidnight;
    };
    // 13:05:09 is 13 × 3600 + 5 × 60 + 9 = 47109; 23:59:59 on a leap day is 86399; noon is 43200.
    for (const Case &c : {Case{2024, 3, 14, 13, 5, 9, 47109}, Case{2023, 1, 1, 0, 0, 0, 0},
                          Case{2024, 2, 29, 23, 59, 59, 86399}, Case{1999, 12, 31, 12, 0, 0, 43200}}) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        struct tm local {};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        // Lets mktime decide daylight saving, so the wall-clock time maps back to the same fields.
        local.tm_isdst = -1;
        // This date function keeps months from 1, unlike the Shadertoy date uniform, which counts
        // them from 0.
        const RynPoint4d date = ryn_image_make_shadertoy__dateUniform(mktime(&local));
        EXPECT_EQ(date.x, c.year);
        EXPECT_EQ(date.y, c.month);
        EXPECT_EQ(date.z, c.day);
        EXPECT_EQ(date.w, c.secondsSinceMidnight);
    }
}

TEST_F(MakeImageWithShadertoyTest, AChannelSetOnceIsStillSampledAfterItBecomesNull) {
    ShadertoyNode node(probeProgram);
    const RynColor red = {1, 0, 0, 1}, green = {0, 1, 0, 1};
    struct Step {
        std::string name;
        RynImage channel1;  ///< given at this event; the node's shader keeps its own retain
        Rgba sample, resolution;
    };
    std::vector<Step> steps;
    // The resolution column reads (width, height, 1) with the sample rate in alpha.
    steps.push_back({"a red 3x5 image", RynImage_makeColorImage(red, 3, 5), {1, 0, 0, 1}, {3, 5, 1, 44100}});
    steps.push_back({"then none", nullptr, {1, 0, 0, 1}, {3, 5, 1, 44100}});
    steps.push_back({"a green 7x2 image", RynImage_makeColorImage(green, 7, 2), {0, 1, 0, 1}, {7, 2, 1, 44100}});
    steps.push_back({"then none again", nullptr, {0, 1, 0, 1}, {7, 2, 1, 44100}});
    for (Step &step : steps) {
        SCOPED_TRACE(step.name);
        Inputs in;
        in.channels[1] = step.channel1;
        // The caller drops its image right after the event: only the shader holds it.
        RynImage_retain(step.channel1);
        RynImage image = node.event(in);
        // The caller's reference is dropped, so later steps sample whatever the shader retained.
        RynImage_release(step.channel1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(pixelOf(image, ChannelColumn, 0), step.sample);
        EXPECT_EQ(pixelOf(image, ChannelResolutionColumn, 0), step.resolution);
    }
}

TEST_F(MakeImageWithShadertoyTest, OutputKeepsAnAlphaChannelAtEachDepth) {
    struct Depth {
        RynImageColorDepth depth;
        GLenum internalFormat;
    };
    ShadertoyNode node(greenProgram);
    // 16 bits gives RGBA16F, 8 bits plain RGBA, 32 bits RGBA32F; the same node is reused across
    // depths.
    for (const Depth &d : {Depth{RynImageColorDepth_16, GL_RGBA16F_ARB}, Depth{RynImageColorDepth_8, GL_RGBA},
                           Depth{RynImageColorDepth_32, GL_RGBA32F_ARB}}) {
        SCOPED_TRACE(d.depth);
        Inputs in;
        in.colorDepth = d.depth;
        RynImage image = node.event(in);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->glInternalFormat, d.internalFormat);
        EXPECT_EQ(RynImage_getColorDepth(image), d.depth);
    }
}

/// The RGBA bytes of an image's 8-bit copy, rows bottom-up; empty when it has none.
std::vector<uint8_t> eightBitCopyOf(RynImage image) {
    std::vector<uint8_t> bytes;
    // No copy name means no 8-bit copy was made.
    if (!image->eightBitCopyName) return bytes;
    // Four bytes per pixel, width times height pixels.
    bytes.resize(image->pixelsWide * image->pixelsHigh * 4);
    RynGlContext_perform([&](RynGlContext) {
        glBindTexture(GL_TEXTURE_2D, image->eightBitCopyName);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    return bytes;
}

TEST_F(MakeImageWithShadertoyTest, HandingOverEightBitSurfacesTheImageComesWithAnEightBitCopyOfItsColours) {
    struct Case {
        const char *name;
        const char *program;
        bool copied;
    };
    const Case cases[] = {
        {"classic", "void main() { gl_FragColor = vec4(0.0, gl_FragCoord.x < 1.0 ? 0.25 : 1.0, 0.5, 0.75); }\n", true},
        {"Shadertoy",
         "void mainImage(out vec4 color, in vec2 at) { color = vec4(1.0, at.x < 1.0 ? 0.25 : 0.5, 0.0, 0.5); }\n",
         true},
        // Only draw buffer 0 gets gl_FragData[0]: a copy would hold nothing.
        {"classic writing gl_FragData", "void main() { gl_FragData[0] = vec4(0.0, 1.0, 0.5, 1.0); }\n", false},
    };
    // Publishes RGBA 8-bit upright surfaces for this test; the format is set back to BGRA 8-bit at
    // the end.
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatRgba8Upright);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShadertoyNode node(c.program);
        Inputs in;
        in.width = 2;
        in.height = 1;
        // Drawn at 16 bits, so the 8-bit copy is a real conversion and not the image itself.
        in.colorDepth = RynImageColorDepth_16;
        RynImage image = node.event(in);
        ASSERT_NE(image, nullptr);
        const std::vector<uint8_t> copy = eightBitCopyOf(image);
        if (!c.copied) {
            EXPECT_TRUE(copy.empty());
            continue;
        }
        // A 2×1 image at four bytes a pixel is 8 bytes.
        ASSERT_EQ(copy.size(), 8u);
        // The image's own colours, rounded to 8 bits (a Shadertoy program's alpha is made 1).
        const auto *half = reinterpret_cast<const uint8_t *>(RynImage_getBuffer(image, GL_RGBA));
        ASSERT_NE(half, nullptr);
        // Allows 1 for rounding between the two conversions.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(copy[i], half[i], 1) << "byte " << i;
        // Bytes 1 and 5 are the green of pixels 0 and 1, which the programs make differ (0.25
        // against 1.0 or 0.5).
        EXPECT_NE(copy[1], copy[5]) << "each pixel its own colour";
    }
    RynIoSurfacePool__setPublishedPixelFormat(RynIoSurface_pixelFormatBgra8);
}

TEST_F(MakeImageWithShadertoyTest, SizesThatCantBeDrawnGiveNullAndSayWhy) {
    // What this GL accepts: textures and viewports up to its limits, and the pools up to 16 bits a side.
    GLint textureLimit = 0, viewportLimits[2] = {0, 0};
    RynGlContext_perform([&](RynGlContext) {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimits);
    });
    ASSERT_GT(textureLimit, 0);
    // The largest side is the smallest of 65535 and the GL's texture and viewport limits.
    const RynInteger maximum = std::min<RynInteger>({65535, textureLimit, viewportLimits[0], viewportLimits[1]});
    EXPECT_EQ(ryn_image_make_shadertoy__maximumSide(), maximum);

    struct Case {
        std::string name;
        RynInteger width, height;
        const char *logged;  ///< null: nothing may be logged
    };
    const char *const negative = "can't be negative";
    const std::string tooLargeText = "at most " + std::to_string(maximum) + " pixels a side";
    const char *const tooLarge = tooLargeText.c_str();
    // Zero sizes give null silently; (1 << 32) + 4 would become 4 if cut to 32 bits, so it must be
    // refused as too large.
    const Case cases[] = {
        {"no width", 0, 4, nullptr},
        {"no height", 4, 0, nullptr},
        {"neither", 0, 0, nullptr},
        {"negative width", -1, 4, negative},
        {"negative height", 4, -640, negative},
        {"the least integer", INT64_MIN, 4, negative},
        {"negative with a zero", 0, -1, negative},
        {"one beyond this GL's limit", maximum + 1, 4, tooLarge},
        {"height beyond it", 4, maximum + 1, tooLarge},
        {"beyond the pools' 16 bits", 65536, 4, tooLarge},
        {"a width that 32 bits would wrap to 4", (RynInteger{1} << 32) + 4, 4, tooLarge},
        {"a height that 32 bits would wrap to 4", 4, (RynInteger{1} << 32) + 4, tooLarge},
        {"the greatest integer", INT64_MAX, INT64_MAX, tooLarge},
    };
    ShadertoyNode node(greenProgram);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Inputs in;
        in.width = c.width;
        in.height = c.height;
        // A non-null sentinel, so a null afterwards shows the event really returned null.
        RynImage image = reinterpret_cast<RynImage>(1);
        const std::string log = logOf([&] { image = node.event(in); });
        EXPECT_EQ(image, nullptr);
        if (!c.logged) {
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_TRUE(contains(log, "ryn.image.make.shadertoy")) << log;
        EXPECT_TRUE(contains(log, "Error: ")) << log;
        EXPECT_TRUE(contains(log, c.logged)) << log;
        // Exactly one line logged, so the refusal comes before any GL call could add a driver
        // message.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line, no driver error: " << log;
        GLenum error = GL_NO_ERROR;
        // Also checks that a refused size leaves no GL error behind.
        RynGlContext_perform([&](RynGlContext) { error = glGetError(); });
        EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    }

    // The largest size still draws.
    Inputs in;
    in.width = maximum;
    in.height = 1;
    // At 8 bits, the cheapest depth for a side this large.
    in.colorDepth = RynImageColorDepth_8;
    RynImage image = node.event(in);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelsWide, static_cast<uint64_t>(maximum));
}

TEST_F(MakeImageWithShadertoyTest, AProgramThatDoesntCompileGivesNullUntilAFixedTextArrives) {
    ShadertoyNode node(greenProgram);
    Inputs in;
    in.fragmentShader = brokenProgram;
    in.fragmentShaderEvent = true;
    RynImage image = reinterpret_cast<RynImage>(1);
    std::string log = logOf([&] { image = node.event(in); });
    EXPECT_EQ(image, nullptr);
    // The compiler's position must count from the user's first line, not from the header's.
    EXPECT_TRUE(contains(log, "Error: Couldn't compile the fragment shader: 0:1(")) << "the compiler counts lines "
                                                                                       "from the program's first: "
                                                                                    << log;
    EXPECT_TRUE(contains(log, "RynImageRenderer")) << "the draw reports its failure: " << log;

    // The next event tries the same shader again.
    in.fragmentShaderEvent = false;
    log = logOf([&] { image = node.event(in); });
    EXPECT_EQ(image, nullptr);
    EXPECT_TRUE(contains(log, "Error: ")) << log;

    // A fixed text with an event at it rebuilds the shader and draws again.
    in.fragmentShader = greenProgram;
    in.fragmentShaderEvent = true;
    image = node.event(in);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixelOf(image, 7, 1), (Rgba{0, 1, 0, 1}));
}

TEST_F(MakeImageWithShadertoyTest, WithoutATextAtInitNothingDrawsUntilOneArrives) {
    // A null text at init leaves the node without a shader to draw.
    ShadertoyNode node(nullptr);
    RynImage image = reinterpret_cast<RynImage>(1);
    const std::string log = logOf([&] { image = node.event(Inputs{}); });
    EXPECT_EQ(image, nullptr);
    EXPECT_TRUE(contains(log, "Error: ")) << log;

    Inputs in;
    in.fragmentShader = greenProgram;
    in.fragmentShaderEvent = false;
    // The expected error log is captured so it doesn't reach the output.
    logOf([&] { EXPECT_EQ(node.event(in), nullptr) << "a text without an event doesn't rebuild"; });
    in.fragmentShaderEvent = true;
    image = node.event(in);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{0, 1, 0, 1}));
}

TEST_F(MakeImageWithShadertoyTest, TheInstanceAndItsShadersAreFreedAfterFiniAndTheLastRelease) {
    const unsigned long before = RynHeap_countRegistered();
    {
        ShadertoyNode node(greenProgram);
        // The shader built at init is named and marked transparent.
        EXPECT_EQ(node.state()->shader->name, std::string("Shadertoy Fragment Shader"));
        EXPECT_TRUE(node.state()->shader->isTransparent);
        EXPECT_GT(RynHeap_countRegistered(), before);
        // Held here, so that the rebuilt shader can't be given the freed one's address.
        RynShader first = node.state()->shader;
        RynShader_retain(first);
        Inputs in;
        in.fragmentShader = greenProgram;
        in.fragmentShaderEvent = true;
        ASSERT_NE(node.event(in), nullptr);
        EXPECT_NE(node.state()->shader, first) << "an event with a text rebuilds the shader";
        RynShader_release(first);
    }
    // After fini and the last release every registered block is freed, the rebuilt shader
    // included.
    EXPECT_EQ(RynHeap_countRegistered(), before);
}

TEST(ShadertoyHeaderTest, DeclaresTheUniformsInOrderAndEndsWithTheLineDirective) {
    const std::string header = ShaderHeader;
    // rfind from position 0 can only match at 0, so this checks that the header begins with the
    // version line.
    EXPECT_EQ(header.rfind("#version 120\n", 0), 0u);
    const char *const declarations[] = {
        "uniform vec3 iResolution;",
        "uniform float iGlobalTime;",
        "uniform vec4 iMouse;",
        "uniform float iChannelTime[4];",
        "uniform vec3 iChannelResolution[4];",
        "uniform sampler2D iChannel0;",
        "uniform sampler2D iChannel1;",
        "uniform sampler2D iChannel2;",
        "uniform sampler2D iChannel3;",
        "uniform vec4 iDate;",
        "const float iSampleRate = 44100;",
        "#line 0\n",
    };
    size_t position = 0;
    // Each declaration is searched for after the previous one's end, which checks the order.
    for (const char *declaration : declarations) {
        const size_t found = header.find(declaration, position);
        ASSERT_NE(found, std::string::npos) << declaration;
        position = found + std::string(declaration).size();
    }
    // Nothing may follow the line directive, so the user's program starts right after it.
    EXPECT_EQ(position, header.size()) << "the user's program follows the line directive";
}

}  // namespace
