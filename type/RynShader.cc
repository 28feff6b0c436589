// RynShader's record: making, sources, freeing, the live-shader registry and the type-module functions.
#include "RynShader.h"

#include <json-c/json.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "RynHeap.h"
#include "RynLog.h"
#include "RynShaderFile.h"
#include "RynShaderPrivate.h"
#include "RynShaderShaders.h"
#include "RynTypeModule.h"

extern "C" const char *const RynShader__moduleDetails =
    "{ \"title\" : \"Graphics Shader\", "
    "\"description\" : \"A graphics shader program, specifying how to render a 3D object.\", "
    "\"keywords\" : [ \"glsl\", \"fragment\", \"vertex\" ], "
    "\"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynColor\", \"RynImage\", \"RynInteger\", \"RynMesh\", \"RynPoint2d\", \"RynPoint3d\", "
    "\"RynPoint4d\", \"RynReal\", \"RynText\", \"RynTime\", \"RynList_RynBoolean\", \"RynList_RynInteger\", "
    "\"RynList_RynImage\", \"RynList_RynColor\", \"RynList_RynPoint2d\", \"RynList_RynPoint3d\", "
    "\"RynList_RynPoint4d\", \"RynList_RynReal\", \"RynList_RynText\", \"RynGlContext\", \"RynGlPool\", "
    "\"OpenGL.framework\" ] }";

// Uniform entries are 48 bytes: name, type, a 16-byte value, a 32-bit field and zeros.
static_assert(sizeof(RynShaderUniform) == 48, "RynShaderUniform size");
// The header's C struct is checked here: the two text handles sit at 0 and 8, the 16-byte value at
// 16 and the texture target at 32. This compiles only where a text handle is 8 bytes.
static_assert(offsetof(RynShaderUniform, name) == 0 && offsetof(RynShaderUniform, type) == 8 &&
                  offsetof(RynShaderUniform, value) == 16 && offsetof(RynShaderUniform, compiledTextureTarget) == 32,
              "RynShaderUniform layout");

namespace ryn::shader {

namespace {

/// The addresses of the shaders alive now, so that an address read from outside is used only when it names one.
struct LiveShaders {
    // Shaders are made, freed and looked up from any thread, so every access to the set goes
    // through this mutex.
    std::mutex mutex;  // guards `addresses`
    std::unordered_set<const void *> addresses;
};

LiveShaders &liveShaders() {
    static LiveShaders *shaders = new LiveShaders;  // never destroyed: shaders may be freed during static destruction
    return *shaders;
}

const char *const defaultVertex = R"GLSL(#version 120
include(RynGlslProjection)
uniform mat4 modelviewMatrix;
attribute vec4 position;
attribute vec4 textureCoordinate;
varying vec4 fragmentTextureCoordinate;
void main()
{
	fragmentTextureCoordinate = textureCoordinate;
	gl_Position = RynGlsl_projectPosition(modelviewMatrix * position);
}
)GLSL";

// Replaces a retained text field by a retained copy of `text`.
void replaceText(RynText &field, const char *text) {
    // The copy is made before the old text is released, so `text` may safely point at the field's
    // own characters.
    RynText copy = RynText_make(text);
    RynText_retain(copy);
    RynText_release(field);
    field = copy;
}

// Only the source texts are released. The GL names in the set are left untouched.
void releaseProgramSet(RynShaderProgramSet &set) {
    RynText_release(set.vertexSource);
    RynText_release(set.geometrySource);
    RynText_release(set.fragmentSource);
}

}  // namespace

void addLiveShader(RynShader shader) {
    LiveShaders &live = liveShaders();
    std::lock_guard<std::mutex> hold(live.mutex);
    // Paired with removeLiveShader in RynShader_free. If a freed address is reused, the new shader
    // is added again when it is made.
    live.addresses.insert(shader);
}

void removeLiveShader(RynShader shader) {
    LiveShaders &live = liveShaders();
    std::lock_guard<std::mutex> hold(live.mutex);
    live.addresses.erase(shader);
}

bool isLiveShader(const void *address) {
    LiveShaders &live = liveShaders();
    std::lock_guard<std::mutex> hold(live.mutex);
    // The answer holds only while the mutex is held, and the lock is dropped on return.
    return live.addresses.count(address) != 0;
}

RynShaderProgramSet &programSetFor(RynShader shader, RynMesh_ElementAssemblyMethod mode) {
    // The three triangle modes share one program set and the two line modes another; points and
    // any other value use the point set. As a result, setting sources for RynMesh_TriangleFan also
    // replaces those of RynMesh_IndividualTriangles.
    switch (mode) {
        case RynMesh_IndividualTriangles:
        case RynMesh_TriangleStrip:
        case RynMesh_TriangleFan:
            return shader->triangleProgram;
        case RynMesh_IndividualLines:
        case RynMesh_LineStrip:
            return shader->lineProgram;
        default:
            return shader->pointProgram;
    }
}

