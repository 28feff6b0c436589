// Private to type/: what the shader module's sources share among themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RynDispatch.h"
#include "RynShader.h"

namespace ryn::shader {

/// Holds a shader's lock for its own lifetime. Construct only on a non-null shader.
class ShaderLock {
public:
    explicit ShaderLock(RynShader shader) : shader(shader) {
        RynDispatchSemaphore_wait(shader->lock, RYN_DISPATCH_TIME_FOREVER);
    }
    ~ShaderLock() { RynDispatchSemaphore_signal(shader->lock); }
    ShaderLock(const ShaderLock &) = delete;
    ShaderLock &operator=(const ShaderLock &) = delete;

private:
    RynShader shader;
};

/// The program set that draws primitives of `mode`: triangles for 0–2, lines for 3–4, points otherwise.
RynShaderProgramSet &programSetFor(RynShader shader, RynMesh_ElementAssemblyMethod mode);

/// The mode's text ("individualTriangles", ...); "(unknown)" above 5.
const char *textForMode(RynMesh_ElementAssemblyMethod mode);

/// The vertex stage of a program set given none: projects `modelviewMatrix * position` and hands the texture
/// coordinate on as `fragmentTextureCoordinate`.
const char *defaultVertexSource();

/// Compiles and links the program of `mode` unless a linked one is still valid (it isn't when an image uniform has
/// changed between a 2D and a rectangle texture since). The caller holds the shader's lock and is inside a GL block.
bool ensureProgram(RynShader shader, RynMesh_ElementAssemblyMethod mode, RynGlContext context, RynShaderIssues *issues);

/// Type names of uniform values the shader holds a retain on.
bool isImageType(const char *type);
bool isListType(const char *type);
bool isMatrixType(const char *type);
inline bool isRetainedType(const char *type) {
    return isImageType(type) || isListType(type) || isMatrixType(type);
}

/// Stores `value` (16 bytes) under `name` with `type`, replacing a value of that name (algorithm of the setters).
/// Retains `value.pointer` when the type is a retained one and releases the value it replaces. Takes the lock.
void setUniform(RynShader shader, const char *name, const char *type, const RynShaderUniform &value);

/// The shaders alive in this process: a shader's address is known from its making until it is freed.
/// Thread-safe.
void addLiveShader(RynShader shader);
void removeLiveShader(RynShader shader);
bool isLiveShader(const void *address);

/// The image an image uniform holds (null for none).
inline RynImage imageOf(const RynShaderUniform &uniform) {
    return static_cast<RynImage>(uniform.value.pointer);
}

/// The texels of a gradient's colour strip: 16 per step between neighbouring colours, interpolated in premultiplied
/// form. An empty (or null) list counts as one transparent colour.
struct GradientStrip {
    std::vector<unsigned char> texels;  ///< blue, green, red (and alpha unless opaque) bytes per texel
    bool opaque = false;                ///< whether every colour is opaque (then 3 bytes per texel)
    uint64_t colorCount = 0;            ///< colours the strip was made from
    uint64_t texelCount = 0;            ///< 16 × colorCount − 15
};
GradientStrip makeGradientStrip(RynList_RynColor colors);

}  // namespace ryn::shader
