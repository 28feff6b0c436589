// Helpers for the mesh tests (private to tests/type).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "RynGlContext.h"
#include "RynGraphicsTestSupport.h"
#include "RynMesh.h"
#include "RynMeshPrivate.h"
#include "RynTestSupport.h"

namespace ryn::test {

using HeldMesh = Held<RynMesh>;

/// A new `malloc` copy of the values, for a submesh to take over.
template <typename T>
T *heapArray(std::initializer_list<T> values) {
    auto *array = static_cast<T *>(malloc(values.size() * sizeof(T)));
    memcpy(array, values.begin(), values.size() * sizeof(T));
    return array;
}

/// The floats of a vertex array (four per vertex).
inline std::vector<float> floatsOf(const float *array, size_t vertexCount) {
    return array ? std::vector<float>(array, array + 4 * vertexCount) : std::vector<float>{};
}

/// The first `size` bytes of GL buffer `name`, read back as floats or unsigned integers.
template <typename T>
std::vector<T> bufferContents(GLuint name, size_t size) {
    std::vector<T> contents(size / sizeof(T));
    RynGlContext_perform([&](RynGlContext) {
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(contents.size() * sizeof(T)), contents.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    });
    return contents;
}

/// Fails a test that leaves meshes, images or heap blocks behind. The shared shapes, which live for ever, are made
/// first.
class MeshTest : public GraphicsTest {
protected:
    void makeLongLivedValues() override {
        RynMesh_makeQuad();
        RynMesh_makeQuadWithoutNormals();
        RynMesh_makeEquilateralTriangle();
        RynMesh_makeCube();
    }
    void SetUp() override {
        GraphicsTest::SetUp();
        liveMeshesBefore = ryn::mesh::countLive();
    }
    void TearDown() override {
        EXPECT_EQ(ryn::mesh::countLive(), liveMeshesBefore) << "meshes leaked";
        GraphicsTest::TearDown();
    }

private:
    unsigned long liveMeshesBefore = 0;
};

}  // namespace ryn::test
