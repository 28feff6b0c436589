// RynMesh on the GPU: upload into pooled buffers (layout read back from GL), download, copies that share buffers, the
// shared shapes, and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "RynGlPool.h"
#include "RynMeshTestSupport.h"

namespace {

using ryn::test::bufferContents;
using ryn::test::floatsOf;
using ryn::test::heapArray;
using ryn::test::HeldMesh;
using ryn::test::logOf;

// Checks how meshes reach the GPU through the GL pool. Each test builds submeshes from heap arrays
// and lets the mesh upload them. It then reads the buffers back with bufferContents and checks the
// layout, the retain counts, and what copies, downloads and bounds see. The fixture comes from
// MeshTest, which makes the four shared shapes before counting live meshes and fails a test whose
// mesh count changes, so each mesh made here is held by HeldMesh or is a shared shape. Retain
// counts from RynGlPool_getRetainCount show who holds a buffer: one per mesh or copy, falling back
// once a holder is gone.
class RynMeshGpuTest : public ryn::test::MeshTest {};

// Two vertices with positions and texture coordinates only, three elements.
RynSubmesh positionsAndTextureCoordinates() {
    // Each attribute takes four floats per vertex, so the positions (1,2,3,1) and (4,5,6,1) and
    // the texture coordinates (.1,.2,0,1) and (.3,.4,0,1) each fill 16 bytes. The elements {1, 0,
    // 1} repeat vertex 1 and are out of order, so a readback that returned 0, 1, 2 would not
    // match.
    return RynSubmesh_makeFromBuffers(2, heapArray<float>({1, 2, 3, 1, 4, 5, 6, 1}), nullptr, nullptr, nullptr,
                                      heapArray<float>({.1f, .2f, 0, 1, .3f, .4f, 0, 1}), 3,
                                      heapArray<unsigned>({1, 0, 1}), RynMesh_Points);
}

// Two vertices with every attribute, each vector holding its attribute's number and the vertex's.
RynSubmesh allAttributes() {
    // The first float names the attribute, 1 for positions up to 5 for texture coordinates in the
    // order passed below, and the second float is the vertex, 0 or 1. From any 16 bytes of the
    // buffer the upload test can then tell which attribute of which vertex landed there.
    auto attribute = [](float which) { return heapArray<float>({which, 0, 0, 1, which, 1, 0, 1}); };
    return RynSubmesh_makeFromBuffers(2, attribute(1), attribute(2), attribute(3), attribute(4), attribute(5), 2,
                                      heapArray<unsigned>({0, 1}), RynMesh_IndividualLines);
}

TEST_F(RynMeshGpuTest, UploadInterleavesThePresentAttributesIntoPooledBuffers) {
    HeldMesh mesh(RynMesh_makeFromSingleSubmesh(positionsAndTextureCoordinates()));
    const RynSubmeshGpu &gpu = mesh->submeshes[0].gpu;
    // An absent attribute reports offset 0, the same as positions. Texture coordinates follow
    // positions at 16 bytes, giving a 32-byte stride and 2 × 32 = 64 bytes for the two vertices.
    EXPECT_EQ(gpu.normalOffset, 0u);
    EXPECT_EQ(gpu.tangentOffset, 0u);
    EXPECT_EQ(gpu.bitangentOffset, 0u);
    EXPECT_EQ(gpu.textureCoordinateOffset, 16u);
    EXPECT_EQ(RynSubmesh_getStride(mesh->submeshes[0]), 32u);
    ASSERT_EQ(gpu.vertexBufferSize, 64u);
    ASSERT_NE(gpu.vertexBuffer, 0u);
    EXPECT_EQ(bufferContents<float>(gpu.vertexBuffer, 64),
              (std::vector<float>{1, 2, 3, 1, .1f, .2f, 0, 1, 4, 5, 6, 1, .3f, .4f, 0, 1}));
    // Three unsigned elements at 4 bytes each make the 12-byte element buffer.
    ASSERT_EQ(gpu.elementBufferSize, 12u);
    EXPECT_EQ(bufferContents<unsigned>(gpu.elementBuffer, 12), (std::vector<unsigned>{1, 0, 1}));
    // A fresh upload holds exactly one retain on each pooled buffer.
    EXPECT_EQ(RynGlPool_getRetainCount(gpu.vertexBuffer), 1u);
    EXPECT_EQ(RynGlPool_getRetainCount(gpu.elementBuffer), 1u);

    HeldMesh full(RynMesh_makeFromSingleSubmesh(allAttributes()));
    const RynSubmeshGpu &fullGpu = full->submeshes[0].gpu;
    // With all five attributes present, each sits 16 bytes after the one before, so the stride is
    // 5 × 16 = 80 and two vertices take 160 bytes, or 40 floats.
    EXPECT_EQ(fullGpu.normalOffset, 16u);
    EXPECT_EQ(fullGpu.tangentOffset, 32u);
    EXPECT_EQ(fullGpu.bitangentOffset, 48u);
    EXPECT_EQ(fullGpu.textureCoordinateOffset, 64u);
    EXPECT_EQ(RynSubmesh_getStride(full->submeshes[0]), 80u);
    std::vector<float> contents = bufferContents<float>(fullGpu.vertexBuffer, fullGpu.vertexBufferSize);
    ASSERT_EQ(contents.size(), 40u);
    for (int vertex = 0; vertex < 2; ++vertex)
        for (int attribute = 0; attribute < 5; ++attribute) {
            // Attribute a of vertex v starts at float 20v + 4a. For vertex 1's normals that is 20
            // + 4 = 24, where the float 2 and the vertex index 1 should sit.
            const float *v = &contents[20 * vertex + 4 * attribute];
            EXPECT_EQ(v[0], attribute + 1) << "vertex " << vertex << " attribute " << attribute;
            EXPECT_EQ(v[1], vertex);
        }
}

TEST_F(RynMeshGpuTest, FreeingReturnsTheBuffersAndUploadingAgainLetsGoOfTheOldOnes) {
    GLuint vertexBuffer = 0, elementBuffer = 0;
    {
        HeldMesh mesh(RynMesh_makeFromSingleSubmesh(positionsAndTextureCoordinates()));
        vertexBuffer = mesh->submeshes[0].gpu.vertexBuffer;
        elementBuffer = mesh->submeshes[0].gpu.elementBuffer;
        // Uploading a mesh that is already on the GPU may hand back the same pooled name or a new
        // one. Either way the mesh holds one retain, and if the name changed, the old buffer has
        // dropped to a count of 0.
        RynMesh_upload(mesh.get());
        const GLuint again = mesh->submeshes[0].gpu.vertexBuffer;
        EXPECT_EQ(RynGlPool_getRetainCount(again), 1u);
        if (again != vertexBuffer) {
            EXPECT_EQ(RynGlPool_getRetainCount(vertexBuffer), 0u);
        }
        // The names are refreshed so that the checks after the block look at whatever the mesh
        // held last.
        vertexBuffer = again;
        elementBuffer = mesh->submeshes[0].gpu.elementBuffer;
    }
    // Once HeldMesh releases the mesh at the end of the block, both buffers fall back to no
    // retains.
    EXPECT_EQ(RynGlPool_getRetainCount(vertexBuffer), 0u);
    EXPECT_EQ(RynGlPool_getRetainCount(elementBuffer), 0u);
    // A null mesh is passed too; the test only needs the call to return.
    RynMesh_upload(nullptr);
}

TEST_F(RynMeshGpuTest, CopiesHaveTheirOwnArraysAndShareTheBuffers) {
    HeldMesh mesh(RynMesh_makeFromSingleSubmesh(allAttributes()));
    // The primitive size is set after construction, so the copy must take the field's current
    // value rather than the default of 0.
    mesh->submeshes[0].primitiveSize = 3;
    const RynSubmesh &original = mesh->submeshes[0];
    {
        HeldMesh copy(RynMesh_copy(mesh.get()));
        const RynSubmesh &copied = copy->submeshes[0];
        for (auto [a, b] : {std::pair{original.positions, copied.positions},
                            {original.normals, copied.normals},
                            {original.tangents, copied.tangents},
                            {original.bitangents, copied.bitangents},
                            {original.textureCoordinates, copied.textureCoordinates}}) {
            // Each array of the copy is a different pointer holding the same two vertices of
            // floats, and the original stays readable after the copy is freed.
            EXPECT_NE(a, b);
            EXPECT_EQ(floatsOf(a, 2), floatsOf(b, 2));
        }
        EXPECT_NE(copied.elements, original.elements);
        EXPECT_EQ(copied.elements[1], 1u);
        EXPECT_EQ(copied.primitiveSize, 3);
        EXPECT_EQ(copied.elementAssemblyMethod, RynMesh_IndividualLines);
        // The whole GPU record (buffer names, sizes and offsets) matches the original byte for
        // byte. That is why both retain counts read 2 while the copy lives and fall back to 1
        // after it.
        EXPECT_EQ(memcmp(&copied.gpu, &original.gpu, sizeof original.gpu), 0);
        EXPECT_EQ(RynGlPool_getRetainCount(original.gpu.vertexBuffer), 2u);
        EXPECT_EQ(RynGlPool_getRetainCount(original.gpu.elementBuffer), 2u);
    }
    EXPECT_EQ(RynGlPool_getRetainCount(original.gpu.vertexBuffer), 1u);
    // Both copy functions give null for a null mesh.
    EXPECT_EQ(RynMesh_copy(nullptr), nullptr);
    EXPECT_EQ(RynMesh_copyShallow(nullptr), nullptr);
}

TEST_F(RynMeshGpuTest, AShallowCopyOfTheQuadSharesItsBuffersAndLeavesItDrawable) {
    // The quad is a shared shape, so its retain count is read first rather than assumed. The
    // shallow copy should add one retain, and freeing the copy should take it away.
    RynMesh quad = RynMesh_makeQuad();
    const GLuint vertexBuffer = quad->submeshes[0].gpu.vertexBuffer;
    const unsigned long retains = RynGlPool_getRetainCount(vertexBuffer);
    {
        HeldMesh copy(RynMesh_copyShallow(quad));
        const RynSubmesh &copied = copy->submeshes[0];
        // A shallow copy keeps the counts and the GPU buffers but none of the CPU arrays.
        EXPECT_EQ(copied.positions, nullptr);
        EXPECT_EQ(copied.normals, nullptr);
        EXPECT_EQ(copied.textureCoordinates, nullptr);
        EXPECT_EQ(copied.elements, nullptr);
        EXPECT_EQ(copied.vertexCount, 4u);
        EXPECT_EQ(copied.gpu.vertexBuffer, vertexBuffer);
        EXPECT_EQ(RynGlPool_getRetainCount(vertexBuffer), retains + 1);

        // Download fills the copy's arrays from the shared buffers.
        RynSubmesh_download(&copy->submeshes[0]);
        // After the download, the copy's arrays match the quad's for all four vertices. The
        // elements come back as the two triangles 2,0,1 and 1,3,2.
        EXPECT_EQ(floatsOf(copied.positions, 4), floatsOf(quad->submeshes[0].positions, 4));
        EXPECT_EQ(floatsOf(copied.bitangents, 4), floatsOf(quad->submeshes[0].bitangents, 4));
        EXPECT_EQ(floatsOf(copied.textureCoordinates, 4), floatsOf(quad->submeshes[0].textureCoordinates, 4));
        ASSERT_NE(copied.elements, nullptr);
        EXPECT_EQ(std::vector<unsigned>(copied.elements, copied.elements + 6),
                  (std::vector<unsigned>{2, 0, 1, 1, 3, 2}));
    }
    EXPECT_EQ(RynGlPool_getRetainCount(vertexBuffer), retains);
    // Its first 16 bytes still hold the quad's first position (-0.5, -0.5, 0, 1), so the shared
    // buffer outlives the copy with its contents.
    EXPECT_EQ(bufferContents<float>(vertexBuffer, 16), (std::vector<float>{-.5f, -.5f, 0, 1}));
}

TEST_F(RynMeshGpuTest, DownloadLeavesAttributesThatTheBufferCannotHold) {
    GLuint buffer = 0;
    // A bare 32-byte array buffer is taken from the pool inside a GL context and retained once, so
    // that a submesh can be built around it.
    RynGlContext_perform([&](RynGlContext context) { buffer = RynGlPool_use(context, RynGlPool_ArrayBuffer, 32); });
    ASSERT_NE(buffer, 0u);
    RynGlPool_retain(buffer);
    // Three vertices of 16 bytes don't fit in 32 bytes.
    HeldMesh mesh(
        RynMesh_makeFromSingleSubmesh(RynSubmesh_makeGl(3, buffer, 32, 0, 0, 0, 0, 0, 0, 0, 0, RynMesh_Points)));
    // Three vertices at 16 bytes each need 48 bytes, but only 32 exist, so the download logs the
    // shortfall and leaves positions null.
    std::string log = logOf([&] { RynSubmesh_download(&mesh->submeshes[0]); });
    EXPECT_EQ(mesh->submeshes[0].positions, nullptr);
    EXPECT_NE(log.find("too few for 3 vertices"), std::string::npos) << log;
    EXPECT_EQ(mesh->submeshes[0].gpu.vertexBuffer, buffer) << "a submesh on the GPU only isn't uploaded again";
    // A null submesh is accepted as well.
    RynSubmesh_download(nullptr);
}

TEST_F(RynMeshGpuTest, SharedShapesAreMadeOnceAndNeverFreed) {
    using Maker = RynMesh (*)();
    // Each maker returns one mesh for the whole process. A second call gives the same pointer;
    // after three releases the mesh is still returned, uploaded and populated.
    for (Maker make :
         {RynMesh_makeQuad, RynMesh_makeQuadWithoutNormals, RynMesh_makeEquilateralTriangle, RynMesh_makeCube}) {
        RynMesh shape = make();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(make(), shape);
        for (int i = 0; i < 3; ++i)
            RynMesh_release(shape);  // a singleton ignores releases
        EXPECT_EQ(make(), shape);
        EXPECT_NE(shape->submeshes[0].gpu.vertexBuffer, 0u);
        EXPECT_TRUE(RynMesh_isPopulated(shape));
    }

    // The quad spans -0.5 to 0.5 in x and y at z 0, with its vertices ordered bottom-left,
    // bottom-right, top-left, top-right. The elements 2,0,1 and 1,3,2 turn these into two
    // triangles sharing the diagonal from vertex 1 to vertex 2.
    const RynSubmesh &quad = RynMesh_makeQuad()->submeshes[0];
    EXPECT_EQ(floatsOf(quad.positions, 4),
              (std::vector<float>{-.5f, -.5f, 0, 1, .5f, -.5f, 0, 1, -.5f, .5f, 0, 1, .5f, .5f, 0, 1}));
    // Only the first normal and tangent are checked: a +z normal and a +x tangent.
    EXPECT_EQ(floatsOf(quad.normals, 1), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(floatsOf(quad.tangents, 1), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(floatsOf(quad.textureCoordinates, 4),
              (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1}));
    EXPECT_EQ(std::vector<unsigned>(quad.elements, quad.elements + 6), (std::vector<unsigned>{2, 0, 1, 1, 3, 2}));
    const RynSubmesh &bare = RynMesh_makeQuadWithoutNormals()->submeshes[0];
    // Without normals and tangents, texture coordinates move to offset 16, straight after
    // positions.
    EXPECT_EQ(bare.normals, nullptr);
    EXPECT_EQ(bare.tangents, nullptr);
    EXPECT_EQ(bare.gpu.textureCoordinateOffset, 16u);

    const RynSubmesh &triangle = RynMesh_makeEquilateralTriangle()->submeshes[0];
    EXPECT_EQ(triangle.elementAssemblyMethod, RynMesh_TriangleStrip);
    // Each vertex takes four floats, so positions[1] is the top corner's y and positions[4] and
    // [5] are the second corner's x and y. For a side of 1 centred on the origin, the top corner
    // sits at 1/√3 ≈ 0.577, and the second corner at x -0.5 and y -0.5/√3 ≈ -0.289.
    EXPECT_NEAR(triangle.positions[1], 1 / std::sqrt(3.f), 1e-6);  // the top corner
    EXPECT_NEAR(triangle.positions[4], -0.5f, 1e-6);
    EXPECT_NEAR(triangle.positions[5], -0.5f / std::sqrt(3.f), 1e-6);
    EXPECT_EQ(floatsOf(triangle.textureCoordinates, 3), (std::vector<float>{.5f, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1}));

    const RynSubmesh &cube = RynMesh_makeCube()->submeshes[0];
    // Six faces of four vertices give 24 vertices, and six faces of two triangles with three
    // elements each give 36 elements.
    ASSERT_EQ(cube.vertexCount, 24u);
    ASSERT_EQ(cube.elementCount, 36u);
    // Elements 6 to 11 belong to the second face: the quad's pattern 2,0,1,1,3,2 shifted by that
    // face's first vertex, 4.
    EXPECT_EQ(std::vector<unsigned>(cube.elements + 6, cube.elements + 12), (std::vector<unsigned>{6, 4, 5, 5, 7, 6}));
    // The +x face: its second corner, normal, tangent and bitangent.
    EXPECT_EQ(floatsOf(cube.positions + 4 * 5, 1), (std::vector<float>{.5f, -.5f, -.5f, 1}));
    // Vertex 5 is the second corner of the face built from vertices 4 to 7. Its normal points
    // along +x, its tangent along -z, and its bitangent along +y.
    EXPECT_EQ(floatsOf(cube.normals + 4 * 5, 1), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(floatsOf(cube.tangents + 4 * 5, 1), (std::vector<float>{0, 0, -1, 1}));
    EXPECT_EQ(floatsOf(cube.bitangents + 4 * 5, 1), (std::vector<float>{0, 1, 0, 1}));
    // Vertex 23, the last one, has texture coordinate (1, 1).
    EXPECT_EQ(floatsOf(cube.textureCoordinates + 4 * 23, 1), (std::vector<float>{1, 1, 0, 1}));
}

// A plain TEST, without the fixture that makes the shapes first, so the eight threads may race to
// make the cube if no earlier test has made it. Every thread must get the same pointer, and a
// vertex buffer retained only once shows the cube was uploaded a single time.
TEST(RynMeshSharedShapes, ConcurrentFirstRequestsGetOneShape) {
    std::vector<RynMesh> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = RynMesh_makeCube(); });
    for (std::thread &thread : threads)
        thread.join();
    for (RynMesh mesh : seen)
        EXPECT_EQ(mesh, seen[0]);
    EXPECT_EQ(RynGlPool_getRetainCount(seen[0]->submeshes[0].gpu.vertexBuffer), 1u) << "uploaded once";
}

// Compares each coordinate within 1e-5, since bounds pass through float transforms.
void expectPoint(RynPoint3d actual, RynPoint3d expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5);
    EXPECT_NEAR(actual.y, expected.y, 1e-5);
    EXPECT_NEAR(actual.z, expected.z, 1e-5);
}

