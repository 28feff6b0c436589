// The noise lookup textures: their texels, and their binding to programs that sample them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "RynShader.h"
#include "RynShaderNoise.h"
#include "RynShaderTestSupport.h"

namespace {

using ryn::test::drawViewport;
using ryn::test::expectNoGlError;
using ryn::test::expectPixel;
using ryn::test::HeldShader;
using ryn::test::ShaderTestFramebuffer;
using ryn::test::uniqueSource;

// Texel (column, row) as blue, green, red, alpha.
std::array<int, 4> texel(const std::vector<uint8_t> &texels, int column, int row) {
    // Rows are 256 texels of 4 bytes. For example, texel (20, 10) starts at byte (10 × 256 + 20) ×
    // 4 = 10320.
    const uint8_t *t = &texels[(static_cast<size_t>(row) * 256 + column) * 4];
    // The bytes are returned in the order they are stored: blue, green, red, alpha.
    return {t[0], t[1], t[2], t[3]};
}

TEST(RynShaderNoise, ThePermutationIsPerlinsReference) {
    const uint8_t *p = ryn::shader::perlinPermutation;
    // A uint8_t has exactly 256 values, so 256 distinct entries means every value from 0 to 255
    // occurs once.
    EXPECT_EQ(std::set<int>(p, p + 256).size(), 256u);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{151, 160, 137, 91}));
    EXPECT_EQ(std::vector<int>(p + 254, p + 256), (std::vector<int>{156, 180}));
}

TEST(RynShaderNoise, TexelsHoldGradientsAndThePermutation) {
    std::vector<uint8_t> perlin = ryn::shader::perlinTexels();
    std::vector<uint8_t> gradient = ryn::shader::gradientTexels();
    ASSERT_EQ(perlin.size(), 256u * 256 * 4);
    ASSERT_EQ(gradient.size(), 256u * 256 * 4);
    // Worked by hand: v = P[(P[row] + column) mod 256]; perlin: rgb = 64 g + 64 of the 3D gradient v mod 16, alpha v;
    // gradient: rgba = 64 g + 64 of the 4D gradient v mod 32. Texels are blue, green, red, alpha.
    const struct {
        int column, row;
        std::array<int, 4> perlin, gradient;
    } cases[] = {
        {0, 0, {64, 128, 0, 17}, {64, 128, 128, 0}},       // v 17: (-1, 1, 0); (1, 1, 0, -1)
        {1, 0, {0, 64, 128, 182}, {64, 0, 0, 128}},        // v 182: (1, 0, -1); (-1, -1, 0, 1)
        {0, 1, {0, 64, 0, 119}, {64, 0, 0, 0}},            // v 119: (-1, 0, -1); (-1, -1, 0, -1)
        {20, 10, {128, 64, 128, 116}, {64, 128, 0, 128}},  // v 116: (1, 0, 1); (-1, 1, 0, 1)
    };
    for (const auto &c : cases) {
        EXPECT_EQ(texel(perlin, c.column, c.row), c.perlin) << c.column << ", " << c.row;
        EXPECT_EQ(texel(gradient, c.column, c.row), c.gradient) << c.column << ", " << c.row;
    }
    // Every gradient component is 0, 64 or 128.
    for (size_t i = 0; i < perlin.size(); ++i) {
        // The perlin alpha byte holds the permutation value itself, which can be anything from 0
        // to 255, so it is skipped. Every gradient byte, alpha included, is a gradient component.
        if (i % 4 != 3) {
            ASSERT_TRUE(perlin[i] == 0 || perlin[i] == 64 || perlin[i] == 128) << i;
        }
        ASSERT_TRUE(gradient[i] == 0 || gradient[i] == 64 || gradient[i] == 128) << i;
    }
}

TEST(RynShaderNoise, TheTexturesAreMadeOnceWithTheirTexels) {
    RynGlContext_perform([](RynGlContext context) {
        GLuint perlin = ryn::shader::perlinTexture(context);
        GLuint gradient = ryn::shader::gradTexture(context);
        ASSERT_NE(perlin, 0u);
        ASSERT_NE(gradient, 0u);
        EXPECT_NE(perlin, gradient);
        // A second call with the same context returns the same texture name instead of making a
        // new texture.
        EXPECT_EQ(ryn::shader::perlinTexture(context), perlin);
        EXPECT_EQ(ryn::shader::gradTexture(context), gradient);

        for (auto [texture, expected] :
             {std::pair{perlin, ryn::shader::perlinTexels()}, std::pair{gradient, ryn::shader::gradientTexels()}}) {
            std::vector<uint8_t> texels(256 * 256 * 4);
            glBindTexture(GL_TEXTURE_2D, texture);
            // Reading back as BGRA with 8_8_8_8_REV yields bytes in the same blue, green, red,
            // alpha order as the generated tables.
            glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
            GLint wrap = 0, filter = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
            glBindTexture(GL_TEXTURE_2D, 0);
            // Comparing with == keeps a failure from printing two vectors of 262144 bytes each.
            EXPECT_TRUE(texels == expected);
            EXPECT_EQ(wrap, GL_REPEAT);
            EXPECT_EQ(filter, GL_NEAREST);
        }
        expectNoGlError();
    });
}

// A program that declares the samplers gets both textures on units of their own.
TEST(RynShaderNoise, ProgramsThatSampleThemGetThemBound) {
    RynShader shader = RynShader_make("Noise");
    HeldShader held(shader);
    const std::string fragment = uniqueSource(R"GLSL(#version 120
uniform sampler2D perlinTexture;
uniform sampler2D gradTexture;
uniform float which;
void main()
{
	// Texel (1, 0) of each.
	vec2 at = vec2(1.5 / 256., .5 / 256.);
	gl_FragColor = which < .5 ? texture2D(perlinTexture, at) : texture2D(gradTexture, at);
}
)GLSL");
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        // A which of 0 picks the perlin texture, and 1 picks the gradient texture.
        RynShader_setUniform_RynReal(shader, "which", 0);
        ASSERT_TRUE(drawViewport(context, shader));
        // Perlin texel (1, 0) is stored as 0, 64, 128, 182, which reads as RGBA 128, 64, 0, 182.
        // It is compared with no tolerance.
        expectPixel(target.pixel(1, 1), {128, 64, 0, 182}, 0);  // rgba of the perlin texel above
        RynShader_setUniform_RynReal(shader, "which", 1);
        ASSERT_TRUE(drawViewport(context, shader));
        // Gradient texel (1, 0) is stored as 64, 0, 0, 128, which reads as RGBA 0, 0, 64, 128.
        expectPixel(target.pixel(1, 1), {0, 0, 64, 128}, 0);

        // Deactivation unbound them again.
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
            glActiveTexture(unit);
            GLint bound = -1;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(bound, 0);
        }
        // Unit 0 is selected again so that later GL calls do not act on unit 1.
        glActiveTexture(GL_TEXTURE0);
        expectNoGlError();
    });
}

}  // namespace
