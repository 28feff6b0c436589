// Setting a shader's uniform values, and what they say about its opacity.
#include <cstdlib>
#include <cstring>

#include "RynGlTexture.h"
#include "RynHeap.h"
#include "RynLog.h"
#include "RynShader.h"
#include "RynShaderPrivate.h"

namespace ryn::shader {

// Stores or replaces the uniform called `name` while holding the shader's lock. Lookup is a linear
// scan by name. A match keeps its name text but takes the new type and value, releasing the old
// pointer if its type is retained. With no match, the array grows by one entry, which is zeroed
// and then filled.
void setUniform(RynShader shader, const char *name, const char *type, const RynShaderUniform &value) {
    // Lets a null name be compared with strcmp and stored like any other name.
    if (!name) name = "";
    ShaderLock hold(shader);
    // Retain the new value before releasing the old one: they may be the same.
    if (isRetainedType(type)) RynRetain(value.value.pointer);
    for (uint32_t i = 0; i < shader->uniformsCount; ++i) {
        RynShaderUniform &uniform = shader->uniforms[i];
        if (strcmp(uniform.name, name)) continue;
        if (isRetainedType(uniform.type)) RynRelease(uniform.value.pointer);
        // The new type text is retained before the old one is released, for the same reason as the
        // value above.
        RynText newType = RynText_make(type);
        RynText_retain(newType);
        RynText_release(uniform.type);
        uniform.type = newType;
        // Only the value part of the argument is copied. The type always comes from `type`, and
        // the argument's own name and type fields are not read.
        uniform.value = value.value;
        return;
    }

    // Grows by exactly one entry for each new name, so n distinct names cost n reallocations. A
    // failed realloc stops at the assert.
    void *grown = realloc(shader->uniforms, (shader->uniformsCount + 1) * sizeof(RynShaderUniform));
    RynAssert(grown);
    shader->uniforms = static_cast<RynShaderUniform *>(grown);
    RynShaderUniform &uniform = shader->uniforms[shader->uniformsCount++];
    // Zeroed first, so any field not set below starts as zero.
    memset(&uniform, 0, sizeof uniform);
    uniform.name = RynText_make(name);
    RynText_retain(uniform.name);
    uniform.type = RynText_make(type);
    RynText_retain(uniform.type);
    uniform.value = value.value;
}

}  // namespace ryn::shader

using ryn::shader::setUniform;

namespace {

// Booleans and integers share the integer member. Value-initialisation zeroes the rest of the
// value.
RynShaderUniform withInteger(int64_t integer) {
    RynShaderUniform uniform{};
    uniform.value.integer = integer;
    return uniform;
}

// Points of 2 or 3 components fill the unused floats with 0.
RynShaderUniform withFloats(float x, float y, float z, float w) {
    RynShaderUniform uniform{};
    uniform.value.floats[0] = x;
    uniform.value.floats[1] = y;
    uniform.value.floats[2] = z;
    uniform.value.floats[3] = w;
    return uniform;
}

RynShaderUniform withPointer(void *pointer) {
    RynShaderUniform uniform{};
    uniform.value.pointer = pointer;
    return uniform;
}

// (1, .5, 0, .5) becomes (.5, .25, 0, .5). Alpha is left unchanged, which RynShader_isOpaque
// relies on.
RynColor premultiplied(RynColor color) {
    return RynColor{color.r * color.a, color.g * color.a, color.b * color.a, color.a};
}

}  // namespace

