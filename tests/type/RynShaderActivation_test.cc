// Compiling, activating and deactivating shaders on the real GL context: programs per primitive, failures and their
// messages, every uniform type as GL receives it, current-program tracking and the automatic uniforms.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "RynHeap.h"
#include "RynLog.h"
#include "RynShader.h"
#include "RynShaderPrivate.h"
#include "RynShaderShaders.h"
#include "RynShaderTestSupport.h"
#include "RynTestSupport.h"
#include "RynTime.h"

namespace {

using ryn::test::drawViewport;
using ryn::test::expectNoGlError;
using ryn::test::expectPixel;
using ryn::test::HeldShader;
using ryn::test::ShaderTestFramebuffer;
using ryn::test::uniformFloats;
using ryn::test::uniformInts;
using ryn::test::uniqueSource;

// A shader with the default vertex stage and this fragment stage for triangles.
RynShader makeFragmentShader(const char *name, const std::string &fragment) {
    // The source is added under RynMesh_IndividualTriangles. The tests show that triangle strips
    // can be uploaded with it while line and point modes have no program.
    RynShader shader = RynShader_make(name);
    RynShader_addSource(shader, RynMesh_IndividualTriangles, nullptr, nullptr, fragment.c_str());
    return shader;
}

// The shader's lock is free: it can be taken at once, and only once.
bool lockIsFree(RynShader shader) {
    // A nonblocking wait that fails means the lock is already held. A second success would mean
    // the semaphore admits more than one holder. Every successful wait is signalled back, so the
    // semaphore ends as it started.
    if (RynDispatchSemaphore_wait(shader->lock, RYN_DISPATCH_TIME_NOW)) return false;
    bool heldTwice = !RynDispatchSemaphore_wait(shader->lock, RYN_DISPATCH_TIME_NOW);
    if (heldTwice) RynDispatchSemaphore_signal(shader->lock);
    RynDispatchSemaphore_signal(shader->lock);
    return !heldTwice;
}

TEST(RynShaderActivation, ACompileErrorGivesNoProgramAndTheNextGoodShaderDraws) {
    // The stray word after vec4(1.) is a syntax error on the fourth line of the fragment source;
    // the expected log text and the issue's line number both come from it.
    HeldShader broken(
        makeFragmentShader("Broken", uniqueSource("#version 120\nvoid main()\n{\n\tgl_FragColor = vec4(1.) oops;\n}")));
    HeldShader good(RynShader_makeUnlitColorShader(RynColor{1, 0, 0, 1}));
    // All GL work runs inside RynGlContext_perform, which passes the context that activation,
    // upload and drawing take.
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 16, 16);
        ASSERT_TRUE(target.complete);

        // Standard error is captured only around the activation, so the checks see just the
        // compiler's message and the missing-program error.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(RynShader_activate(broken, RynMesh_IndividualTriangles, context, nullptr));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Error: Couldn't compile the fragment shader: 0:4("), std::string::npos) << log;
        EXPECT_NE(log.find("Error: 'Broken' doesn't have a program for inputPrimitiveMode 'individualTriangles'."),
                  std::string::npos)
            << log;
        // A failed compile leaves the triangle program's name at 0.
        EXPECT_EQ(broken->triangleProgram.glProgram.programName, 0u);
        // A failed activation must not leave the shader's lock held; otherwise later setters on
        // other threads would wait for ever.
        EXPECT_TRUE(lockIsFree(broken));
        // Deactivating after the failure changes nothing: the lock isn't released a second time.
        RynShader_deactivate(broken, RynMesh_IndividualTriangles, context);
        EXPECT_TRUE(lockIsFree(broken));

        // With an issues object the compiler's message arrives there, with its stage and line.
        RynShaderIssues issues;
        // Uploading again reports through the issues object. The first issue's stage and line
        // match the broken fragment line.
        EXPECT_FALSE(RynShader_upload(broken, RynMesh_IndividualTriangles, context, &issues));
        ASSERT_FALSE(issues.isEmpty());
        EXPECT_EQ(issues.issues()[0].stage, RynShaderIssues::Fragment);
        EXPECT_EQ(issues.issues()[0].line, 4);

