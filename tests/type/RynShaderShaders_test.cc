// The built-in shaders: each compiles for its modes, and each draws what it promises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RynHeap.h"
#include "RynImage.h"
#include "RynImageTestSupport.h"
#include "RynShader.h"
#include "RynShaderPrivate.h"
#include "RynShaderShaders.h"
#include "RynShaderTestSupport.h"

namespace {

using ryn::test::drawViewport;
using ryn::test::drawWithShader;
using ryn::test::expectNoGlError;
using ryn::test::expectPixel;
using ryn::test::HeldImage;
using ryn::test::HeldShader;
using ryn::test::makeBgraImage;
using ryn::test::makeRectangleImage;
using ryn::test::ShaderTestFramebuffer;
using ryn::test::ShaderTestVertex;
using ryn::test::solidBgra;
using ryn::test::toByte;

// Opaque white is passed for every colour argument of the built-in table and of the null-image
// checks, so those calls differ only in the shader being made.
const RynColor opaqueWhite{1, 1, 1, 1};

// A new 2 × 2 image of one BGRA colour (count 0: the shader that takes it holds it).
RynImage smallImage(std::array<uint8_t, 4> bgra = {255, 255, 255, 255}) {
    // Every pixel gets the same four bytes; by default all are 255, which is opaque white.
    return makeBgraImage(solidBgra(bgra, 2, 2), 2, 2);
}

// One row per built-in factory, holding what the compile test expects of the shader it makes.
struct BuiltIn {
    // Compared with the shader's own name by string. Two pairs of rows share a name, because the
    // convenience factories for a colour and for an image give the same name as the lit factory.
    const char *name;
    // A lambda, so each call builds a new shader, with new images for the image shaders, inside
    // the GL context.
    std::function<RynShader()> make;
    // True when lines and points have programs as well as triangles. False means only the triangle
    // upload may succeed.
    bool allModes;
    // Compared exactly with the shader's field: 0.5 for the circle and both rounded-rectangle
    // rows, 1 for all others.
    float objectScale;
    // Compared with the shader's transparency flag; only the frosted glass row sets it.
    bool transparent;
};

// Image factories get images made at count 0 through the helpers, so each shader is what holds
// them.
const BuiltIn builtIns[] = {
    {"Default Shader (Checkerboard)", [] { return RynShader_makeDefaultShader(); }, true, 1, false},
    {"Color Shader (Unlit)", [] { return RynShader_makeUnlitColorShader(opaqueWhite); }, true, 1, false},
    {"Circle Shader", [] { return RynShader_makeUnlitCircleShader(opaqueWhite, 0.5); }, true, 0.5f, false},
    {"Checkmark Shader", [] { return RynShader_makeUnlitCheckmarkShader(opaqueWhite, opaqueWhite, 0.1); }, false, 1,
     false},
    {"Rounded Rectangle Shader", [] { return RynShader_makeUnlitRoundedRectangleShader(opaqueWhite, 0.5, 0.5, 2); },
     false, 0.5f, false},
    {"Rounded Rectangle Track Shader",
     [] { return RynShader_makeUnlitRoundedRectangleTrackShader(opaqueWhite, opaqueWhite, 0.5, 0.5, 2, true, 0.5); },
     false, 0.5f, false},
    {"Color Shader (Lit)", [] { return RynShader_makeLitColorShader(opaqueWhite, opaqueWhite, 0.5); }, true, 1, false},
    {"Color Shader (Lit)", [] { return RynShader_make_RynColor(opaqueWhite); }, true, 1, false},
    {"Image Shader (Unlit)", [] { return RynShader_makeUnlitImageShader(smallImage(), 1); }, true, 1, false},
    {"Image Shader (Unlit, AlphaPassthru)",
     [] { return RynShader_makeUnlitAlphaPassthruImageShader(smallImage(), true); }, false, 1, false},
    {"Image Shader (GL_TEXTURE_RECTANGLE)",
     [] {
         // The pixel bytes only need to exist, because this row checks compiling and not colours.
         return RynShader_makeGlTextureRectangleShader(makeRectangleImage(solidBgra({1, 2, 3, 4}, 2, 2)), 1);
     },
     false, 1, false},
    {"Image Shader (GL_TEXTURE_RECTANGLE, AlphaPassthru)",
     [] {
         return RynShader_makeGlTextureRectangleAlphaPassthruShader(makeRectangleImage(solidBgra({1, 2, 3, 4}, 2, 2)),
                                                                    false);
     },
     false, 1, false},
    {"Image Shader (Lit)", [] { return RynShader_makeLitImageShader(smallImage(), 1, opaqueWhite, 0.5); }, true, 1,
     false},
    {"Image Shader (Lit)", [] { return RynShader_make_RynImage(smallImage()); }, true, 1, false},
    {"Image Details Shader (Lit)",
     [] { return RynShader_makeLitImageDetailsShader(smallImage(), 1, smallImage(), smallImage()); }, true, 1, false},
    {"Linear Gradient Shader", [] { return RynShader_makeLinearGradientShader(); }, false, 1, false},
    {"Radial Gradient Shader", [] { return RynShader_makeRadialGradientShader(); }, false, 1, false},
    {"Frosted Glass Shader", [] { return RynShader_makeFrostedGlassShader(); }, true, 1, true},
};

// Compiled without a single compiler message, for every mode the shader offers; the other modes have no program.
TEST(RynShaderShaders, EveryBuiltInCompilesCleanlyForItsModes) {
    // Uploading needs a current GL context, which RynGlContext_perform supplies to the lambda.
    RynGlContext_perform([](RynGlContext context) {
        for (const BuiltIn &builtIn : builtIns) {
            // Rows that share a name give the same trace, so a failure in one of them is told
            // apart by the factory only.
            SCOPED_TRACE(builtIn.name);
            // Holds one retain for this row; the shader is released when the iteration ends.
            HeldShader shader(builtIn.make());
            EXPECT_STREQ(shader->name, builtIn.name);
            EXPECT_EQ(shader->objectScale, builtIn.objectScale);
            EXPECT_EQ(shader->isTransparent, builtIn.transparent);
            for (RynMesh_ElementAssemblyMethod mode :
                 {RynMesh_IndividualTriangles, RynMesh_IndividualLines, RynMesh_Points}) {
                // Triangles are always offered; lines and points only for rows with allModes.
                bool offered = mode == RynMesh_IndividualTriangles || builtIn.allModes;
                RynShaderIssues issues;
                // Checked both ways: an offered mode must upload, and a mode that is not offered
                // must fail to upload.
                EXPECT_EQ(RynShader_upload(shader, mode, context, &issues), offered) << mode;
                // Even a refused mode must leave the issues empty, so a missing program is never
                // reported as a compiler message.
                EXPECT_TRUE(issues.isEmpty()) << mode << ": " << issues.text();
                // Only the widened modes go through a geometry stage, so only they are asked for
                // an output count.
                if (offered && mode != RynMesh_IndividualTriangles) {
                    // Two output primitives for each input point or line, which fits the two
                    // triangles of the square or quad that the unlit colour test draws.
                    EXPECT_EQ(RynShader_getExpectedOutputPrimitiveCount(shader, mode), 2u);
                }
            }
        }
        // Checked once after all rows, so a GL error from any upload fails the test.
        expectNoGlError();
    });
}

TEST(RynShaderShaders, TheCheckerboardAlternatesItsTwoCellColoursAndDimsBackFaces) {
    RynGlContext_perform([](RynGlContext context) {
        // At 64 × 64 the 8-pixel cells form an 8 × 8 board.
        ShaderTestFramebuffer target(context, 64, 64);
        RynShader shader = RynShader_makeDefaultShader();
        // The quad covers the whole target, so every pixel's (s, t) is its centre over 64.
        ASSERT_TRUE(drawViewport(context, shader));
        // Cells are 8 pixels; (s, t) at a pixel's centre. Cells where both indices have the same parity are
        // (1 − s, t, 1), the others (0.75 − s, t − 0.25, 0.75).
        auto expected = [](int x, int y, double brightness) -> std::array<int, 4> {
            // For example, pixel 3 gives 3.5 / 64 ≈ 0.0547.
            double s = (x + 0.5) / 64, t = (y + 0.5) / 64;
            // Integer division gives the cell index. (3, 3) is cell 0 + 0, even; (11, 3) is 1 + 0,
            // odd; (44, 44) is 5 + 5, even.
            bool even = (x / 8 + y / 8) % 2 == 0;
            // For (3, 3) at full brightness: (1 − 0.0547) × 255 → 241, 0.0547 × 255 → 14, blue
            // 255.
            return even ? std::array<int, 4>{toByte((1 - s) * brightness), toByte(t * brightness), toByte(brightness),
                                             255}
                        : std::array<int, 4>{toByte((0.75 - s) * brightness), toByte((t - 0.25) * brightness),
                                             toByte(0.75 * brightness), 255};
        };
        // The samples cover both parities: (36, 44) and (4, 60) are odd cells, (44, 44) is even.
        for (auto [x, y] : {std::pair{3, 3}, {11, 3}, {3, 11}, {36, 44}, {44, 44}, {4, 60}})
            expectPixel(target.pixel(x, y), expected(x, y, 1));

        // The quad mirrored left to right shows its back: a quarter as bright, the cells mirrored.
        std::vector<ShaderTestVertex> mirrored = ryn::test::viewportQuad();
        // Negating x reverses the winding of the strip, so the rasteriser sees the back of the
        // quad.
        for (ShaderTestVertex &vertex : mirrored)
            vertex.position[0] = -vertex.position[0];
        // The same strip primitive as the viewport quad; only the positions changed.
        ASSERT_TRUE(drawWithShader(context, shader, RynMesh_IndividualTriangles, mirrored, GL_TRIANGLE_STRIP));
        // Mirrored, screen pixel 63 − x shows what pixel x showed before, at a quarter of the
        // brightness.
        for (auto [x, y] : {std::pair{3, 3}, {11, 3}, {44, 44}})
            expectPixel(target.pixel(63 - x, y), expected(x, y, 0.25));
        expectNoGlError();
    });
}

// Points become squares and lines quads of the same colour, through the widening geometry stages.
TEST(RynShaderShaders, TheUnlitColourDrawsTrianglesLinesAndPoints) {
    // Half-transparent green, so the shader must not report itself opaque.
    HeldShader shader(RynShader_makeUnlitColorShader(RynColor{0, 1, 0, 0.5f}));
    EXPECT_FALSE(RynShader_isOpaque(shader));
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 32, 32);
        // 0.5 × 255 = 127.5, which rounds to 128 in both the green channel and alpha.
        const std::array<int, 4> green{0, 128, 0, 128}, none{0, 0, 0, 0};
        // The full quad first: opposite corners (0, 0) and (31, 31) must both be green.
        ASSERT_TRUE(drawViewport(context, shader));
        expectPixel(target.pixel(0, 0), green);
        expectPixel(target.pixel(31, 31), green);

