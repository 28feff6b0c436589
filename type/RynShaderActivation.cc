// Compiling a shader's programs and activating them around a draw: uniforms, texture units, noise textures, copies of
// the framebuffer and the automatic time uniforms.
#include <cstring>
#include <string>
#include <vector>

#include "RynGlTexture.h"
#include "RynGlTexturePool.h"
#include "RynHeap.h"
#include "RynLog.h"
#include "RynShader.h"
#include "RynShaderContextMap.h"
#include "RynShaderIsf.h"
#include "RynShaderNoise.h"
#include "RynShaderPrivate.h"
#include "RynTime.h"

/// Guards RynShaderContextMap (the program each context has current). Made at load, never released.
static RynDispatchSemaphore *const RynShaderContext_semaphore = RynDispatchSemaphore_create(1);

namespace ryn::shader {

namespace {

// Compiles one stage after expanding its image macros; 0 on failure (reported by the GL layer).
GLuint compileStage(RynShader shader, RynGlContext context, GLenum type, int stage, RynText source,
                    RynShaderIssues *issues) {
    // Looks up the image uniform that a macro names and gives its sampler target. It records the
    // target each image was compiled for, so that isStale can later spot a switch between 2D and
    // rectangle. A name with no matching uniform, or a uniform with no image yet, yields
    // GL_TEXTURE_2D and records nothing.
    auto targetFor = [shader](const std::string &image) -> GLenum {
        for (uint32_t i = 0; i < shader->uniformsCount; ++i) {
            RynShaderUniform &uniform = shader->uniforms[i];
            if (!isImageType(uniform.type) || strcmp(uniform.name, image.c_str())) continue;
            RynImage image = imageOf(uniform);
            if (!image) return GL_TEXTURE_2D;
            GLenum target = image->glTextureTarget;
            // This stored target is what isStale compares against the image's current target.
            uniform.compiledTextureTarget = target;
            // Any target other than rectangle is treated as 2D.
            return target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
        }
        return GL_TEXTURE_2D;
    };
    // The expansion is given targetFor so each image macro can be written for the sampler type its
    // image needs.
    std::string expanded = expandImageMacros(source, stage, issues, targetFor);
    return RynGlShader_use(context, type, expanded.c_str(), issues);
}

// A linked program stays valid until an image uniform it was compiled for has changed between 2D and rectangle.
bool isStale(RynShader shader) {
    // Uniforms never compiled against an image have compiledTextureTarget 0 and are skipped. So do
    // uniforms whose image is now null. Example: compiled for a 2D image, now holding a rectangle
    // image, so this returns true.
    for (uint32_t i = 0; i < shader->uniformsCount; ++i) {
        const RynShaderUniform &uniform = shader->uniforms[i];
        if (isImageType(uniform.type) && imageOf(uniform) && uniform.compiledTextureTarget &&
            imageOf(uniform)->glTextureTarget != uniform.compiledTextureTarget)
            return true;
    }
    return false;
}

// Switches the context to the program only when it isn't already current, according to the
// per-context map. The semaphore covers only the map access; the GL calls run after it is
// released.
void makeCurrent(RynGlContext context, GLuint programName) {
    RynDispatchSemaphore_wait(RynShaderContext_semaphore, RYN_DISPATCH_TIME_FOREVER);
    // operator[] inserts 0 for a context seen for the first time, so any nonzero program counts as
    // a change there.
    GLuint &current = RynShaderContextMap_get()[context];
    bool isCurrent = current == programName;
    // The map is updated before glUseProgram runs, so the next call with the same program skips
    // the switch.
    current = programName;
    RynDispatchSemaphore_signal(RynShaderContext_semaphore);
    if (isCurrent) return;

    if (RynIsDebugEnabled()) {
        // Validation and its log only happen in debug mode. The length counts the terminating
        // null, so a length of 1 means an empty log.
        glValidateProgram(programName);
        GLint length = 0;
        glGetProgramiv(programName, GL_INFO_LOG_LENGTH, &length);
        if (length > 1) {
            std::vector<char> log(static_cast<size_t>(length));
            glGetProgramInfoLog(programName, length, nullptr, log.data());
            if (log[0]) RynLog("RynShader", __LINE__, __func__, "%s", log.data());
        }
    }
    glUseProgram(programName);
}

void warnMissingUniform(RynShader shader, const RynShaderUniform &uniform) {
    if (RynIsDebugEnabled())
        RynLog("RynShader", __LINE__, __func__,
               "Warning: Shader '%s' has a value for '%s', but the linked program has no uniform by that name.",
               shader->name, uniform.name);
}

// Sends a list as an array uniform "name[0]" and its count to "_name_length" where the program has them.
void bindList(RynShader shader, RynGlProgram program, const RynShaderUniform &uniform) {
    // Array uniforms are located by their first element, for example "weights[0]" for a list named
    // "weights".
    GLint location = RynGlProgram_getUniformLocation(program, (std::string(uniform.name) + "[0]").c_str());
    if (location < 0) {
        warnMissingUniform(shader, uniform);
        return;
    }
    const char *type = uniform.type;
    void *list = uniform.value.pointer;
    uint64_t count = 0;
    // Booleans and integers both go up as GLint arrays through glUniform1iv.
    if (!strcmp(type, "RynList_RynBoolean") || !strcmp(type, "RynList_RynInteger")) {
        bool isBoolean = !strcmp(type, "RynList_RynBoolean");
        count = isBoolean ? RynListGetCount_RynBoolean(static_cast<RynList_RynBoolean>(list))
                          : RynListGetCount_RynInteger(static_cast<RynList_RynInteger>(list));
        std::vector<GLint> values(count);
        for (uint64_t i = 0; i < count; ++i)
            values[i] = isBoolean
                            ? static_cast<GLint>(RynListGetData_RynBoolean(static_cast<RynList_RynBoolean>(list))[i])
                            : static_cast<GLint>(RynListGetData_RynInteger(static_cast<RynList_RynInteger>(list))[i]);
        // An empty list uploads nothing, but its length uniform is still set to 0 below.
        if (count) glUniform1iv(location, static_cast<GLsizei>(count), values.data());
    } else if (!strcmp(type, "RynList_RynReal")) {
        RynList_RynReal reals = static_cast<RynList_RynReal>(list);
        count = RynListGetCount_RynReal(reals);
        std::vector<GLfloat> values(count);
        for (uint64_t i = 0; i < count; ++i)
            values[i] = static_cast<GLfloat>(RynListGetData_RynReal(reals)[i]);
        if (count) glUniform1fv(location, static_cast<GLsizei>(count), values.data());
    } else if (!strcmp(type, "RynList_RynPoint2d")) {
        RynList_RynPoint2d points = static_cast<RynList_RynPoint2d>(list);
        count = RynListGetCount_RynPoint2d(points);
        // Points are flattened to x,y,x,y,… so that glUniform2fv reads count pairs.
        std::vector<GLfloat> values;
        for (uint64_t i = 0; i < count; ++i) {
            const RynPoint2d &p = RynListGetData_RynPoint2d(points)[i];
            values.insert(values.end(), {p.x, p.y});
        }
        if (count) glUniform2fv(location, static_cast<GLsizei>(count), values.data());
    } else if (!strcmp(type, "RynList_RynPoint3d")) {
        RynList_RynPoint3d points = static_cast<RynList_RynPoint3d>(list);
        count = RynListGetCount_RynPoint3d(points);
        std::vector<GLfloat> values;
        for (uint64_t i = 0; i < count; ++i) {
            const RynPoint3d &p = RynListGetData_RynPoint3d(points)[i];
            values.insert(values.end(), {p.x, p.y, p.z});
        }
        if (count) glUniform3fv(location, static_cast<GLsizei>(count), values.data());
    } else if (!strcmp(type, "RynList_RynPoint4d") || !strcmp(type, "RynList_RynColor")) {
        bool isColor = !strcmp(type, "RynList_RynColor");
        count = isColor ? RynListGetCount_RynColor(static_cast<RynList_RynColor>(list))
                        : RynListGetCount_RynPoint4d(static_cast<RynList_RynPoint4d>(list));
        // Both are four packed floats per element.
        const float *values = isColor ? &RynListGetData_RynColor(static_cast<RynList_RynColor>(list))->r
                                      : &RynListGetData_RynPoint4d(static_cast<RynList_RynPoint4d>(list))->x;
        // The list's own storage is passed straight to GL, four floats per element, with no copy.
        if (count) glUniform4fv(location, static_cast<GLsizei>(count), values);
    } else {
        if (RynIsDebugEnabled())
            RynLog("RynShader", __LINE__, __func__, "Warning: Shader '%s' has unknown type '%s' for uniform '%s'.",
                   shader->name, type, uniform.name);
        // The count of a list of unknown elements isn't known either: its length uniform is left alone.
        return;
    }

    // Example: a list "weights" of 3 reals fills weights[0..2] with 3 floats and sets
    // "_weights_length" to 3, if the program declares it.
    GLint lengthLocation =
        RynGlProgram_getUniformLocation(program, ("_" + std::string(uniform.name) + "_length").c_str());
    if (lengthLocation >= 0) glUniform1i(lengthLocation, static_cast<GLint>(count));
}

// The companion uniforms that the image macros refer to, where the program has them.
void bindImageCompanions(RynGlProgram program, const RynShaderUniform &uniform, RynImage image) {
    // For a uniform "tex" the companions are "_tex_imgRect", "_tex_imgSize" and "_tex_flip". Each
    // is set only if the program declares it.
    const std::string prefix = "_" + std::string(uniform.name);
    float width = static_cast<float>(image->pixelsWide), height = static_cast<float>(image->pixelsHigh);
    GLint location = RynGlProgram_getUniformLocation(program, (prefix + "_imgRect").c_str());
    if (location >= 0) {
        // Rectangle textures are sampled in pixels and 2D textures in normalized coordinates. So a
        // 640×480 rectangle image gives (0,0,640,480) and any 2D image gives (0,0,1,1).
        if (image->glTextureTarget == GL_TEXTURE_RECTANGLE)
            glUniform4f(location, 0, 0, width, height);
        else
            glUniform4f(location, 0, 0, 1, 1);
    }
    location = RynGlProgram_getUniformLocation(program, (prefix + "_imgSize").c_str());
    if (location >= 0) glUniform2f(location, width, height);
    location = RynGlProgram_getUniformLocation(program, (prefix + "_flip").c_str());
    // Flip is always sent as 0.
    if (location >= 0) glUniform1i(location, 0);
}

// Per-activation state. unit is the next free texture unit, counted up through image uniforms,
// then noise textures, then framebuffer copies. colorBufferGiven records that a uniform named
// colorBuffer was supplied, which stops the framebuffer colour copy.
struct Binding {
    GLint unit = 0;
    bool colorBufferGiven = false;
};

// Uploads one uniform's value. Image uniforms also take one texture unit.
void bindUniform(RynShader shader, RynGlProgram program, const RynShaderUniform &uniform, Binding &binding) {
    const char *type = uniform.type;
    if (isListType(type)) {
        bindList(shader, program, uniform);
        return;
    }
    const bool isImage = isImageType(type);
    RynImage image = isImage ? imageOf(uniform) : nullptr;
    // Companions are set before the sampler's own location is checked, so they are sent even when
    // the program lacks the sampler.
    if (image) bindImageCompanions(program, uniform, image);

    GLint location = RynGlProgram_getUniformLocation(program, uniform.name);
    // A missing location returns before a unit is taken. RynShader_deactivate skips the same
    // uniforms so its unit count matches.
    if (location < 0) {
        warnMissingUniform(shader, uniform);
        return;
    }
    const float *f = uniform.value.floats;
    if (isImage) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(binding.unit));
        if (image) {
            glBindTexture(image->glTextureTarget, image->glTextureName);
        } else {
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
        glUniform1i(location, binding.unit);
        // Set even when the colorBuffer uniform has no image, so no framebuffer copy replaces it.
        if (!strcmp(uniform.name, "colorBuffer")) binding.colorBufferGiven = true;
        ++binding.unit;
    } else if (!strcmp(type, "RynBoolean") || !strcmp(type, "RynInteger")) {
        glUniform1i(location, static_cast<GLint>(uniform.value.integer));
    } else if (!strcmp(type, "RynReal")) {
        glUniform1f(location, static_cast<GLfloat>(uniform.value.real));
    } else if (!strcmp(type, "RynPoint2d")) {
        glUniform2f(location, f[0], f[1]);
    } else if (!strcmp(type, "RynPoint3d")) {
        glUniform3f(location, f[0], f[1], f[2]);
    } else if (!strcmp(type, "RynPoint4d") || !strcmp(type, "RynColor")) {
        glUniform4f(location, f[0], f[1], f[2], f[3]);
    } else if (!strcmp(type, "mat2")) {
        // Matrices are read from value.pointer in column-major order, since transpose is GL_FALSE.
        glUniformMatrix2fv(location, 1, GL_FALSE, static_cast<const GLfloat *>(uniform.value.pointer));
    } else if (!strcmp(type, "mat3")) {
        glUniformMatrix3fv(location, 1, GL_FALSE, static_cast<const GLfloat *>(uniform.value.pointer));
    } else if (!strcmp(type, "mat4")) {
        glUniformMatrix4fv(location, 1, GL_FALSE, static_cast<const GLfloat *>(uniform.value.pointer));
    } else {
        // Unlike an unknown list type, this is logged whether or not debug is on.
        RynLog("RynShader", __LINE__, __func__, "Error: Unknown type %s for '%s'", type, uniform.name);
    }
}

// Binds a noise texture only if the program declares the sampler. It then takes one unit; the
// texture comes from the given function for this context.
void bindNoiseTexture(RynGlContext context, RynGlProgram program, const char *name, GLuint (*texture)(RynGlContext),
                      Binding &binding) {
    GLint location = RynGlProgram_getUniformLocation(program, name);
    if (location < 0) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(binding.unit));
    glBindTexture(GL_TEXTURE_2D, texture(context));
    glUniform1i(location, binding.unit);
    ++binding.unit;
}

