// Make Image with Shadertoy on the real GL with Shadertoy's own dialect (a `mainImage`): every uniform read back
// through the pixels, the GLSL ES 3.00 features programs use, both dialects side by side, the program's own line
// numbers in compiler messages, and the frame uniforms with and without a renderer's frame rate.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ctime>
#include <string>

#include "RynNodeTestSupport.h"
#include "ryn.image.make.shadertoy.h"

namespace {

using ryn::test::logOf;
using Rgba = std::array<float, 4>;

// The node's inputs with defaults for an 8×2 image; a test sets only what it checks.
struct Inputs {
    RynText fragmentShader = nullptr;
    bool fragmentShaderEvent = false;
    RynReal globalTime = 0;
    RynImage channels[4] = {nullptr, nullptr, nullptr, nullptr};
    RynInteger width = 8, height = 2;
    // Position in a centred frame where x runs from −1 to 1 across the width: (0, 0) is pixel (4,
    // 1) of 8×2 and (1, 0) its right edge.
    RynPoint2d mousePosition = {0, 0};
    RynBoolean mouseIsPressed = 0;
    // A frameRate of 0 means no renderer gave one, so frames are counted from the build instead.
    RynReal frameTime = 0, frameRate = 0, firstFrameTime = 0;
};

/// One node instance driven as the generated code drives it.
class Node {
public:
    explicit Node(RynText program)
        : instance(ryn_image_make_shadertoy__nodeInstanceInit(program), ryn_image_make_shadertoy__nodeInstanceFini) {}
    ~Node() { RynImage_release(output); }
    // Mirrors how generated code drives the output port: the new output is retained before the
    // previous one is released, so an output equal to the previous one is never freed in between.
    RynImage event(const Inputs &in) {
        RynImage previous = output;
        // The depth is fixed at 32 bits a channel so pixelOf reads back exact floats.
        ryn_image_make_shadertoy__nodeInstanceEvent(
            instance.cell(), in.fragmentShader, in.fragmentShaderEvent, in.globalTime, in.channels[0], in.channels[1],
            in.channels[2], in.channels[3], in.width, in.height, RynImageColorDepth_32, in.mousePosition, false,
            in.mouseIsPressed, false, in.frameTime, in.frameRate, in.firstFrameTime, &output);
        RynImage_retain(output);
        RynImage_release(previous);
        return output;
    }

private:
    ryn::test::NodeInstance<decltype(&ryn_image_make_shadertoy__nodeInstanceFini)> instance;
    RynImage output = nullptr;
};

// Reads one pixel as floats, with y counted from the bottom row; four floats per pixel, so pixel
// (x, y) starts at 4 × (y × width + x).
Rgba pixelOf(RynImage image, uint64_t x, uint64_t y) {
    const auto *pixels = reinterpret_cast<const float *>(RynImage_getBuffer(image, GL_RGBA32F_ARB));
    // NaN when there is no buffer, so any comparison of the result fails.
    if (!pixels) return {NAN, NAN, NAN, NAN};
    const float *p = pixels + 4 * (y * image->pixelsWide + x);
    return {p[2], p[1], p[0], p[3]};  // BGRA
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

const Rgba green = {0, 1, 0, 1};

/// Three uniform values a column (the image is opaque: alpha is always 1).
const char *const probeProgram = R"(void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    int column = int(fragCoord.x);
    vec3 v;
    if (column == 0) v = iMouse.xyz;
    else if (column == 1) v = vec3(iMouse.w, iTime, iGlobalTime);
    else if (column == 2) v = iResolution;
    else if (column == 3) v = iDate.xyz;
    else if (column == 4) v = vec3(iDate.w, iSampleRate, float(iFrame));
    else if (column == 5) v = vec3(iTimeDelta, iFrameRate, iChannelTime[0] + iChannelTime[3]);
    else if (column == 6) v = iChannelResolution[1];
    else v = texture(iChannel1, vec2(0.5)).rgb;
    fragColor = vec4(v, 0.0);
}
)";

class MakeImageWithShadertoyDialectTest : public ryn::test::NodeTest {};

