// The shader record: making, sources, uniform values, opacity, the value-type functions and heap hygiene.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "RynHeap.h"
#include "RynHeapTestSupport.h"
#include "RynShader.h"
#include "RynShaderFile.h"
#include "RynShaderPrivate.h"
#include "RynShaderShaders.h"
#include "RynShaderTestSupport.h"
#include "RynTestSupport.h"

namespace {

using ryn::test::HeldShader;

// Scans the uniforms in stored order and returns the first whose name matches exactly, or nullptr
// when none does. Tests use it so they do not depend on an entry's position. It reads the shader's
// fields directly, so the shader must not be null.
const RynShaderUniform *findUniform(RynShader shader, const char *name) {
    for (uint32_t i = 0; i < shader->uniformsCount; ++i)
        if (!strcmp(shader->uniforms[i].name, name)) return &shader->uniforms[i];
    return nullptr;
}

// Ryn getters hand back text that the caller must free. The text is copied into a std::string and
// freed at once, so the heap check at the end of each test stays balanced. A null result becomes
// "(null)", so a comparison fails with a readable value instead of crashing.
std::string takeText(char *text) {
    std::string copy = text ? text : "(null)";
    free(text);
    return copy;
}

// Every test ends with the heap as it found it: nothing a shader made outlives it.
class RynShaderRecord : public ryn::test::HeapCheckedTest {
protected:
    // The process's one default shader lives on; made before counting.
    void makeLongLivedValues() override { RynShader_makeDefaultShader(); }
};

// HeldShader owns the made shader for the test's scope, so the heap check sees it released before
// counting.
TEST_F(RynShaderRecord, ANewShaderIsEmptyWithItsDefaults) {
    HeldShader shader(RynShader_make("Test Shader"));
    EXPECT_STREQ(shader->name, "Test Shader");
    EXPECT_EQ(shader->uniformsCount, 0u);
    EXPECT_EQ(shader->objectScale, 1.f);
    EXPECT_FALSE(shader->isTransparent);
    EXPECT_FALSE(shader->forceNonOpaque);
    EXPECT_EQ(shader->activationCount, 0u);
    // Uses one mode for each of the three program sets, so every set's defaults are checked: one
    // expected primitive, and no change.
    for (RynMesh_ElementAssemblyMethod mode : {RynMesh_IndividualTriangles, RynMesh_IndividualLines, RynMesh_Points}) {
        EXPECT_EQ(RynShader_getExpectedOutputPrimitiveCount(shader, mode), 1u);
        EXPECT_FALSE(RynShader_getMayChangeOutputPrimitiveCount(shader, mode));
    }
    // No source has been added yet, so no program set has a vertex stage.
    EXPECT_FALSE(shader->triangleProgram.vertexSource);
    EXPECT_TRUE(RynShader_isTransformFeedback(shader));
    EXPECT_TRUE(RynShader_isOpaque(shader));
}

// Modes 0–2 share the triangle program, 3–4 the line program, 5 and anything else the point program.
TEST_F(RynShaderRecord, EachModeSelectsItsPrimitivesProgram) {
    // Each case names the program set that its mode should write to. The test reads that set's
    // fields directly to prove the setter reached it.
    HeldShader shader(RynShader_make("Modes"));
    const struct {
        uint32_t mode;
        RynShaderProgramSet *set;
    } cases[] = {{0, &shader->triangleProgram}, {1, &shader->triangleProgram},      {2, &shader->triangleProgram},
                 {3, &shader->lineProgram},     {4, &shader->lineProgram},          {5, &shader->pointProgram},
                 {6, &shader->pointProgram},    {0xffffffff, &shader->pointProgram}};
    // Pre-incremented, count gives each case a distinct value, 11 to 18. Its parity alternates the
    // flag: mode 0 gets 11 and true, and mode 3 gets 14 and false.
    unsigned int count = 10;
    for (const auto &c : cases) {
        // Casting 0xffffffff makes a value outside the enumeration on purpose. Like 6, it must
        // land in the point program.
        auto mode = static_cast<RynMesh_ElementAssemblyMethod>(c.mode);
        RynShader_setExpectedOutputPrimitiveCount(shader, mode, ++count);
        EXPECT_EQ(c.set->expectedOutputPrimitiveCount, count) << c.mode;
        EXPECT_EQ(RynShader_getExpectedOutputPrimitiveCount(shader, mode), count);
        RynShader_setMayChangeOutputPrimitiveCount(shader, mode, count % 2);
        EXPECT_EQ(c.set->mayChangeOutputPrimitiveCount, static_cast<bool>(count % 2)) << c.mode;
    }
}

TEST_F(RynShaderRecord, SourcesAreCopiedAndAMissingVertexStageIsTheDefault) {
    HeldShader shader(RynShader_make("Sources"));
    std::string fragment = "void main() { gl_FragColor = vec4(1.); }";
    // Only a fragment source is given. The null vertex stage is filled with the default vertex
    // source and the geometry stage stays empty.
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    // Changing the caller's buffer after the call shows the shader stored its own copy of the
    // text.
    fragment[0] = 'X';  // the caller's text is its own
    EXPECT_STREQ(shader->triangleProgram.fragmentSource, "void main() { gl_FragColor = vec4(1.); }");
    EXPECT_STREQ(shader->triangleProgram.vertexSource, ryn::shader::defaultVertexSource());
    EXPECT_FALSE(shader->triangleProgram.geometrySource);
    EXPECT_FALSE(shader->lineProgram.vertexSource);

    // An empty vertex source is the default too; empty geometry and fragment sources leave those stages alone.
    RynShader_addSource(shader, RynMesh_TriangleFan, "", "", "");
    EXPECT_STREQ(shader->triangleProgram.vertexSource, ryn::shader::defaultVertexSource());
    EXPECT_STREQ(shader->triangleProgram.fragmentSource, "void main() { gl_FragColor = vec4(1.); }");
    // LineStrip selects the line program, and all three given stages are stored as written.
    RynShader_addSource(shader, RynMesh_LineStrip, "vertex", "geometry", "fragment");
    EXPECT_STREQ(shader->lineProgram.vertexSource, "vertex");
    EXPECT_STREQ(shader->lineProgram.geometrySource, "geometry");
    EXPECT_STREQ(shader->lineProgram.fragmentSource, "fragment");
}

TEST_F(RynShaderRecord, AShaderFromAFileTakesItsNameAndExpandedSourcesForTriangles) {
    // The file has empty vertex and geometry text and one image input. The shader must receive the
    // file's expanded fragment text, not the raw text passed here.
    RynShaderFile file("From File", "", "", "void main() { gl_FragColor = IMG_THIS_PIXEL(image); }\n",
                       {{"image", RynShaderFile::Input::Image}});
    HeldShader shader(RynShader_makeFromFile(&file));
    EXPECT_STREQ(shader->name, "From File");
    EXPECT_STREQ(shader->triangleProgram.fragmentSource, file.expandedFragmentSource().c_str());
    EXPECT_STREQ(shader->triangleProgram.vertexSource, ryn::shader::defaultVertexSource());
    // Only the triangle program is filled from a file, so the point program stays without sources.
    EXPECT_FALSE(shader->pointProgram.vertexSource);
    // A null file makes no shader.
    EXPECT_EQ(RynShader_makeFromFile(nullptr), nullptr);
}

TEST_F(RynShaderRecord, EachSetterStoresItsTypeAndValueLayout) {
    HeldShader shader(RynShader_make("Values"));
    // The boolean value 7 is stored as 1 (checked below).
    RynShader_setUniform_RynBoolean(shader, "boolean", 7);
    // This constant needs more than 32 bits, so reading it back intact shows the integer slot is
    // wide enough for it.
    RynShader_setUniform_RynInteger(shader, "integer", -0x123456789);
    RynShader_setUniform_RynReal(shader, "real", 0.25);
    RynShader_setUniform_RynPoint2d(shader, "point2d", RynPoint2d{1, 2});
    RynShader_setUniform_RynPoint3d(shader, "point3d", RynPoint3d{1, 2, 3});
    RynShader_setUniform_RynPoint4d(shader, "point4d", RynPoint4d{1, 2, 3, 4});
    RynShader_setUniform_RynColor(shader, "color", RynColor{0.2f, 0.4f, 0.8f, 0.5f});

    const struct {
        const char *name, *type;
    } types[] = {{"boolean", "RynBoolean"}, {"integer", "RynInteger"}, {"real", "RynReal"},  {"point2d", "RynPoint2d"},
                 {"point3d", "RynPoint3d"}, {"point4d", "RynPoint4d"}, {"color", "RynColor"}};
    // Uniforms keep the order in which they were first set. The loop compares index i against the
    // table on that basis.
    ASSERT_EQ(shader->uniformsCount, 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(shader->uniforms[i].name, types[i].name);
        EXPECT_STREQ(shader->uniforms[i].type, types[i].type);
        // None of these value types carries a texture target, so each stays zero.
        EXPECT_EQ(shader->uniforms[i].compiledTextureTarget, 0u);
    }
    EXPECT_EQ(findUniform(shader, "boolean")->value.integer, 1);
    EXPECT_EQ(findUniform(shader, "integer")->value.integer, -0x123456789);
    EXPECT_EQ(findUniform(shader, "real")->value.real, 0.25);
    const float *p = findUniform(shader, "point3d")->value.floats;
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 3);
    // Colours are stored premultiplied.
    const float *c = findUniform(shader, "color")->value.floats;
    EXPECT_FLOAT_EQ(c[0], 0.1f);
    EXPECT_FLOAT_EQ(c[1], 0.2f);
    EXPECT_FLOAT_EQ(c[2], 0.4f);
    EXPECT_FLOAT_EQ(c[3], 0.5f);
}

