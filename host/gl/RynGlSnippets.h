/**
 * GLSL snippets that shader sources include by name with a line of its own: `include(RynGlslAlpha)`.
 * RynGlShader_use and RynShaderFile expand them; each snippet is included at most once per source (a
 * repeated include expands to nothing), and snippets may include others. Compiler line numbers after
 * an include still count the including source's lines.
 *
 * The snippets are written for GLSL 1.20 (the geometry snippets for GLSL 1.50 compatibility, which
 * RynGlShader_use selects for every geometry stage). What each provides:
 *
 * RynGlslProjection — uniforms `projectionMatrix`, `cameraMatrixInverse` (mat4), `useFisheyeProjection`
 *   (bool), `aspectRatio` (float); `vec4 RynGlsl_projectPosition(vec4 worldPosition)`: clip-space position
 *   through the camera and projection matrices, or through a 180° equidistant fisheye lens.
 *
 * RynGlslAlpha — `vec4 RynGlsl_sample(sampler2D, vec2)`, `vec4 RynGlsl_sampleRect(sampler2DRect, vec2)`
 *   (premultiplied samples); `void RynGlsl_discardInvisible(vec4 color)` (discards alpha 0);
 *   `vec4 RynGlsl_premultiply(vec4)`, `vec4 RynGlsl_unpremultiply(vec4)`.
 *
 * RynGlslRandom — pseudo-random values in [0, 1) from a seed: `float RynGlsl_random1D1D(float)`,
 *   `float RynGlsl_random2D1D(vec2)`, `vec2 RynGlsl_random2D2D(vec2)`, `vec3 RynGlsl_random2D3D(vec2)`,
 *   `float RynGlsl_random3D1D(vec3)`, `vec3 RynGlsl_random3D3D(vec3)`.
 *
 * RynGlslHsl — `vec3 RynGlsl_rgbToHsl(vec3)`, `vec3 RynGlsl_hslToRgb(vec3)`, every component in [0, 1].
 *
 * RynGlslLighting — uniforms `ambientColor` (vec4; rgb × a is the ambient light), `cameraPosition`
 *   (vec3), `lightCount` (int), `lightPositions[8]` (vec3), `lightColors[8]` (vec4; rgb × a). With
 *   `lightCount` 0 the scene has a default lighting: ambient 0.25 and one white directional light of
 *   strength 0.75 from direction (−1, 1, 1). The function
 *     void calculateLighting(float specularPower, vec4 specularColor, vec3 position, vec3 normal,
 *                            out vec3 ambientContribution, out vec3 diffuseContribution,
 *                            out vec3 specularContribution)
 *   gives the light falling on a surface point (Blinn-Phong; world-space position and normal); a lit
 *   colour is `diffuseColor.rgb * (ambientContribution + diffuseContribution) + specularContribution`,
 *   the specular term already carrying specularColor.rgb × specularColor.a.
 *
 * trianglePoint, triangleLine — complete geometry stages that draw each point as a square and each line
 *   as a quad of two triangles (expected output primitive count 2), so points and lines get the same
 *   fragment computation as triangles. Inputs from the vertex stage: `positionForGeometry` (vec4,
 *   world space: modelviewMatrix × position) and `textureCoordinateForGeometry` (vec4). Outputs for
 *   the fragment stage: `fragmentTextureCoordinate` (vec4; the square's corners (0,0)…(1,1); along a
 *   line s follows the input coordinate and t runs 0…1 across), `vertexPosition` (vec4, world space)
 *   and `vertexPlaneToWorld` (mat3; columns tangent, bitangent, normal: the primitives face +z). Half
 *   the square's side and half the line's width come from the uniform `primitiveHalfSize` (world
 *   units; 0.01 when unset or not positive). Include one as the geometry source's only content (a
 *   `#version` line before it is allowed).
 *
 * RynGlslNoise3D — simplex noise from the permutation texture `perlinTexture` (uniform sampler2D, filled
 *   by the shader module): `float RynGlsl_snoise3D1D(vec3)` in about [−1, 1], `vec2 RynGlsl_snoise3D2D(vec3)`,
 *   `vec3 RynGlsl_snoise3D3D(vec3)`, and fractal sums `RynGlsl_snoise3D1DFractal`, `…2DFractal`,
 *   `…3DFractal(vec3 position, int levels, float roughness, float spacing)`: `levels` octaves (at most
 *   16), each `roughness` times the amplitude and `spacing` times the frequency of the one before,
 *   normalised by the total amplitude.
 */
#pragma once

#ifdef __cplusplus
#include <string>
#include <vector>

namespace ryn::gl {

/// The snippet's text, or null when no snippet has that name.
const char *snippetNamed(const std::string &name);

/// Every snippet name (for tests and diagnostics).
std::vector<std::string> snippetNames();

}  // namespace ryn::gl
#endif
