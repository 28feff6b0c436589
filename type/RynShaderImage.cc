// Image uniforms, and the mapping of the system's coordinates onto an image's texture coordinates.
#include <cstring>

#include "RynShader.h"
#include "RynShaderPrivate.h"

extern "C" {

// Only the pointer slot is filled; the rest of the value-initialised uniform stays zero. A null
// shader is ignored here, and setUniform handles the name and the retain.
void RynShader_setUniform_RynImage(RynShader shader, const char *name, RynImage value) {
    if (!shader) return;
    RynShaderUniform uniform{};
    uniform.value.pointer = value;
    ryn::shader::setUniform(shader, name, "RynImage", uniform);
}

// Searches under the shader's lock and returns the first uniform of that name whose type is an
// image type, so a same-named uniform of another type is skipped. Returns null when none matches,
// and takes no retain on the image.
RynImage RynShader_getUniform_RynImage(RynShader shader, const char *name) {
    if (!shader || !name) return nullptr;
    ryn::shader::ShaderLock hold(shader);
    for (uint32_t i = 0; i < shader->uniformsCount; ++i) {
        const RynShaderUniform &uniform = shader->uniforms[i];
        if (ryn::shader::isImageType(uniform.type) && !strcmp(uniform.name, name)) return ryn::shader::imageOf(uniform);
    }
    return nullptr;
}

// x goes from −1…1 to 0…1, and y is first divided by height over width. Example: a 200 × 100 image
// gives aspect 0.5, so y 0.25 becomes 0.25 · 0.5 / 0.5 + 0.5 = 0.75, and y 0.5 reaches 1.
RynPoint2d RynShader_samplerCoordinatesFromRynCoordinates(RynPoint2d point, RynImage image) {
    const double aspect = static_cast<double>(image->pixelsHigh) / static_cast<double>(image->pixelsWide);
    return RynPoint2d{point.x * 0.5f + 0.5f, static_cast<float>(point.y * 0.5 / aspect + 0.5)};
}

}  // extern "C"
