// Built-in unlit shaders of solid colour: plain colour, circle, check mark, rounded rectangle and track.
#include <string>

#include "RynShaderShaders.h"
#include "RynShaderShadersPrivate.h"

using ryn::shader::clampUnit;

namespace {

// Only projects the position. The plain-colour fragment needs no texture coordinate, so none is
// passed on.
const char *const colorVertex = R"GLSL(#version 120
include(RynGlslProjection)
uniform mat4 modelviewMatrix;
attribute vec4 position;
void main()
{
	gl_Position = RynGlsl_projectPosition(modelviewMatrix * position);
}
)GLSL";

const char *const colorFragment = R"GLSL(#version 120
uniform vec4 color;
void main()
{
	gl_FragColor = color;
}
)GLSL";

// Coverage fades as 2 × the distance from the centre goes from sharpness/2 to 1 − sharpness/2,
// widened by one pixel's change in distance. At sharpness 1 the edge is a one-pixel step at
// distance .25 of the texture square. At sharpness 0.5 the colour is full inside .125 and gone
// past .375.
const char *const circleFragment = R"GLSL(#version 120
uniform vec4 color;
uniform float sharpness;
varying vec4 fragmentTextureCoordinate;
void main()
{
	float distance = length(fragmentTextureCoordinate.xy - .5);
	float delta = fwidth(distance);
	gl_FragColor = color * (1. - smoothstep(sharpness / 2. - delta, 1. - sharpness / 2. + delta, 2. * distance));
}
)GLSL";

// Fills a fixed six-corner outline in texture space with `color`. It draws a `lineColor` outline
// around the edges, fully opaque out to half the thickness and fading to nothing at 1.5 × the
// thickness. A thickness of 0 or less draws no outline. Outside the mark and its outline, the
// fragment is transparent.
const char *const checkmarkFragment = R"GLSL(#version 120
uniform vec4 color;
uniform vec4 lineColor;
uniform float thickness;
varying vec4 fragmentTextureCoordinate;

float segmentDistance(vec2 p, vec2 a, vec2 b)
{
	vec2 ab = b - a;
	float t = clamp(dot(p - a, ab) / dot(ab, ab), 0., 1.);
	return length(p - a - ab * t);
}

// Whether the segment p→q crosses the edge a→b (each taken half-open, so that a shared corner counts once).
bool crosses(vec2 p, vec2 q, vec2 a, vec2 b)
{
	vec2 r = q - p;
	vec2 s = b - a;
	float denominator = r.x * s.y - r.y * s.x;
	if (abs(denominator) < 1e-9)
		return false;
	vec2 ap = a - p;
	float alongPQ = (ap.x * s.y - ap.y * s.x) / denominator;
	float alongAB = (ap.x * r.y - ap.y * r.x) / denominator;
	return alongPQ >= 0. && alongPQ < 1. && alongAB >= 0. && alongAB < 1.;
}

void main()
{
	vec2 corners[6];
	corners[0] = vec2(0., .47);
	corners[1] = vec2(.175, .66);
	corners[2] = vec2(.37, .46);
	corners[3] = vec2(.82, .9);
	corners[4] = vec2(1., .72);
	corners[5] = vec2(.37, .1);

	// Even-odd rule: the way from the fragment to (0, .5), outside the mark, crosses its outline an odd number of
	// times exactly when the fragment is inside.
	vec2 p = fragmentTextureCoordinate.xy;
	bool inside = false;
	float distance = 1e6;
	for (int i = 0; i < 6; ++i)
	{
		vec2 a = corners[i];
		vec2 b = corners[i == 5 ? 0 : i + 1];
		if (crosses(p, vec2(0., .5), a, b))
			inside = !inside;
		distance = min(distance, segmentDistance(p, a, b));
	}
	float outline = thickness > 0. ? 1. - smoothstep(.5 * thickness, 1.5 * thickness, distance) : 0.;
	gl_FragColor = mix(inside ? color : vec4(0.), lineColor, outline);
}
)GLSL";

// The rounded rectangle's coverage; the track adds its fill on top.
const char *const roundedRectangleCommon = R"GLSL(#version 120
uniform float sharpness;
uniform float roundness;
uniform float aspect;
varying vec4 fragmentTextureCoordinate;

// Signed distance to a rounded rectangle centred at the origin, negative inside.
float roundedRectangleDistance(vec2 p, vec2 halfSize, float radius)
{
	vec2 q = abs(p) - (halfSize - radius);
	return length(max(q, 0.)) + min(max(q.x, q.y), 0.) - radius;
}

// Shape space: the rectangle spans .25 to .75 of the texture square; x is stretched by the aspect so that corners
// stay round on a stretched primitive.
vec2 shapePosition()
{
	return (fragmentTextureCoordinate.xy - .5) * vec2(max(aspect, 1e-6), 1.);
}

vec2 shapeHalfSize()
{
	return vec2(.25 * max(aspect, 1e-6), .25);
}

float shapeCoverage()
{
	vec2 halfSize = shapeHalfSize();
	float shortSide = min(halfSize.x, halfSize.y);
	float radius = max(1. - sharpness, roundness) * shortSide;
	float distance = roundedRectangleDistance(shapePosition(), halfSize, radius);
	float softness = max((1. - sharpness) * shortSide + fwidth(distance), 1e-5);
	return 1. - smoothstep(-softness / 2., softness / 2., distance);
}
)GLSL";