TEST_F(RynShaderRecord, SettingANameAgainKeepsOneEntryWithTheSecondValueAndType) {
    HeldShader shader(RynShader_make("Twice"));
    // A first entry puts "value" at index 1. Setting it again must then update index 1 rather than
    // append a third entry.
    RynShader_setUniform_RynReal(shader, "first", 1);
    RynShader_setUniform_RynReal(shader, "value", 1);
    RynShader_setUniform_RynInteger(shader, "value", 42);
    ASSERT_EQ(shader->uniformsCount, 2u);
    EXPECT_STREQ(shader->uniforms[1].type, "RynInteger");
    EXPECT_EQ(shader->uniforms[1].value.integer, 42);

    // Replacing a list releases it; replacing anything by a list retains that.
    RynList_RynReal list = RynListCreateWithCount_RynReal(3, 1.5);
    RynList_RynReal_retain(list);
    RynShader_setUniform_RynList_RynReal(shader, "value", list);
    EXPECT_STREQ(shader->uniforms[1].type, "RynList_RynReal");
    EXPECT_EQ(shader->uniforms[1].value.pointer, list);
    // Setting the very list the entry already holds must leave the shader holding it once, neither
    // dropping nor doubling its hold.
    RynShader_setUniform_RynList_RynReal(shader, "value", list);  // the same list again: still held
    RynShader_setUniform_RynReal(shader, "value", 2);
    EXPECT_STREQ(shader->uniforms[1].type, "RynReal");
    // Replacing the list with a real released the shader's hold. The list is still readable
    // because the test's retain remains.
    EXPECT_EQ(RynListGetCount_RynReal(list), 3u);  // still alive: the caller's retain is all that's left
    RynList_RynReal_release(list);
}

