// The image functions that draw through a shader. The copies and the shared surfaces wait for the built-in image
// shaders: until then they make nothing.
#include "RynImagePrivate.h"
#include "RynImageRenderer.h"
#include "RynShaderShaders.h"

namespace ryn::image {

RynImage receiveSurface(uint32_t, uint64_t, uint64_t, uint64_t, uint64_t, float) {
    return nullptr;
}

}  // namespace ryn::image

extern "C" {

RynImage RynImage_makeColorImage(RynColor color, uint64_t pixelsWide, uint64_t pixelsHigh) {
    if (!pixelsWide || !pixelsHigh) return nullptr;
    RynShader shader = RynShader_makeUnlitColorShader(color);
    RynShader_retain(shader);
    RynImage image = RynImageRenderer_render(shader, pixelsWide, pixelsHigh, RynImageColorDepth_8);
    RynShader_release(shader);
    return image;
}

RynImage RynImage_makeCopy(RynImage, bool, uint64_t, uint64_t, bool) {
    return nullptr;
}

RynImage RynImage_makeGlTextureRectangleCopy(RynImage) {
    return nullptr;
}

json_object *RynImage_getInterprocessJson(RynImage) {
    return nullptr;
}

}  // extern "C"