        // Cleared between draws so that pixels outside the widened shape read as transparent
        // black.
        target.clear(0, 0, 0, 0);
        // One point at the centre. Half size 0.5 in clip space spans −0.5…0.5, which maps through
        // (x + 1) / 2 × 32 to pixels 8…23.
        ASSERT_TRUE(drawWithShader(context, shader, RynMesh_Points, {{{0, 0, 0, 1}, {0, 0, 0, 0}}}, GL_POINTS, 0.5f));
        expectPixel(target.pixel(16, 16), green);
        expectPixel(target.pixel(10, 21), green);  // inside the square of half size 0.5: pixels 8…23
        // Pixel 4 lies left of the square, and pixel 28 in the next check lies above it.
        expectPixel(target.pixel(4, 16), none);
        expectPixel(target.pixel(16, 28), none);

        target.clear(0, 0, 0, 0);
        // A horizontal line from −0.5 to 0.5. Half size 0.25 widens it across y to −0.25…0.25 in
        // clip space.
        ASSERT_TRUE(drawWithShader(context, shader, RynMesh_IndividualLines,
                                   {{{-0.5f, 0, 0, 1}, {0, 0, 0, 0}}, {{0.5f, 0, 0, 1}, {1, 0, 0, 0}}}, GL_LINES,
                                   0.25f));
        expectPixel(target.pixel(16, 16), green);
        expectPixel(target.pixel(10, 18), green);  // along x from 8 to 23, across y from 12 to 19
        // 24 is just beyond the quad's top row 19, and x = 4 in the next check is before its start
        // at 8.
        expectPixel(target.pixel(16, 24), none);
        expectPixel(target.pixel(4, 16), none);
        expectNoGlError();
    });
}

