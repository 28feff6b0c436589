// RynMesh: construction, the record of live meshes, copies, freeing, retain and release.
#include "RynMesh.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "RynGlPool.h"
#include "RynHeap.h"
#include "RynLiveObjects.h"
#include "RynLog.h"
#include "RynMeshPrivate.h"

extern "C" const char *const RynMesh__moduleDetails =
    "{ \"title\" : \"Mesh\", "
    "\"description\" : \"A 3D shape represented by a set of vertices with associated normals and other per-vertex "
    "data.\", "
    "\"keywords\" : [ \"mesh\", \"vertex\" ], "
    "\"version\" : \"1.0.0\", "
    "\"dependencies\" : [ \"RynPoint2d\", \"RynPoint3d\", \"RynPoint4d\", \"RynList_RynPoint2d\", "
    "\"RynList_RynPoint3d\", \"RynText\", \"RynTransform\", \"RynGlContext\", \"RynGlPool\" ] }";

// The records are laid out as documented, field by field; callers written against that layout rely on it.
static_assert(offsetof(RynSubmeshGpu, vertexBuffer) == 0 && offsetof(RynSubmeshGpu, vertexBufferSize) == 4 &&
                  offsetof(RynSubmeshGpu, stride) == 8 && offsetof(RynSubmeshGpu, normalOffset) == 16 &&
                  offsetof(RynSubmeshGpu, tangentOffset) == 24 && offsetof(RynSubmeshGpu, bitangentOffset) == 32 &&
                  offsetof(RynSubmeshGpu, textureCoordinateOffset) == 40 &&
                  offsetof(RynSubmeshGpu, elementBuffer) == 48 && offsetof(RynSubmeshGpu, elementBufferSize) == 52 &&
                  sizeof(RynSubmeshGpu) == 56,
              "RynSubmeshGpu layout");
// The submesh record ends with its 56-byte gpu record, which starts at offset 88: 88 + 56 gives
// the 144 bytes checked here.
static_assert(offsetof(RynSubmesh, vertexCount) == 0 && offsetof(RynSubmesh, positions) == 8 &&
                  offsetof(RynSubmesh, normals) == 16 && offsetof(RynSubmesh, tangents) == 24 &&
                  offsetof(RynSubmesh, bitangents) == 32 && offsetof(RynSubmesh, textureCoordinates) == 40 &&
                  offsetof(RynSubmesh, elementCount) == 48 && offsetof(RynSubmesh, elements) == 56 &&
                  offsetof(RynSubmesh, elementAssemblyMethod) == 64 && offsetof(RynSubmesh, primitiveSize) == 72 &&
                  offsetof(RynSubmesh, faceCulling) == 80 && offsetof(RynSubmesh, gpu) == 88 &&
                  sizeof(RynSubmesh) == 144,
              "RynSubmesh layout");
static_assert(offsetof(RynMeshObject, submeshCount) == 0 && offsetof(RynMeshObject, submeshes) == 8, "RynMesh layout");

namespace {

// Shared shapes stay in the record for ever.
using LiveMeshes = ryn::type::LiveObjects<RynMesh>;

// Copies a submesh record: new CPU arrays unless `shallow` (then none), the same GPU buffers with a pool retain each.
RynSubmesh copySubmesh(const RynSubmesh &source, bool shallow) {
    using ryn::mesh::attributeBytes;
    using ryn::mesh::copyArray;
    // Starting from a full copy keeps the counts, assembly method, primitive size, culling and GPU
    // record; the array pointers are then replaced so the copy never frees the source's arrays.
    RynSubmesh copy = source;
    const size_t vertices = source.vertexCount;
    // copyArray gives null for a null source, so an attribute absent from the source stays absent
    // in the copy.
    copy.positions = shallow ? nullptr : static_cast<float *>(copyArray(source.positions, vertices, attributeBytes));
    copy.normals = shallow ? nullptr : static_cast<float *>(copyArray(source.normals, vertices, attributeBytes));
    copy.tangents = shallow ? nullptr : static_cast<float *>(copyArray(source.tangents, vertices, attributeBytes));
    copy.bitangents = shallow ? nullptr : static_cast<float *>(copyArray(source.bitangents, vertices, attributeBytes));
    copy.textureCoordinates =
        shallow ? nullptr : static_cast<float *>(copyArray(source.textureCoordinates, vertices, attributeBytes));
    // Elements are sized by elementCount rather than vertexCount, at four bytes each.
    copy.elements =
        shallow ? nullptr : static_cast<uint32_t *>(copyArray(source.elements, source.elementCount, sizeof(uint32_t)));
    // Each copy takes its own pool retain of both buffers to match the two releases RynMesh_free
    // makes per submesh; without them, freeing one mesh would return buffers the other still uses.
    RynGlPool_retain(source.gpu.vertexBuffer);
    RynGlPool_retain(source.gpu.elementBuffer);
    return copy;
}

// The copy is always registered as an ordinary freeable mesh, even when the source is a singleton.
RynMesh copyMesh(RynMesh mesh, bool shallow) {
    if (!mesh) return nullptr;
    RynMesh copy = ryn::mesh::make(mesh->submeshCount, false);
    for (uint32_t i = 0; i < mesh->submeshCount; ++i)
        copy->submeshes[i] = copySubmesh(mesh->submeshes[i], shallow);
    return copy;
}

// The new mesh takes over the submesh's arrays and buffers as they are, then uploads them.
RynMesh makeHolding(const RynSubmesh &submesh, bool singleton) {
    RynMesh mesh = ryn::mesh::make(1, singleton);
    mesh->submeshes[0] = submesh;
    // Upload reads the submesh through the mesh, so it must come after the record is stored.
    RynMesh_upload(mesh);
    return mesh;
}

}  // namespace

