// A Shadertoy-style fragment program (rings of coloured arcs turning with time) rendered at 640x480 and 16 bits per
// channel, as the Make Image with Shadertoy node renders it; its pixels are checked against the same arithmetic here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RynImageRenderer.h"
#include "RynLibraryTestSupport.h"

namespace {

using HeldImage = ryn::test::Held<RynImage>;
using HeldShader = ryn::test::Held<RynShader>;

const char *const vertexSource = "#version 120\nattribute vec4 position;\nvoid main() { gl_Position = position; }\n";

const char *const header =
    "#version 120\n"
    "uniform vec3 iResolution;\n"
    "uniform float iGlobalTime;\n"
    "uniform vec4 iMouse;\n"
    "uniform float iChannelTime[4];\n"
    "uniform vec3 iChannelResolution[4];\n"
    "uniform sampler2D iChannel0;\n"
    "uniform sampler2D iChannel1;\n"
    "uniform sampler2D iChannel2;\n"
    "uniform sampler2D iChannel3;\n"
    "uniform vec4 iDate;\n"
    "const float iSampleRate = 44100.;\n"
    "#line 0\n";

const char *const rings = R"(
void main() {
    vec2 p = (gl_FragCoord.xy - 0.5 * iResolution.xy) / iResolution.y;
    float radius = length(p);
    float ring = floor(radius * 10.0);
    float turn = iGlobalTime * (mod(ring, 2.0) * 2.0 - 1.0) * (0.5 + 0.1 * ring);
    float arcs = 3.0 + ring;
    float inArc = step(0.35, fract((atan(p.y, p.x) + turn) / 6.2831853 * arcs));
    float across = fract(radius * 10.0);
    float band = smoothstep(0.05, 0.15, across) * (1.0 - smoothstep(0.85, 0.95, across));
    vec3 hue = 0.5 + 0.5 * cos(6.2831853 * (ring / 7.0 + vec3(0.0, 0.33, 0.67)));
    float shown = inArc * band * step(ring, 4.0) * step(1.0, ring);
    gl_FragColor = vec4(mix(vec3(0.05, 0.05, 0.08), hue, shown), 1.0);
}
)";

/// The program's colour at pixel (x, y) and time t, and whether the pixel lies clear of every edge of the pattern
/// (so that rounding can't tip it either way).
struct Expected {
    double r, g, b;
    bool clear;
};
Expected expectedAt(int x, int y, double t) {
    const double width = 640, height = 480, tau = 6.2831853;
    const double px = (x + 0.5 - 0.5 * width) / height, py = (y + 0.5 - 0.5 * height) / height;
    const double radius = std::hypot(px, py);
    const double ring = std::floor(radius * 10);
    const double turn = t * (std::fmod(ring, 2.0) * 2 - 1) * (0.5 + 0.1 * ring);
    const double arcs = 3 + ring;
    const double arcPhase = (std::atan2(py, px) + turn) / tau * arcs;
    const double inArcPhase = arcPhase - std::floor(arcPhase);
    const double across = radius * 10 - ring;
    const bool inRings = ring >= 1 && ring <= 4;
    const bool shown = inRings && inArcPhase >= 0.35 && across > 0.15 && across < 0.85;
    const bool clear = !inRings || ((across > 0.2 && across < 0.8) && std::fabs(inArcPhase - 0.35) > 0.03 &&
                                    inArcPhase > 0.03 && inArcPhase < 0.97);
    if (!shown) return {0.05, 0.05, 0.08, clear};
    return {0.5 + 0.5 * std::cos(tau * (ring / 7)), 0.5 + 0.5 * std::cos(tau * (ring / 7 + 0.33)),
            0.5 + 0.5 * std::cos(tau * (ring / 7 + 0.67)), clear};
}

RynShader makeShadertoyShader(const std::string &program) {
    RynShader shader = RynShader_make("Shadertoy Fragment Shader");
    shader->isTransparent = true;  // as the node makes it: the output always keeps its alpha channel
    RynShader_addSource(shader, RynMesh_IndividualTriangles, vertexSource, nullptr, (header + program).c_str());
    return shader;
}

class RynImageShadertoyTest : public ryn::test::LibraryTest {};

TEST_F(RynImageShadertoyTest, RingsOfArcsAppearWhereTheProgramPutsThemAndTurnWithTime) {
    HeldShader shader(makeShadertoyShader(rings));
    RynShader_setUniform_RynPoint3d(shader.get(), "iResolution", RynPoint3d{640, 480, 1});
    std::vector<RynImage> frames;
    for (double t : {0.0, 1.7}) {
        SCOPED_TRACE("iGlobalTime " + std::to_string(t));
        RynShader_setUniform_RynReal(shader.get(), "iGlobalTime", t);
        HeldImage image(RynImageRenderer_render(shader.get(), 640, 480, RynImageColorDepth_16));
        ASSERT_NE(image.get(), nullptr);
        EXPECT_EQ(image->glInternalFormat, static_cast<GLenum>(GL_RGBA16F_ARB));
        EXPECT_EQ(image->pixelsWide, 640u);
        EXPECT_EQ(image->pixelsHigh, 480u);

        int arcPixels = 0, backgroundPixels = 0;
        for (int y = 4; y < 480; y += 12)
            for (int x = 4; x < 640; x += 12) {
                Expected expected = expectedAt(x, y, t);
                if (!expected.clear) continue;
                (expected.r == 0.05 ? backgroundPixels : arcPixels) += 1;
                ryn::test::expectBgra(
                    ryn::test::bgraPixel(image.get(), x, y),
                    {static_cast<int>(std::lround(expected.b * 255)), static_cast<int>(std::lround(expected.g * 255)),
                     static_cast<int>(std::lround(expected.r * 255)), 255},
                    2);
                if (HasFailure()) return;
            }
        EXPECT_GT(arcPixels, 200);
        EXPECT_GT(backgroundPixels, 200);
        RynImage_retain(image.get());
        frames.push_back(image.get());
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(RynImage_areEqual(frames[0], frames[1])) << "the arcs turned";
    for (RynImage frame : frames)
        RynImage_release(frame);
}

TEST_F(RynImageShadertoyTest, AProgramThatDoesntCompileGivesNullAndTheNextOneDraws) {
    HeldShader broken(makeShadertoyShader("void main() { gl_FragColor = vec4(iGlobalTime) }\n"));
    std::string log = ryn::test::logOf(
        [&] { EXPECT_EQ(RynImageRenderer_render(broken.get(), 640, 480, RynImageColorDepth_16), nullptr); });
    EXPECT_NE(log.find("0:1("), std::string::npos) << "the compiler counts lines from the program's first: " << log;
    EXPECT_NE(log.find("Error: Failed to get attribute locations."), std::string::npos) << log;

    HeldShader fixed(makeShadertoyShader("void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"));
    HeldImage image(RynImageRenderer_render(fixed.get(), 640, 480, RynImageColorDepth_16));
    ASSERT_NE(image.get(), nullptr);
    ryn::test::expectBgra(ryn::test::bgraPixel(image.get(), 639, 479), {0, 255, 0, 255});
}

}  // namespace