TEST(RynShaderShaders, ShapesCoverWhatTheirRowsSay) {
    // In the track rows blue is passed first and red second. The samples show red as the filled
    // part and blue as the rest.
    const RynColor red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // Expected RGBA bytes; none is the cleared transparent black.
    const std::array<int, 4> redPixel{255, 0, 0, 255}, bluePixel{0, 0, 255, 255}, none{0, 0, 0, 0};
    // Each case makes its own shader and lists texture coordinates (s, t) with the pixel expected
    // there.
    const struct {
        const char *what;
        std::function<RynShader()> make;
        // Each pair is the (s, t) point to read, then the expected RGBA.
        std::vector<std::pair<std::array<float, 2>, std::array<int, 4>>> samples;
    } cases[] = {
        // A sharp disc: the soft edge closes in on 2 × distance = 0.5.
        {"circle",
         [&] { return RynShader_makeUnlitCircleShader(red, 1); },
         {{{0.5f, 0.5f}, redPixel}, {{0.5f, 0.7f}, redPixel}, {{0.5f, 0.8f}, none}, {{0.05f, 0.05f}, none}}},
        // Soft: no sharp edge, full only at the centre, half way at 2 × distance = 0.5.
        {"soft circle",
         [&] { return RynShader_makeUnlitCircleShader(red, -3); },
         {{{0.5f, 0.5f}, redPixel}, {{0.5f, 0.745f}, {131, 0, 0, 131}}, {{0.5f, 0.99f}, none}}},
        // The check mark: inside its V, outlined along its edges, empty around it.
        {"check mark",
         [&] { return RynShader_makeUnlitCheckmarkShader(red, blue, 0.02); },
         {{{0.37f, 0.3f}, redPixel},
          {{0.75f, 0.75f}, redPixel},
          {{0.91f, 0.81f}, bluePixel},
          {{0.1f, 0.9f}, none},
          {{0.9f, 0.2f}, none},
          {{0.37f, 0.6f}, none}}},
        // The rectangle spans 0.25…0.75; sharp and not round, its corner is filled.
        {"rounded rectangle",
         [&] { return RynShader_makeUnlitRoundedRectangleShader(red, 1, 0, 1); },
         {{{0.5f, 0.5f}, redPixel}, {{0.27f, 0.27f}, redPixel}, {{0.2f, 0.5f}, none}, {{0.5f, 0.8f}, none}}},
        // Fully round: the corner is cut away.
        {"round rectangle",
         [&] { return RynShader_makeUnlitRoundedRectangleShader(red, 1, 1, 1); },
         {{{0.5f, 0.5f}, redPixel}, {{0.27f, 0.27f}, none}, {{0.26f, 0.5f}, redPixel}}},
        // A horizontal track half done: active colour on the left half, background on the right.
        {"track",
         [&] { return RynShader_makeUnlitRoundedRectangleTrackShader(blue, red, 1, 0, 1, true, 0.5); },
         {{{0.35f, 0.5f}, redPixel}, {{0.65f, 0.5f}, bluePixel}, {{0.1f, 0.5f}, none}}},
        // Vertically it fills from the bottom.
        {"vertical track",
         [&] { return RynShader_makeUnlitRoundedRectangleTrackShader(blue, red, 1, 0, 1, false, 0.25); },
         {{{0.5f, 0.3f}, redPixel}, {{0.5f, 0.5f}, bluePixel}}},
    };
    // All cases share one context and one framebuffer; each draw replaces the previous one only
    // after a clear.
    RynGlContext_perform([&](RynGlContext context) {
        // At 100 × 100, pixelAt turns s = 0.37 into pixel 37, so the listed coordinates read
        // directly as pixels.
        ShaderTestFramebuffer target(context, 100, 100);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            // Held only for this case, so each shader is released before the next is made.
            HeldShader shader(c.make());
            // Without this clear, a sample expected to be empty would see the previous shape.
            target.clear(0, 0, 0, 0);
            ASSERT_TRUE(drawViewport(context, shader));
            for (const auto &[at, expected] : c.samples) {
                SCOPED_TRACE(std::to_string(at[0]) + ", " + std::to_string(at[1]));
                // The tolerance is 4, wider than the default 2, for the soft edges of the shapes.
                expectPixel(target.pixelAt(at[0], at[1]), expected, 4);
            }
        }
        expectNoGlError();
    });
}