TEST_F(MakeImageWithShadertoyDialectTest, EveryUniformReachesAMainImageProgram) {
    Node node(probeProgram);
    // A magenta 3×5 image on channel 1, held only across the event, as a port would hold it.
    RynImage channel = RynImage_makeColorImage({1, 0, 1, 1}, 3, 5);
    RynImage_retain(channel);
    Inputs in;
    in.globalTime = 2.5;
    in.channels[1] = channel;
    in.mouseIsPressed = true;
    in.mousePosition = {0, 0};  // the centre: pixel (4, 1)
    // Taken before the draw so the expected date below is computed from the same second, give or
    // take the draw's duration.
    const time_t before = time(nullptr);
    RynImage image = node.event(in);
    RynImage_release(channel);
    ASSERT_NE(image, nullptr);
    // With zero nanoseconds only the day fields are compared exactly; the seconds are checked to
    // within 2 below.
    const RynPoint4d date = ryn_image_make_shadertoy__shadertoyDateUniform(before, 0);

    // Pressed at the centre of an 8×2 image: mouse (4, 1) and click x 4, positive while pressed.
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{4, 1, 4, 1})) << "iMouse.xyz";
    // The press's first frame makes iMouse.w positive; iTime and iGlobalTime both carry the global
    // time.
    EXPECT_EQ(pixelOf(image, 1, 0), (Rgba{1, 2.5, 2.5, 1})) << "iMouse.w, iTime, iGlobalTime";
    // iResolution is (width, height, 1).
    EXPECT_EQ(pixelOf(image, 2, 0), (Rgba{8, 2, 1, 1})) << "iResolution";
    EXPECT_EQ(pixelOf(image, 3, 0), (Rgba{date.x, date.y, date.z, 1})) << "iDate.xyz";
    const Rgba column4 = pixelOf(image, 4, 0);
    EXPECT_NEAR(column4[0], date.w, 2) << "iDate.w";
    // The sample rate the node reports is a constant 44100.
    EXPECT_EQ(column4[1], 44100) << "iSampleRate";
    EXPECT_EQ(column4[2], 0) << "iFrame of the first frame";
    // With no frame rate given, the first frame after the build reports a delta of 1/60 and a rate
    // of 60; no channel time is set, so the sum is 0.
    EXPECT_EQ(pixelOf(image, 5, 0), (Rgba{1 / 60.f, 60, 0, 1})) << "iTimeDelta, iFrameRate, iChannelTime";
    // The channel's own size, 3×5, with a pixel aspect of 1.
    EXPECT_EQ(pixelOf(image, 6, 0), (Rgba{3, 5, 1, 1})) << "iChannelResolution[1]";
    EXPECT_EQ(pixelOf(image, 7, 0), (Rgba{1, 0, 1, 1})) << "iChannel1";
}

// Checks Shadertoy's iMouse sign conventions through a press, drag, release and new press, then
// its date layout.
TEST_F(MakeImageWithShadertoyDialectTest, IMouseAndIDateAreShadertoys) {
    // A press at the centre (pixel 4, 1), a drag to the right edge (pixel 8, 1), the release; then another press.
    struct Step {
        const char *name;
        RynPoint2d position;
        RynBoolean pressed;
        Rgba xyz;
        float w;
    };
    // The sign of click y (w) is positive only on a press's first frame and negative while held;
    // on release click x (z) is negated and the mouse stays put.
    const Step steps[] = {
        {"before any press: all zero", {0.5f, 0}, 0, {0, 0, 0}, 0},
        {"the press's first frame: the click, both positive", {0, 0}, 1, {4, 1, 4}, 1},
        {"held and dragged: the click's y turns negative", {1, 0}, 1, {8, 1, 4}, -1},
        {"released: the click negated, the mouse where it was", {0.5f, 0}, 0, {8, 1, -4}, -1},
        {"a new press starts a new click", {1, 0}, 1, {8, 1, 8}, 1},
    };
    Node node(probeProgram);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        Inputs in;
        in.mousePosition = step.position;
        in.mouseIsPressed = step.pressed;
        RynImage image = node.event(in);
        ASSERT_NE(image, nullptr);
        const Rgba mouse = pixelOf(image, 0, 0);
        // Only xyz is compared; both sides get alpha 1 since the table leaves the fourth element
        // zero.
        EXPECT_EQ((Rgba{mouse[0], mouse[1], mouse[2], 1}), (Rgba{step.xyz[0], step.xyz[1], step.xyz[2], 1}));
        EXPECT_EQ(pixelOf(image, 1, 0)[0], step.w) << "iMouse.w";
    }

    // Shadertoy's months count from 0, and its seconds carry their fraction.
    struct DateCase {
        int year, month, day, hour, minute, second;
        long nanoseconds;
        RynPoint4d expected;
    };
    // Months drop by one, and 13:05:09.5 is 13 × 3600 + 5 × 60 + 9 + 0.5 = 47109.5 seconds.
    for (const DateCase &c : {DateCase{2024, 1, 31, 0, 0, 0, 0, {2024, 0, 31, 0}},
                              DateCase{2023, 12, 25, 13, 5, 9, 500000000, {2023, 11, 25, 47109.5f}}}) {
        struct tm local {};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        // Lets mktime decide daylight saving, so the wall-clock time maps back to the same local
        // fields.
        local.tm_isdst = -1;
        const RynPoint4d date = ryn_image_make_shadertoy__shadertoyDateUniform(mktime(&local), c.nanoseconds);
        EXPECT_EQ((Rgba{date.x, date.y, date.z, date.w}),
                  (Rgba{c.expected.x, c.expected.y, c.expected.z, c.expected.w}));
    }
}