extern "C" {

// Stored as integer 1 or 0, so any true value becomes 1.
void RynShader_setUniform_RynBoolean(RynShader shader, const char *name, RynBoolean value) {
    if (shader) setUniform(shader, name, "RynBoolean", withInteger(value ? 1 : 0));
}

void RynShader_setUniform_RynInteger(RynShader shader, const char *name, RynInteger value) {
    if (shader) setUniform(shader, name, "RynInteger", withInteger(value));
}

void RynShader_setUniform_RynReal(RynShader shader, const char *name, RynReal value) {
    if (!shader) return;
    RynShaderUniform uniform{};
    uniform.value.real = value;
    setUniform(shader, name, "RynReal", uniform);
}

void RynShader_setUniform_RynPoint2d(RynShader shader, const char *name, RynPoint2d value) {
    if (shader) setUniform(shader, name, "RynPoint2d", withFloats(value.x, value.y, 0, 0));
}

void RynShader_setUniform_RynPoint3d(RynShader shader, const char *name, RynPoint3d value) {
    if (shader) setUniform(shader, name, "RynPoint3d", withFloats(value.x, value.y, value.z, 0));
}

void RynShader_setUniform_RynPoint4d(RynShader shader, const char *name, RynPoint4d value) {
    if (shader) setUniform(shader, name, "RynPoint4d", withFloats(value.x, value.y, value.z, value.w));
}

// Colours are stored premultiplied, so shaders receive them that way.
// RynShader_setUniform_RynPoint4d passes a straight colour instead.
void RynShader_setUniform_RynColor(RynShader shader, const char *name, RynColor value) {
    if (!shader) return;
    RynColor color = premultiplied(value);
    setUniform(shader, name, "RynColor", withFloats(color.r, color.g, color.b, color.a));
}

void RynShader_setUniform_RynList_RynBoolean(RynShader shader, const char *name, RynList_RynBoolean value) {
    if (shader) setUniform(shader, name, "RynList_RynBoolean", withPointer(value));
}

void RynShader_setUniform_RynList_RynInteger(RynShader shader, const char *name, RynList_RynInteger value) {
    if (shader) setUniform(shader, name, "RynList_RynInteger", withPointer(value));
}

void RynShader_setUniform_RynList_RynReal(RynShader shader, const char *name, RynList_RynReal value) {
    if (shader) setUniform(shader, name, "RynList_RynReal", withPointer(value));
}

void RynShader_setUniform_RynList_RynPoint2d(RynShader shader, const char *name, RynList_RynPoint2d value) {
    if (shader) setUniform(shader, name, "RynList_RynPoint2d", withPointer(value));
}

void RynShader_setUniform_RynList_RynPoint3d(RynShader shader, const char *name, RynList_RynPoint3d value) {
    if (shader) setUniform(shader, name, "RynList_RynPoint3d", withPointer(value));
}

void RynShader_setUniform_RynList_RynPoint4d(RynShader shader, const char *name, RynList_RynPoint4d value) {
    if (shader) setUniform(shader, name, "RynList_RynPoint4d", withPointer(value));
}

void RynShader_setUniform_RynList_RynColor(RynShader shader, const char *name, RynList_RynColor value) {
    if (!shader) return;
    // The shader keeps a premultiplied copy (count 0 until stored); the caller's list stays as it was.
    RynList_RynColor copy = RynListCopy_RynColor(value);
    RynColor *colors = RynListGetData_RynColor(copy);
    for (uint64_t i = 0, count = RynListGetCount_RynColor(copy); i < count; ++i)
        colors[i] = premultiplied(colors[i]);
    RynList_RynColor_retain(copy);
    setUniform(shader, name, "RynList_RynColor", withPointer(copy));
    RynList_RynColor_release(copy);
}

// Each of these stores the caller's pointer as given and makes no copy of the floats.
void RynShader_setUniform_mat2(RynShader shader, const char *name, float *value) {
    if (shader) setUniform(shader, name, "mat2", withPointer(value));
}

void RynShader_setUniform_mat3(RynShader shader, const char *name, float *value) {
    if (shader) setUniform(shader, name, "mat3", withPointer(value));
}

void RynShader_setUniform_mat4(RynShader shader, const char *name, float *value) {
    if (shader) setUniform(shader, name, "mat4", withPointer(value));
}

// A null shader counts as opaque. Otherwise any one of these makes the shader non-opaque: the
// transparent or forceNonOpaque flag; a colour uniform with alpha below 1; a colour list that is
// not all opaque; a real named "alpha" below 1; or an image whose texture format has an alpha
// channel. The lock is held during the scan.
bool RynShader_isOpaque(RynShader shader) {
    if (!shader) return true;
    if (shader->isTransparent || shader->forceNonOpaque) return false;
    ryn::shader::ShaderLock hold(shader);
    for (uint32_t i = 0; i < shader->uniformsCount; ++i) {
        const RynShaderUniform &uniform = shader->uniforms[i];
        const char *type = uniform.type;
        // Premultiplying leaves alpha unchanged, so floats[3] is the caller's alpha.
        if (!strcmp(type, "RynColor") && uniform.value.floats[3] < 1) return false;
        if (!strcmp(type, "RynList_RynColor") &&
            !RynColor_areAllOpaque(static_cast<RynList_RynColor>(uniform.value.pointer)))
            return false;
        // Only a real named exactly "alpha", as the image makers set, counts. Other reals never
        // affect opacity.
        if (!strcmp(type, "RynReal") && !strcmp(uniform.name, "alpha") && uniform.value.real < 1) return false;
        if (ryn::shader::isImageType(type) && ryn::shader::imageOf(uniform) &&
            RynGlTexture_formatHasAlphaChannel(ryn::shader::imageOf(uniform)->glInternalFormat))
            return false;
    }
    return true;
}

}  // extern "C"