// With the default lighting (ambient 0.25, a light of 0.75 from (−1, 1, 1)) a surface facing +z receives
// 0.25 + 0.75 / √3; a highlight colour of alpha 0 adds nothing.
TEST(RynShaderShaders, TheLitColourIsLitByTheDefaultLighting) {
    // 0.75 / √3 ≈ 0.433, so the surface receives about 0.683.
    const double light = 0.25 + 0.75 / std::sqrt(3.);
    // The highlight's alpha of 0 leaves only the diffuse term in the drawn colour; shininess is
    // 0.5.
    HeldShader shader(RynShader_makeLitColorShader(RynColor{0.8f, 0.4f, 0.2f, 1}, RynColor{1, 1, 1, 0}, 0.5));
    // The name is checked before the value, so a reordering of the uniforms fails on the name, not
    // on an unrelated number.
    EXPECT_STREQ(shader->uniforms[2].name, "specularPower");
    // With shininess 0.5 the power is 1 / 0.5001 ≈ 1.9996. The 0.0001 keeps shininess 1 from
    // dividing by zero.
    EXPECT_DOUBLE_EQ(shader->uniforms[2].value.real, 1 / (1.0001 - 0.5));

    // The colour's own lit shader: a white highlight, shininess 0.9.
    HeldShader shiny(RynShader_make_RynColor(RynColor{0.8f, 0.4f, 0.2f, 1}));
    EXPECT_STREQ(shiny->uniforms[1].name, "specularColor");
    // All four floats of the highlight colour are compared: opaque white.
    EXPECT_EQ(std::vector<float>(shiny->uniforms[1].value.floats, shiny->uniforms[1].value.floats + 4),
              (std::vector<float>{1, 1, 1, 1}));
    // With shininess 0.9 the power is 1 / 0.1001 ≈ 9.99.
    EXPECT_DOUBLE_EQ(shiny->uniforms[2].value.real, 1 / (1.0001 - 0.9));
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 16, 16);
        // 0.8, 0.4 and 0.2 times 0.683 give the bytes 139, 70 and 35.
        const std::array<int, 4> lit{toByte(0.8 * light), toByte(0.4 * light), toByte(0.2 * light), 255};
        ASSERT_TRUE(drawViewport(context, shader));
        expectPixel(target.pixel(8, 8), lit);
        target.clear(0, 0, 0, 0);
        // On a 16 × 16 target a point of half size 0.5 covers pixels 4…11. The centre gets the
        // same lit colour, and (1, 1) stays clear.
        ASSERT_TRUE(drawWithShader(context, shader, RynMesh_Points, {{{0, 0, 0, 1}, {0, 0, 0, 0}}}, GL_POINTS, 0.5f));
        expectPixel(target.pixel(8, 8), lit);
        expectPixel(target.pixel(1, 1), {0, 0, 0, 0});

        expectNoGlError();
    });
}