TEST_F(RynMeshGpuTest, BoundsCoverEveryTransformedPositionOnTheCpuOrTheGpu) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The cube spans -0.5 to 0.5 on each axis, so its box is centred on the origin with size 1.
    RynBox box = RynMesh_bounds(RynMesh_makeCube(), identity);
    expectPoint(box.center, {0, 0, 0});
    expectPoint(box.size, {1, 1, 1});

    // Scale by (2, 3, 4), rotate a quarter turn about z, move to (1, 2, 3).
    const float matrix[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    // Reading the matrix column by column, x goes to 2y, y goes to -3x and z goes to 4z, then (1,
    // 2, 3) is added. The cube's unit extents therefore become 3 in x (from y), 2 in y (from x)
    // and 4 in z, centred on the translation.
    box = RynMesh_bounds(RynMesh_makeCube(), matrix);
    expectPoint(box.center, {1, 2, 3});
    expectPoint(box.size, {3, 2, 4});

    // Positions on the GPU only are read back; the mesh stays as it was.
    HeldMesh onGpu(RynMesh_copyShallow(RynMesh_makeCube()));
    // The shallow copy has no CPU positions yet gives the same box. Its positions stay null
    // afterwards, so the readback is not kept in the mesh.
    box = RynMesh_bounds(onGpu.get(), matrix);
    expectPoint(box.center, {1, 2, 3});
    expectPoint(box.size, {3, 2, 4});
    EXPECT_EQ(onGpu->submeshes[0].positions, nullptr);

    // Every submesh counts; empty ones don't.
    HeldMesh two(RynMesh_make(3));
    // Submesh 1 stays zero-filled. The points (-1,5,0), (3,1,2) and (1,1,-2) span x -1 to 3, y 1
    // to 5 and z -2 to 2, giving centre (1,3,0) and size 4 on each axis. If the empty submesh
    // counted as the origin, y would reach down to 0.
    two->submeshes[0] = RynSubmesh_makeFromBuffers(1, heapArray<float>({-1, 5, 0, 1}), nullptr, nullptr, nullptr,
                                                   nullptr, 0, nullptr, RynMesh_Points);
    two->submeshes[2] = RynSubmesh_makeFromBuffers(2, heapArray<float>({3, 1, 2, 1, 1, 1, -2, 1}), nullptr, nullptr,
                                                   nullptr, nullptr, 0, nullptr, RynMesh_Points);
    // A null matrix leaves the positions untransformed, as the expected box shows.
    box = RynMesh_bounds(two.get(), nullptr);
    expectPoint(box.center, {1, 3, 0});
    expectPoint(box.size, {4, 4, 4});

    HeldMesh empty(RynMesh_make(2));
    // A null mesh and a mesh of two empty submeshes both give an all-zero box.
    for (RynMesh nothing : {static_cast<RynMesh>(nullptr), empty.get()}) {
        box = RynMesh_bounds(nothing, identity);
        expectPoint(box.center, {0, 0, 0});
        expectPoint(box.size, {0, 0, 0});
    }
}

}  // namespace
