// Meshes made from point lists, and the shared shapes (quad, quad without normals, equilateral triangle, cube).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "RynDispatch.h"
#include "RynLog.h"
#include "RynMesh.h"
#include "RynMeshPrivate.h"

namespace {

using ryn::mesh::attributeBytes;

// A new `malloc` array of `count` four-float vectors, each `value`.
float *filled(size_t count, const float (&value)[4]) {
    // Copies one vector into every vertex, giving a flat shape the same normal, tangent or
    // bitangent at each corner.
    auto *array = static_cast<float *>(malloc(count * attributeBytes));
    RynAssert(array);
    for (size_t i = 0; i < count; ++i)
        memcpy(array + 4 * i, value, attributeBytes);
    return array;
}

// A new `malloc` copy of the vectors.
float *vectors(std::initializer_list<float> values) {
    // The list holds four floats per vertex; e.g. quadPositions passes 16 values for 4 vertices.
    auto *array = static_cast<float *>(malloc(values.size() * sizeof(float)));
    RynAssert(array);
    memcpy(array, values.begin(), values.size() * sizeof(float));
    return array;
}

// A `malloc` copy of element indices, made the same way as `vectors` makes one for floats.
uint32_t *indices(std::initializer_list<uint32_t> values) {
    auto *array = static_cast<uint32_t *>(malloc(values.size() * sizeof(uint32_t)));
    RynAssert(array);
    memcpy(array, values.begin(), values.size() * sizeof(uint32_t));
    return array;
}

// One submesh of the points, with the positions `toPosition` makes of each, elements 0…n−1; uploaded.
template <typename Point, typename ToPosition>
RynMesh meshOfPoints(const Point *points, uint64_t count, RynMesh_ElementAssemblyMethod method, double primitiveSize,
                     ToPosition toPosition) {
    // A submesh counts in 32 bits; a longer list is cut there (it couldn't be uploaded anyway).
    const uint32_t n = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
    // An empty list still asks for one byte, so a null result can only mean failure and the
    // assertion below stays meaningful.
    auto *positions = static_cast<float *>(malloc(n ? n * attributeBytes : 1));
    auto *elements = static_cast<uint32_t *>(malloc(n ? n * sizeof(uint32_t) : 1));
    RynAssert(positions && elements);
    // Elements are just 0…n−1, so the points are drawn in list order under whatever method is
    // given; e.g. 3 points give elements {0, 1, 2}.
    for (uint32_t i = 0; i < n; ++i) {
        toPosition(points[i], positions + 4 * i);
        elements[i] = i;
    }
    RynSubmesh submesh =
        RynSubmesh_makeFromBuffers(n, positions, nullptr, nullptr, nullptr, nullptr, n, elements, method);
    // The primitive size isn't an argument of RynSubmesh_makeFromBuffers, so it is stored on the
    // record afterwards.
    submesh.primitiveSize = primitiveSize;
    return RynMesh_makeFromSingleSubmesh(submesh);
}

// The flat shapes face +z, with the tangent along +x and the bitangent along +y; w is 1.
const float quadNormal[4] = {0, 0, 1, 1}, quadTangent[4] = {1, 0, 0, 1}, quadBitangent[4] = {0, 1, 0, 1};

float *quadPositions() {
    // A unit square centred on the origin in the z = 0 plane, corners in the order bottom-left,
    // bottom-right, top-left, top-right.
    return vectors({-.5f, -.5f, 0, 1, .5f, -.5f, 0, 1, -.5f, .5f, 0, 1, .5f, .5f, 0, 1});
}

float *quadTextureCoordinates() {
    // Each corner maps to the matching corner of the 0…1 texture square; e.g. vertex 3 (top-right)
    // gets (1, 1).
    return vectors({0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1});
}

RynMesh makeQuad(bool withNormals) {
    // Elements {2, 0, 1} and {1, 3, 2} split the square into two triangles, both counter-clockwise
    // seen from +z.
    RynSubmesh submesh = RynSubmesh_makeFromBuffers(
        4, quadPositions(), withNormals ? filled(4, quadNormal) : nullptr,
        withNormals ? filled(4, quadTangent) : nullptr, withNormals ? filled(4, quadBitangent) : nullptr,
        quadTextureCoordinates(), 6, indices({2, 0, 1, 1, 3, 2}), RynMesh_IndividualTriangles);
    return RynMesh_makeSingletonFromSingleSubmesh(submesh);
}

RynMesh makeEquilateralTriangle() {
    float *positions = static_cast<float *>(malloc(3 * attributeBytes));
    RynAssert(positions);
    for (int i = 0; i < 3; ++i) {
        // Corners at 90°, 210° and 330°, so corner 0 is at the top; a radius of 1/√3 ≈ 0.577 makes
        // each side r·√3 = 1 long.
        const double theta = i * 2 * M_PI / 3 + M_PI / 2;
        const float corner[4] = {static_cast<float>(cos(theta) / sqrt(3.)), static_cast<float>(sin(theta) / sqrt(3.)),
                                 0, 1};
        memcpy(positions + 4 * i, corner, attributeBytes);
    }
    RynSubmesh submesh = RynSubmesh_makeFromBuffers(
        3, positions, filled(3, quadNormal), filled(3, quadTangent), filled(3, quadBitangent),
        vectors({.5f, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1}), 3, indices({0, 1, 2}), RynMesh_TriangleStrip);
    return RynMesh_makeSingletonFromSingleSubmesh(submesh);
}

/// One face of the cube: its four corners in order, then its normal, tangent and bitangent.
struct CubeFace {
    // Corners follow the quad's order as seen from outside the face, so the quad's element pattern
    // fits every face.
    float corners[4][3];
    float normal[3], tangent[3], bitangent[3];
};

// Faces in the order +z, +x, −y, −x, +y, −z.
const CubeFace cubeFaces[6] = {
    {{{-.5f, -.5f, .5f}, {.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {.5f, .5f, .5f}}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {{{.5f, -.5f, .5f}, {.5f, -.5f, -.5f}, {.5f, .5f, .5f}, {.5f, .5f, -.5f}}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {-.5f, -.5f, .5f}, {.5f, -.5f, .5f}}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{{-.5f, -.5f, -.5f}, {-.5f, -.5f, .5f}, {-.5f, .5f, -.5f}, {-.5f, .5f, .5f}}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{{-.5f, .5f, .5f}, {.5f, .5f, .5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{{.5f, -.5f, -.5f}, {-.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {-.5f, .5f, -.5f}}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

RynMesh makeCube() {
    // Four vertices per face rather than eight shared corners, so each face keeps its own normal;
    // 6 faces × 6 elements gives 36. The loop writes into all five vertex arrays and into the
    // element array.
    RynSubmesh submesh = RynSubmesh_make(24, 36);
    const float textureCoordinates[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint32_t faceElements[6] = {2, 0, 1, 1, 3, 2};
    auto put = [](float *array, int vertex, const float(&xyz)[3]) {
        float *v = array + 4 * vertex;
        v[0] = xyz[0], v[1] = xyz[1], v[2] = xyz[2], v[3] = 1;
    };
    for (int f = 0; f < 6; ++f) {
        const CubeFace &face = cubeFaces[f];
        for (int corner = 0; corner < 4; ++corner) {
            // E.g. face 2 (−y), corner 3 is vertex 11.
            const int vertex = 4 * f + corner;
            put(submesh.positions, vertex, face.corners[corner]);
            put(submesh.normals, vertex, face.normal);
            put(submesh.tangents, vertex, face.tangent);
            put(submesh.bitangents, vertex, face.bitangent);
            float *t = submesh.textureCoordinates + 4 * vertex;
            t[0] = textureCoordinates[corner][0], t[1] = textureCoordinates[corner][1], t[2] = 0, t[3] = 1;
        }
        // Each face's elements are offset by its first vertex; e.g. face 1 gets {6, 4, 5, 5, 7,
        // 6}.
        for (int e = 0; e < 6; ++e)
            submesh.elements[6 * f + e] = faceElements[e] + 4 * f;
    }
    return RynMesh_makeSingletonFromSingleSubmesh(submesh);
}

/// A shared shape: made once, on first use, by `make`; retained once (a singleton's retain changes nothing).
RynMesh shared(RynDispatchOnce &once, RynMesh &shape, RynMesh (*make)()) {
    // Concurrent first callers wait on the same once, so `make` runs just once per shape.
    RynDispatch_once(&once, [&] {
        shape = make();
        RynMesh_retain(shape);
    });
    return shape;
}

}  // namespace

extern "C" {

RynMesh RynMesh_make_RynPoint2d(RynList_RynPoint2d positions, RynMesh_ElementAssemblyMethod elementAssemblyMethod,
                                double primitiveSize) {
    // Two-dimensional points are placed in the z = 0 plane with w = 1.
    return meshOfPoints(RynListGetData_RynPoint2d(positions), RynListGetCount_RynPoint2d(positions),
                        elementAssemblyMethod, primitiveSize, [](const RynPoint2d &p, float *position) {
                            position[0] = p.x, position[1] = p.y, position[2] = 0, position[3] = 1;
                        });
}

RynMesh RynMesh_make_RynPoint3d(RynList_RynPoint3d positions, RynMesh_ElementAssemblyMethod elementAssemblyMethod,
                                double primitiveSize) {
    return meshOfPoints(RynListGetData_RynPoint3d(positions), RynListGetCount_RynPoint3d(positions),
                        elementAssemblyMethod, primitiveSize, [](const RynPoint3d &p, float *position) {
                            position[0] = p.x, position[1] = p.y, position[2] = p.z, position[3] = 1;
                        });
}

RynMesh RynMesh_makeQuad(void) {
    static RynDispatchOnce once;
    static RynMesh shape;
    // makeQuad takes an argument, so a captureless lambda adapts it to the function-pointer
    // parameter; each shape keeps its own once and pointer.
    return shared(once, shape, [] { return makeQuad(true); });
}

RynMesh RynMesh_makeQuadWithoutNormals(void) {
    static RynDispatchOnce once;
    static RynMesh shape;
    return shared(once, shape, [] { return makeQuad(false); });
}

RynMesh RynMesh_makeEquilateralTriangle(void) {
    static RynDispatchOnce once;
    static RynMesh shape;
    return shared(once, shape, makeEquilateralTriangle);
}

RynMesh RynMesh_makeCube(void) {
    static RynDispatchOnce once;
    static RynMesh shape;
    return shared(once, shape, makeCube);
}

}  // extern "C"