TEST(RynShaderShaders, GradientStripsInterpolatePremultipliedColours) {
    // The list is made at count 0 and retained here; the release at the end of the test balances
    // it.
    RynList_RynColor colors = RynListCreate_RynColor();
    RynList_RynColor_retain(colors);
    RynListAppendValue_RynColor(colors, RynColor{1, 0, 0, 1});
    RynListAppendValue_RynColor(colors, RynColor{0, 0, 1, 1});
    ryn::shader::GradientStrip strip = ryn::shader::makeGradientStrip(colors);
    EXPECT_TRUE(strip.opaque);
    EXPECT_EQ(strip.colorCount, 2u);
    // Each gap between neighbouring colours takes 16 texels, plus one for the end: 2 colours give
    // 17 and 3 colours give 33.
    EXPECT_EQ(strip.texelCount, 17u);
    // Opaque strips store 3 bytes per texel, in BGR order.
    ASSERT_EQ(strip.texels.size(), 17u * 3);
    // Reads texel k as its three BGR bytes.
    auto bgr = [&](size_t k) {
        return std::vector<int>{strip.texels[k * 3], strip.texels[k * 3 + 1], strip.texels[k * 3 + 2]};
    };
    // Texel 0 is pure red, so in BGR it reads blue 0, green 0, red 255.
    EXPECT_EQ(bgr(0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(bgr(4), (std::vector<int>{63, 0, 191}));   // a quarter of the way: 63.75, 191.25 truncated
    EXPECT_EQ(bgr(8), (std::vector<int>{127, 0, 127}));  // half way: 127.5 truncated
    EXPECT_EQ(bgr(16), (std::vector<int>{255, 0, 0}));

    // A colour that isn't opaque gives 4 bytes per texel; channels blend weighted by alpha.
    RynListAppendValue_RynColor(colors, RynColor{0, 1, 0, 0});
    strip = ryn::shader::makeGradientStrip(colors);
    EXPECT_FALSE(strip.opaque);
    EXPECT_EQ(strip.texelCount, 33u);
    ASSERT_EQ(strip.texels.size(), 33u * 4);
    auto bgra = [&](size_t k) {
        return std::vector<int>{strip.texels[k * 4], strip.texels[k * 4 + 1], strip.texels[k * 4 + 2],
                                strip.texels[k * 4 + 3]};
    };
    // Texel 16 is the second colour stop, opaque blue.
    EXPECT_EQ(bgra(16), (std::vector<int>{255, 0, 0, 255}));
    // Half way the alpha is 127. Green's weight is its own alpha of 0, so only blue's
    // premultiplied half remains.
    EXPECT_EQ(bgra(24), (std::vector<int>{127, 0, 0, 127}));  // half way to transparent green: no green at all
    // The last texel is the transparent stop; premultiplied, every byte is 0.
    EXPECT_EQ(bgra(32), (std::vector<int>{0, 0, 0, 0}));

    // One colour: one texel. None: one transparent texel.
    RynList_RynColor one = RynListCreateWithCount_RynColor(1, RynColor{0, 1, 0, 1});
    RynList_RynColor_retain(one);
    strip = ryn::shader::makeGradientStrip(one);
    // One colour gives a single BGR texel: green only.
    EXPECT_EQ(strip.texels, (std::vector<unsigned char>{0, 255, 0}));
    // A null list still gives a strip, counted as one colour and stored as 4 bytes of transparent
    // black.
    strip = ryn::shader::makeGradientStrip(nullptr);
    EXPECT_EQ(strip.colorCount, 1u);
    EXPECT_EQ(strip.texels, (std::vector<unsigned char>{0, 0, 0, 0}));
    RynList_RynColor_release(one);
    RynList_RynColor_release(colors);
}

TEST(RynShaderShaders, GradientAndGlassValuesAreMappedAsTheirRowsSay) {
    HeldShader linear(RynShader_makeLinearGradientShader());
    // Three opaque white colours; the stripColorCount checked below depends only on how many there
    // are.
    RynList_RynColor colors = RynListCreateWithCount_RynColor(3, RynColor{1, 1, 1, 1});
    // Start (−1, 0), end (1, 0.5), aspect 2, noise 5; the checks below show how each is stored.
    RynShader_setLinearGradientShaderValues(linear, colors, RynPoint2d{-1, 0}, RynPoint2d{1, 0.5f}, 2, 5);
    // Returns the first two floats of the named uniform, or an empty vector when no uniform has
    // that name, so the comparison fails visibly.
    auto floats = [](RynShader shader, const char *name) {
        for (uint32_t i = 0; i < shader->uniformsCount; ++i)
            if (!strcmp(shader->uniforms[i].name, name))
                return std::vector<double>{shader->uniforms[i].value.floats[0], shader->uniforms[i].value.floats[1]};
        return std::vector<double>{};
    };
    // Reads a real or an integer uniform, by its type string, as a double. An unknown name gives
    // NaN, which equals nothing.
    auto real = [](RynShader shader, const char *name) {
        for (uint32_t i = 0; i < shader->uniformsCount; ++i)
            if (!strcmp(shader->uniforms[i].name, name)) {
                const RynShaderUniform &u = shader->uniforms[i];
                return !strcmp(u.type, "RynReal") ? u.value.real : static_cast<double>(u.value.integer);
            }
        return std::nan("");
    };
    // Points are stored as (p + 1) / 2: start (−1, 0) becomes (0, 0.5), and the end's y of 0.5
    // becomes 0.75.
    EXPECT_EQ(floats(linear, "start"), (std::vector<double>{0, 0.5}));
    EXPECT_EQ(floats(linear, "end"), (std::vector<double>{1, 0.75}));
    // The aspect is stored as its reciprocal: 2 becomes 0.5.
    EXPECT_EQ(real(linear, "aspect"), 0.5);
    // A noise of 5 is stored as 0.5, and −5 as 0 in the next call.
    EXPECT_EQ(real(linear, "noiseAmount"), 0.5);
    EXPECT_EQ(real(linear, "inputColorCount"), 3);
    // Three colours give 33 texels, as makeGradientStrip gives.
    EXPECT_EQ(real(linear, "stripColorCount"), 33);
    RynShader_setLinearGradientShaderValues(linear, colors, RynPoint2d{0, 0}, RynPoint2d{1, 0}, 1, -5);
    EXPECT_EQ(real(linear, "noiseAmount"), 0);

    HeldShader radial(RynShader_makeRadialGradientShader());
    // The centre (0.5, −0.5) maps as above to (0.75, 0.25). Radius 1 is stored as 0.5, and 640 ×
    // 480 gives the scale (1, 0.75).
    RynShader_setRadialGradientShaderValues(radial, colors, RynPoint2d{0.5f, -0.5f}, 1, 640, 480, 0);
    EXPECT_EQ(floats(radial, "center"), (std::vector<double>{0.75, 0.25}));
    EXPECT_EQ(real(radial, "radius"), 0.5);
    EXPECT_EQ(floats(radial, "scale"), (std::vector<double>{1, 0.75}));
    // A negative radius is stored as 0.
    RynShader_setRadialGradientShaderValues(radial, colors, RynPoint2d{0, 0}, -1, 640, 480, 0);
    EXPECT_EQ(real(radial, "radius"), 0);

    HeldShader glass(RynShader_makeFrostedGlassShader());
    EXPECT_FALSE(RynShader_isOpaque(glass));
    // Arguments in order: colour, brightness 2, noise position (1, −1), time 3, amount 20, scale
    // 0, aberration 5, iterations 0, levels −2, roughness 0.5, spacing 2.
    RynShader_setFrostedGlassShaderValues(glass, RynColor{0.5f, 1, 0.25f, 0.5f}, 2, RynPoint2d{1, -1}, 3, 20, 0, 5, 0,
                                          -2, 0.5, 2);
    std::vector<double> color = floats(glass, "color");
    EXPECT_EQ(color, (std::vector<double>{1, 2}));  // rgb × brightness, not premultiplied
    // The position (1, −1) is stored as (1, 0).
    EXPECT_EQ(floats(glass, "noisePosition"), (std::vector<double>{1, 0}));
    EXPECT_EQ(real(glass, "noiseTime"), 3);
    // An amount of 20 is stored as 2, and an aberration of 5 also as 2.
    EXPECT_EQ(real(glass, "noiseAmount"), 2);
    EXPECT_DOUBLE_EQ(real(glass, "noiseScale"), 1e6);  // a scale of 0 is taken as 1e-6
    EXPECT_EQ(real(glass, "chromaticAberration"), 2);
    // Iterations 0 and levels −2 are both stored as 1.
    EXPECT_EQ(real(glass, "iterations"), 1);
    EXPECT_EQ(real(glass, "levels"), 1);
    EXPECT_EQ(real(glass, "roughness"), 0.5);
    EXPECT_EQ(real(glass, "spacing"), 2);
    RynRetain(colors);
    RynRelease(colors);
}

TEST(RynShaderShaders, ImageShadersWithoutTheirImagesAreNull) {
    // A retained image, so the details shader can be given two valid images and one null.
    HeldImage image(smallImage());
    EXPECT_EQ(RynShader_makeGlTextureRectangleShader(nullptr, 1), nullptr);
    EXPECT_EQ(RynShader_makeGlTextureRectangleAlphaPassthruShader(nullptr, true), nullptr);
    EXPECT_EQ(RynShader_makeLitImageShader(nullptr, 1, opaqueWhite, 0.5), nullptr);
    EXPECT_EQ(RynShader_make_RynImage(nullptr), nullptr);
    // Each of the three image arguments is tried as null in turn; any one of them missing gives no
    // shader.
    EXPECT_EQ(RynShader_makeLitImageDetailsShader(nullptr, 1, image.get(), image.get()), nullptr);
    EXPECT_EQ(RynShader_makeLitImageDetailsShader(image.get(), 1, nullptr, image.get()), nullptr);
    EXPECT_EQ(RynShader_makeLitImageDetailsShader(image.get(), 1, image.get(), nullptr), nullptr);
    // The unlit ones accept no image: their sampler reads nothing.
    HeldShader unlit(RynShader_makeUnlitImageShader(nullptr, 1));
    EXPECT_EQ(RynShader_getUniform_RynImage(unlit, "texture"), nullptr);
}

// 2 × 2 BGRA pixels, rows bottom-up; the top right one is fully transparent.
const std::vector<uint8_t> picture = {
    0,   0, 255, 255, /**/ 0, 255, 0, 255,  // bottom: red, green
    255, 0, 0,   255, /**/ 0, 0,   0, 0,    // top: blue, transparent
};

// RGBA of pixel (x, y) of the picture, optionally upside down, times `alpha`.
std::array<int, 4> pictureAt(int x, int y, bool flip = false, double alpha = 1) {
    // The byte index is (row × 2 + x) × 4. Flipping reads row 1 − y, so unflipped (1, 1) reaches
    // byte 12, the transparent texel.
    const uint8_t *p = &picture[static_cast<size_t>(((flip ? 1 - y : y) * 2 + x) * 4)];
    // Reorders BGRA into RGBA and scales every channel, alpha included, so red at 0.5 becomes
    // (128, 0, 0, 128).
    return {toByte(p[2] / 255. * alpha), toByte(p[1] / 255. * alpha), toByte(p[0] / 255. * alpha),
            toByte(p[3] / 255. * alpha)};
}

TEST(RynShaderShaders, ImageShadersDrawTheirImages) {
    RynGlContext_perform([](RynGlContext context) {
        // At 2 × 2, each pixel centre is a texel centre, so pixel (x, y) shows texel (x, y).
        ShaderTestFramebuffer target(context, 2, 2);
        // Opaque blue, the colour each draw is made over.
        const std::array<int, 4> background{0, 0, 255, 255};
        // Clears to the background first and holds the shader only for its one draw.
        auto drawOverBackground = [&](RynShader made) {
            HeldShader shader(made);
            target.clear(0, 0, 1, 1);
            EXPECT_TRUE(drawViewport(context, shader));
        };

        // Unlit: times alpha, and fully transparent texels aren't drawn at all.
        drawOverBackground(RynShader_makeUnlitImageShader(makeBgraImage(picture, 2, 2), 0.5));
        expectPixel(target.pixel(0, 0), pictureAt(0, 0, false, 0.5));
        expectPixel(target.pixel(1, 0), pictureAt(1, 0, false, 0.5));
        expectPixel(target.pixel(0, 1), pictureAt(0, 1, false, 0.5));
        // The transparent texel leaves the blue background as it was.
        expectPixel(target.pixel(1, 1), background);

        // Straight copies, transparent texels included, upside down when asked.
        for (bool flip : {false, true}) {
            SCOPED_TRACE(flip ? "flipped" : "upright");
            // Passthru replaces every pixel, so the transparent texel reads (0, 0, 0, 0) instead
            // of the background.
            drawOverBackground(RynShader_makeUnlitAlphaPassthruImageShader(makeBgraImage(picture, 2, 2), flip));
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y)
                    expectPixel(target.pixel(x, y), pictureAt(x, y, flip));
            drawOverBackground(RynShader_makeGlTextureRectangleAlphaPassthruShader(makeRectangleImage(picture), flip));
            for (int x = 0; x < 2; ++x)
                for (int y = 0; y < 2; ++y)
                    expectPixel(target.pixel(x, y), pictureAt(x, y, flip));
        }

        // A rectangle texture sampled at texture coordinate × size, times alpha.
        drawOverBackground(RynShader_makeGlTextureRectangleShader(makeRectangleImage(picture), 0.5));
        expectPixel(target.pixel(0, 0), pictureAt(0, 0, false, 0.5));
        expectPixel(target.pixel(1, 0), pictureAt(1, 0, false, 0.5));
        expectPixel(target.pixel(0, 1), pictureAt(0, 1, false, 0.5));
        expectPixel(target.pixel(1, 1), background);
        expectNoGlError();
    });
}

// Lit images under the default lighting: facing +z a surface gets 0.25 + 0.75 / √3; a normal image can turn it
// towards the light (−1, 1, 1), which then gives all of 0.25 + 0.75.
TEST(RynShaderShaders, LitImagesAreLitAndTheirNormalImageTurnsTheSurface) {
    // 0.683 × 255 gives about 174 in each channel of the white image.
    const int facing = toByte(0.25 + 0.75 / std::sqrt(3.));
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        {
            // White image, a highlight of alpha 0 and shininess 0.5, so only the diffuse light
            // shows.
            HeldShader shader(RynShader_makeLitImageShader(smallImage(), 1, RynColor{1, 1, 1, 0}, 0.5));
            ASSERT_TRUE(drawViewport(context, shader));
            expectPixel(target.pixel(2, 2), {facing, facing, facing, 255});
        }
        // No highlight: the specular image is transparent. The normal image points straight out: (0.5, 0.5, 1).
        {
            // BGRA {255, 128, 128, 255} is RGB (128, 128, 255), close to (0.5, 0.5, 1).
            HeldShader shader(RynShader_makeLitImageDetailsShader(smallImage(), 1, smallImage({0, 0, 0, 0}),
                                                                  smallImage({255, 128, 128, 255})));
            ASSERT_TRUE(drawViewport(context, shader));
            // The tolerance is 3 because 128 / 255 is not exactly 0.5.
            expectPixel(target.pixel(2, 2), {facing, facing, facing, 255}, 3);
        }
        // Towards the light: (−1, 1, 1) / √3 encoded as ((x + 1) / 2, (y + 1) / 2, z).
        {
            // Each component of the unit vector towards (−1, 1, 1) is 1 / √3 ≈ 0.577.
            const double c = 1 / std::sqrt(3.);
            // Rounds to the nearest byte.
            auto byte = [](double v) { return static_cast<uint8_t>(std::lround(v * 255)); };
            HeldShader shader(
                RynShader_makeLitImageDetailsShader(smallImage(), 1, smallImage({0, 0, 0, 0}),
                                                    smallImage({byte(c), byte((c + 1) / 2), byte((1 - c) / 2), 255})));
            ASSERT_TRUE(drawViewport(context, shader));
            // Facing the light fully gives 0.25 + 0.75 = 1, which is 255 in every channel.
            expectPixel(target.pixel(2, 2), {255, 255, 255, 255}, 3);
        }
        expectNoGlError();
    });
}