// Copies the viewport's colour into a new pooled texture bound to the current unit; 0 on failure.
GLuint copyColorBuffer(RynGlContext context, GLsizei width, GLsizei height) {
    // The pooled texture is sized to the viewport. Width and height are narrowed to 16 bits for
    // the pool.
    GLuint texture =
        RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_RGBA, static_cast<uint16_t>(width),
                             static_cast<uint16_t>(height), GL_BGRA, nullptr);
    if (!texture) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint sampleBuffers = 0, framebuffer = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // Only a multisampled, nonzero framebuffer is resolved by a blit. Otherwise glCopyTexImage2D
    // reads from the current read buffer.
    if (sampleBuffers && framebuffer) {
        // A multisampled framebuffer can't be copied from directly: resolve it into the texture.
        GLuint resolve = 0;
        glGenFramebuffers(1, &resolve);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The texture is detached before the temporary framebuffer is deleted. Afterwards both
        // read and draw are bound to the framebuffer found above.
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        glDeleteFramebuffers(1, &resolve);
    } else {
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, width, height, 0);
    }
    return texture;
}

// Copies the viewport's depth into a new pooled 16-bit depth texture bound to the current unit; 0
// on failure.
GLuint copyDepthBuffer(RynGlContext context, GLsizei width, GLsizei height) {
    GLuint texture =
        RynGlTexturePool_use(context, RynGlTexturePool_Allocate, GL_TEXTURE_2D, GL_DEPTH_COMPONENT16,
                             static_cast<uint16_t>(width), static_cast<uint16_t>(height), GL_DEPTH_COMPONENT, nullptr);
    if (!texture) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 0, 0, width, height, 0);
    return texture;
}