TEST_F(RynShaderRecord, ListsAndMatricesAreHeldUntilTheShaderIsFreed) {
    // A bare RynShader is used instead of HeldShader so the test controls the last release. One
    // retain is paired with the one release below, which frees the shader.
    RynShader shader = RynShader_make("Holder");
    RynShader_retain(shader);
    RynList_RynInteger integers = RynListCreateWithCount_RynInteger(2, 5);
    auto *matrix = static_cast<float *>(calloc(16, sizeof(float)));
    bool matrixFreed = false;
    // The freeing callback must be a captureless lambda so it converts to a plain function
    // pointer. It therefore reaches the test's flag through this static.
    static bool *freedFlag;
    freedFlag = &matrixFreed;
    // Registering the matrix with the heap gives it the callback above. The flag then shows
    // whether the shader's release of the matrix freed it.
    RynRegisterF(
        matrix,
        [](void *pointer) {
            *freedFlag = true;
            free(pointer);
        },
        nullptr, 0, nullptr, nullptr);
    // The test never retains this list, so the shader's hold is what keeps it alive until the
    // shader is freed.
    RynShader_setUniform_RynList_RynInteger(shader, "integers", integers);
    RynShader_setUniform_mat4(shader, "matrix", matrix);
    EXPECT_STREQ(findUniform(shader, "matrix")->type, "mat4");
    EXPECT_EQ(findUniform(shader, "matrix")->value.pointer, matrix);
    EXPECT_FALSE(matrixFreed);
    RynShader_release(shader);  // frees the shader, which releases the list and the matrix
    EXPECT_TRUE(matrixFreed);
}

