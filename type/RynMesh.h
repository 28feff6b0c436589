/**
 * RynMesh: 3D geometry. A reference-counted list of submeshes, each a set of vertices (positions, and optionally
 * normals, tangents, bitangents and texture coordinates, four floats per vertex each) joined into primitives by a list
 * of element indices. A mesh keeps its vertex data in CPU memory and, once uploaded, in two GPU buffers from the GL
 * buffer pool (RynGlPool.h): one interleaved vertex buffer and one element buffer.
 *
 * Meshes are heap values (RynHeap.h): made with a count of 0, retained by every holder, freed with their buffers going
 * back to the pool. The four shared shapes (quad, quad without normals, equilateral triangle, cube) live for the whole
 * process. A mesh is not changed after it has been handed to others, so it may be read from any thread; the GL work
 * of upload and download runs inside RynGlContext_perform.
 */
#pragma once

#include <json-c/json.h>
#include <stdbool.h>
#include <stdint.h>

#include "RynGl.h"
#include "RynList_RynPoint2d.h"
#include "RynList_RynPoint3d.h"
#include "RynMeshElementAssemblyMethod.h"
#include "RynPoint3d.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Where a submesh's data lives on the GPU after upload.
typedef struct RynSubmeshGpu {
    GLuint vertexBuffer;        ///< GL buffer name; 0 before upload
    uint32_t vertexBufferSize;  ///< bytes
    uint32_t stride;            ///< bytes per vertex; 0: computed from the offsets (RynSubmesh_getStride)
    uint64_t normalOffset;      ///< byte offset within a vertex; 0 when the attribute is absent
    uint64_t tangentOffset;
    uint64_t bitangentOffset;
    uint64_t textureCoordinateOffset;
    GLuint elementBuffer;        ///< GL buffer name; 0 when there is none
    uint32_t elementBufferSize;  ///< bytes
} RynSubmeshGpu;

/**
 * A submesh: a plain record copied by value. Each vertex array holds `vertexCount` vectors of four floats (x, y, z,
 * w) and may be null. The arrays are `malloc` blocks: a mesh holding the submesh frees them with `free`, and releases
 * the two GPU buffers to the pool.
 */
typedef struct RynSubmesh {
    uint32_t vertexCount;
    float *positions;  ///< w normally 1
    float *normals;
    float *tangents;
    float *bitangents;
    float *textureCoordinates;  ///< (u, v, 0, 1)
    uint32_t elementCount;
    uint32_t *elements;  ///< vertex indices
    RynMesh_ElementAssemblyMethod elementAssemblyMethod;
    double primitiveSize;  ///< point size or line width of point and line meshes
    GLenum faceCulling;    ///< which faces to cull; GL_BACK unless set otherwise
    RynSubmeshGpu gpu;
} RynSubmesh;

/// The mesh record, a heap value. Read its fields; change them only on a mesh nobody else holds yet.
typedef struct RynMeshObject {
    uint32_t submeshCount;
    RynSubmesh *submeshes;  ///< owned array of `submeshCount` records
} * RynMesh;

/// A box given by its centre and size.
typedef struct RynBox {
    RynPoint3d center;
    RynPoint3d size;
} RynBox;

/// Describes the module (a constant JSON text).
extern const char *const RynMesh__moduleDetails;

// Submesh construction. Each returns a submesh record by value.

/// Returns a submesh with new uninitialised arrays (`malloc`) for all five vertex attributes and the elements, to be
/// filled by the caller; individual triangles, primitive size 0, culling GL_BACK, nothing on the GPU.
RynSubmesh RynSubmesh_make(unsigned int vertexCount, unsigned int elementCount);
/// Returns a submesh that takes over the given `malloc` arrays (any may be null); primitive size 0, culling GL_BACK,
/// nothing on the GPU.
RynSubmesh RynSubmesh_makeFromBuffers(unsigned int vertexCount, float *positions, float *normals, float *tangents,
                                      float *bitangents, float *textureCoordinates, unsigned int elementCount,
                                      unsigned int *elements, RynMesh_ElementAssemblyMethod elementAssemblyMethod);
/// Returns a submesh that lives on the GPU only (every CPU array null). It takes over one pool retain of each buffer
/// (RynGlPool_retain), which the mesh holding it releases when it is freed. Primitive size 0, culling GL_BACK.
RynSubmesh RynSubmesh_makeGl(unsigned int vertexCount, GLuint vertexBuffer, unsigned int vertexBufferSize,
                             unsigned int stride, uint64_t normalOffset, uint64_t tangentOffset,
                             uint64_t bitangentOffset, uint64_t textureCoordinateOffset, unsigned int elementCount,
                             GLuint elementBuffer, unsigned int elementBufferSize,
                             RynMesh_ElementAssemblyMethod elementAssemblyMethod);

// Submesh queries. "n" below is the element count, or the vertex count when there are no elements.