// Wraps a copy as an image held by the shader until deactivation, and points the sampler at it. A copy that can't
// become an image goes straight back to the pool.
RynImage holdCopy(GLuint texture, GLenum internalFormat, GLsizei width, GLsizei height, GLint location, GLint unit) {
    if (!texture) return nullptr;
    RynImage image =
        RynImage_make(texture, internalFormat, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    if (!image) {
        // The texture goes back to the pool with the same parameters it was taken with.
        RynGlTexturePool_disuse(RynGlTexturePool_Allocate, GL_TEXTURE_2D, internalFormat, static_cast<uint16_t>(width),
                                static_cast<uint16_t>(height), texture);
        return nullptr;
    }
    // This retain is balanced by the RynRelease in RynShader_deactivate.
    RynRetain(image);
    // The sampler is pointed at the unit only when the copy became an image.
    glUniform1i(location, unit);
    return image;
}

void bindFramebufferCopies(RynShader shader, RynGlContext context, RynGlProgram program, Binding &binding) {
    GLint colorLocation = RynGlProgram_getUniformLocation(program, "colorBuffer");
    GLint depthLocation = RynGlProgram_getUniformLocation(program, "depthBuffer");
    // A supplied colorBuffer uniform takes priority over copying the framebuffer.
    bool copyColor = colorLocation >= 0 && !binding.colorBufferGiven;
    bool copyDepth = depthLocation >= 0;
    if (!copyColor && !copyDepth) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Copies are as large as the viewport, for example 1920×1080 for a viewport of
    // (0,0,1920,1080).
    GLsizei width = viewport[2], height = viewport[3];

    if (copyColor) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(binding.unit));
        shader->colorBufferImage =
            holdCopy(copyColorBuffer(context, width, height), GL_RGBA, width, height, colorLocation, binding.unit);
        // The colour copy's unit is taken even when the copy failed.
        ++binding.unit;
    }
    if (copyDepth) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(binding.unit));
        shader->depthBufferImage = holdCopy(copyDepthBuffer(context, width, height), GL_DEPTH_COMPONENT16, width,
                                            height, depthLocation, binding.unit);
    }
}

