/*
 * Links GL programs from compiled shader objects and caches them, one per set of shaders and
 * geometry configuration, each with its own cache of uniform locations. On a cache miss,
 * RynGlProgram_use attaches the shaders and sets geometry parameters through an extension entry
 * point when one exists. When there is no fragment shader, it chooses transform feedback outputs.
 * It then links and reports the link log to the caller's issues or to the log. A program that
 * links is stored and never deleted; one that fails is deleted and not cached, so the next call
 * links again.
 */
#include <EGL/egl.h>

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "RynGlInfoLog.h"
#include "RynGlShader.h"
#include "RynLog.h"

/// A program's uniform locations by name, filled on first lookup. Thread-safe.
struct RynGlUniformLocations {
    explicit RynGlUniformLocations(GLuint program) : program(program) {}

    GLint find(const char *name) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = locations.find(name);
        // Absent uniforms are stored as −1 too, so asking again for a missing name makes no
        // further GL call.
        if (found != locations.end()) return found->second;
        GLint location = glGetUniformLocation(program, name);
        locations.emplace(name, location);
        return location;
    }

    const GLuint program;
    std::mutex mutex;                                  // guards `locations`
    std::unordered_map<std::string, GLint> locations;  // including absent ones (−1)
};

namespace {

// The input primitive a geometry stage receives for a mesh element assembly method.
GLenum geometryInputType(unsigned int inputPrimitiveMode) {
    // Modes 0 to 2 map to triangles, 3 and 4 to lines, and anything above to points.
    if (inputPrimitiveMode <= 2) return GL_TRIANGLES;
    if (inputPrimitiveMode <= 4) return GL_LINES;
    return GL_POINTS;
}

using ProgramKey = std::tuple<GLuint, GLuint, GLuint, GLenum, unsigned int>;

/**
 * Linked programs by their shader objects (and, with a geometry stage, its configuration). Thread-safe;
 * linking happens inside the caller's GL block, outside the lock.
 */
class ProgramCache {
public:
    static ProgramCache &instance() {
        static ProgramCache *cache = new ProgramCache;  // never destroyed: programs outlive static destructors
        return *cache;
    }

    bool find(const ProgramKey &key, RynGlProgram &program) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = programs.find(key);
        if (found == programs.end()) return false;
        program = found->second;
        return true;
    }

    RynGlProgram store(const ProgramKey &key, GLuint programName) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = programs.find(key);
        // Another thread linked the same key between its find and this store. Its program wins and
        // this one is deleted, so both callers get the same name.
        if (found != programs.end()) {
            glDeleteProgram(programName);
            return found->second;
        }
        RynGlProgram program{programName, new RynGlUniformLocations(programName)};
        programs.emplace(key, program);
        return program;
    }

private:
    std::mutex mutex;                             // guards `programs`
    std::map<ProgramKey, RynGlProgram> programs;  // never deleted, nor their location caches
};

// glProgramParameteri for geometry stages, where the GL has EXT/ARB_geometry_shader4; null otherwise.
PFNGLPROGRAMPARAMETERIEXTPROC geometryParameterFunction() {
    // Evaluated once, on the first call, which therefore needs a current context. Whichever of the
    // two extensions comes first in the GL's enumeration order decides which entry point is
    // loaded.
    static PFNGLPROGRAMPARAMETERIEXTPROC function = [] {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const char *extension = reinterpret_cast<const char *>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (!extension) continue;
            if (!strcmp(extension, "GL_ARB_geometry_shader4"))
                return reinterpret_cast<PFNGLPROGRAMPARAMETERIEXTPROC>(eglGetProcAddress("glProgramParameteriARB"));
            if (!strcmp(extension, "GL_EXT_geometry_shader4"))
                return reinterpret_cast<PFNGLPROGRAMPARAMETERIEXTPROC>(eglGetProcAddress("glProgramParameteriEXT"));
        }
        return static_cast<PFNGLPROGRAMPARAMETERIEXTPROC>(nullptr);
    }();
    return function;
}

