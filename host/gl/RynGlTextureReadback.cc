#include "RynGlTextureReadback.h"

namespace ryn::gl {

namespace {

/// The state a readback changes, restored when it goes out of scope.
class SavedReadbackState {
public:
    SavedReadbackState() {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    }
    ~SavedReadbackState() {
        if (scissorTest) glEnable(GL_SCISSOR_TEST);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    }
    SavedReadbackState(const SavedReadbackState &) = delete;
    SavedReadbackState &operator=(const SavedReadbackState &) = delete;

private:
    GLint readFramebuffer = 0, drawFramebuffer = 0, packBuffer = 0, alignment = 4, rowLength = 0;
    GLboolean scissorTest = GL_FALSE;
};

/// Two framebuffer names, deleted when they go out of scope. Framebuffers aren't shared between contexts, and making
/// a pair costs microseconds against a frame's milliseconds, so none is kept.
class Framebuffers {
public:
    Framebuffers() { glGenFramebuffers(2, names); }
    ~Framebuffers() { glDeleteFramebuffers(2, names); }
    Framebuffers(const Framebuffers &) = delete;
    Framebuffers &operator=(const Framebuffers &) = delete;
    GLuint source() const { return names[0]; }
    GLuint converted() const { return names[1]; }

private:
    GLuint names[2] = {0, 0};
};

/// Binds `framebuffer` to `binding` with `texture` as its only colour attachment; whether it can be drawn or read.
bool attach(GLenum binding, GLuint framebuffer, GLenum target, GLuint texture) {
    glBindFramebuffer(binding, framebuffer);
    glFramebufferTexture2D(binding, GL_COLOR_ATTACHMENT0, target, texture, 0);
    return glCheckFramebufferStatus(binding) == GL_FRAMEBUFFER_COMPLETE;
}

void readDirectly(const TextureReadback &read) {
    GLint previous = 0;
    const GLenum binding = read.target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE;
    glGetIntegerv(binding, &previous);
    glBindTexture(read.target, read.texture);
    glGetTexImage(read.target, 0, read.format, read.type, read.pixels);
    glBindTexture(read.target, static_cast<GLuint>(previous));
}

}  // namespace

bool readTexturePixels(const TextureReadback &read) {
    while (glGetError() != GL_NO_ERROR) {
        // someone else's pending error mustn't pass for ours
    }
    {
        SavedReadbackState saved;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, read.rowPixels);
        Framebuffers framebuffers;
        bool readable = attach(GL_READ_FRAMEBUFFER, framebuffers.source(), read.target, read.texture);
        if (readable && read.via != read.texture) {
            readable = attach(GL_DRAW_FRAMEBUFFER, framebuffers.converted(), GL_TEXTURE_RECTANGLE, read.via);
            if (readable) {
                glDisable(GL_SCISSOR_TEST);  // the only per-fragment test a blit obeys
                glBlitFramebuffer(0, 0, read.width, read.height, 0, 0, read.width, read.height, GL_COLOR_BUFFER_BIT,
                                  GL_NEAREST);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers.converted());
            }
        }
        if (readable)
            glReadPixels(0, 0, read.width, read.height, read.format, read.type, read.pixels);
        else
            readDirectly(read);
    }
    return glGetError() == GL_NO_ERROR;
}

}  // namespace ryn::gl
