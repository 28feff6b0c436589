// Moving mesh data to and from the GPU: upload into pooled buffers, download of missing CPU arrays.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RynGlPool.h"
#include "RynLog.h"
#include "RynMesh.h"
#include "RynMeshPrivate.h"

namespace {

using ryn::mesh::attributeBytes;

/// One attribute of the interleaved layout: its CPU array and its byte offset within a vertex.
struct Attribute {
    float **array;
    uint64_t *offset;
};

// The optional attributes in buffer order (positions always come first, at offset 0).
std::vector<Attribute> optionalAttributes(RynSubmesh &submesh) {
    return {{&submesh.normals, &submesh.gpu.normalOffset},
            {&submesh.tangents, &submesh.gpu.tangentOffset},
            {&submesh.bitangents, &submesh.gpu.bitangentOffset},
            {&submesh.textureCoordinates, &submesh.gpu.textureCoordinateOffset}};
}

void releaseBuffers(RynSubmesh &submesh) {
    RynGlPool_release(RynGlPool_ArrayBuffer, submesh.gpu.vertexBufferSize, submesh.gpu.vertexBuffer);
    RynGlPool_release(RynGlPool_ElementArrayBuffer, submesh.gpu.elementBufferSize, submesh.gpu.elementBuffer);
    submesh.gpu.vertexBuffer = submesh.gpu.elementBuffer = 0;
    submesh.gpu.vertexBufferSize = submesh.gpu.elementBufferSize = 0;
}

// Reads `size` bytes of buffer `name` back. Inside a GL block.
bool readBuffer(GLuint name, size_t size, void *destination) {
    // Through the array-buffer binding, even for an element buffer: that binding belongs to no vertex array.
    _RGL();  // someone else's pending error mustn't pass for ours below
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), destination);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return true;
    RynLog("RynMesh", __LINE__, __func__, "Error: Couldn't read back buffer %u (%zu bytes): GL error %d", name, size,
           static_cast<int>(error));
    return false;
}

}  // namespace

namespace ryn::mesh {

void uploadSubmesh(RynGlContext context, RynSubmesh &submesh) {
    // A submesh without positions (one that lives on the GPU only, or an empty record) keeps what it has.
    if (!submesh.positions || !submesh.vertexCount) return;

    std::vector<Attribute> attributes = optionalAttributes(submesh);
    uint64_t offset = attributeBytes;
    for (Attribute &attribute : attributes) {
        *attribute.offset = *attribute.array ? offset : 0;
        if (*attribute.array) offset += attributeBytes;
    }
    const uint64_t stride = offset;
    const uint64_t vertexBytes = stride * submesh.vertexCount;
    const uint64_t elementBytes = submesh.elements ? sizeof(uint32_t) * uint64_t{submesh.elementCount} : 0;
    if (vertexBytes > UINT32_MAX || elementBytes > UINT32_MAX) {
        RynLog("RynMesh", __LINE__, __func__, "Error: A submesh of %u vertices and %u elements is too large to upload.",
               submesh.vertexCount, submesh.elementCount);
        return;
    }
    releaseBuffers(submesh);  // a mesh uploaded again lets go of its earlier buffers
    submesh.gpu.stride = 0;   // computed from the offsets just set

    std::vector<unsigned char> interleaved(vertexBytes);
    for (uint32_t v = 0; v < submesh.vertexCount; ++v) {
        unsigned char *vertex = interleaved.data() + v * stride;
        memcpy(vertex, submesh.positions + 4 * v, attributeBytes);
        for (const Attribute &attribute : attributes)
            if (*attribute.array) memcpy(vertex + *attribute.offset, *attribute.array + 4 * v, attributeBytes);
    }
    submesh.gpu.vertexBuffer = RynGlPool_use(context, RynGlPool_ArrayBuffer, vertexBytes);
    if (!submesh.gpu.vertexBuffer) return;  // logged by the pool
    submesh.gpu.vertexBufferSize = static_cast<uint32_t>(vertexBytes);
    RynGlPool_retain(submesh.gpu.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, submesh.gpu.vertexBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), interleaved.data());

