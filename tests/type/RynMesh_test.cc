// RynMesh and RynSubmesh without the GPU's part: construction, element assembly methods and their texts, primitive
// and element counts, summaries, and the JSON and text forms (pointers checked against the live meshes).
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstdint>
#include <string>

#include "RynMeshTestSupport.h"

namespace {

using ryn::test::heapArray;
using ryn::test::HeldMesh;
using ryn::test::logOf;
using ryn::test::takeText;

// Exercises the CPU side of meshes. It covers the element assembly methods with their names and GL
// modes, the primitive and vertex counts derived from them, and the warnings logged for partial
// primitives. It also covers stride rules, construction and array ownership, HTML summaries,
// meshes built from point lists, and the JSON and string forms, which carry a mesh's address. Most
// cases build a submesh with countsOnly or RynSubmesh_makeGl, so no arrays or buffers are
// involved, and logs are captured through logOf. The fixture is MeshTest, so a mesh that outlives
// its test fails it, while the shared shapes are made before counting and may be used freely.
class RynMeshTest : public ryn::test::MeshTest {};

// A submesh of counts only (no arrays), for the counting functions.
RynSubmesh countsOnly(unsigned vertexCount, unsigned elementCount, unsigned method) {
    // With every array null and no buffers, the counting cases can build and drop such submeshes
    // without freeing anything.
    return RynSubmesh_makeFromBuffers(vertexCount, nullptr, nullptr, nullptr, nullptr, nullptr, elementCount, nullptr,
                                      static_cast<RynMesh_ElementAssemblyMethod>(method));
}

TEST_F(RynMeshTest, MethodsHaveTheirTextsAndGlModes) {
    struct Case {
        RynMesh_ElementAssemblyMethod method;
        const char *text;
        GLenum mode;
    };
    const Case cases[] = {
        {RynMesh_IndividualTriangles, "individualTriangles", GL_TRIANGLES},
        {RynMesh_TriangleStrip, "triangleStrip", GL_TRIANGLE_STRIP},
        {RynMesh_TriangleFan, "triangleFan", GL_TRIANGLE_FAN},
        {RynMesh_IndividualLines, "individualLines", GL_LINES},
        {RynMesh_LineStrip, "lineStrip", GL_LINE_STRIP},
        {RynMesh_Points, "points", GL_POINTS},
    };
    // Each method must map to its text and back, and to its GL drawing mode.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(RynMesh_cStringForElementAssemblyMethod(c.method), c.text);
        EXPECT_EQ(RynMesh_elementAssemblyMethodFromCString(c.text), c.method);
        EXPECT_EQ(RynSubmesh_getGlMode(countsOnly(0, 0, c.method)), c.mode);
    }
    // lineStrip is the fifth method, with value 4.
    EXPECT_EQ(RynMesh_elementAssemblyMethodFromCString("lineStrip"), 4u);
    // Unknown text, the same name with a capital first letter, and null all fall back to
    // individual triangles.
    EXPECT_EQ(RynMesh_elementAssemblyMethodFromCString("unknown"), RynMesh_IndividualTriangles);
    EXPECT_EQ(RynMesh_elementAssemblyMethodFromCString("LineStrip"), RynMesh_IndividualTriangles);
    EXPECT_EQ(RynMesh_elementAssemblyMethodFromCString(nullptr), RynMesh_IndividualTriangles);
    // Value 6, one past points, has no text.
    EXPECT_EQ(RynMesh_cStringForElementAssemblyMethod(static_cast<RynMesh_ElementAssemblyMethod>(6)), nullptr);
    // An unknown method draws as GL_TRIANGLES.
    EXPECT_EQ(RynSubmesh_getGlMode(countsOnly(0, 0, 9)), static_cast<GLenum>(GL_TRIANGLES));
}

