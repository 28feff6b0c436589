// A Shadertoy-style fragment program (rings of coloured arcs turning with time) rendered at 640x480 and 16 bits per
// channel, as the Make Image with Shadertoy node renders it; its pixels are checked against the same arithmetic here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RynGraphicsTestSupport.h"
#include "RynImageRenderer.h"
#include "RynShadertoyRings.h"
#include "RynTestSupport.h"

namespace {

using HeldImage = ryn::test::Held<RynImage>;
using HeldShader = ryn::test::Held<RynShader>;

using ryn::test::ringsProgram;

/// The program's colour at pixel (x, y) and time t, and whether the pixel lies clear of every edge of the pattern
/// (so that rounding can't tip it either way).
struct Expected {
    double r, g, b;
    bool clear;
};
Expected expectedAt(int x, int y, double t) {
    const double width = 640, height = 480, tau = 6.2831853;
    // Coordinates are taken at the pixel centre, with the origin at the image centre and scaled by
    // the height, so py runs from −0.5 to 0.5. For example, x = 320 and y = 240 give px = 0.5/480.
    const double px = (x + 0.5 - 0.5 * width) / height, py = (y + 0.5 - 0.5 * height) / height;
    const double radius = std::hypot(px, py);
    // Each ring is a tenth of the height wide; a radius of 0.25 falls in ring 2.
    const double ring = std::floor(radius * 10);
    // Even rings turn one way and odd rings the other (ring 2 gives −1, ring 3 gives +1), at a
    // speed of 0.5 + 0.1 × ring.
    const double turn = t * (std::fmod(ring, 2.0) * 2 - 1) * (0.5 + 0.1 * ring);
    // Ring 1 holds 4 arcs, ring 4 holds 7.
    const double arcs = 3 + ring;
    const double arcPhase = (std::atan2(py, px) + turn) / tau * arcs;
    const double inArcPhase = arcPhase - std::floor(arcPhase);
    // The position across the ring, from 0 at its inner edge to 1 at its outer edge.
    const double across = radius * 10 - ring;
    // Only rings 1 to 4 are drawn, which covers radii from 0.1 up to 0.5.
    const bool inRings = ring >= 1 && ring <= 4;
    const bool shown = inRings && inArcPhase >= 0.35 && across > 0.15 && across < 0.85;
    // A pixel counts as clear when it is 0.05 inside the across band and 0.03 away from the arc
    // edges at phase 0.35 and at the wrap from 1 back to 0.
    const bool clear = !inRings || ((across > 0.2 && across < 0.8) && std::fabs(inArcPhase - 0.35) > 0.03 &&
                                    inArcPhase > 0.03 && inArcPhase < 0.97);
    if (!shown) return {0.05, 0.05, 0.08, clear};
    // Each ring gets a colour from a cosine palette, with the three channels offset by a third of
    // a turn.
    return {0.5 + 0.5 * std::cos(tau * (ring / 7)), 0.5 + 0.5 * std::cos(tau * (ring / 7 + 0.33)),
            0.5 + 0.5 * std::cos(tau * (ring / 7 + 0.67)), clear};
}

RynShader makeShadertoyShader(const std::string &program) {
    RynShader shader = RynShader_make("Shadertoy Fragment Shader");
    shader->isTransparent = true;  // as the node makes it: the output always keeps its alpha channel
    RynShader_addSource(shader, RynMesh_IndividualTriangles, ryn::test::shadertoyVertexSource, nullptr,
                        ryn::test::shadertoyFragmentSource(program).c_str());
    return shader;
}

class RynImageShadertoyTest : public ryn::test::GraphicsTest {};

// The expected colour of each sampled pixel is worked out on the CPU by expectedAt, for two values
// of iGlobalTime.
TEST_F(RynImageShadertoyTest, RingsOfArcsAppearWhereTheProgramPutsThemAndTurnWithTime) {
    HeldShader shader(makeShadertoyShader(ringsProgram));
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
        // Every twelfth pixel is sampled, starting at 4, which gives 53 × 40 samples per frame.
        for (int y = 4; y < 480; y += 12)
            for (int x = 4; x < 640; x += 12) {
                Expected expected = expectedAt(x, y, t);
                if (!expected.clear) continue;
                (expected.r == 0.05 ? backgroundPixels : arcPixels) += 1;
                // The expected channels are given in BGRA order and allow a difference of 2.
                ryn::test::expectBgra(
                    ryn::test::bgraPixel(image.get(), x, y),
                    {static_cast<int>(std::lround(expected.b * 255)), static_cast<int>(std::lround(expected.g * 255)),
                     static_cast<int>(std::lround(expected.r * 255)), 255},
                    2);
                // Stops after the first failing pixel rather than reporting every sample.
                if (HasFailure()) return;
            }
        EXPECT_GT(arcPixels, 200);
        EXPECT_GT(backgroundPixels, 200);
        // An extra retain keeps the frame alive after the HeldImage goes out of scope; the loop at
        // the end releases it.
        RynImage_retain(image.get());
        frames.push_back(image.get());
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(RynImage_areEqual(frames[0], frames[1])) << "the arcs turned";
    for (RynImage frame : frames)
        RynImage_release(frame);
}

TEST_F(RynImageShadertoyTest, AProgramThatDoesntCompileGivesNullAndTheNextOneDraws) {
    // The missing semicolon before the closing brace makes the program fail to compile.
    HeldShader broken(makeShadertoyShader("void main() { gl_FragColor = vec4(iGlobalTime) }\n"));
    std::string log = ryn::test::logOf(
        [&] { EXPECT_EQ(RynImageRenderer_render(broken.get(), 640, 480, RynImageColorDepth_16), nullptr); });
    EXPECT_NE(log.find("0:1("), std::string::npos) << "the compiler counts lines from the program's first: " << log;
    EXPECT_NE(log.find("Error: Failed to get attribute locations."), std::string::npos) << log;

    HeldShader fixed(makeShadertoyShader("void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"));
    HeldImage image(RynImageRenderer_render(fixed.get(), 640, 480, RynImageColorDepth_16));
    ASSERT_NE(image.get(), nullptr);
    // The top-right corner pixel, 639 by 479, shows that the next program renders across the whole
    // image.
    ryn::test::expectBgra(ryn::test::bgraPixel(image.get(), 639, 479), {0, 255, 0, 255});
}

}  // namespace