const char *textForMode(RynMesh_ElementAssemblyMethod mode) {
    static const char *const texts[] = {"individualTriangles", "triangleStrip", "triangleFan",
                                        "individualLines",     "lineStrip",     "points"};
    // Casting to uint32_t sends a negative mode past the bound as well, so any mode outside 0–5
    // gets "(unknown)".
    return static_cast<uint32_t>(mode) < 6 ? texts[mode] : "(unknown)";
}

const char *defaultVertexSource() {
    return defaultVertex;
}

bool isImageType(const char *type) {
    // Null types match none of these kinds.
    return type && !strcmp(type, "RynImage");
}

bool isListType(const char *type) {
    // A prefix match on the first 8 characters, so any "RynList_…" type name counts.
    return type && !strncmp(type, "RynList_", 8);
}

bool isMatrixType(const char *type) {
    return type && (!strcmp(type, "mat2") || !strcmp(type, "mat3") || !strcmp(type, "mat4"));
}

}  // namespace ryn::shader

using namespace ryn::shader;

namespace {

/// The heap's deallocator of a shader. The compiled stages and programs belong to the GL layer's caches.
void RynShader_free(void *pointer) {
    RynShader shader = static_cast<RynShader>(pointer);
    // Removed from the registry first, so RynShader_makeFromJson can't hand out a shader that is
    // being torn down.
    removeLiveShader(shader);
    RynText_release(shader->name);
    releaseProgramSet(shader->pointProgram);
    releaseProgramSet(shader->lineProgram);
    releaseProgramSet(shader->triangleProgram);
    for (uint32_t i = 0; i < shader->uniformsCount; ++i) {
        RynShaderUniform &uniform = shader->uniforms[i];
        // Only value kinds stored as retained pointers are released; numbers and floats in the
        // union own nothing.
        if (isRetainedType(uniform.type)) RynRelease(uniform.value.pointer);
        RynText_release(uniform.name);
        RynText_release(uniform.type);
    }
    free(shader->uniforms);
    // An activation still holding the lock here would be a release by someone who doesn't hold the shader.
    RynAssert(!shader->colorBufferImage && !shader->depthBufferImage);
    // The lock is destroyed only after the assertion, as the last member before the record itself.
    RynDispatch_release(shader->lock);
    free(shader);
}

}  // namespace