TEST_F(RynShaderRecord, AColourListIsStoredAsAPremultipliedCopy) {
    HeldShader shader(RynShader_make("Colours"));
    RynList_RynColor colors = RynListCreate_RynColor();
    RynList_RynColor_retain(colors);
    // Worked: {1, 0.5, 0.25} times alpha 0.5 gives {0.5, 0.25, 0.125}. Lists are read from index
    // 1, so this entry is read back as index 1.
    RynListAppendValue_RynColor(colors, RynColor{1, 0.5f, 0.25f, 0.5f});
    RynListAppendValue_RynColor(colors, RynColor{1, 1, 1, 1});
    RynShader_setUniform_RynList_RynColor(shader, "colors", colors);

    auto stored = static_cast<RynList_RynColor>(findUniform(shader, "colors")->value.pointer);
    // The stored list is a different object from the caller's, because the shader premultiplies
    // into a copy.
    ASSERT_NE(stored, colors);
    ASSERT_EQ(RynListGetCount_RynColor(stored), 2u);
    RynColor first = RynListGetValue_RynColor(stored, 1);
    EXPECT_FLOAT_EQ(first.r, 0.5f);
    EXPECT_FLOAT_EQ(first.g, 0.25f);
    EXPECT_FLOAT_EQ(first.b, 0.125f);
    EXPECT_FLOAT_EQ(first.a, 0.5f);
    EXPECT_FLOAT_EQ(RynListGetValue_RynColor(colors, 1).r, 1);  // the caller's list is untouched
    RynList_RynColor_release(colors);
}

TEST_F(RynShaderRecord, OpacityFollowsColoursAlphaAndFlags) {
    HeldShader shader(RynShader_make("Opacity"));
    // A null shader counts as opaque.
    EXPECT_TRUE(RynShader_isOpaque(nullptr));
    RynShader_setUniform_RynColor(shader, "color", RynColor{1, 0, 0, 1});
    EXPECT_TRUE(RynShader_isOpaque(shader));
    // Only a real uniform named exactly "alpha" takes part. Below 1 it makes the shader
    // non-opaque, and at 1 it does not.
    RynShader_setUniform_RynReal(shader, "alpha", 0.5);
    EXPECT_FALSE(RynShader_isOpaque(shader));
    RynShader_setUniform_RynReal(shader, "alpha", 1);
    EXPECT_TRUE(RynShader_isOpaque(shader));
    RynShader_setUniform_RynReal(shader, "notAlpha", 0.5);  // only "alpha" counts
    EXPECT_TRUE(RynShader_isOpaque(shader));
    RynShader_setUniform_RynColor(shader, "color", RynColor{1, 0, 0, 0.5f});
    EXPECT_FALSE(RynShader_isOpaque(shader));
    RynShader_setUniform_RynColor(shader, "color", RynColor{1, 0, 0, 1});

    // Two opaque black entries keep the shader opaque.
    RynList_RynColor colors = RynListCreateWithCount_RynColor(2, RynColor{0, 0, 0, 1});
    RynList_RynColor_retain(colors);
    RynShader_setUniform_RynList_RynColor(shader, "colors", colors);
    EXPECT_TRUE(RynShader_isOpaque(shader));
    // The second entry's alpha drops to 0.9. Because the shader holds a copy, the list must be set
    // again before the change is seen.
    RynListSetValue_RynColor(colors, RynColor{0, 0, 0, 0.9f}, 2, false);
    RynShader_setUniform_RynList_RynColor(shader, "colors", colors);
    EXPECT_FALSE(RynShader_isOpaque(shader));
    RynShader_setUniform_RynList_RynColor(shader, "colors", nullptr);  // no colours at all isn't opaque either
    EXPECT_FALSE(RynShader_isOpaque(shader));
    // Replacing "colors" with an integer removes the colour list from the entry, so opacity no
    // longer depends on it.
    RynShader_setUniform_RynInteger(shader, "colors", 0);
    EXPECT_TRUE(RynShader_isOpaque(shader));
    RynList_RynColor_release(colors);

    // Either flag alone makes the shader non-opaque, whatever its uniforms hold.
    shader->isTransparent = true;
    EXPECT_FALSE(RynShader_isOpaque(shader));
    shader->isTransparent = false;
    shader->forceNonOpaque = true;
    EXPECT_FALSE(RynShader_isOpaque(shader));
}