/// The GL primitive mode of the method (GL_TRIANGLES for values outside 0…5).
GLenum RynSubmesh_getGlMode(RynSubmesh submesh);
/// The number of primitives: n/3, n−2 (strips, fans), n/2, n−1 (line strips) or n (points); never below 0.
unsigned long RynSubmesh_getSplitPrimitiveCount(RynSubmesh submesh);
/// The number of vertices once split into individual primitives: 3n−6 (triangle strips, fans), 2n−2 (line strips),
/// n otherwise; never below 0; 0 for an unknown method.
unsigned long RynSubmesh_getSplitVertexCount(RynSubmesh submesh);
/// n rounded down to what the method can draw in whole primitives (0 when too few), with a logged warning when that
/// drops elements; an unknown method logs an error and gives 0.
unsigned long RynSubmesh_getCompleteElementCount(RynSubmesh submesh);
/// Bytes per vertex in the vertex buffer: `gpu.stride`, or 16 × (1 + the attributes whose offset isn't 0).
unsigned int RynSubmesh_getStride(RynSubmesh submesh);
/// Fills the submesh's missing CPU arrays (`malloc`, owned by the submesh) from its GPU buffers: positions, and each
/// other attribute present on the GPU; the elements when there is an element buffer. A vertex buffer too small for
/// the vertex count, or an attribute beyond the stride, is logged and left alone. Null is ignored.
void RynSubmesh_download(RynSubmesh *submesh);
/// Returns a new HTML text the caller frees: counts, primitives, the first position and which attributes it has.
char *RynSubmesh_getSummary(RynSubmesh submesh);

// Meshes. Each result is a new mesh (count 0) unless said otherwise.

/// A mesh of `submeshCount` zero-filled submesh records for the caller to fill (then RynMesh_upload); null for 0.
RynMesh RynMesh_make(unsigned int submeshCount);
/// A one-submesh mesh that takes over the submesh (its arrays and buffers), uploaded.
RynMesh RynMesh_makeFromSingleSubmesh(RynSubmesh submesh);
/// The same, registered as never to be freed (retain and release do nothing).
RynMesh RynMesh_makeSingletonFromSingleSubmesh(RynSubmesh submesh);
/// One submesh: positions (x, y, 0, 1) in list order, elements 0…n−1, nothing else; uploaded. The list stays the
/// caller's.
RynMesh RynMesh_make_RynPoint2d(RynList_RynPoint2d positions, RynMesh_ElementAssemblyMethod elementAssemblyMethod,
                                double primitiveSize);
/// As RynMesh_make_RynPoint2d with positions (x, y, z, 1).
RynMesh RynMesh_make_RynPoint3d(RynList_RynPoint3d positions, RynMesh_ElementAssemblyMethod elementAssemblyMethod,
                                double primitiveSize);

// The shared shapes, made once and returned on every call without a retain (they are never freed).

/// A unit square in the z = 0 plane, centred on the origin, facing +z, with normals, tangents, bitangents and
/// texture coordinates; two individual triangles.
RynMesh RynMesh_makeQuad(void);
/// The quad with positions and texture coordinates only.
RynMesh RynMesh_makeQuadWithoutNormals(void);
/// An equilateral triangle of circumradius 1/√3 centred on the origin, pointing up; a triangle strip.
RynMesh RynMesh_makeEquilateralTriangle(void);
/// A unit cube centred on the origin: 24 vertices, 4 per face, 12 individual triangles.
RynMesh RynMesh_makeCube(void);

/// Copies every submesh's CPU data into new pooled GPU buffers (releasing any it had). Submeshes without positions
/// or vertices keep the buffers they have. Null is ignored.
void RynMesh_upload(RynMesh mesh);
/// A new mesh with copies of the CPU arrays and the same GPU buffers (one more pool retain each); null for null.
RynMesh RynMesh_copy(RynMesh mesh);
/// As RynMesh_copy, without any CPU array: the copy shares the GPU buffers only.
RynMesh RynMesh_copyShallow(RynMesh mesh);
/// The heap's deallocator of a mesh: frees every CPU array, releases the buffers to the pool, frees the record.
void RynMesh_free(void *mesh);
/// Whether some submesh has a vertex; false for null.
bool RynMesh_isPopulated(RynMesh mesh);
/// The axis-aligned box of every vertex position transformed by `matrix` (16 floats, column-major; null stands for
/// the identity). Positions only on the GPU are read back without changing the mesh. Zero for null or no vertices.
RynBox RynMesh_bounds(RynMesh mesh, const float *matrix);

// Value-type functions.

/// Returns a new JSON object the caller releases: {"pointer": the mesh's address}; null for null. Valid only in this
/// process, and only while the mesh lives (the JSON doesn't retain it).
json_object *RynMesh_getJson(RynMesh mesh);
/// The same as RynMesh_getJson.
json_object *RynMesh_getInterprocessJson(RynMesh mesh);
/// The mesh a "pointer" member names (not retained), if it is a live mesh of this process; null (logged) when it
/// names none, and null without a "pointer" member. Doesn't take `json`.
RynMesh RynMesh_makeFromJson(json_object *json);
/// Returns a new text the caller frees: "Empty mesh", or an HTML list of up to 20 submesh summaries.
char *RynMesh_getSummary(RynMesh mesh);
/// Parses a JSON text and reads it with RynMesh_makeFromJson.
RynMesh RynMesh_makeFromString(const char *text);
/// Return new texts the caller frees: the plain JSON text of RynMesh_getJson / RynMesh_getInterprocessJson.
char *RynMesh_getString(RynMesh mesh);
char *RynMesh_getInterprocessString(RynMesh mesh);
void RynMesh_retain(RynMesh mesh);
void RynMesh_release(RynMesh mesh);

#ifdef __cplusplus
}
#endif