TEST(RynShaderShaders, TheGradientStripIsAnImageOfItsTexels) {
    HeldShader shader(RynShader_makeLinearGradientShader());
    RynList_RynColor colors = RynListCreate_RynColor();
    RynList_RynColor_retain(colors);
    RynListAppendValue_RynColor(colors, RynColor{1, 0, 0, 1});
    // Half-transparent blue makes the strip RGBA and the shader non-opaque.
    RynListAppendValue_RynColor(colors, RynColor{0, 0, 1, 0.5f});
    RynShader_setLinearGradientShaderValues(shader, colors, RynPoint2d{-1, 0}, RynPoint2d{1, 0}, 1, 0);
    // Setting the values builds the strip image and stores it in the gradientStrip uniform.
    RynImage strip = RynShader_getUniform_RynImage(shader, "gradientStrip");
    ASSERT_NE(strip, nullptr);
    // Two colours give 17 texels in a single row.
    EXPECT_EQ(strip->pixelsWide, 17u);
    EXPECT_EQ(strip->pixelsHigh, 1u);
    EXPECT_EQ(strip->glInternalFormat, static_cast<GLenum>(GL_RGBA));
    EXPECT_FALSE(RynShader_isOpaque(shader));
    // The image's bytes must match makeGradientStrip's texels for the same colours.
    std::vector<uint8_t> expected = ryn::shader::makeGradientStrip(colors).texels;
    // Read back as BGRA, the byte order makeGradientStrip uses: 17 × 4 bytes.
    const unsigned char *texels = RynImage_getBuffer(strip, GL_BGRA);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 17 * 4), expected);

    // Opaque colours give an image without alpha.
    RynListSetValue_RynColor(colors, RynColor{0, 0, 1, 1}, 2, false);
    // Setting the values again rebuilds the image, so its format follows the changed colours.
    RynShader_setLinearGradientShaderValues(shader, colors, RynPoint2d{-1, 0}, RynPoint2d{1, 0}, 1, 0);
    // Once every colour is opaque, the image is RGB and the shader opaque.
    EXPECT_EQ(RynShader_getUniform_RynImage(shader, "gradientStrip")->glInternalFormat, static_cast<GLenum>(GL_RGB));
    EXPECT_TRUE(RynShader_isOpaque(shader));
    RynList_RynColor_release(colors);
}