        // The broken shader leaves nothing behind that stops the next shader from drawing: the
        // centre pixel comes out red.
        EXPECT_TRUE(drawViewport(context, good));
        expectPixel(target.pixel(8, 8), {255, 0, 0, 255});
        expectNoGlError();
    });
}

TEST(RynShaderActivation, OnlyAFragmentStageDrawsTrianglesThroughTheDefaultVertexStage) {
    HeldShader shader(makeFragmentShader("Coordinates", uniqueSource(R"GLSL(#version 120
varying vec4 fragmentTextureCoordinate;
void main()
{
	gl_FragColor = vec4(fragmentTextureCoordinate.xy, 0., 1.);
}
)GLSL")));
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 64, 64);
        // Uploading for a triangle strip succeeds, although the source was added for individual
        // triangles.
        EXPECT_TRUE(RynShader_upload(shader, RynMesh_TriangleStrip, context, nullptr));
        EXPECT_FALSE(RynShader_isTransformFeedback(shader));
        // Presetting -2, which is neither a location nor GL's -1, shows that each output was
        // written by the call.
        int position = -2, normal = -2, textureCoordinate = -2;
        EXPECT_TRUE(RynShader_getAttributeLocations(shader, RynMesh_IndividualTriangles, context, &position, &normal,
                                                    nullptr, nullptr, &textureCoordinate));
        EXPECT_EQ(position, 0);
        // -1 is GL's value for an attribute the linked program lacks or doesn't use; the default
        // vertex stage gives none for normals here.
        EXPECT_EQ(normal, -1);
        EXPECT_GE(textureCoordinate, 0);

        ASSERT_TRUE(drawViewport(context, shader));
        for (float s : {0.1f, 0.5f, 0.9f})
            for (float t : {0.2f, 0.7f}) {
                // Each pixel is sampled at its centre, where the interpolated coordinate is (x +
                // 0.5) / 64. For example, s = 0.5 gives x = 32 and an expected red of toByte(32.5
                // / 64).
                int x = static_cast<int>(s * 64), y = static_cast<int>(t * 64);
                expectPixel(target.pixel(x, y),
                            {ryn::test::toByte((x + 0.5) / 64), ryn::test::toByte((y + 0.5) / 64), 0, 255});
            }

        // No line program: activation fails and names the mode.
        for (auto [mode, text] : {std::pair{RynMesh_IndividualLines, "individualLines"},
                                  std::pair{RynMesh_LineStrip, "lineStrip"}, std::pair{RynMesh_Points, "points"}}) {
            testing::internal::CaptureStderr();
            // Each line and point mode fails to activate. The error names the mode in the same
            // spelling as the text paired with it.
            EXPECT_FALSE(RynShader_activate(shader, mode, context, nullptr));
            std::string log = testing::internal::GetCapturedStderr();
            EXPECT_NE(log.find(std::string("Error: 'Coordinates' doesn't have a program for inputPrimitiveMode '") +
                               text + "'."),
                      std::string::npos)
                << log;
            // The attribute lookup fails for these modes as well, since there is no program to
            // query.
            EXPECT_FALSE(
                RynShader_getAttributeLocations(shader, mode, context, &position, nullptr, nullptr, nullptr, nullptr));
        }
        // After three failed activations, none has left the lock held.
        EXPECT_TRUE(lockIsFree(shader));
        expectNoGlError();
    });
}

