/*
 * Holds the GLSL text of each snippet as a raw string constant and maps snippet names to those
 * texts through one static table. `snippetNamed` scans the table for an exact name, and
 * `snippetNames` lists the names in table order. The expander in RynGlSourceText.cc calls
 * `snippetNamed` for each include line it meets and expands the returned text in turn, so snippet
 * texts may themselves contain include lines, as the two geometry stages do. Nothing here holds
 * state beyond the constant texts.
 */
#include "RynGlSnippets.h"

#include <cstring>

namespace {

// Without fisheye the result is projectionMatrix × cameraMatrixInverse × worldPosition. With
// fisheye the camera-space point is divided by w (unless w is near zero), and a point at the
// camera maps to (0, 0, −1, 1). The angle from the −z axis, in radians, is divided by a quarter
// turn, so straight ahead gives radius 0. For example, direction (1, 0, 0) has −z = 0, acos gives
// a quarter turn, radius 1 and planar (1, 0). Depth comes from projecting a point at the same
// distance straight ahead. Output w is 1, and y is scaled by aspectRatio, kept at least 1e-6.
const char *const projection = R"GLSL(
uniform mat4 projectionMatrix;
uniform mat4 cameraMatrixInverse;
uniform bool useFisheyeProjection;
uniform float aspectRatio;

vec4 RynGlsl_projectPosition(vec4 worldPosition)
{
	vec4 cameraSpace = cameraMatrixInverse * worldPosition;
	if (!useFisheyeProjection)
		return projectionMatrix * cameraSpace;

	// Equidistant fisheye: the angle from the viewing axis (the camera looks along -z) sets the
	// distance from the centre; 90 degrees reaches the edge.
	vec3 direction = cameraSpace.xyz / (abs(cameraSpace.w) > 1e-6 ? cameraSpace.w : 1.);
	float distance = length(direction);
	if (distance < 1e-6)
		return vec4(0., 0., -1., 1.);
	direction /= distance;
	float radius = acos(clamp(-direction.z, -1., 1.)) / 1.5707963;
	vec2 planar = length(direction.xy) > 1e-6 ? normalize(direction.xy) * radius : vec2(0.);
	vec4 depth = projectionMatrix * vec4(0., 0., -distance, 1.);
	return vec4(planar.x, planar.y * max(aspectRatio, 1e-6), depth.z / depth.w, 1.);
}
)GLSL";

// The two sample functions return the texture value unchanged. `RynGlsl_discardInvisible` also
// discards negative alpha. `RynGlsl_unpremultiply` returns all zeros, alpha included, when alpha
// is at most 1e-6, so it never divides by a tiny value; (0.25, 0.25, 0, 0.5) becomes (0.5, 0.5, 0,
// 0.5).
const char *const alpha = R"GLSL(
vec4 RynGlsl_sample(sampler2D tex, vec2 coordinate)
{
	return texture2D(tex, coordinate);
}

vec4 RynGlsl_sampleRect(sampler2DRect tex, vec2 coordinate)
{
	return texture2DRect(tex, coordinate);
}

// Fully transparent fragments write nothing, not even depth.
void RynGlsl_discardInvisible(vec4 color)
{
	if (color.a <= 0.)
		discard;
}

vec4 RynGlsl_premultiply(vec4 color)
{
	return vec4(color.rgb * color.a, color.a);
}

vec4 RynGlsl_unpremultiply(vec4 color)
{
	return color.a > 1e-6 ? vec4(color.rgb / color.a, color.a) : vec4(0.);
}
)GLSL";

// `fract` keeps every component in [0, 1). The vector versions hash the seed shifted by fixed
// offsets, so each component differs for the same seed. `RynGlsl_random2D3D` reuses
// `RynGlsl_random2D2D`, so its x and y equal that function's result for the same seed.
const char *const random = R"GLSL(
float RynGlsl_random1D1D(float seed)
{
	return fract(sin(seed * 12.9898) * 43758.5453);
}

float RynGlsl_random2D1D(vec2 seed)
{
	return fract(sin(dot(seed, vec2(12.9898, 78.233))) * 43758.5453);
}

vec2 RynGlsl_random2D2D(vec2 seed)
{
	return vec2(RynGlsl_random2D1D(seed), RynGlsl_random2D1D(seed + vec2(37.719, 17.133)));
}

vec3 RynGlsl_random2D3D(vec2 seed)
{
	return vec3(RynGlsl_random2D2D(seed), RynGlsl_random2D1D(seed + vec2(-11.317, 53.491)));
}