// Red to blue, eased with smoothstep between the two.
std::array<int, 4> redToBlue(double position) {
    // Clamped to 0…1, so points beyond the ends keep the end colours.
    double x = std::fmin(std::fmax(position, 0.), 1.);
    // For example, 0.25 eases to 0.0625 × 2.5 = 0.156, giving red 215 and blue 40.
    double eased = x * x * (3 - 2 * x);
    return {toByte(1 - eased), 0, toByte(eased), 255};
}

TEST(RynShaderShaders, GradientsColourByPositionAlongTheLineOrFromTheCentre) {
    RynList_RynColor colors = RynListCreate_RynColor();
    RynList_RynColor_retain(colors);
    RynListAppendValue_RynColor(colors, RynColor{1, 0, 0, 1});
    RynListAppendValue_RynColor(colors, RynColor{0, 0, 1, 1});
    RynGlContext_perform([&](RynGlContext context) {
        {
            // Left to right across a 64 × 32 image; its aspect doesn't matter along x.
            ShaderTestFramebuffer target(context, 64, 32);
            HeldShader linear(RynShader_makeLinearGradientShader());
            // Aspect 2 matches the 64 × 32 target.
            RynShader_setLinearGradientShaderValues(linear, colors, RynPoint2d{-1, 0}, RynPoint2d{1, 0}, 2, 0);
            ASSERT_TRUE(drawViewport(context, linear));
            for (int x : {0, 16, 32, 48, 63})
                expectPixel(target.pixel(x, 10), redToBlue((x + 0.5) / 64), 4);
            // Bottom to top: the line spans y −0.5…0.5 of this image, which is its full height.
            RynShader_setLinearGradientShaderValues(linear, colors, RynPoint2d{0, -0.5f}, RynPoint2d{0, 0.5f}, 2, 0);
            ASSERT_TRUE(drawViewport(context, linear));
            for (int y : {0, 8, 16, 31})
                expectPixel(target.pixel(5, y), redToBlue((y + 0.5) / 32), 4);
        }
        {
            // From the centre out to radius 1 (half the width) of a 64 × 32 image: red in the middle, blue beyond.
            ShaderTestFramebuffer target(context, 64, 32);
            HeldShader radial(RynShader_makeRadialGradientShader());
            // Radius 1 on a 64 × 32 viewport, centred at the origin.
            RynShader_setRadialGradientShaderValues(radial, colors, RynPoint2d{0, 0}, 1, 64, 32, 0);
            ASSERT_TRUE(drawViewport(context, radial));
            for (auto [x, y] : {std::pair{32, 16}, {40, 16}, {48, 16}, {32, 24}, {0, 0}}) {
                // Distance in the system's coordinates over the radius: x runs −1…1 and y −0.5…0.5.
                double dx = (x + 0.5) / 32 - 1, dy = ((y + 0.5) / 32 - 0.5);
                expectPixel(target.pixel(x, y), redToBlue(std::hypot(dx, dy)), 4);
            }
        }
        expectNoGlError();
    });
    RynList_RynColor_release(colors);
}