// Sets the time uniforms a program may declare.
void bindAutomaticValues(RynShader shader, RynGlProgram program) {
    const double now = RynLogGetElapsedTime();
    GLint location = RynGlProgram_getUniformLocation(program, "TIMEDELTA");
    // TIMEDELTA is the seconds since this shader's previous activation.
    if (location >= 0) glUniform1f(location, static_cast<GLfloat>(now - shader->lastActivationTime));
    // Updated even when the program lacks TIMEDELTA, so the delta always spans one activation to
    // the next.
    shader->lastActivationTime = now;

    location = RynGlProgram_getUniformLocation(program, "DATE");
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    // DATE's fourth component is seconds since midnight. Example: 14:30:15.5 gives 14*3600 + 30*60
    // + 15.5 = 52215.5. Nothing is sent if the time components can't be read.
    if (location >= 0 && RynTime_getComponents(RynTime_getCurrent(), &year, nullptr, &month, &day, nullptr, nullptr,
                                               &hour, &minute, &second))
        glUniform4f(location, static_cast<GLfloat>(year), static_cast<GLfloat>(month), static_cast<GLfloat>(day),
                    static_cast<GLfloat>(static_cast<double>(hour * 3600 + minute * 60) + second));

    location = RynGlProgram_getUniformLocation(program, "FRAMEINDEX");
    // FRAMEINDEX gets the count from before this activation; the count rises whether or not the
    // uniform exists.
    if (location >= 0) glUniform1i(location, static_cast<GLint>(shader->activationCount));
    ++shader->activationCount;
}

}  // namespace