// Without a frame rate, delta is the time since the previous event's frameTime and rate its
// inverse; with one, the frame is counted from firstFrameTime at that rate.
TEST_F(MakeImageWithShadertoyDialectTest, FramesCountFromTheBuildUnlessARendererGivesItsFrameRate) {
    Node node(probeProgram);
    struct Step {
        const char *name;
        RynReal globalTime, frameTime, frameRate, firstFrameTime;
        bool rebuild;
        Rgba frameColumn;  ///< (iTimeDelta, iFrameRate, -) and iFrame from column 4
        float frame;
    };
    // 0.75 − 0.5 = 0.25 s gives rate 4; (2.0 − 1.5) × 8 = frame 4, delta 1/8; 1000/30 isn't exact
    // in binary, yet frame 1000 is expected, not 999; globalTime 9 plays no part.
    const Step steps[] = {
        {"first frame after the build", 0.5, 0.5, 0, 0, false, {1 / 60.f, 60, 0, 1}, 0},
        {"the time since the frame before", 0.75, 0.75, 0, 0, false, {0.25, 4, 0, 1}, 1},
        {"and again", 1.25, 1.25, 0, 0, false, {0.5, 2, 0, 1}, 2},
        {"a new program counts afresh", 1.5, 1.5, 0, 0, true, {1 / 60.f, 60, 0, 1}, 0},
        {"a renderer's frame 4 at 8 fps from 1.5 s", 9, 2.0, 8, 1.5, false, {0.125, 8, 0, 1}, 4},
        {"its frame 0", 9, 1.5, 8, 1.5, false, {0.125, 8, 0, 1}, 0},
        {"its frame 1000", 9, 1.5 + 1000.0 / 30, 30, 1.5, false, {1 / 30.f, 30, 0, 1}, 1000},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        Inputs in;
        in.globalTime = step.globalTime;
        in.frameTime = step.frameTime;
        in.frameRate = step.frameRate;
        in.firstFrameTime = step.firstFrameTime;
        // The text is present at every step but only an event at it, on the rebuild step, restarts
        // the frame count.
        in.fragmentShader = probeProgram;
        in.fragmentShaderEvent = step.rebuild;
        RynImage image = node.event(in);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(pixelOf(image, 5, 0), step.frameColumn);
        EXPECT_EQ(pixelOf(image, 4, 0)[2], step.frame);
    }
}