// The glass shows what was behind, tinted; with uniform surroundings the noise displaces nothing visible.
TEST(RynShaderShaders, FrostedGlassTintsWhatLiesBehind) {
    // One shader held through all draws; each iteration only changes its values.
    HeldShader glass(RynShader_makeFrostedGlassShader());
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 32, 32);
        // Behind is the clear colour (0.2, 0.4, 0.6). Tinted is that times the tint (1, 0.5, 1),
        // which halves green to 51.
        const std::array<int, 4> tinted{51, 51, 153, 255}, behind{51, 102, 153, 255};
        // Noise 0 and 3 must give the same pixels, because the surroundings are one colour.
        for (double noiseAmount : {0., 3.}) {
            SCOPED_TRACE(noiseAmount);
            RynShader_setFrostedGlassShaderValues(glass, RynColor{1, 0.5f, 1, 1}, 1, RynPoint2d{0, 0}, 0.5, noiseAmount,
                                                  0.1, 1, 4, 3, 0.5, 2);
            // Cleared before each draw; the glass shows what was drawn before it.
            target.clear(0.2f, 0.4f, 0.6f, 1);
            ASSERT_TRUE(drawViewport(context, glass));
            expectPixel(target.pixel(3, 3), tinted);
            expectPixel(target.pixel(16, 20), tinted);
        }

        // As a point: glass where the square is, the surroundings untouched.
        target.clear(0.2f, 0.4f, 0.6f, 1);
        // Half size 0.25 on 32 pixels covers pixels 12…19. (16, 16) lies inside, and (2, 2) lies
        // outside and keeps the clear colour.
        ASSERT_TRUE(drawWithShader(context, glass, RynMesh_Points, {{{0, 0, 0, 1}, {0, 0, 0, 0}}}, GL_POINTS, 0.25f));
        expectPixel(target.pixel(16, 16), tinted);
        expectPixel(target.pixel(2, 2), behind);
        expectNoGlError();
    });
}

}  // namespace
