// What the shader module reads from images. Images aren't part of this library yet: no uniform can hold one, so
// nothing reaches these.
#include "RynShaderPrivate.h"

namespace ryn::shader {

ImageFacts imageFacts(const void *) {
    return ImageFacts{};
}

void *makeImage(GLuint, GLenum, uint64_t, uint64_t) {
    return nullptr;
}

void *makeImageFromPixels(std::vector<unsigned char>, GLenum, uint64_t, uint64_t) {
    return nullptr;
}

}  // namespace ryn::shader
