// Built-in gradient shaders: colours along a line or by distance from a centre, read from a strip of colours.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "RynHeap.h"
#include "RynLog.h"
#include "RynShaderPrivate.h"
#include "RynShaderShaders.h"
#include "RynShaderShadersPrivate.h"
#include "RynTypeModule.h"

namespace ryn::shader {

// Builds the row of texels that the gradient shaders read. It holds 16 texels for each step
// between neighbouring colours plus one for the last colour, so 3 colours give 33 texels and one
// colour gives 1. An empty list is treated as a single transparent colour. Each texel is stored
// blue, green, red, then alpha unless every colour is opaque. Its channels are premultiplied and
// linearly interpolated.
GradientStrip makeGradientStrip(RynList_RynColor colors) {
    GradientStrip strip;
    uint64_t count = RynListGetCount_RynColor(colors);
    const RynColor transparent{0, 0, 0, 0};
    const RynColor *list = count ? RynListGetData_RynColor(colors) : &transparent;
    strip.colorCount = count ? count : 1;
    strip.opaque = count && RynColor_areAllOpaque(colors);
    strip.texelCount = 16 * strip.colorCount - 15;
    const size_t bytesPerTexel = strip.opaque ? 3 : 4;
    strip.texels.resize(strip.texelCount * bytesPerTexel);

    auto toByte = [](double value) { return static_cast<unsigned char>(std::clamp(value * 255, 0., 255.)); };
    for (uint64_t k = 0; k < strip.texelCount; ++k) {
        const RynColor &from = list[k / 16];
        // The last texel (k = 16 × (count − 1)) has no next colour. It pairs the last colour with
        // itself at weight 0, so it holds that colour exactly.
        const RynColor &to = list[std::min(k / 16 + 1, strip.colorCount - 1)];
        const double weight = static_cast<double>(k % 16) / 16;
        const double alpha = from.a * (1 - weight) + to.a * weight;
        // When alpha is away from zero, the division and the multiplication cancel, leaving the
        // interpolated premultiplied value. Near zero, the divisor keeps its sign but stays at
        // least 1e-6 in size, so alpha 0 gives 0 instead of NaN.
        const double divisor = std::fabs(alpha) < 1e-6 ? std::copysign(1e-6, alpha) : alpha;
        auto channel = [&](float RynColor::*c) {
            double premultiplied = from.*c * from.a * (1 - weight) + to.*c * to.a * weight;
            return toByte(premultiplied / divisor * alpha);
        };
        unsigned char *texel = &strip.texels[k * bytesPerTexel];
        texel[0] = channel(&RynColor::b);
        texel[1] = channel(&RynColor::g);
        texel[2] = channel(&RynColor::r);
        if (!strip.opaque) texel[3] = toByte(alpha);
    }
    return strip;
}

}  // namespace ryn::shader

namespace {

// Shared fragment code. gradientColor maps a position to a texel centre. With 3 colours (33
// texels), position .75 gives at 1.5, from 1 and eased 1.5, and reads texel 24, halfway between
// the second and third colours. Positions outside 0…1 are clamped to the end colours. withNoise
// shifts the colour channels by up to ±noiseAmount/2, varying from fragment to fragment, and
// leaves alpha alone.
const char *const gradientCommon = R"GLSL(#version 120
include(RynGlslRandom)
uniform sampler2D gradientStrip;
uniform float inputColorCount;
uniform float stripColorCount;
uniform float noiseAmount;
varying vec4 fragmentTextureCoordinate;

// The gradient's colour at `position` (0 at the first colour, 1 at the last), eased between neighbouring colours.
vec4 gradientColor(float position)
{
	float steps = max(inputColorCount - 1., 0.);
	float at = clamp(position, 0., 1.) * steps;
	float from = min(floor(at), max(steps - 1., 0.));
	float eased = from + smoothstep(0., 1., at - from);
	return texture2D(gradientStrip, vec2((eased * 16. + .5) / max(stripColorCount, 1.), .5));
}

vec4 withNoise(vec4 color)
{
	return color + vec4(vec3((RynGlsl_random2D1D(fragmentTextureCoordinate.xy) - .5) * noiseAmount), 0.);
}
)GLSL";