TEST_F(MakeImageWithShadertoyDialectTest, EachGlsl3FeatureCompilesAndComputes) {
    struct Feature {
        const char *name, *program;  ///< the program sets `ok`
    };
    // 12 is binary 1100: (12 & 4) | 1 = 5, 12 ^ 8 = 4, 12 << 2 = 48, 12 >> 2 = 3, ~12 = −13;
    // 0xFFFFFFFFu + 2u wraps to 1u; HW_PERFORMANCE must be defined and nonzero, since an undefined
    // name counts as 0 in #if.
    const Feature features[] = {
        {"bit operations",
         "bool check() { int a = 12; return ((a & 4) | 1) == 5 && (a ^ 8) == 4 && (a << 2) == 48 "
         "&& (a >> 2) == 3 && ~a == -13; }"},
        {"uint", "bool check() { uint u = 0xFFFFFFFFu; u += 2u; return u == 1u && (7u >> 1) == 3u; }"},
        {"integer %", "bool check() { return 17 % 5 == 2 && 9u % 4u == 1u; }"},
        {"switch",
         "bool check() { int r = 0; switch (2) { case 1: r = 1; break; case 2: r = 2; break; "
         "default: r = 3; } return r == 2; }"},
        {"round", "bool check() { return round(2.7) == 3.0 && roundEven(2.5) == 2.0 && trunc(-1.5) == -1.0; }"},
        {"inverse",
         "bool check() { mat2 m = inverse(mat2(2.0, 0.0, 0.0, 4.0)); return m[0][0] == 0.5 && "
         "m[1][1] == 0.25 && determinant(mat3(2.0)) == 8.0; }"},
        {"floatBitsToInt",
         "bool check() { return floatBitsToInt(1.0) == 0x3F800000 && "
         "floatBitsToUint(-2.0) == 0xC0000000u && intBitsToFloat(0x40000000) == 2.0; }"},
        {"packHalf2x16", "bool check() { return unpackHalf2x16(packHalf2x16(vec2(0.5, -2.0))) == vec2(0.5, -2.0); }"},
        {"texture, textureLod, texelFetch, textureSize",
         "bool check() { vec4 a = texture(iChannel0, vec2(0.5)), b = textureLod(iChannel0, vec2(0.5), 0.0), "
         "c = texelFetch(iChannel0, ivec2(1, 2), 0); return a == vec4(1, 0, 0, 1) && b == a && c == a && "
         "textureSize(iChannel0, 0) == ivec2(3, 5); }"},
        {"texture2D kept as an alias", "bool check() { return texture2D(iChannel0, vec2(0.5)) == vec4(1, 0, 0, 1); }"},
        {"precision qualifiers",
         "precision mediump float; precision highp int; bool check() { highp float x = 1.0; "
         "lowp vec2 y = vec2(x); return y.x == 1.0; }"},
        {"arrays and length",
         "const float w[3] = float[3](1.0, 2.0, 3.0); bool check() { float s = 0.0; "
         "for (int i = 0; i < w.length(); i++) s += w[i]; return s == 6.0; }"},
        {"a global set from a uniform", "vec2 res = iResolution.xy; bool check() { return res == vec2(8, 2); }"},
        {"HW_PERFORMANCE",
         "#if HW_PERFORMANCE==0\nbool check() { return false; }\n#else\n"
         "bool check() { return true; }\n#endif"},
        {"an #extension line",
         "#extension GL_OES_standard_derivatives : enable\n"
         "bool check() { return fwidth(1.0) == 0.0; }"},
        {"a uniform it declares itself", "uniform float iTime;\nbool check() { return iTime == 2.0; }"},
        {"a texture2D of its own",
         "#define texture2D(s, uv) texture(s, uv)\n"
         "bool check() { return texture2D(iChannel0, vec2(0.5)) == vec4(1, 0, 0, 1); }"},
        {"a version line of its own", "#version 300 es\nbool check() { return true; }"},
        // Idioms common in published programs.
        {"a macro continued over lines",
         "#define ROT(a) mat2(cos(a), -sin(a), \\\n                 sin(a), cos(a))\n"
         "bool check() { vec2 v = ROT(0.0) * vec2(1, 2); return v == vec2(1, 2); }"},
        {"a struct through an out parameter",
         "struct Hit { float d; int id; };\nvoid trace(in vec3 ro, out Hit h) { h.d = length(ro); h.id = 3; }\n"
         "bool check() { Hit h; trace(vec3(3, 4, 0), h); return h.d == 5.0 && h.id == 3; }"},
        {"transpose and outerProduct",
         "bool check() { mat2 m = transpose(mat2(1, 2, 3, 4)); mat2 o = outerProduct(vec2(1, 2), vec2(3, 4)); "
         "return m[0][1] == 3.0 && o[1][0] == 4.0; }"},
        {"a loop bound by a uniform, left with break",
         "bool check() { int n = 0; for (int i = 0; i < int(iTime) * 100; i++) { if (i == 7) break; n++; } "
         "return n == 7; }"},
        {"derivatives",
         "bool check() { vec2 d = vec2(dFdx(gl_FragCoord.x), dFdy(gl_FragCoord.y)); return d == vec2(1); }"},
    };
    // A red 3×5 image on channel 0 for the texture features, whose textureSize check expects (3,
    // 5).
    RynImage red = RynImage_makeColorImage({1, 0, 0, 1}, 3, 5);
    RynImage_retain(red);
    for (const Feature &feature : features) {
        SCOPED_TRACE(feature.name);
        // Each feature defines check(); the appended mainImage paints green only when it returns
        // true.
        const std::string program = std::string(feature.program) +
                                    "\nvoid mainImage(out vec4 c, in vec2 p) { c = check() ? vec4(0, 1, 0, 1) : "
                                    "vec4(1, 0, 0, 1); }\n";
        Node node(program.c_str());
        Inputs in;
        // Time 2 meets the uniform-declaring feature's iTime == 2.0 and bounds the loop at 200
        // iterations before its break at 7.
        in.globalTime = 2;
        in.channels[0] = red;
        RynImage image = nullptr;
        // The captured log goes into the failure message, so a compile error says which feature
        // broke.
        const std::string log = logOf([&] { image = node.event(in); });
        ASSERT_NE(image, nullptr) << log;
        EXPECT_EQ(pixelOf(image, 0, 0), green);
    }
    RynImage_release(red);
}

