/*
 * Compiles GL shader objects from source and caches them by stage type and the source text as
 * given. RynGlShader_use expands includes, raises a geometry shader to GLSL 1.50 when needed,
 * compiles, and hands the log to the caller's issues or to the log. Objects that compile are kept
 * and never deleted; failures are deleted and not cached.
 */
#include "RynGlShader.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "RynGlInfoLog.h"
#include "RynGlSourceText.h"
#include "RynLog.h"

namespace {

/**
 * Compiled shader objects by (stage type, source as given). Thread-safe; compiling happens inside the
 * caller's GL block, outside the lock.
 */
class ShaderCache {
public:
    static ShaderCache &instance() {
        static ShaderCache *cache = new ShaderCache;  // never destroyed: objects outlive static destructors
        return *cache;
    }

    GLuint find(GLenum type, const std::string &source) {
        std::lock_guard<std::mutex> hold(mutex);
        auto found = shaders.find({type, source});
        return found == shaders.end() ? 0 : found->second;
    }

    // Returns the cached name: `shader`, or one another thread stored first (then `shader` is deleted).
    GLuint store(GLenum type, const std::string &source, GLuint shader) {
        std::lock_guard<std::mutex> hold(mutex);
        // emplace leaves an existing entry untouched. When another thread compiled the same source
        // first, its name is returned and this one is deleted.
        auto inserted = shaders.emplace(std::make_pair(type, source), shader);
        if (!inserted.second) glDeleteShader(shader);
        return inserted.first->second;
    }

private:
    std::mutex mutex;                                          // guards `shaders`
    std::map<std::pair<GLenum, std::string>, GLuint> shaders;  // compiled successfully; never deleted
};

int stageOf(GLenum type) {
    switch (type) {
        case GL_VERTEX_SHADER:
            return RynShaderIssues::Vertex;
        case GL_GEOMETRY_SHADER_EXT:
            return RynShaderIssues::Geometry;
        // Any type other than vertex or geometry is reported as fragment.
        default:
            return RynShaderIssues::Fragment;
    }
}

const char *stageWord(GLenum type) {
    return RynShaderIssues::stageName(stageOf(type));
}

// Geometry shaders exist here only from GLSL 1.50 on; the compatibility profile keeps the legacy built-ins.
std::string withGeometryVersion(const std::string &source) {
    // Sources whose version, as glslVersion reads it, is already 150 or above are compiled
    // unchanged.
    if (ryn::gl::glslVersion(source) >= 150) return source;
    return ryn::gl::withVersionLine(source, "#version 150 compatibility", 150);
}

void report(const std::string &log, GLenum type, RynShaderIssues *issues, bool failed) {
    if (log.empty()) return;
    // With an issues list, log lines go there on success or failure. Without one, only a failure
    // logs an error, and messages from a success are logged only with debug logging on.
    if (issues)
        ryn::gl::addLogIssues(log, stageOf(type), *issues);
    else if (failed)
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't compile the %s shader: %s", stageWord(type), log.c_str());
    else if (RynIsDebugEnabled())
        RynLog(__FILE__, __LINE__, __func__, "The %s shader compiled with messages: %s", stageWord(type), log.c_str());
}

}  // namespace

GLuint RynGlShader_use(RynGlContext context, GLenum type, const char *source, RynShaderIssues *issues) {
    if (!source) return 0;
    std::string given = source;
    ShaderCache &cache = ShaderCache::instance();
    // The lookup uses the source before include expansion, so a repeat call with identical text
    // skips both expansion and compiling.
    if (GLuint cached = cache.find(type, given)) return cached;

    std::set<std::string> included;
    std::string expanded;
    // A failed expansion returns 0 before any GL object is made.
    if (!ryn::gl::expandIncludes(given, stageOf(type), issues, included, true, expanded)) return 0;
    if (type == GL_GEOMETRY_SHADER_EXT) expanded = withGeometryVersion(expanded);

    GLuint shader = glCreateShader(type);
    if (!shader) {
        RynLog(__FILE__, __LINE__, __func__, "Error: Couldn't create a %s shader object.", stageWord(type));
        _RGL();
        return 0;
    }
    const GLchar *text = expanded.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    report(ryn::gl::shaderInfoLog(shader), type, issues, !compiled);
    // Logs the expanded text, which is what the compiler saw. A failed object is deleted and not
    // cached, so the next call with this source compiles again.
    if (!compiled) {
        if (RynIsDebugEnabled()) RynLog(__FILE__, __LINE__, __func__, "Source as compiled:\n%s", expanded.c_str());
        glDeleteShader(shader);
        return 0;
    }
    return cache.store(type, given, shader);
}
