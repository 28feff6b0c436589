/**
 * The built-in shaders: ready-made RynShader values for solid colours, shapes, images, lighting, gradients and frosted
 * glass, drawn by renderers over texture coordinates 0…1 of the primitive.
 *
 * "All modes" shaders have programs for triangles, lines and points (lines and points are widened into triangles by a
 * geometry stage, with the same fragment computation); the others draw triangles only. Every constructor returns a
 * new shader with a count of 0 (the caller retains it), except RynShader_makeDefaultShader, which returns the
 * process's one default shader (never freed). All functions may be called from any thread and make no GL calls.
 */
#pragma once

#include "RynColor.h"
#include "RynInteger.h"
#include "RynList_RynColor.h"
#include "RynPoint2d.h"
#include "RynReal.h"
#include "RynShader.h"

#ifdef __cplusplus
extern "C" {
#endif

/// "Default Shader (Checkerboard)", all modes: an anti-aliased 8 × 8 checkerboard; back faces of triangles at a
/// quarter brightness. Made once; retain and release don't affect it.
RynShader RynShader_makeDefaultShader(void);
/// `shader` itself, or the default shader for null.
RynShader RynShader_make_RynShader(RynShader shader);

/// "Image Shader (Unlit)", all modes: the image (a 2D texture; null draws nothing) times `alpha`.
RynShader RynShader_makeUnlitImageShader(RynImage image, RynReal alpha);
/// "Image Shader (Unlit, AlphaPassthru)": the 2D image's pixels as they are, upside down when `flip`.
RynShader RynShader_makeUnlitAlphaPassthruImageShader(RynImage image, bool flip);
/// "Image Shader (GL_TEXTURE_RECTANGLE)": a rectangle-texture image times `alpha`. Null for a null image.
RynShader RynShader_makeGlTextureRectangleShader(RynImage image, RynReal alpha);
/// "Image Shader (GL_TEXTURE_RECTANGLE, AlphaPassthru)": a rectangle-texture image's pixels as they are, upside down
/// when `flip`. Null for a null image.
RynShader RynShader_makeGlTextureRectangleAlphaPassthruShader(RynImage image, bool flip);

/// "Color Shader (Unlit)", all modes: the colour.
RynShader RynShader_makeUnlitColorShader(RynColor color);
/// "Circle Shader", all modes: a disc centred in the texture square, its edge softened less the sharper it is
/// (sharpness clamped to 0…1).
RynShader RynShader_makeUnlitCircleShader(RynColor color, RynReal sharpness);
/// "Checkmark Shader": a check mark filled with `color` and outlined with `outlineColor` (`outlineThickness` in
/// texture units).
RynShader RynShader_makeUnlitCheckmarkShader(RynColor color, RynColor outlineColor, RynReal outlineThickness);
/// "Rounded Rectangle Shader": a rounded rectangle spanning 0.25…0.75 of the texture square; `aspect` is the drawn
/// width over height, so that corners stay round.
RynShader RynShader_makeUnlitRoundedRectangleShader(RynColor color, RynReal sharpness, RynReal roundness,
                                                    RynReal aspect);
/// "Rounded Rectangle Track Shader": the rounded rectangle filled with `activeColor` from its left (or bottom) end up
/// to `progress` (0…1 along it) and with `backgroundColor` beyond.
RynShader RynShader_makeUnlitRoundedRectangleTrackShader(RynColor backgroundColor, RynColor activeColor,
                                                         RynReal sharpness, RynReal roundness, RynReal aspect,
                                                         bool isHorizontal, RynReal progress);

/// "Color Shader (Lit)", all modes: the diffuse colour under the scene's lighting with a highlight of
/// `highlightColor`; the higher the shininess (0…1), the smaller the highlight.
RynShader RynShader_makeLitColorShader(RynColor diffuseColor, RynColor highlightColor, RynReal shininess);
/// RynShader_makeLitColorShader(color, white, 0.9).
RynShader RynShader_make_RynColor(RynColor color);

/// "Image Shader (Lit)", all modes: the image times `alpha` under the scene's lighting, with a highlight as for the lit
/// colour. Null for a null image.
RynShader RynShader_makeLitImageShader(RynImage image, RynReal alpha, RynColor highlightColor, RynReal shininess);
/// RynShader_makeLitImageShader(image, 1, white, 0.9).
RynShader RynShader_make_RynImage(RynImage image);
/// "Image Details Shader (Lit)", all modes: the lit image, its highlight's colour and size from `specularImage` (the
/// more opaque, the smaller) and its surface direction from `normalImage` (red and green −1…1 across the surface, blue
/// 0…1 out of it). Null if any image is null.
RynShader RynShader_makeLitImageDetailsShader(RynImage image, RynReal alpha, RynImage specularImage,
                                              RynImage normalImage);

/// "Linear Gradient Shader": colours along a line, set by RynShader_setLinearGradientShaderValues.
RynShader RynShader_makeLinearGradientShader(void);
/// Sets a linear gradient's values: the colours (an empty or null list counts as one transparent colour), from
/// `start` to `end` (the system's coordinates: x −1…1, y scaled by the aspect), `aspect` the image's width over its
/// height, `noiseAmount` the strength of random noise added (0 for none). The list stays the caller's.
void RynShader_setLinearGradientShaderValues(RynShader shader, RynList_RynColor colors, RynPoint2d start,
                                             RynPoint2d end, RynReal aspect, RynReal noiseAmount);
/// "Radial Gradient Shader": colours by distance from a centre, set by RynShader_setRadialGradientShaderValues.
RynShader RynShader_makeRadialGradientShader(void);
/// Sets a radial gradient's values: the colours (as for the linear gradient) from `center` out to `radius` (the
/// system's coordinates), for an image of `width` × `height`.
void RynShader_setRadialGradientShaderValues(RynShader shader, RynList_RynColor colors, RynPoint2d center,
                                             RynReal radius, RynReal width, RynReal height, RynReal noiseAmount);

/// "Frosted Glass Shader", all modes, never opaque: what lies behind (the framebuffer as it was when the shader was
/// activated), blurred by noise, tinted; set by RynShader_setFrostedGlassShaderValues.
RynShader RynShader_makeFrostedGlassShader(void);
/// Sets frosted glass values: the tint (rgb × brightness), where and when in the noise field to look, how far the
/// noise displaces (`noiseAmount`), its feature size (`noiseScale`), the spread between colour channels
/// (`chromaticAberration`, 0…2), samples averaged (`iterations`) and the noise's octaves (`levels`, each `roughness`
/// times as strong and `spacing` times as fine as the one before).
void RynShader_setFrostedGlassShaderValues(RynShader shader, RynColor color, RynReal brightness,
                                           RynPoint2d noisePosition, RynReal noiseTime, RynReal noiseAmount,
                                           RynReal noiseScale, RynReal chromaticAberration, RynInteger iterations,
                                           RynInteger levels, RynReal roughness, RynReal spacing);

#ifdef __cplusplus
}
#endif