TEST_F(RynMeshTest, CountsFollowTheMethodAndWarnWhenElementsAreDropped) {
    struct Case {
        unsigned method, vertexCount, elementCount;
        unsigned long primitives, splitVertices, complete;
        const char *message;  // logged by the complete element count, or empty
    };
    // Each row gives the method, vertices and elements, then the expected primitives, split
    // vertices and complete elements. Elements are counted when there are any, otherwise vertices.
    // Seven elements of individual triangles make 7 / 3 = 2 triangles and keep 7 split vertices,
    // while the complete count rounds down to 6 and warns. A strip of 5 elements makes 5 - 2 = 3
    // triangles and 3 × 3 = 9 split vertices. A line strip of 4 vertices makes 3 lines and 6 split
    // vertices.
    const Case cases[] = {
        {RynMesh_IndividualTriangles, 0, 7, 2, 7, 6,
         "Warning: RynMesh_IndividualTriangles requires elementCount % 3 == 0, but this mesh has 7.  Rounding down."},
        {RynMesh_IndividualTriangles, 6, 0, 2, 6, 6, ""},
        {RynMesh_TriangleStrip, 0, 2, 0, 0, 0,
         "Warning: RynMesh_TriangleStrip requires elementCount >= 3, but this mesh only has 2."},
        {RynMesh_TriangleStrip, 9, 5, 3, 9, 5, ""},
        // Fewer elements than a primitive needs give 0 primitives and vertices, not a count that wrapped round.
        {RynMesh_TriangleFan, 0, 1, 0, 0, 0,
         "Warning: RynMesh_TriangleFan requires elementCount >= 3, but this mesh only has 1."},
        {RynMesh_IndividualLines, 0, 5, 2, 5, 4,
         "Warning: RynMesh_IndividualLines requires elementCount % 2 == 0, but this mesh has 5.  Rounding down."},
        {RynMesh_LineStrip, 1, 0, 0, 0, 0,
         "Warning: RynMesh_LineStrip requires elementCount >= 2, but this mesh only has 1."},
        {RynMesh_LineStrip, 4, 0, 3, 6, 4, ""},
        {RynMesh_Points, 3, 0, 3, 3, 3, ""},
        {9, 3, 3, 0, 0, 0, "Error: Unknown submesh element assembly method: 9"},
        {RynMesh_TriangleStrip, 0, 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << ", " << c.vertexCount << " vertices, "
                                        << c.elementCount << " elements");
        RynSubmesh submesh = countsOnly(c.vertexCount, c.elementCount, c.method);
        EXPECT_EQ(RynSubmesh_getSplitPrimitiveCount(submesh), c.primitives);
        EXPECT_EQ(RynSubmesh_getSplitVertexCount(submesh), c.splitVertices);
        unsigned long complete = 0;
        // Only the complete element count runs inside logOf. A warning must name RynMesh and that
        // function, and a row with no message must log nothing at all.
        std::string log = logOf([&] { complete = RynSubmesh_getCompleteElementCount(submesh); });
        EXPECT_EQ(complete, c.complete);
        if (*c.message) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
            EXPECT_NE(log.find("RynMesh"), std::string::npos) << log;
            EXPECT_NE(log.find("RynSubmesh_getCompleteElementCount"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST_F(RynMeshTest, TheStrideComesFromThePresentAttributesUnlessGiven) {
    // With no stride set, a normal offset of 16 and a texture coordinate offset of 32 mean three
    // attributes at 16 bytes each, so the stride is 48.
    RynSubmesh submesh = RynSubmesh_makeGl(4, 0, 0, 0, 16, 0, 0, 32, 0, 0, 0, RynMesh_Points);
    EXPECT_EQ(RynSubmesh_getStride(submesh), 48u);
    submesh.gpu.normalOffset = 0;
    submesh.gpu.textureCoordinateOffset = 0;
    // Zeroing those offsets leaves only positions: 16 bytes.
    EXPECT_EQ(RynSubmesh_getStride(submesh), 16u);
    submesh.gpu.stride = 96;
    // A non-zero stride is returned as is, even when it is larger than the attributes need.
    EXPECT_EQ(RynSubmesh_getStride(submesh), 96u);
    // makeGl defaults to culling back faces and to a primitive size of 0.
    EXPECT_EQ(submesh.faceCulling, static_cast<GLenum>(GL_BACK));
    EXPECT_EQ(submesh.primitiveSize, 0);
}

TEST_F(RynMeshTest, SubmeshesOwnTheirArraysAndMeshesStartZeroFilled) {
    // Zero submeshes gives no mesh, and a null mesh summarises as empty and is not populated.
    EXPECT_EQ(RynMesh_make(0), nullptr);
    EXPECT_EQ(takeText(RynMesh_getSummary(nullptr)), "Empty mesh");
    EXPECT_FALSE(RynMesh_isPopulated(nullptr));

    HeldMesh mesh(RynMesh_make(2));
    ASSERT_NE(mesh.get(), nullptr);
    ASSERT_EQ(mesh->submeshCount, 2u);
    const RynSubmesh zero{};
    // New submeshes are zero bytes throughout; such a mesh is not populated and summarises each
    // submesh as 0 vertices.
    EXPECT_EQ(memcmp(&mesh->submeshes[1], &zero, sizeof zero), 0);
    EXPECT_FALSE(RynMesh_isPopulated(mesh.get()));
    EXPECT_EQ(takeText(RynMesh_getSummary(mesh.get())),
              "Mesh containing: <ul><li>0 vertices</li><li>0 vertices</li></ul>");

    // The mesh frees what its submeshes hold (checked by the sanitizer builds).
    mesh->submeshes[0] = RynSubmesh_make(3, 3);
    EXPECT_NE(mesh->submeshes[0].positions, nullptr);
    EXPECT_NE(mesh->submeshes[0].textureCoordinates, nullptr);
    EXPECT_NE(mesh->submeshes[0].elements, nullptr);
    // RynSubmesh_make allocates positions, texture coordinates and elements, and defaults to
    // individual triangles with back-face culling. One such submesh makes the mesh populated.
    EXPECT_EQ(mesh->submeshes[0].elementAssemblyMethod, RynMesh_IndividualTriangles);
    EXPECT_EQ(mesh->submeshes[0].faceCulling, static_cast<GLenum>(GL_BACK));
    EXPECT_TRUE(RynMesh_isPopulated(mesh.get()));
}

TEST_F(RynMeshTest, SummariesCountVerticesAndPrimitivesAndMarkTheAttributes) {
    const std::string allMarked =
        "<div>✓ positions</div><div>✓ normals</div><div>✓ tangents</div><div>✓ bitangents</div><div>✓ texture "
        "coordinates</div>";
    // The quad has all five attributes, so every line gets a check mark, and the first position is
    // printed from the CPU array.
    EXPECT_EQ(takeText(RynSubmesh_getSummary(RynMesh_makeQuad()->submeshes[0])),
              "<div>4 vertices, 2 triangles</div><div>with first position (-0.5, -0.5, 0, 1)</div>" + allMarked);
    EXPECT_EQ(takeText(RynMesh_getSummary(RynMesh_makeQuad())),
              "Mesh containing: <ul><li><div>4 vertices, 2 triangles</div><div>with first position (-0.5, -0.5, 0, "
              "1)</div>" +
                  allMarked + "</li></ul>");

    // A single vertex is written in the singular, and the missing normals, tangents and bitangents
    // get the empty box.
    RynSubmesh point = RynSubmesh_makeFromBuffers(1, heapArray<float>({1, 2, 3, 1}), nullptr, nullptr, nullptr,
                                                  heapArray<float>({0, 0, 0, 1}), 0, nullptr, RynMesh_Points);
    EXPECT_EQ(takeText(RynSubmesh_getSummary(point)),
              "<div>1 vertex, 1 point</div><div>with first position (1, 2, 3, 1)</div><div>✓ positions</div><div>◻ "
              "normals</div><div>◻ tangents</div><div>◻ bitangents</div><div>✓ texture coordinates</div>");
    // This submesh belongs to no mesh, so the test frees its arrays itself.
    free(point.positions);
    free(point.textureCoordinates);

    // Only on the GPU: positions are there (a vertex buffer), the others by their offsets; no first position.
    RynSubmesh onGpu = RynSubmesh_makeGl(5, 7, 160, 0, 16, 0, 0, 0, 0, 0, 0, RynMesh_TriangleFan);
    // Five vertices in a fan make 5 - 2 = 3 triangles. With no CPU arrays there is no first
    // position, and attributes are judged by the buffer and the offsets.
    EXPECT_EQ(takeText(RynSubmesh_getSummary(onGpu)),
              "<div>5 vertices in a fan of 3 triangles</div><div>✓ positions</div><div>✓ normals</div><div>◻ "
              "tangents</div><div>◻ bitangents</div><div>◻ texture coordinates</div>");
    // With no vertices, the summary is just the vertex count, whatever the element count.
    EXPECT_EQ(takeText(RynSubmesh_getSummary(countsOnly(0, 4, RynMesh_Points))), "0 vertices");
}

TEST_F(RynMeshTest, AMeshSummaryListsTwentySubmeshesAtMost) {
    // A mesh of 20 submeshes lists them all; at 21, the list stops after 20 and ends with an
    // ellipsis item.
    for (unsigned count : {20u, 21u}) {
        HeldMesh mesh(RynMesh_make(count));
        std::string summary = takeText(RynMesh_getSummary(mesh.get()));
        std::string expected = "Mesh containing: <ul>";
        for (int i = 0; i < 20; ++i)
            expected += "<li>0 vertices</li>";
        expected += count > 20 ? "<li>...</li></ul>" : "</ul>";
        EXPECT_EQ(summary, expected) << count << " submeshes";
    }
}

TEST_F(RynMeshTest, PointListsBecomeOneUploadedSubmesh) {
    RynList_RynPoint2d points2d = RynListCreate_RynPoint2d();
    // The test retains the list itself and releases it only after the mesh made from it is gone.
    RynList_RynPoint2d_retain(points2d);
    RynListAppendValue_RynPoint2d(points2d, RynPoint2d{1, 2});
    RynListAppendValue_RynPoint2d(points2d, RynPoint2d{3, 4});
    {
        HeldMesh mesh(RynMesh_make_RynPoint2d(points2d, RynMesh_LineStrip, 2.5));
        ASSERT_EQ(mesh->submeshCount, 1u);
        const RynSubmesh &submesh = mesh->submeshes[0];
        EXPECT_EQ(submesh.vertexCount, 2u);
        // 2D points get z 0 and w 1, and the elements number the points in order.
        EXPECT_EQ(ryn::test::floatsOf(submesh.positions, 2), (std::vector<float>{1, 2, 0, 1, 3, 4, 0, 1}));
        ASSERT_EQ(submesh.elementCount, 2u);
        EXPECT_EQ(submesh.elements[0], 0u);
        EXPECT_EQ(submesh.elements[1], 1u);
        EXPECT_EQ(submesh.normals, nullptr);
        EXPECT_EQ(submesh.textureCoordinates, nullptr);
        EXPECT_EQ(submesh.elementAssemblyMethod, RynMesh_LineStrip);
        EXPECT_EQ(submesh.primitiveSize, 2.5);
        EXPECT_EQ(submesh.faceCulling, static_cast<GLenum>(GL_BACK));
        // The mesh is uploaded as soon as it is made, with both a vertex buffer and an element
        // buffer.
        EXPECT_NE(submesh.gpu.vertexBuffer, 0u);
        EXPECT_NE(submesh.gpu.elementBuffer, 0u);
        // Two points in a line strip make 2 - 1 = 1 line, which the summary calls a strip of 1
        // line.
        EXPECT_EQ(RynSubmesh_getSplitPrimitiveCount(submesh), 1u);
        EXPECT_EQ(takeText(RynSubmesh_getSummary(submesh)).rfind("<div>2 vertices in a strip of 1 line</div>", 0), 0u);
    }
    RynList_RynPoint2d_release(points2d);

    RynList_RynPoint3d points3d = RynListCreate_RynPoint3d();
    RynList_RynPoint3d_retain(points3d);
    RynListAppendValue_RynPoint3d(points3d, RynPoint3d{1, 2, 3});
    {
        HeldMesh mesh(RynMesh_make_RynPoint3d(points3d, RynMesh_Points, 1));
        EXPECT_EQ(ryn::test::floatsOf(mesh->submeshes[0].positions, 1), (std::vector<float>{1, 2, 3, 1}));
        EXPECT_TRUE(RynMesh_isPopulated(mesh.get()));
    }
    RynList_RynPoint3d_release(points3d);

    // A null list still gives a mesh of one submesh, with no vertices and no buffer, and that mesh
    // is not populated.
    HeldMesh empty(RynMesh_make_RynPoint3d(nullptr, RynMesh_Points, 1));
    ASSERT_EQ(empty->submeshCount, 1u);
    EXPECT_EQ(empty->submeshes[0].vertexCount, 0u);
    EXPECT_EQ(empty->submeshes[0].gpu.vertexBuffer, 0u) << "nothing to upload";
    EXPECT_FALSE(RynMesh_isPopulated(empty.get()));
}

// Builds a JSON object with a pointer member for any address, so that addresses which name no mesh
// can be fed to the reader.
json_object *pointerJson(const void *address) {
    json_object *json = json_object_new_object();
    json_object_object_add(json, "pointer", json_object_new_int64(reinterpret_cast<intptr_t>(address)));
    return json;
}

TEST_F(RynMeshTest, JsonCarriesTheAddressAndGivesTheSameMeshBack) {
    HeldMesh mesh(RynMesh_make(1));
    json_object *json = RynMesh_getJson(mesh.get());
    EXPECT_EQ(std::string(json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN)),
              "{\"pointer\":" + std::to_string(reinterpret_cast<intptr_t>(mesh.get())) + "}");
    EXPECT_EQ(RynMesh_makeFromJson(json), mesh.get());
    json_object_put(json);

    // The string form and both interprocess forms carry the same address and read back to the same
    // mesh; the shared cube does too.
    std::string text = takeText(RynMesh_getString(mesh.get()));
    EXPECT_EQ(RynMesh_makeFromString(text.c_str()), mesh.get());
    EXPECT_EQ(takeText(RynMesh_getInterprocessString(mesh.get())), text);
    json = RynMesh_getInterprocessJson(mesh.get());
    EXPECT_EQ(RynMesh_makeFromJson(json), mesh.get());
    json_object_put(json);
    EXPECT_EQ(RynMesh_makeFromString(takeText(RynMesh_getString(RynMesh_makeCube())).c_str()), RynMesh_makeCube());

    // A null mesh has no JSON and prints as null.
    EXPECT_EQ(RynMesh_getJson(nullptr), nullptr);
    EXPECT_EQ(takeText(RynMesh_getString(nullptr)), "null");
}

TEST_F(RynMeshTest, APointerThatNamesNoLiveMeshGivesNull) {
    int notAMesh = 0;
    RynMesh freed = RynMesh_make(1);
    RynMesh_retain(freed);
    json_object *freedJson = RynMesh_getJson(freed);
    RynMesh_release(freed);

    // There are three addresses that name no live mesh: a local int, a mesh released before its
    // JSON is read, and address 8. Each must give null and log that it names no mesh.
    for (json_object *json : {pointerJson(&notAMesh), freedJson, pointerJson(reinterpret_cast<void *>(8))}) {
        // found starts non-null, so the expectation shows the call set it to null.
        RynMesh found = reinterpret_cast<RynMesh>(1);
        std::string log = logOf([&] { found = RynMesh_makeFromJson(json); });
        EXPECT_EQ(found, nullptr);
        EXPECT_NE(log.find("names no mesh"), std::string::npos) << log;
        json_object_put(json);
    }
    // The int keeps its 0, so nothing was written through its address.
    EXPECT_EQ(notAMesh, 0);

    // Without a pointer there is no mesh, and nothing to report.
    for (const char *text : {"{}", "{\"vertices\": 4}", "null", "not json", "[1, 2]"}) {
        // Texts without a pointer member, whether valid JSON or not, give null and log nothing.
        std::string log = logOf([&] { EXPECT_EQ(RynMesh_makeFromString(text), nullptr) << text; });
        EXPECT_EQ(log, "") << text;
    }
    // Null JSON and null text give null.
    EXPECT_EQ(RynMesh_makeFromJson(nullptr), nullptr);
    EXPECT_EQ(RynMesh_makeFromString(nullptr), nullptr);
}

TEST_F(RynMeshTest, ModuleDetailsDescribeTheMesh) {
    // The mesh module's details must parse as JSON, with the title Mesh and nine dependencies.
    json_object *details = json_tokener_parse(RynMesh__moduleDetails);
    ASSERT_NE(details, nullptr);
    json_object *member = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(details, "title", &member));
    EXPECT_STREQ(json_object_get_string(member), "Mesh");
    ASSERT_TRUE(json_object_object_get_ex(details, "dependencies", &member));
    EXPECT_EQ(json_object_array_length(member), 9u);
    json_object_put(details);
}

}  // namespace