    if (!elementBytes) return;
    submesh.gpu.elementBuffer = RynGlPool_use(context, RynGlPool_ElementArrayBuffer, elementBytes);
    if (!submesh.gpu.elementBuffer) return;
    submesh.gpu.elementBufferSize = static_cast<uint32_t>(elementBytes);
    RynGlPool_retain(submesh.gpu.elementBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, submesh.gpu.elementBuffer);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(elementBytes), submesh.elements);
}

}  // namespace ryn::mesh

extern "C" {

void RynMesh_upload(RynMesh mesh) {
    if (!mesh) return;
    RynGlContext_perform([mesh](RynGlContext context) {
        // The element-array binding belongs to the bound vertex array: a vertex array of our own keeps the
        // binding out of anyone else's.
        GLuint vertexArray = 0;
        glGenVertexArraysAPPLE(1, &vertexArray);
        glBindVertexArrayAPPLE(vertexArray);
        for (uint32_t i = 0; i < mesh->submeshCount; ++i)
            ryn::mesh::uploadSubmesh(context, mesh->submeshes[i]);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArrayAPPLE(0);
        glDeleteVertexArraysAPPLE(1, &vertexArray);
        glFlushRenderAPPLE();
    });
}

void RynSubmesh_download(RynSubmesh *submesh) {
    if (!submesh) return;
    const uint64_t stride = RynSubmesh_getStride(*submesh);
    const uint64_t vertexBytes = stride * submesh->vertexCount;
    const bool verticesWanted = submesh->gpu.vertexBuffer && submesh->vertexCount &&
                                (!submesh->positions || !submesh->normals || !submesh->tangents ||
                                 !submesh->bitangents || !submesh->textureCoordinates);
    const bool elementsWanted = submesh->gpu.elementBuffer && !submesh->elements && submesh->elementCount;
    if (verticesWanted && submesh->gpu.vertexBufferSize < vertexBytes) {
        RynLog("RynMesh", __LINE__, __func__,
               "Error: The vertex buffer holds %u bytes, too few for %u vertices of %llu bytes.",
               submesh->gpu.vertexBufferSize, submesh->vertexCount, static_cast<unsigned long long>(stride));
        return;
    }

    RynGlContext_perform([&](RynGlContext) {
        if (verticesWanted) {
            std::vector<unsigned char> interleaved(vertexBytes);
            if (readBuffer(submesh->gpu.vertexBuffer, vertexBytes, interleaved.data())) {
                uint64_t positionOffset = 0;
                std::vector<Attribute> attributes = optionalAttributes(*submesh);
                attributes.insert(attributes.begin(), Attribute{&submesh->positions, &positionOffset});
                for (size_t a = 0; a < attributes.size(); ++a) {
                    const Attribute &attribute = attributes[a];
                    const bool present = a == 0 || *attribute.offset;
                    if (*attribute.array || !present) continue;
                    if (*attribute.offset + attributeBytes > stride) {
                        RynLog("RynMesh", __LINE__, __func__,
                               "Error: An attribute at offset %llu doesn't fit in a vertex of %llu bytes.",
                               static_cast<unsigned long long>(*attribute.offset),
                               static_cast<unsigned long long>(stride));
                        continue;
                    }
                    auto *array = static_cast<float *>(malloc(attributeBytes * submesh->vertexCount));
                    RynAssert(array);
                    for (uint32_t v = 0; v < submesh->vertexCount; ++v)
                        memcpy(array + 4 * v, interleaved.data() + v * stride + *attribute.offset, attributeBytes);
                    *attribute.array = array;
                }
            }
        }
        if (elementsWanted) {
            // As many elements as the submesh counts, whatever the buffer's size: readers go by the count.
            const size_t wanted = sizeof(uint32_t) * size_t{submesh->elementCount};
            auto *elements = static_cast<uint32_t *>(calloc(submesh->elementCount, sizeof(uint32_t)));
            RynAssert(elements);
            const size_t readable = wanted < submesh->gpu.elementBufferSize ? wanted : submesh->gpu.elementBufferSize;
            if (readBuffer(submesh->gpu.elementBuffer, readable, elements))
                submesh->elements = elements;
            else
                free(elements);
        }
    });
}

}  // extern "C"