// Makes sure the program set for this input mode has a linked program. It keeps an existing one
// unless isStale says an image changed target; otherwise it compiles each stage and links them.
// Returns whether a program exists afterwards.
bool ensureProgram(RynShader shader, RynMesh_ElementAssemblyMethod mode, RynGlContext context,
                   RynShaderIssues *issues) {
    RynShaderProgramSet &set = programSetFor(shader, mode);
    if (set.glProgram.programName) {
        if (!isStale(shader)) return true;
        // Rebuilt below; until then the set has no program, so a failed rebuild leaves none behind.
        set.glProgram = RynGlProgram{0, nullptr};
    }
    // Without vertex source a mode never gets a program.
    if (!set.vertexSource) return false;

    set.vertexShader =
        compileStage(shader, context, GL_VERTEX_SHADER, RynShaderIssues::Vertex, set.vertexSource, issues);
    if (!set.vertexShader) return false;
    // Geometry and fragment stages are optional. Their names are reset so a stage from an earlier
    // build isn't linked into this one.
    set.geometryShader = 0;
    if (!RynText_isEmpty(set.geometrySource)) {
        set.geometryShader = compileStage(shader, context, GL_GEOMETRY_SHADER_EXT, RynShaderIssues::Geometry,
                                          set.geometrySource, issues);
        if (!set.geometryShader) return false;
    }
    set.fragmentShader = 0;
    if (!RynText_isEmpty(set.fragmentSource)) {
        set.fragmentShader =
            compileStage(shader, context, GL_FRAGMENT_SHADER, RynShaderIssues::Fragment, set.fragmentSource, issues);
        if (!set.fragmentShader) return false;
    }
    // Linking is given the input mode and the expected output primitive count alongside the
    // compiled stages.
    set.glProgram = RynGlProgram_use(context, shader->name, set.vertexShader, set.geometryShader, set.fragmentShader,
                                     static_cast<unsigned int>(mode), set.expectedOutputPrimitiveCount, issues);
    return set.glProgram.programName != 0;
}

}  // namespace ryn::shader