// A fragment stage that uses every uniform, so that none is optimised away.
const char *const everyTypeFragment = R"GLSL(#version 120
uniform bool boolean;
uniform int integer;
uniform float real;
uniform vec2 point2d;
uniform vec3 point3d;
uniform vec4 point4d;
uniform vec4 color;
uniform bool booleans[3];
uniform int integers[3];
uniform float reals[3];
uniform int _reals_length;
uniform vec2 points2d[2];
uniform vec3 points3d[2];
uniform vec4 points4d[2];
uniform vec4 colors[2];
uniform mat2 matrix2;
uniform mat3 matrix3;
uniform mat4 matrix4;
void main()
{
	float sum = float(boolean) + float(integer) + real + point2d.x + point3d.x + point4d.x + color.x;
	for (int i = 0; i < 3; ++i)
		sum += float(booleans[i]) + float(integers[i]) + reals[i];
	for (int i = 0; i < 2; ++i)
		sum += points2d[i].x + points3d[i].x + points4d[i].x + colors[i].x;
	sum += matrix2[1][1] + matrix3[2][2] + matrix4[3][3] + float(_reals_length);
	gl_FragColor = vec4(sum);
}
)GLSL";

// A heap block of floats for a matrix uniform; the caller releases it.
float *makeMatrix(int count) {
    // The block is filled with 1 up to count, so each element read back from GL can be told apart.
    // It is registered with free and then retained; the test releases each matrix after handing it
    // to its setter.
    auto *matrix = static_cast<float *>(malloc(sizeof(float) * count));
    for (int i = 0; i < count; ++i)
        matrix[i] = static_cast<float>(i + 1);
    RynRegisterF(matrix, free, nullptr, 0, nullptr, nullptr);
    RynRetain(matrix);
    return matrix;
}

