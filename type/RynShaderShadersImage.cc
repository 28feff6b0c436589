// Built-in shaders that draw images: unlit, straight copies, rectangle textures, and lit.
#include <string>

#include "RynShaderShaders.h"
#include "RynShaderShadersPrivate.h"

namespace {

// Samples the texture at the fragment's coordinate and scales the whole premultiplied colour by
// `alpha`. Fragments that RynGlsl_discardInvisible judges invisible are dropped.
const char *const unlitImageFragment = R"GLSL(#version 120
include(RynGlslAlpha)
uniform sampler2D texture;
uniform float alpha;
uniform vec4 blah;
varying vec4 fragmentTextureCoordinate;
void main()
{
	gl_FragColor = blah;
	vec4 color = RynGlsl_sample(texture, fragmentTextureCoordinate.xy) * alpha;
	RynGlsl_discardInvisible(color);
	gl_FragColor = color;
}
)GLSL";

// Copies pass every texel on unchanged, transparent ones included. `flip` is spliced in before the source.
const char *const passthruImageFragment = R"GLSL(
include(RynGlslAlpha)
uniform sampler2D texture;
varying vec4 fragmentTextureCoordinate;
void main()
{
	vec2 st = fragmentTextureCoordinate.xy;
	gl_FragColor = RynGlsl_sample(texture, flip ? vec2(st.x, 1. - st.y) : st);
}
)GLSL";

// Rectangle textures are addressed in pixels, so the 0…1 coordinate is multiplied by textureSize.
// For example, (0.5, 0.5) on a 640 × 480 image reads pixel (320, 240).
const char *const rectangleFragment = R"GLSL(#version 120
include(RynGlslAlpha)
uniform sampler2DRect texture;
uniform float alpha;
uniform vec2 textureSize;
varying vec4 fragmentTextureCoordinate;
void main()
{
	vec4 color = RynGlsl_sampleRect(texture, fragmentTextureCoordinate.xy * textureSize) * alpha;
	RynGlsl_discardInvisible(color);
	gl_FragColor = color;
}
)GLSL";

// Same as the rectangle fragment, but with no alpha scaling, no discarding, and the optional
// vertical flip.
const char *const passthruRectangleFragment = R"GLSL(
include(RynGlslAlpha)
uniform sampler2DRect texture;
uniform vec2 textureSize;
varying vec4 fragmentTextureCoordinate;
void main()
{
	vec2 st = fragmentTextureCoordinate.xy;
	gl_FragColor = RynGlsl_sampleRect(texture, (flip ? vec2(st.x, 1. - st.y) : st) * textureSize);
}
)GLSL";

// The lighting is combined premultiplied. The texel's colour takes the ambient and diffuse light,
// and the highlight is scaled by the texel's alpha so that transparent parts show none. The
// surface normal is the third column of vertexPlaneToWorld.
const char *const litImageFragment = R"GLSL(#version 120
include(RynGlslAlpha)
include(RynGlslLighting)
uniform sampler2D texture;
uniform float alpha;
uniform vec4 specularColor;
uniform float specularPower;
varying vec4 fragmentTextureCoordinate;
varying vec4 vertexPosition;
varying mat3 vertexPlaneToWorld;
void main()
{
	vec4 color = RynGlsl_sample(texture, fragmentTextureCoordinate.xy) * alpha;
	RynGlsl_discardInvisible(color);
	vec3 ambient, diffuse, specular;
	calculateLighting(specularPower, specularColor, vertexPosition.xyz, vertexPlaneToWorld[2], ambient, diffuse,
					  specular);
	gl_FragColor = vec4(color.rgb * (ambient + diffuse) + specular * color.a, color.a);
}
)GLSL";

// For each texel, the specular image gives the highlight colour and, through its alpha, the
// shininess, using the same 1/(1.0001 − a) curve as the C++ side. The normal image gives a
// tangent-space normal: red and green are mapped from 0…1 to −1…1 and blue is kept as is. A
// zero-length normal falls back to (0, 0, 1) before vertexPlaneToWorld takes it into world space.
const char *const litImageDetailsFragment = R"GLSL(#version 120
include(RynGlslAlpha)
include(RynGlslLighting)
uniform sampler2D texture;
uniform float alpha;
uniform sampler2D specularImage;
uniform sampler2D normalImage;
uniform vec4 blah;
varying vec4 fragmentTextureCoordinate;
varying vec4 vertexPosition;
varying mat3 vertexPlaneToWorld;
void main()
{
	gl_FragColor = blah;
	vec2 st = fragmentTextureCoordinate.xy;
	vec4 color = RynGlsl_sample(texture, st) * alpha;
	RynGlsl_discardInvisible(color);

	vec4 specularSample = RynGlsl_sample(specularImage, st);
	vec4 normalSample = RynGlsl_sample(normalImage, st);
	vec3 surfaceNormal = vec3(normalSample.r * 2. - 1., normalSample.g * 2. - 1., normalSample.b);
	surfaceNormal = length(surfaceNormal) > 1e-6 ? normalize(surfaceNormal) : vec3(0., 0., 1.);

	vec3 ambient, diffuse, specular;
	calculateLighting(1. / (1.0001 - specularSample.a), specularSample, vertexPosition.xyz,
					  vertexPlaneToWorld * surfaceNormal, ambient, diffuse, specular);
	gl_FragColor = vec4(color.rgb * (ambient + diffuse) + specular * color.a, color.a);
}
)GLSL";

