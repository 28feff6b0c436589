// The blur object's two shaders. The input is always a 2D texture (the blur copies a rectangle one first), as are the
// weights; the mask, read once a pixel, goes through the shader format's image macro, so that it may be either.
#include <string>
#include <vector>

#include "RynImageBlurPrivate.h"
#include "RynShaderFile.h"

namespace {

// Maps the output's texture coordinate onto the input's when the output is larger by `inset` pixels on each side;
// samples beyond the input are transparent then, and follow the input's wrap mode otherwise.
const char *const insetFunctions = R"GLSL(
uniform sampler2D texture;
uniform float inset;
uniform float width;
uniform float height;

vec2 inputCoordinate(vec2 outputCoordinate)
{
	return (outputCoordinate - vec2(inset / width, inset / height)) * vec2(width, height)
		/ vec2(width - 2. * inset, height - 2. * inset);
}

vec4 sampleInput(vec2 coordinate)
{
	if (inset > 0. && (coordinate.x < 0. || coordinate.x > 1. || coordinate.y < 0. || coordinate.y > 1.))
		return vec4(0.);
	return texture2D(texture, coordinate);
}

// How strongly to blur here: the mask's lightness, or fully without a mask.
uniform bool hasMask;
float maskScale(vec2 coordinate)
{
	return hasMask ? RynGlsl_rgbToHsl(IMG_NORM_PIXEL(mask, coordinate).rgb).z : 1.;
}
)GLSL";

// Each output pixel mixes weighted input samples at steps k = floor(i / quality), capped at count
// − 1; for example, 8 weights at quality 0.5 give 4 iterations, and the loops read steps 2, 4 and
// 6. Symmetry 0 samples forward only, 1 backward only, and any other value both ways. Weight 0 is
// sampled once, while other weights are sampled once for each side taken. Dividing by the summed
// weights keeps the brightness whatever the stride or side. With count 8 and 4 iterations, the
// jitter is scaled by 8 × 2 / 5 = 3.2 steps of dir.
const char *const blurFragment = R"GLSL(#version 120
include(RynGlslHsl)
include(RynGlslRandom)
INSET_FUNCTIONS
uniform sampler2D gaussianWeights;
uniform int gaussianWeightCount;
uniform float quality;
uniform bool radial;
uniform int symmetry;
uniform bool zoom;
uniform vec2 direction;
uniform vec2 center;
uniform float aspectRatio;

float weightAt(float k)
{
	return texture2D(gaussianWeights, vec2((k + .5) / float(gaussianWeightCount), .5)).r;
}

// `n` (y divided by the aspect ratio) turned by `angle`, with y scaled back.
vec2 turned(vec2 n, float angle)
{
	float c = cos(angle), s = sin(angle);
	return vec2(n.x * c - n.y * s, (n.x * s + n.y * c) * aspectRatio);
}

void main()
{
	vec2 uv = inputCoordinate(isf_FragNormCoord);
	float scale = maskScale(uv);
	vec2 dir = direction;
	if (zoom)
		dir *= uv - center;
	dir *= scale;

	float count = float(gaussianWeightCount);
	int iterations = int(ceil(count * quality));

	// Below 0.75 the samples stride through the weights; jitter hides the gaps.
	vec2 fuzz = vec2(0.);
	if (quality < .75)
	{
		fuzz = RynGlsl_random2D2D(uv);
		if (symmetry == 0)
			fuzz *= .5;
		else if (symmetry == 1)
			fuzz *= -.5;
		else
			fuzz -= vec2(.5);
		fuzz *= dir * count * 2. / (1. + float(iterations));
	}

	float weight = weightAt(0.);
	vec4 sum = weight * sampleInput(uv + fuzz);
	float total = weight;

	// One loop per kind of path, so that neither computes the other's sample positions.
	bool forward = symmetry != 1, backward = symmetry != 0;
	if (radial)
	{
		vec2 n = uv - center;
		n.y /= aspectRatio;
		float turnStep = length(uv - center) * direction.x * scale;
		for (int i = 1; i < iterations; ++i)
		{
			float k = min(floor(float(i) / quality), count - 1.);
			float w = weightAt(k);
			if (forward)
			{
				sum += w * sampleInput(turned(n, k * turnStep) + center + fuzz);
				total += w;
			}
			if (backward)
			{
				sum += w * sampleInput(turned(n, -k * turnStep) + center + fuzz);
				total += w;
			}
		}
	}
	else
	{
		for (int i = 1; i < iterations; ++i)
		{
			float k = min(floor(float(i) / quality), count - 1.);
			float w = weightAt(k);
			if (forward)
			{
				sum += w * sampleInput(uv + dir * k + fuzz);
				total += w;
			}
			if (backward)
			{
				sum += w * sampleInput(uv - dir * k + fuzz);
				total += w;
			}
		}
	}
	gl_FragColor = sum / total;
}
)GLSL";

