/*
 * Turns GL enumerant values into their spelled names, for log messages and cache keys. The name
 * list is an X-macro: RYN_GL_CONSTANTS applies a given macro to each name, and nameOf expands it
 * into one switch case per name, each returning the name as a string literal.
 * RynGl_stringForConstant wraps nameOf and always hands back a heap copy, either of the found name
 * or of a hex fallback, so every result is released the same way with free. Nothing is kept
 * between calls.
 */
#include "RynGlConstants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One name per value: formats, types, targets, parameters, shader and buffer kinds, framebuffer
// states, primitives and errors — the constants that image, shader and mesh code print or key on.
#define RYN_GL_CONSTANTS(X)                                                                                            \
    X(GL_LINES)                                                                                                        \
    X(GL_LINE_LOOP) X(GL_LINE_STRIP) X(GL_TRIANGLES) X(GL_TRIANGLE_STRIP) X(GL_TRIANGLE_FAN) X(GL_INVALID_ENUM) X(     \
        GL_INVALID_VALUE) X(GL_INVALID_OPERATION) X(GL_STACK_OVERFLOW) X(GL_STACK_UNDERFLOW) X(GL_OUT_OF_MEMORY)       \
        X(GL_INVALID_FRAMEBUFFER_OPERATION) X(GL_TEXTURE_1D) X(GL_TEXTURE_2D) X(GL_TEXTURE_3D) X(                      \
            GL_TEXTURE_RECTANGLE) X(GL_TEXTURE_CUBE_MAP) X(GL_TEXTURE_2D_MULTISAMPLE) X(GL_BYTE) X(GL_UNSIGNED_BYTE)   \
            X(GL_SHORT) X(GL_UNSIGNED_SHORT) X(GL_INT) X(GL_UNSIGNED_INT) X(GL_FLOAT) X(GL_DOUBLE) X(GL_HALF_FLOAT) X( \
                GL_UNSIGNED_INT_8_8_8_8) X(GL_UNSIGNED_INT_8_8_8_8_REV) X(GL_UNSIGNED_SHORT_5_6_5)                     \
                X(GL_UNSIGNED_INT_2_10_10_10_REV) X(GL_DEPTH_COMPONENT) X(GL_RED) X(GL_GREEN) X(GL_BLUE) X(            \
                    GL_ALPHA) X(GL_RGB) X(GL_RGBA) X(GL_LUMINANCE) X(GL_LUMINANCE_ALPHA) X(GL_BGR) X(GL_BGRA) X(GL_RG) \
                    X(GL_R8) X(GL_R16) X(GL_RG8) X(GL_RG16) X(GL_R16F) X(GL_R32F) X(GL_RG16F) X(GL_RG32F) X(GL_ALPHA8) \
                        X(GL_LUMINANCE8) X(GL_LUMINANCE16) X(GL_LUMINANCE8_ALPHA8) X(GL_INTENSITY8) X(GL_RGB8) X(      \
                            GL_RGB16) X(GL_RGBA8) X(GL_RGBA16) X(GL_RGB10_A2) X(GL_SRGB8) X(GL_SRGB8_ALPHA8)           \
                            X(GL_DEPTH_COMPONENT16) X(GL_DEPTH_COMPONENT24) X(GL_DEPTH_COMPONENT32) X(                 \
                                GL_DEPTH_COMPONENT32F) X(GL_RGBA32F_ARB) X(GL_RGB32F_ARB) X(GL_ALPHA32F_ARB)           \
                                X(GL_INTENSITY32F_ARB) X(GL_LUMINANCE32F_ARB) X(GL_LUMINANCE_ALPHA32F_ARB) X(          \
                                    GL_RGBA16F_ARB) X(GL_RGB16F_ARB) X(GL_ALPHA16F_ARB)                                \
                                    X(GL_INTENSITY16F_ARB) X(GL_LUMINANCE16F_ARB) X(GL_LUMINANCE_ALPHA16F_ARB) X(      \
                                        GL_RGBA16I_EXT) X(GL_RGBA16UI)                                                 \
                                        X(GL_COMPRESSED_RGB_S3TC_DXT1_EXT) X(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) X(      \
                                            GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) X(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)      \
                                            X(GL_NEAREST) X(GL_LINEAR) X(                                              \
                                                GL_REPEAT) X(GL_CLAMP_TO_BORDER) X(GL_CLAMP_TO_EDGE)                   \
                                                X(GL_MIRRORED_REPEAT) X(GL_TEXTURE_MAG_FILTER) X(                      \
                                                    GL_TEXTURE_MIN_FILTER) X(GL_TEXTURE_WRAP_S) X(GL_TEXTURE_WRAP_T)   \
                                                    X(GL_FRAGMENT_SHADER) X(GL_VERTEX_SHADER) X(                       \
                                                        GL_GEOMETRY_SHADER_EXT) X(GL_ARRAY_BUFFER)                     \
                                                        X(GL_ELEMENT_ARRAY_BUFFER) X(GL_PIXEL_PACK_BUFFER) X(          \
                                                            GL_PIXEL_UNPACK_BUFFER) X(GL_STREAM_DRAW)                  \
                                                            X(GL_STATIC_DRAW) X(GL_DYNAMIC_DRAW) X(GL_FRAMEBUFFER) X(  \
                                                                GL_READ_FRAMEBUFFER) X(GL_DRAW_FRAMEBUFFER)            \
                                                                X(GL_RENDERBUFFER) X(GL_COLOR_ATTACHMENT0) X(          \
                                                                    GL_DEPTH_ATTACHMENT) X(GL_FRAMEBUFFER_COMPLETE)    \
                                                                    X(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT) X(         \
                                                                        GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT)  \
                                                                        X(GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER) X(    \
                                                                            GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER)     \
                                                                            X(GL_FRAMEBUFFER_UNSUPPORTED) X(           \
                                                                                GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE) \
                                                                                X(GL_FLOAT_VEC2) X(GL_FLOAT_VEC3)      \
                                                                                    X(GL_FLOAT_VEC4) X(GL_INT_VEC2) X( \
                                                                                        GL_INT_VEC3) X(GL_INT_VEC4)    \
                                                                                        X(GL_BOOL) X(GL_FLOAT_MAT2) X( \
                                                                                            GL_FLOAT_MAT3)             \
                                                                                            X(GL_FLOAT_MAT4) X(        \
                                                                                                GL_SAMPLER_2D)         \
                                                                                                X(GL_SAMPLER_2D_RECT)

