// RynSubmesh: construction, primitive and element counts, the vertex layout's stride, and the summary.
#include <cstdlib>

#include "RynLog.h"
#include "RynMesh.h"
#include "RynMeshPrivate.h"
#include "RynPoint4d.h"
#include "RynText.h"

namespace {

using ryn::mesh::attributeBytes;

// A new uninitialised array of `count` items of `size` bytes (at least one byte, so that it counts as present).
template <typename T>
T *newArray(size_t count, size_t size) {
    // A failed malloc stops at RynAssert, so the constructors never store a null array from here.
    const size_t bytes = count * size;
    void *array = malloc(bytes ? bytes : 1);
    RynAssert(array);
    return static_cast<T *>(array);
}

RynSubmesh blankSubmesh(unsigned int vertexCount, unsigned int elementCount,
                        RynMesh_ElementAssemblyMethod elementAssemblyMethod) {
    // Value-initialised, so every pointer, GPU handle, offset and stride starts at 0.
    // RynSubmesh_makeGl relies on this to leave the CPU arrays null, and
    // RynSubmesh_makeFromBuffers relies on it to leave the GPU fields empty.
    RynSubmesh submesh{};
    submesh.vertexCount = vertexCount;
    submesh.elementCount = elementCount;
    submesh.elementAssemblyMethod = elementAssemblyMethod;
    submesh.primitiveSize = 0;
    // Back faces are culled unless a caller changes this field after construction.
    submesh.faceCulling = GL_BACK;
    return submesh;
}

// The element count, or the vertex count when there are no elements.
unsigned long drawnCount(const RynSubmesh &submesh) {
    return submesh.elementCount ? submesh.elementCount : submesh.vertexCount;
}

// `value` − `amount`, or 0 when that would go below 0.
unsigned long minus(unsigned long value, unsigned long amount) {
    return value > amount ? value - amount : 0;
}

}  // namespace