TEST(RynShaderActivation, UniformsOfEveryTypeReachTheProgram) {
    HeldShader shader(makeFragmentShader("Every Type", uniqueSource(everyTypeFragment)));
    RynShader_setUniform_RynBoolean(shader, "boolean", 1);
    RynShader_setUniform_RynInteger(shader, "integer", 0x100000000LL + 7);  // low 32 bits
    RynShader_setUniform_RynReal(shader, "real", 0.25);
    RynShader_setUniform_RynPoint2d(shader, "point2d", RynPoint2d{1, 2});
    RynShader_setUniform_RynPoint3d(shader, "point3d", RynPoint3d{1, 2, 3});
    RynShader_setUniform_RynPoint4d(shader, "point4d", RynPoint4d{1, 2, 3, 4});
    // GL later receives (0.5, 0.25, 0.125, 0.5): red, green and blue multiplied by the alpha 0.5.
    RynShader_setUniform_RynColor(shader, "color", RynColor{1, 0.5f, 0.25f, 0.5f});

    RynList_RynBoolean booleans = RynListCreate_RynBoolean();
    RynList_RynInteger integers = RynListCreate_RynInteger();
    RynList_RynReal reals = RynListCreate_RynReal();
    RynList_RynPoint2d points2d = RynListCreate_RynPoint2d();
    RynList_RynPoint3d points3d = RynListCreate_RynPoint3d();
    RynList_RynPoint4d points4d = RynListCreate_RynPoint4d();
    RynList_RynColor colors = RynListCreate_RynColor();
    // The booleans alternate 0, 1, 0, the integers are 0, -10, -20 and the reals 0, 0.5, 1. The
    // expected values in the draw are rebuilt with the same formulas.
    for (int i = 0; i < 3; ++i) {
        RynListAppendValue_RynBoolean(booleans, i % 2);
        RynListAppendValue_RynInteger(integers, -10 * i);
        RynListAppendValue_RynReal(reals, 0.5 * i);
    }
    for (int i = 0; i < 2; ++i) {
        float f = static_cast<float>(i + 1);
        RynListAppendValue_RynPoint2d(points2d, RynPoint2d{f, -f});
        RynListAppendValue_RynPoint3d(points3d, RynPoint3d{f, -f, 2 * f});
        RynListAppendValue_RynPoint4d(points4d, RynPoint4d{f, -f, 2 * f, 3 * f});
        RynListAppendValue_RynColor(colors, RynColor{f / 2, 1, 0, 0.5f});
    }
    RynShader_setUniform_RynList_RynBoolean(shader, "booleans", booleans);
    RynShader_setUniform_RynList_RynInteger(shader, "integers", integers);
    RynShader_setUniform_RynList_RynReal(shader, "reals", reals);
    RynShader_setUniform_RynList_RynPoint2d(shader, "points2d", points2d);
    RynShader_setUniform_RynList_RynPoint3d(shader, "points3d", points3d);
    RynShader_setUniform_RynList_RynPoint4d(shader, "points4d", points4d);
    RynShader_setUniform_RynList_RynColor(shader, "colors", colors);
    float *matrix2 = makeMatrix(4), *matrix3 = makeMatrix(9), *matrix4 = makeMatrix(16);
    RynShader_setUniform_mat2(shader, "matrix2", matrix2);
    RynShader_setUniform_mat3(shader, "matrix3", matrix3);
    RynShader_setUniform_mat4(shader, "matrix4", matrix4);
    // The matrices are released before any activation, yet their values still arrive in the
    // program, so the shader must keep what it needs past this release.
    for (float *matrix : {matrix2, matrix3, matrix4})
        RynRelease(matrix);

    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        RynGlProgram program{};
        // Activation fills in the program it made current. The uniform queries below read from it
        // directly.
        ASSERT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(program.programName, shader->triangleProgram.glProgram.programName);
        using F = std::vector<float>;
        using I = std::vector<int>;
        EXPECT_EQ(uniformInts(program, "boolean", 1), I{1});
        // Only the low 32 bits of the 64-bit integer reach GL's int, giving 7.
        EXPECT_EQ(uniformInts(program, "integer", 1), I{7});
        EXPECT_EQ(uniformFloats(program, "real", 1), F{0.25f});
        EXPECT_EQ(uniformFloats(program, "point2d", 2), (F{1, 2}));
        EXPECT_EQ(uniformFloats(program, "point3d", 3), (F{1, 2, 3}));
        EXPECT_EQ(uniformFloats(program, "point4d", 4), (F{1, 2, 3, 4}));
        EXPECT_EQ(uniformFloats(program, "color", 4), (F{0.5f, 0.25f, 0.125f, 0.5f}));
        for (int i = 0; i < 3; ++i) {
            std::string index = "[" + std::to_string(i) + "]";
            EXPECT_EQ(uniformInts(program, "booleans" + index, 1), I{i % 2});
            EXPECT_EQ(uniformInts(program, "integers" + index, 1), I{-10 * i});
            EXPECT_EQ(uniformFloats(program, "reals" + index, 1), F{0.5f * i});
        }
        // No setter named _reals_length. Setting the list filled it with the list's length, 3.
        EXPECT_EQ(uniformInts(program, "_reals_length", 1), I{3});
        for (int i = 0; i < 2; ++i) {
            std::string index = "[" + std::to_string(i) + "]";
            float f = static_cast<float>(i + 1);
            EXPECT_EQ(uniformFloats(program, "points2d" + index, 2), (F{f, -f}));
            EXPECT_EQ(uniformFloats(program, "points3d" + index, 3), (F{f, -f, 2 * f}));
            EXPECT_EQ(uniformFloats(program, "points4d" + index, 4), (F{f, -f, 2 * f, 3 * f}));
            // Each colour is premultiplied: (f / 2) * 0.5 = f / 4, 1 * 0.5 = 0.5, 0 and alpha 0.5.
            EXPECT_EQ(uniformFloats(program, "colors" + index, 4), (F{f / 4, 0.5f, 0, 0.5f}));  // premultiplied
        }
        EXPECT_EQ(uniformFloats(program, "matrix2", 4), (F{1, 2, 3, 4}));
        EXPECT_EQ(uniformFloats(program, "matrix3", 9), (F{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(uniformFloats(program, "matrix4", 16)[15], 16);
        // Deactivation releases the lock taken by activation, which is what lockIsFree confirms
        // next.
        RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
        EXPECT_TRUE(lockIsFree(shader));
        expectNoGlError();
    });
}

// A list's length reaches "_name_length", which LIST_LENGTH(name) stands for; the draw averages the list.
TEST(RynShaderActivation, AListAndItsLengthDrawTogether) {
    HeldShader shader(makeFragmentShader("Weights", uniqueSource(R"GLSL(#version 120
uniform float weights[3];
uniform int _weights_length;
void main()
{
	float sum = 0.;
	for (int i = 0; i < 3; ++i)
		if (i < LIST_LENGTH(weights))
			sum += weights[i];
	gl_FragColor = vec4(sum / float(LIST_LENGTH(weights)), float(LIST_LENGTH(weights)) / 4., 0., 1.);
}
)GLSL")));
    // With all three weights the red channel is their average, (0.2 + 0.4 + 0.6) / 3 = 0.4, and
    // green is the length 3 / 4 = 0.75.
    RynList_RynReal weights = RynListCreate_RynReal();
    for (double weight : {0.2, 0.4, 0.6})
        RynListAppendValue_RynReal(weights, weight);
    RynShader_setUniform_RynList_RynReal(shader, "weights", weights);
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        ASSERT_TRUE(drawViewport(context, shader));
        expectPixel(target.pixel(1, 1), {ryn::test::toByte(0.4), ryn::test::toByte(0.75), 0, 255});

        // Fewer elements: the length follows.
        RynList_RynReal two = RynListSubset_RynReal(weights, 1, 2);
        RynShader_setUniform_RynList_RynReal(shader, "weights", two);
        ASSERT_TRUE(drawViewport(context, shader));
        expectPixel(target.pixel(1, 1), {ryn::test::toByte(0.3), ryn::test::toByte(0.5), 0, 255});
        expectNoGlError();
    });
}

TEST(RynShaderActivation, ValuesTheProgramLacksAreSkippedWithADebugWarning) {
    HeldShader shader(makeFragmentShader(
        "Lacking", uniqueSource("#version 120\nuniform float used;\nvoid main() { gl_FragColor = vec4(used); }\n")));
    RynShader_setUniform_RynReal(shader, "used", 0.5);
    // Neither absent nor absentList exists in the program. A null list is still recorded as a
    // value under its name.
    RynShader_setUniform_RynReal(shader, "absent", 1);
    RynShader_setUniform_RynList_RynReal(shader, "absentList", nullptr);
    // Types no setter makes: texts aren't uniforms, and lists of texts have no GL form.
    RynShaderUniform nothing{};
    // The raw setter stores the type name RynText under used2, a name the program lacks, so it too
    // is skipped with the warning.
    ryn::shader::setUniform(shader, "used2", "RynText", nothing);
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        RynLog_setDebugEnabled(true);
        testing::internal::CaptureStderr();
        bool drawn = drawViewport(context, shader);
        std::string log = testing::internal::GetCapturedStderr();
        RynLog_setDebugEnabled(false);
        ASSERT_TRUE(drawn);
        // The uniform used is 0.5, written to all four channels, which gives 128 each.
        expectPixel(target.pixel(1, 1), {128, 128, 128, 128});
        for (const char *name : {"absent", "absentList", "used2"})
            EXPECT_NE(log.find(std::string("Warning: Shader 'Lacking' has a value for '") + name +
                               "', but the linked program has no uniform by that name."),
                      std::string::npos)
                << log;

        testing::internal::CaptureStderr();
        drawViewport(context, shader);
        log = testing::internal::GetCapturedStderr();
        // The same draw without debug logging prints no warning, although the skipped values
        // remain.
        EXPECT_EQ(log.find("Warning"), std::string::npos) << log;  // only with debug logging
        expectNoGlError();
    });

    HeldShader textShader(
        makeFragmentShader("Texts", uniqueSource("#version 120\nuniform float words;\nuniform float lines[2];\n"
                                                 "void main() { gl_FragColor = vec4(words + lines[1]); }\n")));
    // words exists in the program, but type RynText has no GL form, so it logs an error. The list
    // type draws only a warning, and the draw still succeeds.
    ryn::shader::setUniform(textShader, "words", "RynText", nothing);
    ryn::shader::setUniform(textShader, "lines", "RynList_RynText", nothing);
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        RynLog_setDebugEnabled(true);
        testing::internal::CaptureStderr();
        bool drawn = drawViewport(context, textShader);
        std::string log = testing::internal::GetCapturedStderr();
        RynLog_setDebugEnabled(false);
        EXPECT_TRUE(drawn);
        EXPECT_NE(log.find("Error: Unknown type RynText for 'words'"), std::string::npos) << log;
        EXPECT_NE(log.find("Warning: Shader 'Texts' has unknown type 'RynList_RynText' for uniform 'lines'."),
                  std::string::npos)
            << log;
        expectNoGlError();
    });
}