// The premultiplied colour, scaled by the shape's coverage.
const char *const roundedRectangleMain = R"GLSL(
uniform vec4 color;
void main()
{
	gl_FragColor = color * shapeCoverage();
}
)GLSL";

// `along` does not depend on the aspect because the stretch cancels, so texture x .25 gives 0 and
// .75 gives 1. The fill is `activeColor` below `progress` and `backgroundColor` above it, blended
// over about one pixel. Progress is not clamped, so 1 or more fills the whole track and 0 or less
// fills none.
const char *const trackMain = R"GLSL(
uniform vec4 backgroundColor;
uniform vec4 activeColor;
uniform bool isHorizontal;
uniform float progress;
void main()
{
	vec2 p = shapePosition();
	vec2 halfSize = shapeHalfSize();
	// 0 at the track's start (left or bottom), 1 at its end.
	float along = isHorizontal ? (p.x + halfSize.x) / (2. * halfSize.x) : (p.y + halfSize.y) / (2. * halfSize.y);
	float edge = max(fwidth(along), 1e-5);
	float active = 1. - smoothstep(progress - edge / 2., progress + edge / 2., along);
	gl_FragColor = mix(backgroundColor, activeColor, active) * shapeCoverage();
}
)GLSL";

}  // namespace

extern "C" {

// colorVertex replaces the default vertex stage for triangles, because this shader needs no
// texture coordinate.
RynShader RynShader_makeUnlitColorShader(RynColor color) {
    RynShader shader = RynShader_make("Color Shader (Unlit)");
    ryn::shader::addAllModes(shader, colorVertex, colorFragment, colorFragment);
    RynShader_setUniform_RynColor(shader, "color", color);
    return shader;
}

// Sharpness is clamped to 0…1 because above 1 the smoothstep's lower edge would pass its upper
// edge, which GLSL leaves undefined.
RynShader RynShader_makeUnlitCircleShader(RynColor color, RynReal sharpness) {
    RynShader shader = RynShader_make("Circle Shader");
    shader->objectScale = 0.5f;
    ryn::shader::addAllModes(shader, nullptr, circleFragment, circleFragment);
    RynShader_setUniform_RynColor(shader, "color", color);
    RynShader_setUniform_RynReal(shader, "sharpness", clampUnit(sharpness));
    return shader;
}

// Triangles only, with the default vertex stage. The thickness is passed unclamped, and the shader
// treats 0 or less as no outline.
RynShader RynShader_makeUnlitCheckmarkShader(RynColor color, RynColor outlineColor, RynReal outlineThickness) {
    RynShader shader = RynShader_make("Checkmark Shader");
    shader->objectScale = 1;
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, checkmarkFragment);
    RynShader_setUniform_RynColor(shader, "color", color);
    RynShader_setUniform_RynColor(shader, "lineColor", outlineColor);
    RynShader_setUniform_RynReal(shader, "thickness", outlineThickness);
    return shader;
}

// The corner radius is max(1 − sharpness, roundness) × the shorter half side. With aspect 2 the
// half size is (.5, .25), so sharpness 1 with roundness .2 gives radius .05. Sharpness 0 gives
// .25: fully round ends with a soft edge .25 wide. The aspect is passed as is, and the shader
// keeps it at 1e-6 or more.
RynShader RynShader_makeUnlitRoundedRectangleShader(RynColor color, RynReal sharpness, RynReal roundness,
                                                    RynReal aspect) {
    RynShader shader = RynShader_make("Rounded Rectangle Shader");
    shader->objectScale = 0.5f;
    const std::string fragment = std::string(roundedRectangleCommon) + roundedRectangleMain;
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    RynShader_setUniform_RynColor(shader, "color", color);
    RynShader_setUniform_RynReal(shader, "sharpness", clampUnit(sharpness));
    RynShader_setUniform_RynReal(shader, "roundness", clampUnit(roundness));
    RynShader_setUniform_RynReal(shader, "aspect", aspect);
    return shader;
}

// Same shape and clamping as the rounded rectangle. The split between the two colours follows
// progress along x when horizontal and along y otherwise.
RynShader RynShader_makeUnlitRoundedRectangleTrackShader(RynColor backgroundColor, RynColor activeColor,
                                                         RynReal sharpness, RynReal roundness, RynReal aspect,
                                                         bool isHorizontal, RynReal progress) {
    RynShader shader = RynShader_make("Rounded Rectangle Track Shader");
    shader->objectScale = 0.5f;
    const std::string fragment = std::string(roundedRectangleCommon) + trackMain;
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    RynShader_setUniform_RynColor(shader, "backgroundColor", backgroundColor);
    RynShader_setUniform_RynColor(shader, "activeColor", activeColor);
    RynShader_setUniform_RynReal(shader, "sharpness", clampUnit(sharpness));
    RynShader_setUniform_RynReal(shader, "roundness", clampUnit(roundness));
    RynShader_setUniform_RynReal(shader, "aspect", aspect);
    RynShader_setUniform_RynBoolean(shader, "isHorizontal", isHorizontal);
    RynShader_setUniform_RynReal(shader, "progress", progress);
    return shader;
}

}  // extern "C"