// Takes one quadrant of grid points (0…n on each axis), spaced 1 / quality pixels apart, and
// mirrors them into the other three. Each point is weighted by a soft edge at radius r, which the
// mask scales. For example, r = 4 at quality 0.5 gives n = 2 and offsets of 0, 2 and 4 pixels; the
// point (2, 0) lies at 2 / 0.5 = 4 = r, so it weighs 0.5. The centre is always counted, so the
// total is never zero.
const char *const discBlurFragment = R"GLSL(#version 120
include(RynGlslHsl)
include(RynGlslRandom)
INSET_FUNCTIONS
uniform float radius;
uniform float quality;

void main()
{
	vec2 uv = inputCoordinate(isf_FragNormCoord);
	// Half a pixel: the width of the disc's soft edge.
	float delta = max(dFdx(uv.x) * width / 2., 1e-4);
	float r = radius * maskScale(uv);
	vec2 size = vec2(width, height);
	vec2 jitter = quality < .75 ? (RynGlsl_random2D2D(uv) - .5) * (.75 - quality) * r / size / .75 : vec2(0.);
	int n = int(ceil(r * quality));

	vec4 sum = vec4(0.);
	float total = 0.;
	for (int x = 0; x <= n; ++x)
		for (int y = 0; y <= n; ++y)
		{
			float f = 1. - smoothstep(r - delta, r + delta, length(vec2(x, y)) / quality);
			if (f <= 0.)
				continue;
			vec2 offset = vec2(x, y) / quality / size;
			// Each offset once: a zero component isn't mirrored.
			sum += f * sampleInput(uv + jitter + offset);
			total += f;
			if (x > 0)
			{
				sum += f * sampleInput(uv + jitter + vec2(-offset.x, offset.y));
				total += f;
			}
			if (y > 0)
			{
				sum += f * sampleInput(uv + jitter + vec2(offset.x, -offset.y));
				total += f;
			}
			if (x > 0 && y > 0)
			{
				sum += f * sampleInput(uv + jitter - offset);
				total += f;
			}
		}
	gl_FragColor = sum / total;
}
)GLSL";

// Returns a shader at count 0 built from `fragment`, with the inset helpers spliced in where its
// placeholder stands. Declaring "mask" as an image input lets the image macro read it from either
// texture target.
RynShader makeShader(const char *name, const char *fragment) {
    std::string source = fragment;
    const std::string placeholder = "INSET_FUNCTIONS";
    // The placeholder must be present: if `find` returns npos, `std::string::replace` throws
    // `std::out_of_range`.
    source.replace(source.find(placeholder), placeholder.size(), insetFunctions);
    RynShaderFile file(name, "", "", source, {{"mask", RynShaderFile::Input::Image}});
    return RynShader_makeFromFile(&file);
}

}  // namespace

namespace ryn::blur {

// Each call builds a separate shader; the blur object retains one of each kind for its life.
RynShader makeBlurShader() {
    return makeShader("Blur Shader", blurFragment);
}

RynShader makeDiscBlurShader() {
    return makeShader("Disc Blur Shader", discBlurFragment);
}

}  // namespace ryn::blur