// Asks GL which program is current; 0 means none.
GLuint currentProgram() {
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return static_cast<GLuint>(program);
}

// The context remembers the program a shader made current; only a change of program calls glUseProgram.
TEST(RynShaderActivation, ActivationMakesTheProgramCurrentOnlyWhenItChanges) {
    HeldShader first(RynShader_makeUnlitColorShader(RynColor{1, 0, 0, 1}));
    HeldShader second(makeFragmentShader("Second", uniqueSource("#version 120\nvoid main() { gl_FragColor = "
                                                                "vec4(0., 1., 0., 1.); }\n")));
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        // Resetting first clears any program remembered from earlier work on this context, so the
        // first activation calls glUseProgram.
        RynShader_resetContext(context);
        RynGlProgram a{}, b{};
        ASSERT_TRUE(RynShader_activate(first, RynMesh_IndividualTriangles, context, &a));
        EXPECT_EQ(currentProgram(), a.programName);
        RynShader_deactivate(first, RynMesh_IndividualTriangles, context);

        // Someone else changes the program: the shader doesn't know, so the same activation doesn't call glUseProgram.
        glUseProgram(0);
        ASSERT_TRUE(RynShader_activate(first, RynMesh_IndividualTriangles, context, &a));
        EXPECT_EQ(currentProgram(), 0u);
        RynShader_deactivate(first, RynMesh_IndividualTriangles, context);
        // Its uniforms went nowhere (no program was current): that is the error GL reports.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
        // All pending errors are drained, so the final expectNoGlError covers only the calls that
        // follow.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Told about it, the next activation makes its program current again.
        RynShader_resetContext(context);
        ASSERT_TRUE(RynShader_activate(first, RynMesh_IndividualTriangles, context, &a));
        EXPECT_EQ(currentProgram(), a.programName);
        RynShader_deactivate(first, RynMesh_IndividualTriangles, context);

        // Alternating shaders each make their program current.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(RynShader_activate(second, RynMesh_IndividualTriangles, context, &b));
            EXPECT_EQ(currentProgram(), b.programName);
            RynShader_deactivate(second, RynMesh_IndividualTriangles, context);
            ASSERT_TRUE(RynShader_activate(first, RynMesh_IndividualTriangles, context, &a));
            EXPECT_EQ(currentProgram(), a.programName);
            RynShader_deactivate(first, RynMesh_IndividualTriangles, context);
        }
        EXPECT_NE(a.programName, b.programName);
        // Resetting also makes program 0 current, as the next check shows.
        RynShader_resetContext(context);
        EXPECT_EQ(currentProgram(), 0u);
        expectNoGlError();
    });
}