float RynGlsl_random3D1D(vec3 seed)
{
	return fract(sin(dot(seed, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
}

vec3 RynGlsl_random3D3D(vec3 seed)
{
	return vec3(RynGlsl_random3D1D(seed),
				RynGlsl_random3D1D(seed + vec3(37.719, 17.133, -5.261)),
				RynGlsl_random3D1D(seed + vec3(-11.317, 53.491, 29.813)));
}
)GLSL";

// Hue, saturation and lightness all come out in [0, 1]. Greys, with chroma below 1e-6, get hue 0
// and saturation 0. When red is largest and g < b, hue gets 6 added so it is never negative.
// Tracing pure red (1, 0, 0): lightness is 0.5, chroma 1, saturation 1 and hue 0. Going back, q =
// 1 and p = 0. `RynGlsl_hueToChannel` wraps its hue with `fract`, so blue's hue of −1/3 becomes
// 2/3, which falls past every band and yields p = 0, while red's hue of 1/3 yields q = 1.
const char *const hsl = R"GLSL(
vec3 RynGlsl_rgbToHsl(vec3 rgb)
{
	float high = max(max(rgb.r, rgb.g), rgb.b);
	float low = min(min(rgb.r, rgb.g), rgb.b);
	float lightness = (high + low) / 2.;
	float chroma = high - low;
	if (chroma < 1e-6)
		return vec3(0., 0., lightness);
	float saturation = lightness > .5 ? chroma / (2. - high - low) : chroma / (high + low);
	float hue;
	if (high == rgb.r)
		hue = (rgb.g - rgb.b) / chroma + (rgb.g < rgb.b ? 6. : 0.);
	else if (high == rgb.g)
		hue = (rgb.b - rgb.r) / chroma + 2.;
	else
		hue = (rgb.r - rgb.g) / chroma + 4.;
	return vec3(hue / 6., saturation, lightness);
}

float RynGlsl_hueToChannel(float p, float q, float hue)
{
	hue = fract(hue);
	if (hue < 1. / 6.)
		return p + (q - p) * 6. * hue;
	if (hue < .5)
		return q;
	if (hue < 2. / 3.)
		return p + (q - p) * (2. / 3. - hue) * 6.;
	return p;
}

vec3 RynGlsl_hslToRgb(vec3 hsl)
{
	if (hsl.y < 1e-6)
		return vec3(hsl.z);
	float q = hsl.z < .5 ? hsl.z * (1. + hsl.y) : hsl.z + hsl.y - hsl.z * hsl.y;
	float p = 2. * hsl.z - q;
	return vec3(RynGlsl_hueToChannel(p, q, hsl.x + 1. / 3.),
				RynGlsl_hueToChannel(p, q, hsl.x),
				RynGlsl_hueToChannel(p, q, hsl.x - 1. / 3.));
}
)GLSL";

// A zero-length normal, or a camera at the point, falls back to +z. With `lightCount` at most 0
// the built-in default light is used and the light uniforms are ignored. Otherwise the loop has a
// constant bound of 8 and breaks at `lightCount`, so counts above 8 use 8 lights. A light placed
// at the surface point is skipped. A light behind the surface (facing ≤ 0) adds neither diffuse
// nor specular. For example, with normal and light direction both +z and lightColors rgb 1 and a
// 0.5, diffuse grows by 0.5.
const char *const lighting = R"GLSL(
uniform vec4 ambientColor;
uniform vec3 cameraPosition;
uniform int lightCount;
uniform vec3 lightPositions[8];
uniform vec4 lightColors[8];

void RynGlsl_addLight(vec3 towardsLight, vec3 light, vec3 normal, vec3 towardsCamera, float specularPower,
					  inout vec3 diffuseContribution, inout vec3 specularContribution)
{
	float facing = dot(normal, towardsLight);
	if (facing <= 0.)
		return;
	diffuseContribution += light * facing;
	vec3 halfway = normalize(towardsLight + towardsCamera);
	specularContribution += light * pow(max(dot(normal, halfway), 0.), specularPower);
}

void calculateLighting(float specularPower, vec4 specularColor, vec3 position, vec3 normal,
					   out vec3 ambientContribution, out vec3 diffuseContribution, out vec3 specularContribution)
{
	normal = length(normal) > 1e-6 ? normalize(normal) : vec3(0., 0., 1.);
	vec3 towardsCamera = cameraPosition - position;
	towardsCamera = length(towardsCamera) > 1e-6 ? normalize(towardsCamera) : vec3(0., 0., 1.);
	diffuseContribution = vec3(0.);
	specularContribution = vec3(0.);

	if (lightCount <= 0)
	{
		ambientContribution = vec3(.25);
		RynGlsl_addLight(normalize(vec3(-1., 1., 1.)), vec3(.75), normal, towardsCamera, specularPower,
						 diffuseContribution, specularContribution);
	}
	else
	{
		ambientContribution = ambientColor.rgb * ambientColor.a;
		for (int i = 0; i < 8; ++i)
		{
			if (i >= lightCount)
				break;
			vec3 towardsLight = lightPositions[i] - position;
			if (length(towardsLight) < 1e-6)
				continue;
			RynGlsl_addLight(normalize(towardsLight), lightColors[i].rgb * lightColors[i].a, normal, towardsCamera,
							 specularPower, diffuseContribution, specularContribution);
		}
	}
	specularContribution *= specularColor.rgb * specularColor.a;
}
)GLSL";