using namespace ryn::shader;

extern "C" {

// Builds the program ahead of a draw, reporting problems into issues. A null shader gives false.
bool RynShader_upload(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode, RynGlContext context,
                      RynShaderIssues *issues) {
    if (!shader) return false;
    ShaderLock hold(shader);
    return ensureProgram(shader, inputPrimitiveMode, context, issues);
}

bool RynShader_getAttributeLocations(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode,
                                     RynGlContext context, int *outPositionLocation, int *outNormalLocation,
                                     int *outTangentLocation, int *outBitangentLocation,
                                     int *outTextureCoordinateLocation) {
    if (!shader) return false;
    ShaderLock hold(shader);
    // Failures here aren't reported, since issues is null.
    if (!ensureProgram(shader, inputPrimitiveMode, context, nullptr)) return false;
    GLuint program = programSetFor(shader, inputPrimitiveMode).glProgram.programName;
    const struct {
        int *out;
        const char *name;
    } attributes[] = {{outPositionLocation, "position"},
                      {outNormalLocation, "normal"},
                      {outTangentLocation, "tangent"},
                      {outBitangentLocation, "bitangent"},
                      {outTextureCoordinateLocation, "textureCoordinate"}};
    for (const auto &attribute : attributes)
        if (attribute.out) *attribute.out = glGetAttribLocation(program, attribute.name);
    return true;
}

// Locks the shader, makes its program current and binds, in order: uniforms, noise textures,
// framebuffer copies and then time values. RynShader_deactivate retraces that unit order. On
// success the lock stays held; on failure it is released before returning.
bool RynShader_activate(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode, RynGlContext context,
                        RynGlProgram *outProgram) {
    if (!shader) return false;
    // Held until RynShader_deactivate, so that no setter changes the values between here and the draw.
    RynDispatchSemaphore_wait(shader->lock, RYN_DISPATCH_TIME_FOREVER);
    if (!ensureProgram(shader, inputPrimitiveMode, context, nullptr)) {
        RynLog("RynShader", __LINE__, __func__, "Error: '%s' doesn't have a program for inputPrimitiveMode '%s'.",
               shader->name, textForMode(inputPrimitiveMode));
        RynDispatchSemaphore_signal(shader->lock);
        return false;
    }
    const RynGlProgram program = programSetFor(shader, inputPrimitiveMode).glProgram;
    // Must come before the binding calls, because glUniform writes to the current program.
    makeCurrent(context, program.programName);

    Binding binding;
    for (uint32_t i = 0; i < shader->uniformsCount; ++i)
        bindUniform(shader, program, shader->uniforms[i], binding);
    bindNoiseTexture(context, program, "perlinTexture", perlinTexture, binding);
    bindNoiseTexture(context, program, "gradTexture", gradTexture, binding);
    // Copies come after all other units, so their units follow the uniforms and noise textures.
    bindFramebufferCopies(shader, context, program, binding);
    bindAutomaticValues(shader, program);

    if (outProgram) *outProgram = program;
    return true;
}

// Undoes a successful RynShader_activate. It unbinds every texture unit activation used, releases
// the framebuffer copies and releases the shader's lock.
void RynShader_deactivate(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode, RynGlContext context) {
    if (!shader) return;
    // The lock is ours since the activation. A mode without a program had no successful activation to undo.
    const RynGlProgram program = programSetFor(shader, inputPrimitiveMode).glProgram;
    if (!program.programName) return;

    // Units as activation gave them: images the program samples first, then the noise textures, then the copies.
    GLint unit = 0;
    for (uint32_t i = 0; i < shader->uniformsCount; ++i) {
        const RynShaderUniform &uniform = shader->uniforms[i];
        // Skips exactly the image uniforms bindUniform skipped, those the program lacks. An image
        // uniform without an image still takes a unit but has nothing to unbind.
        if (!isImageType(uniform.type) || RynGlProgram_getUniformLocation(program, uniform.name) < 0) continue;
        if (RynImage image = imageOf(uniform)) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(image->glTextureTarget, 0);
        }
        ++unit;
    }
    for (const char *noise : {"perlinTexture", "gradTexture"}) {
        if (RynGlProgram_getUniformLocation(program, noise) < 0) continue;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit++));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    for (RynImage *copy : {&shader->colorBufferImage, &shader->depthBufferImage}) {
        if (!*copy) continue;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit++));
        glBindTexture(GL_TEXTURE_2D, 0);
        // Balances the retain in holdCopy; the pointer is cleared for the next activation.
        RynRelease(*copy);
        *copy = nullptr;
    }
    // Leaves unit 0 active for code that follows.
    glActiveTexture(GL_TEXTURE0);
    // Releases the lock taken in RynShader_activate.
    RynDispatchSemaphore_signal(shader->lock);
}

// Forgets which program the context has current, so the next makeCurrent for it always calls
// glUseProgram. Only a context already in the map is touched and gets glUseProgram(0).
void RynShader_resetContext(RynGlContext context) {
    RynDispatchSemaphore_wait(RynShaderContext_semaphore, RYN_DISPATCH_TIME_FOREVER);
    RynShaderContextMap &map = RynShaderContextMap_get();
    auto found = map.find(context);
    bool known = found != map.end();
    if (known) found->second = 0;
    RynDispatchSemaphore_signal(RynShaderContext_semaphore);
    if (known) glUseProgram(0);
}

}  // extern "C"