// Returns a string literal of static storage, which the caller must not free, or null when the
// value is neither 0 nor listed. Every listed name becomes a case label, so two names with the
// same value would be duplicate cases and stop the build. Each value may therefore appear only
// once, under the alias that the image and shader code use.
const char *nameOf(GLenum constant) {
    switch (constant) {
        // Zero is matched here as GL_NONE, so no value-0 constant such as GL_POINTS or GL_NO_ERROR
        // may join the list: it would duplicate this case.
        case 0:
            return "GL_NONE";
// #name stringizes the argument token before it is expanded, so a GL macro gives its own name, not
// its number: X(GL_RGBA16F_ARB) becomes case GL_RGBA16F_ARB: return "GL_RGBA16F_ARB";.
#define RYN_GL_CONSTANT_CASE(name) \
    case name:                     \
        return #name;
            // Expands to one case per listed name; the helper macro is undefined right after, so
            // it stays local to this switch.
            RYN_GL_CONSTANTS(RYN_GL_CONSTANT_CASE)
#undef RYN_GL_CONSTANT_CASE
        default:
            // Null tells the caller to format the number instead.
            return nullptr;
    }
}

}  // namespace

// A listed value yields its name; any other, say 74565, yields "(unknown: 0x12345)" in lowercase
// hex. Either text is a fresh allocation, so it outlives the call and the caller frees it.
char *RynGl_stringForConstant(GLenum constant) {
    if (const char *name = nameOf(constant)) return strdup(name);
    // Big enough for any 32-bit value: twelve characters before the digits, at most eight hex
    // digits, the closing parenthesis and the terminator make 22 bytes.
    char text[32];
    // The cast matches %x, which reads an unsigned int.
    snprintf(text, sizeof text, "(unknown: 0x%x)", static_cast<unsigned>(constant));
    // The text lives in this stack frame, so it is copied to the heap; strdup returns null only
    // when allocation fails.
    return strdup(text);
}