// A fragment source with `flip` fixed, so that each direction is its own compiled program.
std::string withFlip(const char *source, bool flip) {
    // The passthru sources have no #version line, so one is put in front here, ahead of the `flip`
    // constant they read. The source's own text starts with a newline, which ends the constant's
    // line.
    return std::string("#version 120\nconst bool flip = ") + (flip ? "true" : "false") + ";" + source;
}

// Reads the image's pixel size, so the makers that call this return null for a null image before
// they get here.
void setTextureSize(RynShader shader, RynImage image) {
    RynShader_setUniform_RynPoint2d(
        shader, "textureSize",
        RynPoint2d{static_cast<float>(image->pixelsWide), static_cast<float>(image->pixelsHigh)});
}

}  // namespace

extern "C" {

// Uses the default vertex stage for triangles and the same fragment for points and lines.
RynShader RynShader_makeUnlitImageShader(RynImage image, RynReal alpha) {
    RynShader shader = RynShader_make("Image Shader (Unlit)");
    ryn::shader::addAllModes(shader, nullptr, unlitImageFragment, unlitImageFragment);
    RynShader_setUniform_RynImage(shader, "texture", image);
    RynShader_setUniform_RynReal(shader, "alpha", alpha);
    ryn::shader::setPlaceholderColor(shader);
    return shader;
}

// Triangles only, with no alpha uniform and no discarding, so every texel reaches the output just
// as it was sampled.
RynShader RynShader_makeUnlitAlphaPassthruImageShader(RynImage image, bool flip) {
    RynShader shader = RynShader_make("Image Shader (Unlit, AlphaPassthru)");
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr,
                        withFlip(passthruImageFragment, flip).c_str());
    RynShader_setUniform_RynImage(shader, "texture", image);
    return shader;
}

// Returns null for a null image, because setTextureSize reads the image's size.
RynShader RynShader_makeGlTextureRectangleShader(RynImage image, RynReal alpha) {
    if (!image) return nullptr;
    RynShader shader = RynShader_make("Image Shader (GL_TEXTURE_RECTANGLE)");
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, rectangleFragment);
    RynShader_setUniform_RynImage(shader, "texture", image);
    RynShader_setUniform_RynReal(shader, "alpha", alpha);
    setTextureSize(shader, image);
    return shader;
}

RynShader RynShader_makeGlTextureRectangleAlphaPassthruShader(RynImage image, bool flip) {
    if (!image) return nullptr;
    RynShader shader = RynShader_make("Image Shader (GL_TEXTURE_RECTANGLE, AlphaPassthru)");
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr,
                        withFlip(passthruRectangleFragment, flip).c_str());
    RynShader_setUniform_RynImage(shader, "texture", image);
    setTextureSize(shader, image);
    return shader;
}

// Shininess 0.9 gives specularPower 1 / 0.1001 ≈ 9.99. The extra 0.0001 keeps shininess 1 finite,
// at 10000.
RynShader RynShader_makeLitImageShader(RynImage image, RynReal alpha, RynColor highlightColor, RynReal shininess) {
    if (!image) return nullptr;
    RynShader shader = RynShader_make("Image Shader (Lit)");
    ryn::shader::addAllModes(shader, ryn::shader::litTriangleVertexSource, litImageFragment, litImageFragment);
    RynShader_setUniform_RynImage(shader, "texture", image);
    RynShader_setUniform_RynReal(shader, "alpha", alpha);
    RynShader_setUniform_RynColor(shader, "specularColor", highlightColor);
    RynShader_setUniform_RynReal(shader, "specularPower", 1 / (1.0001 - shininess));
    return shader;
}

// The default lit image: full alpha, a white highlight and shininess 0.9.
RynShader RynShader_make_RynImage(RynImage image) {
    return RynShader_makeLitImageShader(image, 1, RynColor{1, 1, 1, 1}, 0.9);
}

// All three images are required, and any null one gives null. The lit vertex stage is used so that
// the fragment gets the world position and the plane-to-world frame for the normal map.
RynShader RynShader_makeLitImageDetailsShader(RynImage image, RynReal alpha, RynImage specularImage,
                                              RynImage normalImage) {
    if (!image || !specularImage || !normalImage) return nullptr;
    RynShader shader = RynShader_make("Image Details Shader (Lit)");
    ryn::shader::addAllModes(shader, ryn::shader::litTriangleVertexSource, litImageDetailsFragment,
                             litImageDetailsFragment);
    RynShader_setUniform_RynImage(shader, "texture", image);
    RynShader_setUniform_RynReal(shader, "alpha", alpha);
    RynShader_setUniform_RynImage(shader, "specularImage", specularImage);
    RynShader_setUniform_RynImage(shader, "normalImage", normalImage);
    ryn::shader::setPlaceholderColor(shader);
    return shader;
}

}  // extern "C"