TEST_F(RynShaderRecord, NullShadersAreIgnored) {
    // Each call with a null shader returns without effect. Getters give zero, false or null, and
    // retain and release do nothing.
    RynShader_addSource(nullptr, RynMesh_Points, "a", "b", "c");
    RynShader_setUniform_RynReal(nullptr, "x", 1);
    RynShader_setUniform_RynList_RynColor(nullptr, "x", nullptr);
    RynShader_setExpectedOutputPrimitiveCount(nullptr, RynMesh_Points, 3);
    EXPECT_EQ(RynShader_getExpectedOutputPrimitiveCount(nullptr, RynMesh_Points), 0u);
    EXPECT_FALSE(RynShader_isTransformFeedback(nullptr));
    EXPECT_FALSE(RynShader_upload(nullptr, RynMesh_Points, nullptr, nullptr));
    EXPECT_FALSE(RynShader_activate(nullptr, RynMesh_Points, nullptr, nullptr));
    RynShader_deactivate(nullptr, RynMesh_Points, nullptr);
    EXPECT_EQ(RynShader_getJson(nullptr), nullptr);
    RynShader_retain(nullptr);
    RynShader_release(nullptr);
}

TEST_F(RynShaderRecord, JsonNamesTheShaderByItsAddressWithinThisProcess) {
    HeldShader shader(RynShader_make("Json"));
    // The text form is an object whose "pointer" is the shader's address as an integer. The
    // interprocess form is the same text, and reading it back yields the same shader.
    std::string text = takeText(RynShader_getString(shader));
    EXPECT_EQ(text, "{\"pointer\":" + std::to_string(reinterpret_cast<intptr_t>(shader.shader)) + "}");
    EXPECT_EQ(takeText(RynShader_getInterprocessString(shader)), text);
    EXPECT_EQ(RynShader_makeFromString(text.c_str()), shader.shader);
    EXPECT_EQ(takeText(RynShader_getString(nullptr)), "null");

    // A null JSON object and the JSON null both yield no shader.
    EXPECT_EQ(RynShader_makeFromJson(nullptr), nullptr);
    EXPECT_EQ(RynShader_makeFromString("null"), nullptr);
    // An object without "pointer", or a bare string, yields the default shader instead.
    EXPECT_EQ(RynShader_makeFromString("{}"), RynShader_makeDefaultShader());
    EXPECT_EQ(RynShader_makeFromString("\"anything\""), RynShader_makeDefaultShader());
}

// An address from outside is used only when it names a live shader: anything else gives null and a log line.
TEST_F(RynShaderRecord, AForgedOrStalePointerGivesNullWithoutTouchingIt) {
    // The shader is made, then retained and released once, which frees it. Its saved text now
    // names freed memory.
    RynShader gone = RynShader_make("Gone");
    std::string stale = takeText(RynShader_getString(gone));
    RynShader_retain(gone);
    RynShader_release(gone);

    int onTheStack = 0;
    // The cases are a freed shader, a stack address, small integers including zero, a pointer
    // given as a string, and a null pointer. None names a live shader.
    const std::string forged[] = {
        stale,
        "{\"pointer\":" + std::to_string(reinterpret_cast<intptr_t>(&onTheStack)) + "}",
        "{\"pointer\":1}",
        "{\"pointer\":0}",
        "{\"pointer\":\"12345\"}",
        "{\"pointer\":null}",
    };
    for (const std::string &json : forged) {
        // Stderr is captured around each attempt, so each forged value must write its own log
        // line.
        testing::internal::CaptureStderr();
        EXPECT_EQ(RynShader_makeFromString(json.c_str()), nullptr) << json;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Error: Couldn't find a shader at \"pointer\""), std::string::npos) << json << ": " << log;
    }
}