bool declaresWord(const std::string &source, const char *word) {
    size_t length = strlen(word);
    // Matches any occurrence bounded by non-identifier characters, in code or anywhere else in the
    // text. In "out vec3 outNormal;" outNormal matches, while in "outNormals" or "my_outNormal" it
    // does not.
    for (size_t at = source.find(word); at != std::string::npos; at = source.find(word, at + 1)) {
        bool startsWord = at == 0 || !(isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_');
        size_t end = at + length;
        bool endsWord =
            end == source.size() || !(isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_');
        if (startsWord && endsWord) return true;
    }
    return false;
}

std::string sourceOf(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // As with info logs, the length counts the terminating NUL.
    if (length <= 1) return "";
    std::vector<char> text(static_cast<size_t>(length));
    glGetShaderSource(shader, length, nullptr, text.data());
    return text.data();
}

// Transform feedback captures whichever of these outputs the last stage before rasterisation declares.
void captureOutputs(GLuint program, GLuint lastShader) {
    static const char *const candidates[] = {"outPosition", "outNormal", "outTangent", "outBitangent",
                                             "outTextureCoordinate"};
    std::string source = sourceOf(lastShader);
    std::vector<const GLchar *> outputs;
    for (const char *candidate : candidates)
        if (declaresWord(source, candidate)) outputs.push_back(candidate);
    // Outputs are captured interleaved in the fixed candidate order. For example, a shader
    // declaring outNormal and outPosition writes position, then normal, for each vertex.
    if (!outputs.empty())
        glTransformFeedbackVaryings(program, static_cast<GLsizei>(outputs.size()), outputs.data(),
                                    GL_INTERLEAVED_ATTRIBS);
}

}  // namespace

RynGlProgram RynGlProgram_use(RynGlContext context, const char *name, GLuint vertexShader, GLuint geometryShader,
                              GLuint fragmentShader, unsigned int inputPrimitiveMode,
                              unsigned int expectedOutputPrimitiveCount, RynShaderIssues *issues) {
    RynGlProgram none{0, nullptr};
    if (!vertexShader) return none;
    const char *label = name ? name : "(unnamed)";

    // Without a geometry stage, its two configuration fields are zeroed, so any mode and count
    // share one program for the same vertex and fragment shaders.
    ProgramKey key{vertexShader, geometryShader, fragmentShader,
                   geometryShader ? geometryInputType(inputPrimitiveMode) : 0,
                   geometryShader ? expectedOutputPrimitiveCount : 0};
    ProgramCache &cache = ProgramCache::instance();
    RynGlProgram cached;
    if (cache.find(key, cached)) return cached;

    GLuint program = glCreateProgram();
    if (!program) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't create a program object for '%s'.", label);
        _RGL();
        return none;
    }
    glAttachShader(program, vertexShader);
    if (geometryShader) {
        glAttachShader(program, geometryShader);
        if (PFNGLPROGRAMPARAMETERIEXTPROC parameter = geometryParameterFunction()) {
            // A count of 0 is taken as 1. Each expected primitive allows three vertices, so a
            // count of 4 sets a maximum of 12 vertices out.
            GLint count = static_cast<GLint>(expectedOutputPrimitiveCount ? expectedOutputPrimitiveCount : 1);
            parameter(program, GL_GEOMETRY_INPUT_TYPE_EXT, static_cast<GLint>(geometryInputType(inputPrimitiveMode)));
            parameter(program, GL_GEOMETRY_OUTPUT_TYPE_EXT, GL_TRIANGLE_STRIP);
            parameter(program, GL_GEOMETRY_VERTICES_OUT_EXT, count * 3);
        }
    }
    if (fragmentShader)
        glAttachShader(program, fragmentShader);
    else
        captureOutputs(program, geometryShader ? geometryShader : vertexShader);

    // Legacy GL draws only when attribute 0 is fed, so the one attribute every mesh has takes it.
    glBindAttribLocation(program, 0, "position");
    // The attribute binding and the transform feedback outputs set above take effect only at this
    // link, so they must come before it.
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    std::string log = ryn::gl::programInfoLog(program);
    // With an issues list, every log line goes there whether or not linking succeeded. Without
    // one, a failed link logs an error, and a successful link logs its messages only when debug
    // logging is on.
    if (!log.empty()) {
        if (issues)
            ryn::gl::addLogIssues(log, RynShaderIssues::Program, *issues);
        else if (!linked)
            RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't link '%s': %s", label, log.c_str());
        else if (RynIsDebugEnabled())
            RynLog(__FILE__, __LINE__, __func__, "'%s' linked with messages: %s", label, log.c_str());
    }
    // A failed link with an empty log still produces one issue or error line, so a failure always
    // leaves a trace.
    if (!linked && log.empty()) {
        if (issues)
            issues->addIssue(RynShaderIssues::Program, RynShaderIssues::NoLine, "Couldn't link the program.");
        else
            RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't link '%s'.", label);
    }
    if (!linked) {
        glDeleteProgram(program);
        return none;
    }
    return cache.store(key, program);
}

GLint RynGlProgram_getUniformLocation(RynGlProgram program, const char *uniformName) {
    if (!program.programName || !uniformName) return -1;
    // A RynGlProgram without a location cache falls back to asking the GL directly on each call.
    if (!program.uniformLocations) return glGetUniformLocation(program.programName, uniformName);
    return program.uniformLocations->find(uniformName);
}
