#include "RynGl.h"

void RynGl__pixelStorei(GLenum parameter, GLint value) {
    // Client storage is an Apple extension; here an upload always copies, which is what it asks for.
    if (parameter == GL_UNPACK_CLIENT_STORAGE_APPLE) return;
    (glPixelStorei)(parameter, value);
}
