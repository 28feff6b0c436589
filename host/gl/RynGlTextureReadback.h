/**
 * Reading a texture's pixels back into memory, converted on the GL's side when the texture holds another format than
 * the one asked for.
 */
#pragma once

#include "RynGl.h"

namespace ryn::gl {

/// What to read and where to.
struct TextureReadback {
    GLenum target;   ///< GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE
    GLuint texture;  ///< level 0 is read
    GLuint via;      ///< a GL_TEXTURE_RECTANGLE of the same size in the format read, or `texture` itself
    GLsizei width, height;
    GLenum format, type;  ///< of the pixels written
    GLint rowPixels;      ///< pixels from one row's start to the next's
    void *pixels;         ///< rows bottom-up (top row first with `topRowFirst`)
    /// Rows top row first, as picture files hold them: turned over by the GL's conversion at no cost beyond it.
    bool topRowFirst = false;
    /// When set, called with each band of rows of `pixels` once it holds them (as stored: `firstRow` counts from the
    /// start of `pixels`), a band of some 256 KiB at a time while it is still in the processor's cache, or once
    /// with every row; the GL is current meanwhile.
    void (*eachBand)(void *context, GLint firstRow, GLsizei rowCount) = nullptr;
    void *eachBandContext = nullptr;
};

/**
 * Reads `read.texture` into `read.pixels`. When `via` is another texture, the pixels are first converted into it on
 * the GL's side (drawn through a program of ours for small pictures, blitted for larger ones): the GL converts them
 * as it draws (a software GL on its rasterizer threads) instead of pixel by pixel through a float scratch buffer in
 * the reading thread, and `via` then reads back as a plain copy when its format matches format and type. Falls back
 * to reading the texture directly when a framebuffer can't take either texture. Caller has a context current; the
 * context's framebuffer bindings, program, vertex array, viewport, texture unit 0, per-fragment tests and pack state
 * are left as they were. Returns false on a GL error (one pending before the call is logged, not counted).
 */
bool readTexturePixels(const TextureReadback &read);

}  // namespace ryn::gl
