// RynImage_mapColors: a gradient strip of the colours, looked up by each pixel's brightness.
#include "RynImageMapColors.h"

#include <cstdlib>

#include "RynImageRenderer.h"
#include "RynLog.h"
#include "RynShaderFile.h"

extern "C" const char *const RynImageMapColors__moduleDetails =
    "{ \"title\" : \"RynImageMapColors\", \"dependencies\" : [ \"RynImageRenderer\" ] }";

namespace {

// The image is read through the shader format's image macro, so that 2D and rectangle textures both work.
const char *const mapColorsFragment = R"GLSL(#version 120
uniform sampler2D gradientStrip;
uniform float gradientCount;
uniform float amount;
void main()
{
	vec4 color = IMG_NORM_PIXEL(image, isf_FragNormCoord);
	vec3 straight = color.a > 1e-6 ? color.rgb / color.a : vec3(0.);
	float brightness = dot(straight, vec3(.299, .587, .114));
	// Between the centres of the first and the last texel.
	float halfTexel = .5 / gradientCount;
	float x = clamp(brightness * (1. - 2. * halfTexel) + halfTexel, halfTexel, 1. - halfTexel);
	vec4 mapped = texture2D(gradientStrip, vec2(x, .5));
	gl_FragColor = mix(color, mapped, amount) * color.a;
}
)GLSL";

// A channel × 255, truncated; out-of-range channels (and NaN) are held to 0…255 first.
unsigned char toByte(float channel) {
    const float scaled = channel * 255;
    return scaled >= 255 ? 255 : scaled > 0 ? static_cast<unsigned char>(scaled) : 0;
}

// Returns a new n × 1 8-bit image (count 0) of the premultiplied colours, blue, green, red, alpha.
RynImage makeStrip(RynList_RynColor colors, uint64_t count) {
    auto *texels = static_cast<unsigned char *>(malloc(4 * count));
    RynAssert(texels);
    for (uint64_t j = 0; j < count; ++j) {
        const RynColor color = RynListGetValue_RynColor(colors, j + 1);
        unsigned char *texel = texels + 4 * j;
        texel[0] = toByte(color.b * color.a);
        texel[1] = toByte(color.g * color.a);
        texel[2] = toByte(color.r * color.a);
        texel[3] = toByte(color.a);
    }
    return RynImage_makeFromBuffer(texels, GL_BGRA, count, 1, RynImageColorDepth_8, free);
}

}  // namespace

extern "C" {

RynImage RynImage_mapColors(RynImage image, RynList_RynColor colors, double amount) {
    const uint64_t count = RynListGetCount_RynColor(colors);
    // Without colours the strip would be empty and the shader would divide by its count of 0.
    if (!image || !count) return image;

    RynShaderFile file("Map Image Colors Shader", "", "", mapColorsFragment, {{"image", RynShaderFile::Input::Image}});
    RynShader shader = RynShader_makeFromFile(&file);
    RynShader_retain(shader);
    RynShader_setUniform_RynImage(shader, "gradientStrip", makeStrip(colors, count));
    RynShader_setUniform_RynImage(shader, "image", image);
    RynShader_setUniform_RynReal(shader, "gradientCount", static_cast<double>(count));
    RynShader_setUniform_RynReal(shader, "amount", amount);
    RynImage mapped =
        RynImageRenderer_render(shader, image->pixelsWide, image->pixelsHigh, RynImage_getColorDepth(image));
    RynShader_release(shader);  // frees the strip too
    return mapped;
}

}  // extern "C"
