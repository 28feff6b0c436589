// Helpers for the mesh tests (private to tests/type).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "RynGlContext.h"
#include "RynHeap.h"
#include "RynMesh.h"
#include "RynMeshPrivate.h"

namespace ryn::test {

/// Holds one retain on a mesh (null stays null) for its scope.
class HeldMesh {
public:
    explicit HeldMesh(RynMesh mesh = nullptr) : mesh(mesh) { RynMesh_retain(mesh); }
    ~HeldMesh() { RynMesh_release(mesh); }
    HeldMesh(const HeldMesh &) = delete;
    HeldMesh &operator=(const HeldMesh &) = delete;
    RynMesh get() const { return mesh; }
    RynMesh operator->() const { return mesh; }

private:
    RynMesh mesh;
};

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

/// Takes a malloc'd text, frees it and returns its contents ("(null)" for null).
inline std::string takeMeshText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

/// The text that a call writes to the log.
template <typename Work>
std::string logOfMesh(Work &&work) {
    testing::internal::CaptureStderr();
    work();
    return testing::internal::GetCapturedStderr();
}

/// Fails a test that leaves meshes or heap blocks behind. The shared shapes, which live for ever, are made first.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        RynMesh_makeQuad();
        RynMesh_makeQuadWithoutNormals();
        RynMesh_makeEquilateralTriangle();
        RynMesh_makeCube();
        heapBlocksBefore = RynHeap_countRegistered();
        liveMeshesBefore = ryn::mesh::countLive();
    }
    void TearDown() override {
        EXPECT_EQ(ryn::mesh::countLive(), liveMeshesBefore) << "meshes leaked";
        EXPECT_EQ(RynHeap_countRegistered(), heapBlocksBefore) << "heap blocks leaked";
    }

private:
    unsigned long heapBlocksBefore = 0, liveMeshesBefore = 0;
};

}  // namespace ryn::test