namespace ryn::mesh {

// Both blocks come from calloc, so every submesh record starts zeroed; the mesh then joins the
// heap and the live record, which only RynMesh_free leaves.
RynMesh make(unsigned int submeshCount, bool singleton) {
    auto mesh = static_cast<RynMesh>(calloc(1, sizeof(RynMeshObject)));
    RynAssert(mesh);
    mesh->submeshCount = submeshCount;
    // A count of 0 leaves submeshes null, which free accepts later.
    if (submeshCount) {
        mesh->submeshes = static_cast<RynSubmesh *>(calloc(submeshCount, sizeof(RynSubmesh)));
        RynAssert(mesh->submeshes);
    }
    // Singletons register without a deallocator; every other mesh registers RynMesh_free for the
    // heap to call.
    if (singleton)
        RynRegisterSingletonF(mesh, "RynMesh", __LINE__, __func__, "mesh");
    else
        RynRegisterF(mesh, RynMesh_free, "RynMesh", __LINE__, __func__, "mesh");
    // Adding an address already in the record trips the assertion in LiveObjects::add.
    LiveMeshes::instance().add(mesh);
    return mesh;
}

// Null is rejected without taking the lock; the callback does nothing because only presence
// matters.
bool isLive(const void *pointer) {
    return pointer && LiveMeshes::instance().find(pointer, [](RynMesh) {});
}

unsigned long countLive() {
    return LiveMeshes::instance().count();
}

// Copies count × size bytes, for example 3 elements of 4 bytes give 12; a null source gives null.
void *copyArray(const void *source, size_t count, size_t size) {
    if (!source) return nullptr;
    // At least one byte, so that an empty array stays "present" as it was.
    const size_t bytes = count * size;
    void *copy = malloc(bytes ? bytes : 1);
    RynAssert(copy);
    memcpy(copy, source, bytes);
    return copy;
}

}  // namespace ryn::mesh

extern "C" {

// Unlike the internal make, a count of 0 gives null rather than an empty mesh.
RynMesh RynMesh_make(unsigned int submeshCount) {
    return submeshCount ? ryn::mesh::make(submeshCount, false) : nullptr;
}

// The caller's submesh is taken over, not copied, so the caller must not free its arrays
// afterwards.
RynMesh RynMesh_makeFromSingleSubmesh(RynSubmesh submesh) {
    return makeHolding(submesh, false);
}

RynMesh RynMesh_makeSingletonFromSingleSubmesh(RynSubmesh submesh) {
    return makeHolding(submesh, true);
}

RynMesh RynMesh_copy(RynMesh mesh) {
    return copyMesh(mesh, false);
}

RynMesh RynMesh_copyShallow(RynMesh mesh) {
    return copyMesh(mesh, true);
}

// Leaving the live record first means lookups by address stop finding the mesh before its memory
// is freed; an address not in the record trips the assertion there.
void RynMesh_free(void *pointer) {
    auto mesh = static_cast<RynMesh>(pointer);
    if (!mesh) return;
    LiveMeshes::instance().remove(mesh);
    for (uint32_t i = 0; i < mesh->submeshCount; ++i) {
        RynSubmesh &submesh = mesh->submeshes[i];
        free(submesh.positions);
        free(submesh.normals);
        free(submesh.tangents);
        free(submesh.bitangents);
        free(submesh.textureCoordinates);
        free(submesh.elements);
        // The pool is given each buffer's kind and byte size along with its name.
        RynGlPool_release(RynGlPool_ArrayBuffer, submesh.gpu.vertexBufferSize, submesh.gpu.vertexBuffer);
        RynGlPool_release(RynGlPool_ElementArrayBuffer, submesh.gpu.elementBufferSize, submesh.gpu.elementBuffer);
    }
    free(mesh->submeshes);
    free(mesh);
}

// Counts a submesh whose data lives only on the GPU too, since only vertexCount is checked; zero
// submeshes give false.
bool RynMesh_isPopulated(RynMesh mesh) {
    if (!mesh) return false;
    for (uint32_t i = 0; i < mesh->submeshCount; ++i)
        if (mesh->submeshes[i].vertexCount) return true;
    return false;
}

// Both retain and release forward to the heap's own count for this address.
void RynMesh_retain(RynMesh mesh) {
    RynRetain(mesh);
}

void RynMesh_release(RynMesh mesh) {
    RynRelease(mesh);
}

}  // extern "C"
