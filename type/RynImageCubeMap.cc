// Cube maps received from another process: an image whose interprocess JSON has "cubeMap": true holds the six faces
// stacked top to bottom (+x, -x, +y, -y, +z, -z, each upright), W wide and 6W high. It is turned into a cube-map
// texture once, when the image is made; its "filter" member applies to the cube (wrapping is always clamp-to-edge,
// as cube maps sample across faces).
#include <json-c/json.h>

#include <cstring>
#include <vector>

#include "RynImagePrivate.h"
#include "RynLog.h"

namespace ryn::image {

namespace {

void deleteCubeTexture(RynGlTextureDescription texture, void *) {
    RynGlContext_perform([&](RynGlContext) { glDeleteTextures(1, &texture.glTextureName); });
}

}  // namespace

RynImage makeCubeMapIfAsked(RynImage image, json_object *json) {
    json_object *member = nullptr;
    if (!image || !json || !json_object_object_get_ex(json, "cubeMap", &member) || !json_object_get_boolean(member))
        return image;
    RynImage_retain(image);  // released below, whatever happens: the cube map replaces it
    const uint64_t side = image->pixelsWide;
    RynImage cube = nullptr;
    const uint8_t *pixels = nullptr;
    if (side == 0 || image->pixelsHigh != 6 * side) {
        RynLog("RynImage", __LINE__, __func__,
               "Error: A cube map's picture must be six faces high (W x 6W); this one is %llux%llu.",
               static_cast<unsigned long long>(image->pixelsWide), static_cast<unsigned long long>(image->pixelsHigh));
    } else if (!(pixels = RynImage_getBuffer(image, GL_RGBA))) {
        RynLog("RynImage", __LINE__, __func__, "Error: Couldn't read the cube map's faces.");
    } else {
        const char *filter = "linear";
        if (json_object_object_get_ex(json, "filter", &member) && json_object_is_type(member, json_type_string))
            filter = json_object_get_string(member);
        const bool mipmaps = strcmp(filter, "mipmap") == 0;
        const GLint magnifying = strcmp(filter, "nearest") == 0 ? GL_NEAREST : GL_LINEAR;
        const GLint minifying = mipmaps ? GL_LINEAR_MIPMAP_LINEAR : magnifying;
        const size_t rowBytes = static_cast<size_t>(side) * 4;
        std::vector<uint8_t> face(rowBytes * side);
        GLuint name = 0;
        RynGlContext_perform([&](RynGlContext) {
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_CUBE_MAP, name);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            for (GLenum index = 0; index < 6; ++index) {
                // The buffer's rows run bottom-up, so face k is rows (5 - k)W to (6 - k)W; a cube face is stored top
                // row first.
                const uint8_t *bottom = pixels + rowBytes * side * (5 - index);
                for (uint64_t row = 0; row < side; ++row)
                    memcpy(face.data() + rowBytes * row, bottom + rowBytes * (side - 1 - row), rowBytes);
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + index, 0, GL_RGBA8, static_cast<GLsizei>(side),
                             static_cast<GLsizei>(side), 0, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
            }
            if (mipmaps) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, minifying);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, magnifying);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            glFlushRenderAPPLE();
        });
        cube = RynImage_makeClientOwned(name, GL_RGBA, side, side, deleteCubeTexture, nullptr);
        if (cube)
            cube->glTextureTarget = GL_TEXTURE_CUBE_MAP;
        else
            deleteCubeTexture({name, GL_RGBA, GL_TEXTURE_CUBE_MAP, side, side}, nullptr);
    }
    RynImage_release(image);
    return cube;
}

}  // namespace ryn::image