extern "C" {

RynShader RynShader_make(const char *name) {
    // calloc zeroes the record: every text is null, every GL name is 0, there are no uniforms and
    // every flag is false.
    RynShader shader = static_cast<RynShader>(calloc(1, sizeof(struct RynShaderObject)));
    RynAssert(shader);
    shader->name = RynText_make(name);
    RynText_retain(shader->name);
    for (RynShaderProgramSet *set : {&shader->pointProgram, &shader->lineProgram, &shader->triangleProgram})
        set->expectedOutputPrimitiveCount = 1;
    shader->objectScale = 1;
    // A semaphore with count 1 serves as the record's lock, and ShaderLock waits on it.
    shader->lock = RynDispatchSemaphore_create(1);
    // From here the heap owns the record and calls RynShader_free when the count drops.
    RynRegister(shader, RynShader_free);
    // The shader is registered only once it is fully set up, so a lookup by address never finds a
    // half-made record.
    addLiveShader(shader);
    return shader;
}

RynShader RynShader_makeFromFile(const RynShaderFile *file) {
    if (!file) return nullptr;
    RynShader shader = RynShader_make(file->name().c_str());
    // The c_str pointers of the temporary strings stay valid until the end of this statement, and
    // RynShader_addSource copies them before returning.
    RynShader_addSource(shader, RynMesh_IndividualTriangles, file->expandedVertexSource().c_str(),
                        file->expandedGeometrySource().c_str(), file->expandedFragmentSource().c_str());
    return shader;
}

void RynShader_addSource(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode, const char *vertexSource,
                         const char *geometrySource, const char *fragmentSource) {
    if (!shader) return;
    // Held for the whole function, so this waits while another thread has the shader activated.
    ShaderLock hold(shader);
    RynShaderProgramSet &set = programSetFor(shader, inputPrimitiveMode);
    // An empty or null vertex source becomes the default vertex source. Geometry and fragment
    // stages are replaced only when non-empty, so addSource(s, RynMesh_LineStrip, "", NULL, frag)
    // leaves the line geometry stage as it was.
    replaceText(set.vertexSource, vertexSource && *vertexSource ? vertexSource : defaultVertex);
    if (geometrySource && *geometrySource) replaceText(set.geometrySource, geometrySource);
    if (fragmentSource && *fragmentSource) replaceText(set.fragmentSource, fragmentSource);
}

void RynShader_setExpectedOutputPrimitiveCount(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode,
                                               unsigned int expectedOutputPrimitiveCount) {
    if (!shader) return;
    ShaderLock hold(shader);
    programSetFor(shader, inputPrimitiveMode).expectedOutputPrimitiveCount = expectedOutputPrimitiveCount;
}

void RynShader_setMayChangeOutputPrimitiveCount(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode,
                                                bool mayChangeOutputPrimitiveCount) {
    if (!shader) return;
    ShaderLock hold(shader);
    programSetFor(shader, inputPrimitiveMode).mayChangeOutputPrimitiveCount = mayChangeOutputPrimitiveCount;
}

unsigned int RynShader_getExpectedOutputPrimitiveCount(RynShader shader,
                                                       RynMesh_ElementAssemblyMethod inputPrimitiveMode) {
    if (!shader) return 0;
    ShaderLock hold(shader);
    return programSetFor(shader, inputPrimitiveMode).expectedOutputPrimitiveCount;
}

bool RynShader_getMayChangeOutputPrimitiveCount(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode) {
    if (!shader) return false;
    ShaderLock hold(shader);
    return programSetFor(shader, inputPrimitiveMode).mayChangeOutputPrimitiveCount;
}

bool RynShader_isTransformFeedback(RynShader shader) {
    if (!shader) return false;
    ShaderLock hold(shader);
    // This reads compiled fragment names, so before any program is uploaded every name is 0 and
    // the result is true.
    return !shader->pointProgram.fragmentShader && !shader->lineProgram.fragmentShader &&
           !shader->triangleProgram.fragmentShader;
}

double RynShader_samplerSizeFromRynSize(double size) {
    // 0.4 in the system's coordinates is 0.2 in texture units.
    return size * 0.5;
}

RynPoint2d RynShader_samplerRectCoordinatesFromNormalizedCoordinates(RynPoint2d point, uint64_t width,
                                                                     uint64_t height) {
    // The product is computed in double and then narrowed: (0.5, 0.25) with width 640 and height
    // 480 gives (320, 120).
    return RynPoint2d{static_cast<float>(point.x * static_cast<double>(width)),
                      static_cast<float>(point.y * static_cast<double>(height))};
}

json_object *RynShader_getJson(RynShader shader) {
    if (!shader) return nullptr;
    json_object *json = json_object_new_object();
    // The address is stored as a signed 64-bit integer, which RynShader_makeFromJson casts back.
    json_object_object_add(json, "pointer",
                           json_object_new_int64(static_cast<int64_t>(reinterpret_cast<intptr_t>(shader))));
    return json;
}

json_object *RynShader_getInterprocessJson(RynShader shader) {
    return RynShader_getJson(shader);
}

RynShader RynShader_makeFromJson(json_object *json) {
    if (!json) return nullptr;
    json_object *pointer = nullptr;
    // Only an object with a "pointer" member is treated as a reference; any other non-null JSON
    // falls through to the default shader.
    if (json_object_is_type(json, json_type_object) && json_object_object_get_ex(json, "pointer", &pointer)) {
        // The address comes from outside: use it only when it names a shader alive in this process.
        const void *address =
            json_object_is_type(pointer, json_type_int)
                ? reinterpret_cast<const void *>(static_cast<intptr_t>(json_object_get_int64(pointer)))
                : nullptr;
        // The address is returned only if the registry holds it. A freed shader's address or any
        // other number is refused, and the shader is not retained.
        if (address && isLiveShader(address)) return static_cast<RynShader>(const_cast<void *>(address));
        RynLog("RynShader", __LINE__, __func__, "Error: Couldn't find a shader at \"pointer\" %s.",
               json_object_to_json_string_ext(pointer, JSON_C_TO_STRING_PLAIN));
        return nullptr;
    }
    return RynShader_makeDefaultShader();
}

char *RynShader_getSummary(RynShader shader) {
    // strdup gives the caller its own copy, either of the name or of the literal.
    return strdup(shader ? shader->name : "No shader");
}

RynShader RynShader_makeFromString(const char *text) {
    // The template argument is spelled out to fix the helper's return type to RynShader.
    return ryn::typemodule::makeFromString<RynShader>(text, RynShader_makeFromJson);
}

char *RynShader_getString(RynShader shader) {
    return ryn::typemodule::takeJsonString(RynShader_getJson(shader));
}

char *RynShader_getInterprocessString(RynShader shader) {
    return ryn::typemodule::takeJsonString(RynShader_getInterprocessJson(shader));
}

void RynShader_retain(RynShader shader) {
    // Raises the heap count; the record is freed by RynShader_free when releases bring it back
    // down.
    RynRetain(shader);
}

void RynShader_release(RynShader shader) {
    RynRelease(shader);
}

}  // extern "C"