// A classic main and a Shadertoy mainImage, given the same time, must draw identical pixels.
TEST_F(MakeImageWithShadertoyDialectTest, BothDialectsSideBySideDrawTheSamePicture) {
    const char *const classic =
        "void main() { gl_FragColor = vec4(gl_FragCoord.x / iResolution.x, "
        "fract(iGlobalTime), 0.25, 1.0); }\n";
    const char *const shadertoy =
        "void mainImage(out vec4 c, vec2 p) { c = vec4(p.x / iResolution.x, "
        "fract(iTime), 0.25, 1.0); }\n";
    Node first(classic), second(shadertoy);
    Inputs in;
    in.globalTime = 3.5;
    RynImage a = first.event(in), b = second.event(in);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Compares every column of the top row.
    for (uint64_t x = 0; x < 8; ++x)
        EXPECT_EQ(pixelOf(a, x, 1), pixelOf(b, x, 1)) << x;
    // Pixel 3's fragment centre is x = 3.5, so red is 3.5/8, and fract(3.5) = 0.5.
    EXPECT_EQ(pixelOf(b, 3, 0), (Rgba{3.5f / 8, 0.5, 0.25, 1}));
}

TEST_F(MakeImageWithShadertoyDialectTest, CompilerMessagesGiveTheProgramsOwnLineNumbers) {
    struct Case {
        const char *name, *program;
    };
    // Each has its mistake on line 3.
    const Case cases[] = {
        {"classic", "// a\nvoid main() {\n    gl_FragColor = vec4(1) + nope;\n}\n"},
        {"classic, CRLF without a last line end", "// a\r\nvoid main() {\r\n    gl_FragColor = vec4(1) + nope;\r\n}"},
        {"Shadertoy", "// a\nvoid mainImage(out vec4 c, in vec2 p) {\n    c = vec4(1) + nope;\n}\n"},
        {"Shadertoy, byte-order mark and CRLF",
         "\xEF\xBB\xBF// a\r\nvoid mainImage(out vec4 c, in vec2 p) {\r\n    c = vec4(1) + nope;\r\n}\r\n"},
        {"Shadertoy after an #extension line",
         "#extension GL_OES_standard_derivatives : enable\nvoid mainImage(out vec4 c, in vec2 p) {\n"
         "    c = vec4(1) + nope;\n}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Node node(c.program);
        // A non-null sentinel, so a null afterwards shows the event really returned null.
        RynImage image = reinterpret_cast<RynImage>(1);
        const std::string log = logOf([&] { image = node.event(Inputs{}); });
        EXPECT_EQ(image, nullptr);
        EXPECT_TRUE(contains(log, "0:3(")) << log;
        EXPECT_TRUE(contains(log, "`nope' undeclared")) << log;
    }
}

/// A 1x1 cube map with a colour a face, +X red, -X green, +Y blue, -Y white, +Z and -Z black; the texture is deleted
/// when the image is freed.
RynImage makeCubeMap() {
    // Faces in the order of the GL cube-map face enums, which run consecutively from
    // GL_TEXTURE_CUBE_MAP_POSITIVE_X.
    const uint8_t faces[6][4] = {{255, 0, 0, 255},     {0, 255, 0, 255}, {0, 0, 255, 255},
                                 {255, 255, 255, 255}, {0, 0, 0, 255},   {0, 0, 0, 255}};
    GLuint name = 0;
    RynGlContext_perform([&](RynGlContext) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         faces[face]);
        // Without mipmaps the default minification filter would leave the texture incomplete;
        // nearest filtering also keeps each 1×1 face's colour exact.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Unbound so the context's binding state is left as found.
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    });
    // The image wraps the texture; its release callback deletes the texture in a GL context.
    RynImage image = RynImage_makeClientOwned(
        name, GL_RGBA, 1, 1,
        [](RynGlTextureDescription texture, void *) {
            RynGlContext_perform([&](RynGlContext) { glDeleteTextures(1, &texture.glTextureName); });
        },
        nullptr);
    // Marks the image as a cube map, which is what makes the node declare the channel as a
    // samplerCube.
    if (image) image->glTextureTarget = GL_TEXTURE_CUBE_MAP;
    return image;
}