TEST_F(RynShaderRecord, TheSummaryIsTheName) {
    HeldShader shader(RynShader_make("Summary Name"));
    // The summary is the name alone, and a null shader gives "No shader".
    EXPECT_EQ(takeText(RynShader_getSummary(shader)), "Summary Name");
    EXPECT_EQ(takeText(RynShader_getSummary(nullptr)), "No shader");
}

TEST_F(RynShaderRecord, TheDefaultShaderIsOneAndOutlivesEveryRelease) {
    RynShader shader = RynShader_makeDefaultShader();
    ASSERT_NE(shader, nullptr);
    // Repeated calls return one instance, and making a shader from a null shader also maps to it.
    EXPECT_EQ(RynShader_makeDefaultShader(), shader);
    EXPECT_EQ(RynShader_make_RynShader(nullptr), shader);
    EXPECT_STREQ(shader->name, "Default Shader (Checkerboard)");
    // Three releases do not free the default shader: its name and its uniform named "blah" are
    // still readable afterwards.
    for (int i = 0; i < 3; ++i)
        RynShader_release(shader);
    EXPECT_STREQ(shader->name, "Default Shader (Checkerboard)");
    EXPECT_NE(findUniform(shader, "blah"), nullptr);

    HeldShader other(RynShader_make("Other"));
    // Given a non-null shader, make_RynShader returns that same shader.
    EXPECT_EQ(RynShader_make_RynShader(other), other.shader);
}

// A setter on another thread waits while an activation holds the shader.
TEST_F(RynShaderRecord, SettersWaitForTheLockHolder) {
    HeldShader shader(RynShader_make("Locked"));
    // The test takes the shader's lock itself, as an activation would, before starting the setter
    // thread.
    RynDispatchSemaphore_wait(shader->lock, RYN_DISPATCH_TIME_FOREVER);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        RynShader_setUniform_RynReal(shader, "value", 3);
        done = true;
    });
    // The setter can't finish while the lock is held; give it ample opportunity to (wrongly) do so.
    EXPECT_FALSE(ryn::test::waitUntil([&] { return done.load(); }, std::chrono::milliseconds(100)));
    // Releasing the lock lets the setter proceed. The join comes before reading the uniform, so
    // the read sees the finished write.
    RynDispatchSemaphore_signal(shader->lock);
    setter.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(findUniform(shader, "value")->value.real, 3);
}

TEST_F(RynShaderRecord, SamplerHelpers) {
    // A size of 3 gives 1.5, half the input.
    EXPECT_EQ(RynShader_samplerSizeFromRynSize(3), 1.5);
    // Worked: (0.5, 0.25) scaled by 640 by 480 gives (320, 120).
    RynPoint2d rect = RynShader_samplerRectCoordinatesFromNormalizedCoordinates(RynPoint2d{0.5f, 0.25f}, 640, 480);
    EXPECT_EQ(rect.x, 320);
    EXPECT_EQ(rect.y, 120);
}

TEST(RynShaderModule, DetailsAreJsonWithTheTitleAndDependencies) {
    // The module details are a JSON string. Parsing must succeed before its fields are read, and
    // json_object_put frees the parsed tree afterwards.
    json_object *details = json_tokener_parse(RynShader__moduleDetails);
    ASSERT_NE(details, nullptr);
    json_object *title = nullptr, *dependencies = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(details, "title", &title));
    EXPECT_STREQ(json_object_get_string(title), "Graphics Shader");
    ASSERT_TRUE(json_object_object_get_ex(details, "dependencies", &dependencies));
    // The dependency list is pinned to exactly 22 entries.
    EXPECT_EQ(json_object_array_length(dependencies), 22u);
    json_object_put(details);
}

}  // namespace
