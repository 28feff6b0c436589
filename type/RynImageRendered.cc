// The image functions that draw through a shader. Waiting for the shader type: until then they make nothing.
#include "RynImagePrivate.h"

namespace ryn::image {

RynImage receiveSurface(uint32_t, uint64_t, uint64_t, uint64_t, uint64_t, float) {
    return nullptr;
}

}  // namespace ryn::image

extern "C" {

RynImage RynImage_makeColorImage(RynColor, uint64_t, uint64_t) {
    return nullptr;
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
