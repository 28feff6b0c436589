// How an image received from another process is sampled: the optional "wrapMode" and "filter" members of its
// interprocess JSON set its texture's parameters once, when the image is made. A shader that binds the image samples
// it so; nothing is done per frame.
#include <cstring>

#include "RynImagePrivate.h"
#include "RynLog.h"

namespace ryn::image {

namespace {

/// The filter a "filter" member names; false for anything else.
bool filterNamed(const char *name, GLint &minifying, GLint &magnifying, bool &mipmaps) {
    mipmaps = false;
    if (strcmp(name, "nearest") == 0) {
        minifying = magnifying = GL_NEAREST;
    } else if (strcmp(name, "linear") == 0) {
        minifying = magnifying = GL_LINEAR;
    } else if (strcmp(name, "mipmap") == 0) {
        minifying = GL_LINEAR_MIPMAP_LINEAR;
        magnifying = GL_LINEAR;
        mipmaps = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

void applySampling(RynImage image, json_object *json) {
    if (!image || !json) return;
    json_object *member = nullptr;
    if (json_object_object_get_ex(json, "wrapMode", &member)) {
        const RynImageWrapMode wrapMode = RynImageWrapMode_makeFromJson(member);
        if (wrapMode == RynImageWrapMode_None)
            RynLog("RynImage", __LINE__, __func__,
                   "Error: The image JSON's wrapMode %s is none of clamp, repeat, mirror.",
                   json_object_to_json_string(member));
        else
            RynImage_setWrapMode(image, wrapMode);
    }
    if (!json_object_object_get_ex(json, "filter", &member)) return;
    GLint minifying = GL_LINEAR, magnifying = GL_LINEAR;
    bool mipmaps = false;
    const char *name = json_object_is_type(member, json_type_string) ? json_object_get_string(member) : "";
    if (!filterNamed(name, minifying, magnifying, mipmaps)) {
        RynLog("RynImage", __LINE__, __func__, "Error: The image JSON's filter %s is none of nearest, linear, mipmap.",
               json_object_to_json_string(member));
        return;
    }
    // A rectangle texture has no mipmaps: it keeps linear minifying.
    if (image->glTextureTarget != GL_TEXTURE_2D && mipmaps) {
        minifying = GL_LINEAR;
        mipmaps = false;
    }
    RynGlContext_perform([&](RynGlContext) {
        _RGL();  // someone else's pending error mustn't pass for ours
        glBindTexture(image->glTextureTarget, image->glTextureName);
        // The levels are made once, here: the image never changes after it is made.
        if (mipmaps) glGenerateMipmap(image->glTextureTarget);
        glTexParameteri(image->glTextureTarget, GL_TEXTURE_MIN_FILTER, minifying);
        glTexParameteri(image->glTextureTarget, GL_TEXTURE_MAG_FILTER, magnifying);
        glBindTexture(image->glTextureTarget, 0);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            RynLog("RynImage", __LINE__, __func__, "Error: Couldn't set the image's filter: GL error %d",
                   static_cast<int>(error));
        glFlushRenderAPPLE();
    });
}

}  // namespace ryn::image