TEST(RynShaderActivation, FrameIndexTimeDeltaAndDateFollowTheActivations) {
    HeldShader shader(makeFragmentShader("Clock", uniqueSource(R"GLSL(#version 120
uniform float TIMEDELTA;
uniform vec4 DATE;
uniform int FRAMEINDEX;
void main()
{
	gl_FragColor = vec4(TIMEDELTA, DATE.x + DATE.w, float(FRAMEINDEX), 1.);
}
)GLSL")));
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        struct Activation {
            double before, after;
            float timeDelta;
            std::vector<float> date;
            int frameIndex;
        };
        auto activate = [&] {
            Activation a{};
            RynGlProgram program{};
            // The log clock is read just before and just after activation; those readings bound
            // the time delta the activation records.
            a.before = RynLogGetElapsedTime();
            EXPECT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, &program));
            a.after = RynLogGetElapsedTime();
            a.timeDelta = uniformFloats(program, "TIMEDELTA", 1)[0];
            a.date = uniformFloats(program, "DATE", 4);
            a.frameIndex = uniformInts(program, "FRAMEINDEX", 1)[0];
            RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
            return a;
        };
        Activation first = activate();
        Activation second = activate();
        Activation third = activate();

        EXPECT_EQ(first.frameIndex, 0);
        EXPECT_EQ(second.frameIndex, 1);
        EXPECT_EQ(third.frameIndex, 2);
        // The count rises by one for each successful activation, and FRAMEINDEX is the count
        // before it.
        EXPECT_EQ(shader->activationCount, 3u);
        // The first activation counts from the log clock's origin; later ones from the activation before.
        EXPECT_GE(first.timeDelta, static_cast<float>(first.before) * 0.999f);
        EXPECT_LE(first.timeDelta, static_cast<float>(first.after) * 1.001f);
        EXPECT_GE(second.timeDelta, static_cast<float>(second.before - first.after) * 0.999f);
        EXPECT_LE(second.timeDelta, static_cast<float>(second.after - first.before) * 1.001f + 1e-6f);

        // DATE is (year, month, day, seconds since midnight) of the local calendar.
        int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
        double seconds = 0;
        ASSERT_TRUE(RynTime_getComponents(RynTime_getCurrent(), &year, nullptr, &month, &day, nullptr, nullptr, &hour,
                                          &minute, &seconds));
        double sinceMidnight = static_cast<double>(hour * 3600 + minute * 60) + seconds;
        // The date checks are skipped in the first ten seconds after midnight, where the day could
        // change between the activation and this reading.
        if (sinceMidnight > 10) {  // not across midnight
            EXPECT_EQ(third.date[0], static_cast<float>(year));
            EXPECT_EQ(third.date[1], static_cast<float>(month));
            EXPECT_EQ(third.date[2], static_cast<float>(day));
            // Seconds since midnight must agree within five seconds of the activation's value.
            EXPECT_NEAR(third.date[3], sinceMidnight, 5);
        }
        expectNoGlError();
    });
}