// Geometry stages; compiled as GLSL 1.50 compatibility (RynGlShader_use).
const char *const trianglePoint = R"GLSL(
include(RynGlslProjection)

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

in vec4 positionForGeometry[1];
in vec4 textureCoordinateForGeometry[1];
out vec4 fragmentTextureCoordinate;
out vec4 vertexPosition;
out mat3 vertexPlaneToWorld;
uniform float primitiveHalfSize;

void main()
{
	float halfSize = primitiveHalfSize > 0. ? primitiveHalfSize : .01;
	vec2 corners[4] = vec2[4](vec2(-1., -1.), vec2(1., -1.), vec2(-1., 1.), vec2(1., 1.));
	for (int i = 0; i < 4; ++i)
	{
		vertexPosition = positionForGeometry[0] + vec4(corners[i] * halfSize, 0., 0.);
		gl_Position = RynGlsl_projectPosition(vertexPosition);
		fragmentTextureCoordinate = vec4((corners[i] + 1.) / 2., 0., 0.);
		vertexPlaneToWorld = mat3(1.);
		EmitVertex();
	}
	EndPrimitive();
}
)GLSL";

// The line direction and its perpendicular are taken in xy only, so the quad's width always lies
// in the xy plane, whatever the ends' z. Corners are emitted in the order (end 0, −side), (end 0,
// +side), (end 1, −side), (end 1, +side), which the triangle strip turns into two triangles.
// Texture t is 0 on the −side and 1 on the +side. A line shorter than 1e-6 in xy uses across (0,
// 1) and tangent (1, 0, 0).
const char *const triangleLine = R"GLSL(
include(RynGlslProjection)

layout(lines) in;
layout(triangle_strip, max_vertices = 4) out;

in vec4 positionForGeometry[2];
in vec4 textureCoordinateForGeometry[2];
out vec4 fragmentTextureCoordinate;
out vec4 vertexPosition;
out mat3 vertexPlaneToWorld;
uniform float primitiveHalfSize;

void main()
{
	float halfSize = primitiveHalfSize > 0. ? primitiveHalfSize : .01;
	vec2 along = positionForGeometry[1].xy - positionForGeometry[0].xy;
	vec2 across = length(along) > 1e-6 ? normalize(vec2(-along.y, along.x)) : vec2(0., 1.);
	vec3 tangent = length(along) > 1e-6 ? vec3(normalize(along), 0.) : vec3(1., 0., 0.);
	for (int i = 0; i < 4; ++i)
	{
		int end = i / 2;
		float side = (i == 0 || i == 2) ? -1. : 1.;
		vertexPosition = positionForGeometry[end] + vec4(across * side * halfSize, 0., 0.);
		gl_Position = RynGlsl_projectPosition(vertexPosition);
		fragmentTextureCoordinate = vec4(textureCoordinateForGeometry[end].x, (side + 1.) / 2., 0., 0.);
		vertexPlaneToWorld = mat3(tangent, vec3(-tangent.y, tangent.x, 0.), vec3(0., 0., 1.));
		EmitVertex();
	}
	EndPrimitive();
}
)GLSL";

// Simplex noise over the permutation texture: texel (x, y) holds perm[(perm[y] + x) mod 256] in alpha
// and a gradient direction, each component as (64 g + 64) / 255, in rgb.
const char *const noise3D = R"GLSL(
uniform sampler2D perlinTexture;