// The position is the projection of the fragment onto start→end: 0 at start and 1 at end. If start
// and end coincide, every fragment gets the first colour. `aspect` here arrives as the caller's
// aspect inverted.
const char *const linearMain = R"GLSL(
uniform vec2 start;
uniform vec2 end;
uniform float aspect;
void main()
{
	// Into the space of start and end, where y is scaled by the image's height over its width.
	vec2 st = fragmentTextureCoordinate.xy;
	vec2 p = vec2(st.x, (st.y - .5) * aspect + .5);
	vec2 direction = end - start;
	float lengthSquared = dot(direction, direction);
	float position = lengthSquared > 1e-12 ? dot(p - start, direction) / lengthSquared : 0.;
	gl_FragColor = withNoise(gradientColor(position));
}
)GLSL";

// The position is the distance from the centre divided by the radius, after y has been scaled by
// height over width. A radius of 0 or less puts every fragment at the last colour.
const char *const radialMain = R"GLSL(
uniform vec2 center;
uniform float radius;
uniform vec2 scale;
void main()
{
	vec2 p = (fragmentTextureCoordinate.xy - .5) * scale + .5;
	float position = radius > 0. ? distance(p, center) / radius : 1.;
	gl_FragColor = withNoise(gradientColor(position));
}
)GLSL";

RynShader makeGradientShader(const char *name, const char *main) {
    RynShader shader = RynShader_make(name);
    const std::string fragment = std::string(gradientCommon) + main;
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    return shader;
}

// Uploads the strip as an image one texel high. It also gives the shader the colour count (1 for
// an empty list) and the texel count, which gradientColor needs to find texel centres. Each set of
// values calls this, so the image uniform is replaced every time.
void setStrip(RynShader shader, RynList_RynColor colors) {
    ryn::shader::GradientStrip strip = ryn::shader::makeGradientStrip(colors);
    // The image takes the pixels over (and frees them if it can't be made).
    void *pixels = malloc(strip.texels.size());
    RynAssert(pixels);
    memcpy(pixels, strip.texels.data(), strip.texels.size());
    RynImage image = RynImage_makeFromBuffer(pixels, strip.opaque ? GL_BGR : GL_BGRA, strip.texelCount, 1,
                                             RynImageColorDepth_8, free);
    RynShader_setUniform_RynImage(shader, "gradientStrip", image);
    RynShader_setUniform_RynReal(shader, "inputColorCount", static_cast<double>(strip.colorCount));
    RynShader_setUniform_RynReal(shader, "stripColorCount", static_cast<double>(strip.texelCount));
}

// Maps the callers' −1…1 coordinates into texture space, so (−1, 1) becomes (0, 1) and (0, 0)
// becomes the centre (.5, .5).
RynPoint2d toUnitSquare(RynPoint2d point) {
    return RynPoint2d{(point.x + 1) / 2, (point.y + 1) / 2};
}

}  // namespace

extern "C" {

RynShader RynShader_makeLinearGradientShader(void) {
    return makeGradientShader("Linear Gradient Shader", linearMain);
}

void RynShader_setLinearGradientShaderValues(RynShader shader, RynList_RynColor colors, RynPoint2d start,
                                             RynPoint2d end, RynReal aspect, RynReal noiseAmount) {
    if (!shader) return;
    setStrip(shader, colors);
    RynShader_setUniform_RynPoint2d(shader, "start", toUnitSquare(start));
    RynShader_setUniform_RynPoint2d(shader, "end", toUnitSquare(end));
    RynShader_setUniform_RynReal(shader, "aspect", 1 / aspect);
    RynShader_setUniform_RynReal(shader, "noiseAmount", std::max(0., noiseAmount / 10));
}

RynShader RynShader_makeRadialGradientShader(void) {
    return makeGradientShader("Radial Gradient Shader", radialMain);
}

void RynShader_setRadialGradientShaderValues(RynShader shader, RynList_RynColor colors, RynPoint2d center,
                                             RynReal radius, RynReal width, RynReal height, RynReal noiseAmount) {
    if (!shader) return;
    setStrip(shader, colors);
    RynShader_setUniform_RynPoint2d(shader, "center", toUnitSquare(center));
    // Halved because toUnitSquare halves distances as well, so a radius of 1 reaches from the
    // centre to an edge of the unit square. A zero or negative radius is passed as 0.
    RynShader_setUniform_RynReal(shader, "radius", radius > 0 ? radius / 2 : 0);
    // Scales y about the middle so that the circle stays round on a wider or taller image.
    RynShader_setUniform_RynPoint2d(shader, "scale", RynPoint2d{1, ryn::typemodule::narrowToFloat(height / width)});
    RynShader_setUniform_RynReal(shader, "noiseAmount", std::max(0., noiseAmount / 10));
}

}  // extern "C"