// Between activation and deactivation the shader is the drawer's: a setter on another thread waits for the draw.
TEST(RynShaderActivation, SettersOnOtherThreadsWaitUntilTheDrawIsOver) {
    HeldShader shader(RynShader_makeUnlitColorShader(RynColor{1, 0, 0, 1}));
    RynGlContext_perform([&](RynGlContext context) {
        ShaderTestFramebuffer target(context, 4, 4);
        ASSERT_TRUE(RynShader_activate(shader, RynMesh_IndividualTriangles, context, nullptr));
        // The flag is atomic because the setter thread writes it while this thread polls it.
        std::atomic<bool> set{false};
        std::thread setter([&] {
            RynShader_setUniform_RynColor(shader, "color", RynColor{0, 1, 0, 1});
            set = true;
        });
        // It can't finish while the shader is active; give it ample opportunity to (wrongly) do so.
        EXPECT_FALSE(ryn::test::waitUntil([&] { return set.load(); }, std::chrono::milliseconds(100)));
        // Deactivation frees the lock, so the setter can finish. Joining before the check makes
        // sure it has.
        RynShader_deactivate(shader, RynMesh_IndividualTriangles, context);
        setter.join();
        EXPECT_TRUE(set);
        ASSERT_TRUE(drawViewport(context, shader));
        // The next draw uses the setter's colour, so the value set during the blocked call was
        // kept.
        expectPixel(target.pixel(1, 1), {0, 255, 0, 255});
        expectNoGlError();
    });
}

}  // namespace
