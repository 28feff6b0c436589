/**
 * RynShader: how to draw. A named set of GLSL programs, one per kind of input primitive (points, lines, triangles),
 * plus named uniform values that reach GL when the shader is activated around a draw.
 *
 * Programs are compiled and linked lazily, per kind, at the first upload, attribute query or activation of that kind,
 * through the GL layer's caches (RynGlShader.h); the shader keeps the linked program until it is freed and rebuilds it
 * only when an image uniform changes between a 2D and a rectangle texture. Before compiling, the image macros of the
 * interactive shader format (IMG_PIXEL, IMG_NORM_PIXEL, IMG_THIS_PIXEL, IMG_THIS_NORM_PIXEL, IMG_SIZE, LIST_LENGTH)
 * are rewritten for the images the shader holds.
 *
 * A shader is a heap value (RynHeap.h): made with a count of 0, retained by every holder. Functions that take a
 * shader accept null and then do nothing (false, 0 or null).
 *
 * Threads: any thread may call any function. Each shader has a count-1 lock that every accessor takes for its own
 * duration, except RynShader_activate, which keeps it until the matching RynShader_deactivate: between the two the
 * activating thread must call no other function of that shader (it would wait forever), and other threads' setters
 * wait until the draw is over. Functions that take a GL context make GL calls and must run inside a
 * RynGlContext_perform block; the others make none.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>
#include <stdint.h>

#include "RynBoolean.h"
#include "RynColor.h"
#include "RynGlContext.h"
#include "RynGlShader.h"
#include "RynImage.h"
#include "RynInteger.h"
#include "RynList_RynBoolean.h"
#include "RynList_RynColor.h"
#include "RynList_RynInteger.h"
#include "RynList_RynPoint2d.h"
#include "RynList_RynPoint3d.h"
#include "RynList_RynPoint4d.h"
#include "RynList_RynReal.h"
#include "RynMeshElementAssemblyMethod.h"
#include "RynPoint2d.h"
#include "RynPoint3d.h"
#include "RynPoint4d.h"
#include "RynReal.h"
#include "RynText.h"

#ifdef __cplusplus
class RynShaderFile;
#else
typedef struct RynShaderFile RynShaderFile;
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct RynDispatchSemaphore;

/// The program of one kind of primitive: its stage sources, compiled stages and linked program.
typedef struct {
    RynText vertexSource;    ///< as supplied (macros unexpanded); retained
    GLuint vertexShader;     ///< 0 until compiled
    RynText geometrySource;  ///< null when the kind has no geometry stage; retained
    GLuint geometryShader;
    uint32_t expectedOutputPrimitiveCount;  ///< primitives the geometry stage emits per input primitive; 1 at first
    bool mayChangeOutputPrimitiveCount;     ///< stored and reported only
    RynText fragmentSource;                 ///< null for a transform-feedback program; retained
    GLuint fragmentShader;
    RynGlProgram glProgram;  ///< program name 0 until linked
} RynShaderProgramSet;

/// One named uniform value. `type` is the data type's name ("RynReal", "RynList_RynColor", "mat4", ...).
typedef struct {
    RynText name;  ///< retained
    RynText type;  ///< retained
    /// Laid out by type: images, lists and matrices as a retained pointer; booleans and integers as a 64-bit
    /// integer; reals as a double; points and colours as four floats (colours premultiplied).
    union {
        void *pointer;
        int64_t integer;
        double real;
        float floats[4];
        unsigned char bytes[16];
    } value;
    uint32_t compiledTextureTarget;  ///< images: the target the program's image macros were expanded for; 0 until then
    uint32_t reserved[3];            ///< zero
} RynShaderUniform;

/// The shader record. Read and written only under `lock` (the flags `isTransparent`, `forceNonOpaque`,
/// `coversEveryPixel` and `writesColorTwice` may be set by the shader's maker before the shader is handed to anyone
/// else).
typedef struct RynShaderObject {
    RynText name;  ///< display name; retained
    RynShaderProgramSet pointProgram;
    RynShaderProgramSet lineProgram;
    RynShaderProgramSet triangleProgram;
    RynShaderUniform *uniforms;  ///< owned array of `uniformsCount` entries, in the order the names were first set
    uint32_t uniformsCount;
    float objectScale;    ///< stored for callers; 1 unless a built-in shader says otherwise
    bool isTransparent;   ///< counts as not opaque whatever its uniforms say
    bool forceNonOpaque;  ///< the same effect, for callers
    /// Drawn over a whole image (RynImageRenderer), its triangle program writes every pixel: the vertex stage passes
    /// the quad through and the fragment stage never discards. The renderer then doesn't clear the image first.
    bool coversEveryPixel;
    /// Its triangle program writes the same colour to draw buffer 1 as to draw buffer 0 (gl_FragColor goes to every
    /// draw buffer; a program with outputs of its own declares one at location 1). The renderer may then draw an 8-bit
    /// copy of the image in the same pass (RynImageRenderer.h).
    bool writesColorTwice;
    RynImage colorBufferImage;          ///< the framebuffer's colour copied by the current activation; retained
    RynImage depthBufferImage;          ///< the framebuffer's depth copied by the current activation; retained
    uint64_t activationCount;           ///< successful activations so far (the FRAMEINDEX uniform)
    double lastActivationTime;          ///< log clock at the previous activation (the reference of TIMEDELTA)
    struct RynDispatchSemaphore *lock;  ///< count 1: guards the whole record; held from activation to deactivation
} * RynShader;

/// Describes the module (a constant JSON text).
extern const char *const RynShader__moduleDetails;

/// Returns a new empty shader (count 0) named by a copy of `name`.
RynShader RynShader_make(const char *name);
/// Returns a new shader (count 0) named after the file, with the file's expanded stage sources as its triangle
/// program. The file stays the caller's.
RynShader RynShader_makeFromFile(const RynShaderFile *file);

/// Stores copies of the sources (the caller keeps its texts) as the program of `inputPrimitiveMode`. An empty or null
/// vertex source stands for the default vertex source; an empty or null geometry or fragment source leaves that stage
/// as it was.
void RynShader_addSource(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode, const char *vertexSource,
                         const char *geometrySource, const char *fragmentSource);
void RynShader_setExpectedOutputPrimitiveCount(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode,
                                               unsigned int expectedOutputPrimitiveCount);
void RynShader_setMayChangeOutputPrimitiveCount(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode,
                                                bool mayChangeOutputPrimitiveCount);
unsigned int RynShader_getExpectedOutputPrimitiveCount(RynShader shader,
                                                       RynMesh_ElementAssemblyMethod inputPrimitiveMode);
bool RynShader_getMayChangeOutputPrimitiveCount(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode);
/// Whether no program of the shader has a compiled fragment stage.
bool RynShader_isTransformFeedback(RynShader shader);

/// Compiles and links the program of the mode if needed; compiler, linker and image-macro messages go to `issues`
/// when it is given, to the log otherwise. Whether the program is available.
bool RynShader_upload(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode, RynGlContext context,
                      RynShaderIssues *issues);
/// Ensures the program of the mode and writes the locations of the attributes "position", "normal", "tangent",
/// "bitangent" and "textureCoordinate" (−1 when absent) into the outputs that aren't null. False without a program.
bool RynShader_getAttributeLocations(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode,
                                     RynGlContext context, int *outPositionLocation, int *outNormalLocation,
                                     int *outTangentLocation, int *outBitangentLocation,
                                     int *outTextureCoordinateLocation);
/// Makes the mode's program current and sends every uniform, the automatic ones included (noise textures, copies of
/// the framebuffer, TIMEDELTA, DATE, FRAMEINDEX). On success returns true with the shader's lock held and the program
/// in `outProgram` (may be null); the caller draws and then calls RynShader_deactivate. On failure the lock is free.
bool RynShader_activate(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode, RynGlContext context,
                        RynGlProgram *outProgram);
/// Unbinds what activation bound, drops the framebuffer copies and releases the lock. Call once after each successful
/// activation, with the same mode and context; after a failed activation it does nothing.
void RynShader_deactivate(RynShader shader, RynMesh_ElementAssemblyMethod inputPrimitiveMode, RynGlContext context);
/// For code that changes the context's current program behind the shaders' back: the next activation on `context`
/// makes its program current again. Unbinds the current program.
void RynShader_resetContext(RynGlContext context);

/// Whether drawing with the shader can't leave transparency: false when a flag says so, or for a colour with alpha
/// below 1, a colour list with a colour that isn't opaque, a real "alpha" below 1, or an image with alpha. Null: true.
bool RynShader_isOpaque(RynShader shader);

// Uniform values by name. Setting a name again replaces its value and type. Nothing reaches GL until activation.
// Lists and matrices are retained by the shader (matrices must be heap values, RynHeap.h); the caller keeps its own
// reference.

/// The image (may be null: its sampler then reads nothing) is retained; its kind of texture (2D or rectangle) decides
/// the sampler the program's image macros are compiled for.
void RynShader_setUniform_RynImage(RynShader shader, const char *name, RynImage value);
void RynShader_setUniform_RynBoolean(RynShader shader, const char *name, RynBoolean value);
void RynShader_setUniform_RynInteger(RynShader shader, const char *name, RynInteger value);
void RynShader_setUniform_RynReal(RynShader shader, const char *name, RynReal value);
void RynShader_setUniform_RynPoint2d(RynShader shader, const char *name, RynPoint2d value);
void RynShader_setUniform_RynPoint3d(RynShader shader, const char *name, RynPoint3d value);
void RynShader_setUniform_RynPoint4d(RynShader shader, const char *name, RynPoint4d value);
/// Stored premultiplied: (r·a, g·a, b·a, a).
void RynShader_setUniform_RynColor(RynShader shader, const char *name, RynColor value);
void RynShader_setUniform_RynList_RynBoolean(RynShader shader, const char *name, RynList_RynBoolean value);
void RynShader_setUniform_RynList_RynInteger(RynShader shader, const char *name, RynList_RynInteger value);
void RynShader_setUniform_RynList_RynReal(RynShader shader, const char *name, RynList_RynReal value);
void RynShader_setUniform_RynList_RynPoint2d(RynShader shader, const char *name, RynList_RynPoint2d value);
void RynShader_setUniform_RynList_RynPoint3d(RynShader shader, const char *name, RynList_RynPoint3d value);
void RynShader_setUniform_RynList_RynPoint4d(RynShader shader, const char *name, RynList_RynPoint4d value);
/// Stores a premultiplied copy of the list; the caller's list is left as it is.
void RynShader_setUniform_RynList_RynColor(RynShader shader, const char *name, RynList_RynColor value);
/// The matrix's 4, 9 or 16 floats, column-major.
void RynShader_setUniform_mat2(RynShader shader, const char *name, float *value);
void RynShader_setUniform_mat3(RynShader shader, const char *name, float *value);
void RynShader_setUniform_mat4(RynShader shader, const char *name, float *value);

/// The image of the first uniform of that name that holds an image (not retained), or null.
RynImage RynShader_getUniform_RynImage(RynShader shader, const char *name);

/// A point in the system's coordinates (x −1…1, y scaled by the image's aspect) to normalised texture coordinates of
/// the image: (x·0.5 + 0.5, y·0.5 ÷ (pixelsHigh ÷ pixelsWide) + 0.5).
RynPoint2d RynShader_samplerCoordinatesFromRynCoordinates(RynPoint2d point, RynImage image);
/// Size in the system's coordinates (the width of the view is 2) to normalised texture units: size × 0.5.
double RynShader_samplerSizeFromRynSize(double size);
/// Normalised coordinates (0 to 1) to a rectangle texture's pixel coordinates: (x·width, y·height).
RynPoint2d RynShader_samplerRectCoordinatesFromNormalizedCoordinates(RynPoint2d point, uint64_t width, uint64_t height);

/// Returns a new JSON object the caller releases: {"pointer": the shader's address}; null for null. Valid only in
/// this process; the JSON doesn't retain the shader.
json_object *RynShader_getJson(RynShader shader);
/// The same as RynShader_getJson.
json_object *RynShader_getInterprocessJson(RynShader shader);
/// Null JSON gives null. A "pointer" member gives that shader (not retained) if it names a shader alive in this
/// process, and null otherwise (logged). Any other JSON gives the default shader. Doesn't take `json`.
RynShader RynShader_makeFromJson(json_object *json);
/// Returns a new text the caller frees: the shader's name, or "No shader".
char *RynShader_getSummary(RynShader shader);
/// Parses a JSON text and reads it with RynShader_makeFromJson.
RynShader RynShader_makeFromString(const char *text);
/// Return new texts the caller frees: the plain JSON text of RynShader_getJson / RynShader_getInterprocessJson.
char *RynShader_getString(RynShader shader);
char *RynShader_getInterprocessString(RynShader shader);
void RynShader_retain(RynShader shader);
void RynShader_release(RynShader shader);

#ifdef __cplusplus
}
#endif
