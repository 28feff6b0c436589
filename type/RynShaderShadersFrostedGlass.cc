// The built-in frosted glass shader: what lies behind, blurred by noise and tinted.
#include <algorithm>
#include <cmath>

#include "RynShaderShaders.h"
#include "RynShaderShadersPrivate.h"
#include "RynTypeModule.h"

namespace {

const char *const frostedGlassFragment = R"GLSL(#version 120
include(RynGlslAlpha)
include(RynGlslNoise3D)
uniform sampler2D colorBuffer;
uniform vec2 viewportSize;
uniform vec4 color;
uniform vec2 noisePosition;
uniform float noiseTime;
uniform float noiseAmount;
uniform float noiseScale;
uniform float chromaticAberration;
uniform int iterations;
uniform int levels;
uniform float roughness;
uniform float spacing;

void main()
{
	vec2 behind = gl_FragCoord.xy / max(viewportSize, vec2(1.));
	vec4 sum = vec4(0.);
	float samples = 0.;
	for (int i = 0; i < 64; ++i)
	{
		if (i >= iterations)
			break;
		// Each sample looks at another slice of the noise field.
		vec3 noisePoint = vec3((behind + noisePosition) * noiseScale, noiseTime + float(i) * 7.31);
		vec2 offset = RynGlsl_snoise3D2DFractal(noisePoint, levels, roughness, spacing) * noiseAmount;
		// Red and blue are displaced a little further and a little less than green.
		vec4 red = texture2D(colorBuffer, behind + offset * (1. + chromaticAberration * .1));
		vec4 green = texture2D(colorBuffer, behind + offset);
		vec4 blue = texture2D(colorBuffer, behind + offset * (1. - chromaticAberration * .1));
		sum += vec4(red.r, green.g, blue.b, (red.a + green.a + blue.a) / 3.);
		samples += 1.;
	}
	vec4 average = RynGlsl_unpremultiply(sum / max(samples, 1.));
	vec4 tinted = clamp(average * color, 0., 1.);
	gl_FragColor = RynGlsl_premultiply(tinted);
}
)GLSL";

}  // namespace

extern "C" {

// The shader is marked transparent, so RynShader_isOpaque returns false for it whatever its
// uniforms are. The same fragment source serves both the triangle program and the point and line
// programs.
RynShader RynShader_makeFrostedGlassShader(void) {
    RynShader shader = RynShader_make("Frosted Glass Shader");
    shader->isTransparent = true;
    ryn::shader::addAllModes(shader, nullptr, frostedGlassFragment, frostedGlassFragment);
    return shader;
}

// Converts the caller's ranges to the shader's. Positions go from −1…1 to 0…1. The noise amount is
// divided by 10 and kept non-negative. The noise scale is inverted and the aberration is clamped
// to 0…2. Iterations and levels are kept at 1 or more. A null shader is ignored.
void RynShader_setFrostedGlassShaderValues(RynShader shader, RynColor color, RynReal brightness,
                                           RynPoint2d noisePosition, RynReal noiseTime, RynReal noiseAmount,
                                           RynReal noiseScale, RynReal chromaticAberration, RynInteger iterations,
                                           RynInteger levels, RynReal roughness, RynReal spacing) {
    if (!shader) return;
    // The tint is multiplied with the un-premultiplied colour behind, so it is kept straight too.
    const float scale = ryn::typemodule::narrowToFloat(brightness);
    // Brightness scales only the colour channels, so (1, .5, 0, .8) at brightness 2 becomes (2, 1,
    // 0, .8), and the shader clamps the tinted result to 0…1. The colour is set as a plain point
    // rather than through RynShader_setUniform_RynColor, which would premultiply it.
    RynShader_setUniform_RynPoint4d(shader, "color",
                                    RynPoint4d{color.r * scale, color.g * scale, color.b * scale, color.a});
    RynShader_setUniform_RynPoint2d(shader, "noisePosition",
                                    RynPoint2d{(noisePosition.x + 1) / 2, (noisePosition.y + 1) / 2});
    RynShader_setUniform_RynReal(shader, "noiseTime", noiseTime);
    RynShader_setUniform_RynReal(shader, "noiseAmount", std::max(0., noiseAmount / 10));
    // A scale within 1e-6 of zero becomes 1e-6 with the same sign, so the inverse below is at most
    // 1e6 in size. A scale of 4 gives a noise frequency of 0.25.
    const double safeScale = std::fabs(noiseScale) < 1e-6 ? std::copysign(1e-6, noiseScale) : noiseScale;
    RynShader_setUniform_RynReal(shader, "noiseScale", 1 / safeScale);
    RynShader_setUniform_RynReal(shader, "chromaticAberration", std::clamp(chromaticAberration, 0., 2.));
    RynShader_setUniform_RynInteger(shader, "iterations", std::max<RynInteger>(iterations, 1));
    RynShader_setUniform_RynInteger(shader, "levels", std::max<RynInteger>(levels, 1));
    RynShader_setUniform_RynReal(shader, "roughness", roughness);
    RynShader_setUniform_RynReal(shader, "spacing", spacing);
}

}  // extern "C"