extern "C" {

// Always assembles individual triangles. Each attribute array gets room for vertexCount items of
// attributeBytes each, and elements gets room for elementCount indices. With elementCount 0 the
// element block still exists, but drawnCount then falls back to the vertex count.
RynSubmesh RynSubmesh_make(unsigned int vertexCount, unsigned int elementCount) {
    RynSubmesh submesh = blankSubmesh(vertexCount, elementCount, RynMesh_IndividualTriangles);
    submesh.positions = newArray<float>(vertexCount, attributeBytes);
    submesh.normals = newArray<float>(vertexCount, attributeBytes);
    submesh.tangents = newArray<float>(vertexCount, attributeBytes);
    submesh.bitangents = newArray<float>(vertexCount, attributeBytes);
    submesh.textureCoordinates = newArray<float>(vertexCount, attributeBytes);
    submesh.elements = newArray<uint32_t>(elementCount, sizeof(uint32_t));
    return submesh;
}

// Stores the caller's pointers as they are, without copying, and takes the assembly method from
// the caller. Any pointer may be null, which the summary shows as an absent attribute.
RynSubmesh RynSubmesh_makeFromBuffers(unsigned int vertexCount, float *positions, float *normals, float *tangents,
                                      float *bitangents, float *textureCoordinates, unsigned int elementCount,
                                      unsigned int *elements, RynMesh_ElementAssemblyMethod elementAssemblyMethod) {
    RynSubmesh submesh = blankSubmesh(vertexCount, elementCount, elementAssemblyMethod);
    submesh.positions = positions;
    submesh.normals = normals;
    submesh.tangents = tangents;
    submesh.bitangents = bitangents;
    submesh.textureCoordinates = textureCoordinates;
    submesh.elements = elements;
    return submesh;
}

RynSubmesh RynSubmesh_makeGl(unsigned int vertexCount, GLuint vertexBuffer, unsigned int vertexBufferSize,
                             unsigned int stride, uint64_t normalOffset, uint64_t tangentOffset,
                             uint64_t bitangentOffset, uint64_t textureCoordinateOffset, unsigned int elementCount,
                             GLuint elementBuffer, unsigned int elementBufferSize,
                             RynMesh_ElementAssemblyMethod elementAssemblyMethod) {
    // The CPU arrays stay null here, so the summary works from the GPU fields. An offset of 0 is
    // read by RynSubmesh_getStride and RynSubmesh_getSummary as an attribute that is absent.
    RynSubmesh submesh = blankSubmesh(vertexCount, elementCount, elementAssemblyMethod);
    submesh.gpu.vertexBuffer = vertexBuffer;
    submesh.gpu.vertexBufferSize = vertexBufferSize;
    submesh.gpu.stride = stride;
    submesh.gpu.normalOffset = normalOffset;
    submesh.gpu.tangentOffset = tangentOffset;
    submesh.gpu.bitangentOffset = bitangentOffset;
    submesh.gpu.textureCoordinateOffset = textureCoordinateOffset;
    submesh.gpu.elementBuffer = elementBuffer;
    submesh.gpu.elementBufferSize = elementBufferSize;
    return submesh;
}

GLenum RynSubmesh_getGlMode(RynSubmesh submesh) {
    // RynMesh_IndividualTriangles and any unknown value both fall to the default and draw
    // GL_TRIANGLES.
    switch (submesh.elementAssemblyMethod) {
        case RynMesh_TriangleStrip:
            return GL_TRIANGLE_STRIP;
        case RynMesh_TriangleFan:
            return GL_TRIANGLE_FAN;
        case RynMesh_IndividualLines:
            return GL_LINES;
        case RynMesh_LineStrip:
            return GL_LINE_STRIP;
        case RynMesh_Points:
            return GL_POINTS;
        default:
            return GL_TRIANGLES;
    }
}

// Counts below the method's minimum give 0 rather than wrapping round.
unsigned long RynSubmesh_getSplitPrimitiveCount(RynSubmesh submesh) {
    // Worked counts: 8 individual-triangle indices give 2 triangles, with the spare 2 dropped. A
    // strip or fan of 5 gives 3, 7 individual-line indices give 3 lines, and a line strip of 4
    // gives 3.
    const unsigned long n = drawnCount(submesh);
    switch (submesh.elementAssemblyMethod) {
        case RynMesh_IndividualTriangles:
            return n / 3;
        case RynMesh_TriangleStrip:
        case RynMesh_TriangleFan:
            return minus(n, 2);
        case RynMesh_IndividualLines:
            return n / 2;
        case RynMesh_LineStrip:
            return minus(n, 1);
        case RynMesh_Points:
            return n;
        default:
            return 0;
    }
}

// Counts the vertices needed once strips and fans are split into separate primitives. A strip or
// fan of n makes n − 2 triangles of 3 vertices each, 3n − 6, so 5 gives 9. A line strip of n makes
// n − 1 lines of 2, 2n − 2, so 4 gives 6.
unsigned long RynSubmesh_getSplitVertexCount(RynSubmesh submesh) {
    const unsigned long n = drawnCount(submesh);
    // No drawn vertices, or a method ordered after RynMesh_Points in the enumeration, gives 0
    // before the switch.
    if (!n || submesh.elementAssemblyMethod > RynMesh_Points) return 0;
    switch (submesh.elementAssemblyMethod) {
        case RynMesh_TriangleStrip:
        case RynMesh_TriangleFan:
            return minus(3 * n, 6);
        case RynMesh_LineStrip:
            return minus(2 * n, 2);
        default:
            // Individual triangles, individual lines and points need no splitting, so the drawn
            // count is returned unchanged.
            return n;
    }
}

unsigned long RynSubmesh_getCompleteElementCount(RynSubmesh submesh) {
    // Unlike the other counts, this one reports through RynLog when the count breaks the method's
    // rule, then returns the usable part. For example, 8 individual-triangle indices log a warning
    // and give 6, and a strip of 2 logs and gives 0.
    const unsigned long n = drawnCount(submesh);
    if (!n) return 0;
    // Converted once for the %ld format that each warning below uses.
    const long shown = static_cast<long>(n);
    switch (submesh.elementAssemblyMethod) {
        case RynMesh_IndividualTriangles:
            if (n % 3)
                RynLog("RynMesh", __LINE__, "RynSubmesh_getCompleteElementCount",
                       "Warning: RynMesh_IndividualTriangles requires elementCount %% 3 == 0, but this mesh has %ld.  "
                       "Rounding down.",
                       shown);
            return n / 3 * 3;
        case RynMesh_TriangleStrip:
            if (n < 3) {
                RynLog("RynMesh", __LINE__, "RynSubmesh_getCompleteElementCount",
                       "Warning: RynMesh_TriangleStrip requires elementCount >= 3, but this mesh only has %ld.", shown);
                return 0;
            }
            return n;
        case RynMesh_TriangleFan:
            if (n < 3) {
                RynLog("RynMesh", __LINE__, "RynSubmesh_getCompleteElementCount",
                       "Warning: RynMesh_TriangleFan requires elementCount >= 3, but this mesh only has %ld.", shown);
                return 0;
            }
            return n;
        case RynMesh_IndividualLines:
            if (n % 2)
                RynLog("RynMesh", __LINE__, "RynSubmesh_getCompleteElementCount",
                       "Warning: RynMesh_IndividualLines requires elementCount %% 2 == 0, but this mesh has %ld.  "
                       "Rounding down.",
                       shown);
            return n / 2 * 2;
        case RynMesh_LineStrip:
            if (n < 2) {
                RynLog("RynMesh", __LINE__, "RynSubmesh_getCompleteElementCount",
                       "Warning: RynMesh_LineStrip requires elementCount >= 2, but this mesh only has %ld.", shown);
                return 0;
            }
            return n;
        case RynMesh_Points:
            return n;
        default:
            // An unknown method logs an error, so its 0 can be told apart from an empty submesh,
            // which returns 0 silently above.
            RynLog("RynMesh", __LINE__, "RynSubmesh_getCompleteElementCount",
                   "Error: Unknown submesh element assembly method: %d",
                   static_cast<int>(submesh.elementAssemblyMethod));
            return 0;
    }
}

unsigned int RynSubmesh_getStride(RynSubmesh submesh) {
    // A stride given at construction wins; otherwise the layout is taken to be tightly packed and
    // worked out from the offsets.
    if (submesh.gpu.stride) return submesh.gpu.stride;
    const RynSubmeshGpu &gpu = submesh.gpu;
    // Positions are always counted, plus each attribute whose offset is non-zero. With normals and
    // texture coordinates at non-zero offsets, the stride is 3 × attributeBytes.
    unsigned int present = (gpu.normalOffset != 0) + (gpu.tangentOffset != 0) + (gpu.bitangentOffset != 0) +
                           (gpu.textureCoordinateOffset != 0);
    return static_cast<unsigned int>(attributeBytes * (1 + present));
}

char *RynSubmesh_getSummary(RynSubmesh submesh) {
    // A submesh with no vertices gets this short form, with no primitive line and no attribute
    // marks.
    if (!submesh.vertexCount) return RynText_format("0 vertices");

    const char *separator, *primitive;
    switch (submesh.elementAssemblyMethod) {
        case RynMesh_IndividualTriangles:
            separator = ", ", primitive = "triangle";
            break;
        case RynMesh_TriangleStrip:
            separator = " in a strip of ", primitive = "triangle";
            break;
        case RynMesh_TriangleFan:
            separator = " in a fan of ", primitive = "triangle";
            break;
        case RynMesh_IndividualLines:
            separator = ", ", primitive = "line";
            break;
        case RynMesh_LineStrip:
            separator = " in a strip of ", primitive = "line";
            break;
        case RynMesh_Points:
            separator = ", ", primitive = "point";
            break;
        default:
            separator = " (unknown element assembly method)", primitive = "";
            break;
    }
    // Taken from the split primitive count, so a 5-vertex strip with no elements reads "5 vertices
    // in a strip of 3 triangles".
    const unsigned long primitives = RynSubmesh_getSplitPrimitiveCount(submesh);

    char *firstPosition = nullptr;
    // Only the CPU array is read, so a submesh built by RynSubmesh_makeGl shows no first position.
    if (submesh.positions) {
        const float *p = submesh.positions;
        char *point = RynPoint4d_getSummary(RynPoint4d{p[0], p[1], p[2], p[3]});
        firstPosition = RynText_format("<div>with first position (%s)</div>", point);
        // The point's summary is a block of its own, freed once it has been copied into the div.
        free(point);
    }
    const char *yes = "✓", *no = "◻";
    const RynSubmeshGpu &gpu = submesh.gpu;
    // Each mark counts an attribute present when its CPU array is non-null or its GPU field is
    // non-zero, so one line serves all three constructors. The suffixes follow the counts, giving
    // "1 vertex" and "1 triangle".
    char *summary = RynText_format(
        "<div>%u %s%s%lu %s%s</div>%s<div>%s positions</div><div>%s normals</div><div>%s tangents</div><div>%s "
        "bitangents</div><div>%s texture coordinates</div>",
        submesh.vertexCount, submesh.vertexCount == 1 ? "vertex" : "vertices", separator, primitives, primitive,
        primitives == 1 ? "" : "s", firstPosition ? firstPosition : "",
        submesh.positions || gpu.vertexBuffer ? yes : no, submesh.normals || gpu.normalOffset ? yes : no,
        submesh.tangents || gpu.tangentOffset ? yes : no, submesh.bitangents || gpu.bitangentOffset ? yes : no,
        submesh.textureCoordinates || gpu.textureCoordinateOffset ? yes : no);
    // free on a null firstPosition does nothing, so no check is needed.
    free(firstPosition);
    return summary;
}

}  // extern "C"