TEST_F(MakeImageWithShadertoyDialectTest, AChannelHoldingACubeMapIsASamplerCube) {
    const char *const program = R"(void mainImage(out vec4 c, in vec2 p) {
    if (p.x < 1.0) c = texture(iChannel0, vec3(1, 0, 0));
    else if (p.x < 2.0) c = textureCube(iChannel0, vec3(0, -1, 0));
    else c = texture(iChannel0, vec3(-1, 0, 0));
}
)";
    Node node(program);
    RynImage cube = makeCubeMap();
    ASSERT_NE(cube, nullptr);
    RynImage_retain(cube);
    Inputs in;
    in.width = 3;
    in.height = 1;
    in.channels[0] = cube;
    in.fragmentShader = program;  // as the port holds it: without an event at it
    RynImage image = nullptr;
    std::string log = logOf([&] { image = node.event(in); });
    ASSERT_NE(image, nullptr) << log;
    // Each column looks along one axis: +X red, −Y white, −X green.
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{1, 0, 0, 1})) << "+X";
    EXPECT_EQ(pixelOf(image, 1, 0), (Rgba{1, 1, 1, 1})) << "-Y";
    EXPECT_EQ(pixelOf(image, 2, 0), (Rgba{0, 1, 0, 1})) << "-X";
    // A null channel keeps the cube map; a 2D image makes the channel a sampler2D again.
    in.channels[0] = nullptr;
    // With the channel null the cube-map program still draws.
    ASSERT_NE(node.event(in), nullptr);
    // Released only after the event that no longer passes it.
    RynImage_release(cube);
    RynImage flat = RynImage_makeColorImage({0, 0, 1, 1}, 2, 2);
    RynImage_retain(flat);
    in.channels[0] = flat;
    // No event at the text: the test expects the channel's switch to 2D to rebuild from the text
    // the port now holds.
    in.fragmentShader = "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, vec2(0.5)); }\n";
    log = logOf([&] { image = node.event(in); });
    RynImage_release(flat);
    ASSERT_NE(image, nullptr) << log;
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{0, 0, 1, 1}));
}

TEST_F(MakeImageWithShadertoyDialectTest, AClassicProgramMayUseTheNewerUniforms) {
    // The classic dialect still gets iTime, iFrame and iTimeDelta.
    Node node("void main() { gl_FragColor = vec4(iTime, float(iFrame), iTimeDelta, 1.0); }\n");
    Inputs in;
    in.globalTime = 1.5;
    in.frameRate = 4;
    in.frameTime = 1.5;
    RynImage image = node.event(in);
    ASSERT_NE(image, nullptr);
    // With rate 4 and first frame time 0, frameTime 1.5 is frame 1.5 × 4 = 6, and delta 1/4.
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{1.5, 6, 0.25, 1}));
}

}  // namespace