float RynGlsl_snoise3D1D(vec3 position)
{
	const float one = 1. / 256.;
	const float oneHalf = .5 / 256.;
	const float skew = 1. / 3.;
	const float unskew = 1. / 6.;

	float s = (position.x + position.y + position.z) * skew;
	vec3 cell = floor(position + s);
	float t = (cell.x + cell.y + cell.z) * unskew;
	vec3 offset0 = position - (cell - t);
	vec3 texel = cell * one + oneHalf;

	// The simplex holding the point: offsets of its second and third corners.
	vec3 greater = step(offset0.yzx, offset0.xyz);
	vec3 lesser = 1. - greater;
	vec3 corner1 = min(greater.xyz, lesser.zxy);
	vec3 corner2 = max(greater.xyz, lesser.zxy);

	vec3 offsets[4];
	offsets[0] = offset0;
	offsets[1] = offset0 - corner1 + unskew;
	offsets[2] = offset0 - corner2 + 2. * unskew;
	offsets[3] = offset0 - 1. + 3. * unskew;
	vec3 corners[4];
	corners[0] = vec3(0.);
	corners[1] = corner1;
	corners[2] = corner2;
	corners[3] = vec3(1.);

	float sum = 0.;
	for (int i = 0; i < 4; ++i)
	{
		float permutation = texture2D(perlinTexture, texel.xy + corners[i].xy * one).a;
		vec3 gradient = texture2D(perlinTexture, vec2(permutation, texel.z + corners[i].z * one)).rgb * 4. - 1.;
		float falloff = .6 - dot(offsets[i], offsets[i]);
		if (falloff > 0.)
		{
			falloff *= falloff;
			sum += falloff * falloff * dot(gradient, offsets[i]);
		}
	}
	return 32. * sum;
}

vec2 RynGlsl_snoise3D2D(vec3 position)
{
	return vec2(RynGlsl_snoise3D1D(position), RynGlsl_snoise3D1D(position + vec3(31.416, -47.853, 12.793)));
}

vec3 RynGlsl_snoise3D3D(vec3 position)
{
	return vec3(RynGlsl_snoise3D2D(position), RynGlsl_snoise3D1D(position + vec3(-19.337, 5.711, 41.029)));
}

float RynGlsl_snoise3D1DFractal(vec3 position, int levels, float roughness, float spacing)
{
	float sum = 0., amplitude = 1., total = 0.;
	for (int i = 0; i < 16; ++i)
	{
		if (i >= levels)
			break;
		sum += amplitude * RynGlsl_snoise3D1D(position);
		total += amplitude;
		amplitude *= roughness;
		position *= spacing;
	}
	return total > 0. ? sum / total : 0.;
}

vec2 RynGlsl_snoise3D2DFractal(vec3 position, int levels, float roughness, float spacing)
{
	vec2 sum = vec2(0.);
	float amplitude = 1., total = 0.;
	for (int i = 0; i < 16; ++i)
	{
		if (i >= levels)
			break;
		sum += amplitude * RynGlsl_snoise3D2D(position);
		total += amplitude;
		amplitude *= roughness;
		position *= spacing;
	}
	return total > 0. ? sum / total : vec2(0.);
}

vec3 RynGlsl_snoise3D3DFractal(vec3 position, int levels, float roughness, float spacing)
{
	vec3 sum = vec3(0.);
	float amplitude = 1., total = 0.;
	for (int i = 0; i < 16; ++i)
	{
		if (i >= levels)
			break;
		sum += amplitude * RynGlsl_snoise3D3D(position);
		total += amplitude;
		amplitude *= roughness;
		position *= spacing;
	}
	return total > 0. ? sum / total : vec3(0.);
}
)GLSL";

// `name` is matched against the text inside `include(...)`; `text` is the null-terminated GLSL
// that replaces that line.
struct Snippet {
    const char *name;
    const char *text;
};

// The table order is the order `snippetNames` returns. `snippetNamed` stops at the first match, so
// an earlier entry would shadow a later one with the same name.
const Snippet snippets[] = {
    {"RynGlslProjection", projection}, {"RynGlslAlpha", alpha},
    {"RynGlslRandom", random},         {"RynGlslHsl", hsl},
    {"RynGlslLighting", lighting},     {"trianglePoint", trianglePoint},
    {"triangleLine", triangleLine},    {"RynGlslNoise3D", noise3D},
};

}  // namespace

namespace ryn::gl {

// The comparison is exact and case-sensitive. A null result makes the expander report the include
// as not found.
const char *snippetNamed(const std::string &name) {
    for (const Snippet &snippet : snippets)
        if (name == snippet.name) return snippet.text;
    return nullptr;
}

// Builds a new vector on every call.
std::vector<std::string> snippetNames() {
    std::vector<std::string> names;
    for (const Snippet &snippet : snippets)
        names.push_back(snippet.name);
    return names;
}

}  // namespace ryn::gl
