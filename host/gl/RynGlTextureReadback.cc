#include "RynGlTextureReadback.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "RynGlContext.h"
#include "RynGlShader.h"

namespace ryn::gl {

namespace {

// Small pictures are converted by drawing them into the surface's texture with a program of our own, larger ones by
// a framebuffer blit. The software GL compiles its blit's shaders anew in every process (some 35 ms at each start,
// most of a small render's time), while programs from GLSL come from its shader cache after the first run; but per
// pixel its blit is faster than our draw (about 6% of a 1080p frame), which soon outweighs the compile.
constexpr GLsizei largestDrawnPixels = 256 * 256;

// The rows read back at a time for a caller that works through them as they come: within a core's cache.
constexpr size_t bandBytes = 256 << 10;

const char *const conversionVertexSource =
    "#version 330\n"
    "void main() {\n"
    "    // One triangle over the whole target: (-1, -1), (3, -1), (-1, 3).\n"
    "    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);\n"
    "}\n";
// The fragment program: the source texel at the same place, or at the mirrored row. Nothing but a fetch, so that
// the software GL runs it on its fast path for plain copies (any arithmetic on the texel, such as dividing colours
// by alpha, takes it off that path and costs some 5 ms a 1080p frame).
std::string conversionFragmentSource(bool rectangle, bool topRowFirst) {
    std::string source = "#version 330\n";
    source += rectangle ? "uniform sampler2DRect source;\n" : "uniform sampler2D source;\n";
    source += "uniform int topRow;\nout vec4 color;\nvoid main() {\n";
    source += topRowFirst ? "    ivec2 at = ivec2(int(gl_FragCoord.x), topRow - int(gl_FragCoord.y));\n"
                          : "    ivec2 at = ivec2(gl_FragCoord.xy);\n";
    source += rectangle ? "    color = texelFetch(source, at);\n" : "    color = texelFetch(source, at, 0);\n";
    return source + "}\n";
}

/// A conversion program (0 when it can't be made), the place of its `topRow`, the vertex array and the sampler it
/// draws with. The process has one context (RynGlContext.h), so all stay valid from block to block.
struct ConversionProgram {
    GLuint program = 0, vertexArray = 0, sampler = 0;
    GLint topRow = -1;
};

ConversionProgram conversionProgram(GLenum target, bool topRowFirst) {
    static std::mutex mutex;  // guards the three below; blocks run one at a time anyway
    static GLuint vertexArray = 0, sampler = 0;
    static ConversionProgram programs[2][2];  // [rectangle][topRowFirst]
    std::lock_guard<std::mutex> hold(mutex);
    const bool rectangle = target == GL_TEXTURE_RECTANGLE;
    ConversionProgram &conversion = programs[rectangle ? 1 : 0][topRowFirst ? 1 : 0];
    if (!conversion.program) {
        RynGlContext context = nullptr;  // the shader caches ignore it: the process has one context
        const GLuint vertex = RynGlShader_use(context, GL_VERTEX_SHADER, conversionVertexSource, nullptr);
        const GLuint fragment = RynGlShader_use(context, GL_FRAGMENT_SHADER,
                                                conversionFragmentSource(rectangle, topRowFirst).c_str(), nullptr);
        if (vertex && fragment)
            conversion.program =
                RynGlProgram_use(context, "readback conversion", vertex, 0, fragment, 0, 0, nullptr).programName;
        if (conversion.program) conversion.topRow = glGetUniformLocation(conversion.program, "topRow");
    }
    if (conversion.program && !vertexArray) glGenVertexArrays(1, &vertexArray);
    if (conversion.program && !sampler) {
        // Without mipmaps, a texture whose own filter asks for them reads as black; the sampler's filter counts.
        glGenSamplers(1, &sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return {conversion.program, vertexArray, sampler, conversion.topRow};
}

/// The drawing state the conversion changes, restored when it goes out of scope.
class SavedDrawState {
public:
    SavedDrawState(GLenum target) : target(target) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &texture);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        for (size_t i = 0; i < sizeof capabilities / sizeof capabilities[0]; ++i)
            enabled[i] = glIsEnabled(capabilities[i]);
    }
    ~SavedDrawState() {
        for (size_t i = 0; i < sizeof capabilities / sizeof capabilities[0]; ++i)
            (enabled[i] ? glEnable : glDisable)(capabilities[i]);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        glBindSampler(0, static_cast<GLuint>(sampler));
        glBindTexture(target, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glUseProgram(static_cast<GLuint>(program));
    }
    SavedDrawState(const SavedDrawState &) = delete;
    SavedDrawState &operator=(const SavedDrawState &) = delete;

    /// Every per-fragment operation and test off: the pixels go into the target as the program gives them.
    static void disableAll() {
        for (GLenum capability : capabilities)
            glDisable(capability);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

private:
    static constexpr GLenum capabilities[] = {GL_BLEND,
                                              GL_DEPTH_TEST,
                                              GL_STENCIL_TEST,
                                              GL_SCISSOR_TEST,
                                              GL_CULL_FACE,
                                              GL_DITHER,
                                              GL_ALPHA_TEST,
                                              GL_COLOR_LOGIC_OP,
                                              GL_FRAMEBUFFER_SRGB,
                                              GL_RASTERIZER_DISCARD,
                                              GL_SAMPLE_ALPHA_TO_COVERAGE};
    const GLenum target;
    GLint program = 0, vertexArray = 0, viewport[4] = {0, 0, 0, 0}, activeTexture = GL_TEXTURE0, texture = 0,
          sampler = 0;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean enabled[sizeof capabilities / sizeof capabilities[0]] = {};
};

/// Draws `read.texture` into the framebuffer bound for drawing (holding `read.via`) through the conversion
/// program; false when the picture is one to blit or there is no program, and nothing was drawn.
bool drawConverted(const TextureReadback &read) {
    if (static_cast<long>(read.width) * read.height > largestDrawnPixels) return false;
    const ConversionProgram conversion = conversionProgram(read.target, read.topRowFirst);
    if (!conversion.program) return false;
    SavedDrawState saved(read.target);
    SavedDrawState::disableAll();
    glViewport(0, 0, read.width, read.height);
    glUseProgram(conversion.program);
    if (conversion.topRow >= 0) glUniform1i(conversion.topRow, read.height - 1);
    glBindVertexArray(conversion.vertexArray);
    glBindSampler(0, conversion.sampler);
    glBindTexture(read.target, read.texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return true;
}

/// Whether the GL reads pixels top row first when asked (GL_MESA_pack_invert). Looked up once; context current.
bool canReadRowsTurned() {
    static const bool supported = [] {
        const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
        return extensions && strstr(extensions, "GL_MESA_pack_invert") != nullptr;
    }();
    return supported;
}

/// The state a readback changes, restored when it goes out of scope.
class SavedReadbackState {
public:
    SavedReadbackState() {
        if (canReadRowsTurned()) glGetIntegerv(GL_PACK_INVERT_MESA, &invert);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    }
    ~SavedReadbackState() {
        if (canReadRowsTurned()) glPixelStorei(GL_PACK_INVERT_MESA, invert);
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
    GLint readFramebuffer = 0, drawFramebuffer = 0, packBuffer = 0, alignment = 4, rowLength = 0, invert = 0;
    GLboolean scissorTest = GL_FALSE;
};

/// Two framebuffer names, deleted when they go out of scope: making a pair costs microseconds against a frame's
/// milliseconds, so none is kept.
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

/// The bytes of a pixel of the formats read back here.
size_t bytesPerPixel(GLenum format, GLenum type) {
    const size_t channels = format == GL_RGB || format == GL_BGR ? 3 : 4;
    switch (type) {
        case GL_UNSIGNED_INT_8_8_8_8_REV:
        case GL_UNSIGNED_INT_8_8_8_8:
            return 4;
        case GL_UNSIGNED_SHORT:
        case GL_HALF_FLOAT:
            return channels * 2;
        case GL_FLOAT:
            return channels * 4;
        default:
            return channels;
    }
}

/// Turns `height` rows of `rowBytes`, `stride` bytes apart, upside down.
void turnRows(void *pixels, GLsizei height, size_t rowBytes, size_t stride) {
    auto *rows = static_cast<uint8_t *>(pixels);
    for (GLsizei low = 0, high = height - 1; low < high; ++low, --high)
        std::swap_ranges(rows + stride * static_cast<size_t>(low), rows + stride * static_cast<size_t>(low) + rowBytes,
                         rows + stride * static_cast<size_t>(high));
}

}  // namespace

bool readTexturePixels(const TextureReadback &read) {
    _RGL();  // someone else's pending error mustn't pass for ours
    {
        SavedReadbackState saved;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, read.rowPixels);
        Framebuffers framebuffers;
        bool readable = attach(GL_READ_FRAMEBUFFER, framebuffers.source(), read.target, read.texture);
        bool turned = false;  // whether the GL turned the rows over as it converted them
        if (readable && read.via != read.texture) {
            readable = attach(GL_DRAW_FRAMEBUFFER, framebuffers.converted(), GL_TEXTURE_RECTANGLE, read.via);
            if (readable) {
                if (!drawConverted(read)) {
                    glDisable(GL_SCISSOR_TEST);  // the only per-fragment test a blit obeys
                    const GLint top = read.topRowFirst ? read.height : 0;
                    glBlitFramebuffer(0, 0, read.width, read.height, 0, top, read.width, read.height - top,
                                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
                }
                turned = read.topRowFirst;
                glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers.converted());
            }
        }
        const size_t pixelBytes = bytesPerPixel(read.format, read.type);
        const size_t stride = pixelBytes * static_cast<size_t>(read.rowPixels);
        // Rows the GL didn't turn as it converted them, it turns as it reads them where it can: each band into its
        // mirrored place, read top row first.
        const bool invert = readable && read.topRowFirst && !turned && canReadRowsTurned();
        if (readable && (read.eachBand || invert)) {
            // Band by band, each handed on while still in the cache.
            if (invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
            const GLsizei bandRows = static_cast<GLsizei>(std::max<size_t>(1, bandBytes / std::max<size_t>(1, stride)));
            for (GLint row = 0; row < read.height; row += bandRows) {
                const GLsizei rows = std::min(bandRows, read.height - row);
                const GLint at = invert ? read.height - row - rows : row;
                glReadPixels(0, row, read.width, rows, read.format, read.type,
                             static_cast<uint8_t *>(read.pixels) + stride * static_cast<size_t>(at));
                if (!invert && !turned && read.topRowFirst) continue;  // turned below, then handed on whole
                if (read.eachBand) read.eachBand(read.eachBandContext, at, rows);
            }
            turned = turned || invert;
        } else if (readable) {
            glReadPixels(0, 0, read.width, read.height, read.format, read.type, read.pixels);
        } else {
            readDirectly(read);
        }
        if (read.topRowFirst && !turned)
            turnRows(read.pixels, read.height, pixelBytes * static_cast<size_t>(read.width), stride);
        if (read.eachBand && (!readable || (read.topRowFirst && !turned)))
            read.eachBand(read.eachBandContext, 0, read.height);
    }
    return glGetError() == GL_NO_ERROR;
}

}  // namespace ryn::gl
