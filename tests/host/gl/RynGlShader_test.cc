/*
 * Tests building shaders with RynGlShader_use and programs with RynGlProgram_use inside
 * RynGlContext_perform. A compile or link failure returns 0. It is reported as RynShaderIssues
 * entries with a stage, a line and a message, or written to stderr when no issues object is
 * passed. Successful shaders are cached by source text and stage, and successful programs by their
 * inputs. Sources first pass through an include step that expands each named snippet only once and
 * keeps the line numbers as written. The later tests draw into a TestFramebuffer, or capture
 * vertex outputs, to show that the built programs really run, including the geometry snippets and
 * a program with no fragment stage.
 */
#include <gtest/gtest.h>

#include <string>

#include "GlTestSupport.h"
#include "RynGlInfoLog.h"
#include "RynGlShader.h"
#include "RynGlSnippets.h"

namespace {

using ryn::test::expectPixel;
using ryn::test::TestFramebuffer;

// Passes the position attribute straight to gl_Position; the program test checks that this
// attribute links at location 0.
const char *const passThroughVertex =
    "#version 120\n"
    "attribute vec4 position;\n"
    "void main() { gl_Position = position; }\n";

// A column-major identity matrix, so the modelview, projection and camera-inverse uniforms leave
// the geometry test's positions as given.
const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A source no other test compiles, so the shader cache can't answer for the compiler.
std::string uniqueSource(const std::string &body) {
    // The counter is shared by every call in the process and is incremented before use, so the
    // first source ends in "// 1". The comment goes after the body, so the body's own line numbers
    // are unchanged.
    static int counter = 0;
    return body + "\n// " + std::to_string(++counter) + "\n";
}

TEST(RynGlShader, ACompileErrorGivesTheCompilersMessageAsAnIssueWithItsLine) {
    RynGlContext_perform([](RynGlContext context) {
        std::string source = uniqueSource("#version 120\nvoid main()\n{\n\tgl_FragColor = vec4(1.) oops;\n}");
        RynShaderIssues issues;
        EXPECT_EQ(RynGlShader_use(context, GL_FRAGMENT_SHADER, source.c_str(), &issues), 0u);
        ASSERT_FALSE(issues.isEmpty());
        EXPECT_EQ(issues.issues()[0].stage, RynShaderIssues::Fragment);
        EXPECT_EQ(issues.issues()[0].line, 4);
        EXPECT_NE(issues.issues()[0].message.find("syntax error"), std::string::npos) << issues.text();

        // Failures aren't cached: asking again reports again, here through the log.
        testing::internal::CaptureStderr();
        // With a null issues pointer, the same failure goes to stderr after the stage name,
        // keeping the compiler's 0:line( form.
        EXPECT_EQ(RynGlShader_use(context, GL_FRAGMENT_SHADER, source.c_str(), nullptr), 0u);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Error: Couldn't compile the fragment shader: 0:4("), std::string::npos) << log;
        EXPECT_NE(log.find("syntax error"), std::string::npos) << log;
    });
}

TEST(RynGlShader, CompilerLogLinesGiveTheirLineNumbersInEveryCommonForm) {
    // Each row gives one compiler log line, the line number expected from it, and the message left
    // once the prefix and the number are stripped.
    const struct {
        const char *line;
        int number;
        const char *message;
    } cases[] = {
        {"0:12(5): error: syntax error", 12, "error: syntax error"},
        {"ERROR: 0:7: 'x' : undeclared identifier", 7, "'x' : undeclared identifier"},
        {"WARNING: 0:3: unused", 3, "unused"},
        {"0(42) : error C0000: syntax error", 42, "error C0000: syntax error"},
        {"error: linking failed", RynShaderIssues::NoLine, "error: linking failed"},
        {"0:99999999999(1): error: huge", RynShaderIssues::NoLine, "error: huge"},
    };
    for (const auto &c : cases) {
        RynShaderIssues issues;
        // Two newlines follow each log line, and the size check of 1 shows that blank lines yield
        // no issue. In the last case the number doesn't fit an int, so it gives NoLine rather than
        // a wrapped value, yet its prefix is still stripped.
        ryn::gl::addLogIssues(std::string(c.line) + "\n\n", RynShaderIssues::Vertex, issues);
        ASSERT_EQ(issues.issues().size(), 1u) << c.line;
        EXPECT_EQ(issues.issues()[0].line, c.number) << c.line;
        EXPECT_EQ(issues.issues()[0].message, c.message) << c.line;
        EXPECT_EQ(issues.issues()[0].stage, RynShaderIssues::Vertex);
    }
}

TEST(RynGlShader, ShadersAreCachedBySourceAndStage) {
    RynGlContext_perform([](RynGlContext context) {
        std::string source = uniqueSource("#version 120\nvoid main() { gl_FragColor = vec4(1.); }");
        GLuint first = RynGlShader_use(context, GL_FRAGMENT_SHADER, source.c_str(), nullptr);
        ASSERT_NE(first, 0u);
        // The same text and stage give back the same name. One trailing space makes a different
        // source and so a new shader, which shows the cache keys on the whole text.
        EXPECT_EQ(RynGlShader_use(context, GL_FRAGMENT_SHADER, source.c_str(), nullptr), first);
        std::string other = source + " ";
        GLuint second = RynGlShader_use(context, GL_FRAGMENT_SHADER, other.c_str(), nullptr);
        EXPECT_NE(second, 0u);
        EXPECT_NE(second, first);
        // A null source gives 0 rather than a shader.
        EXPECT_EQ(RynGlShader_use(context, GL_FRAGMENT_SHADER, nullptr, nullptr), 0u);
    });
}

TEST(RynGlShader, IncludesExpandOnceAndKeepLineNumbers) {
    RynGlContext_perform([](RynGlContext context) {
        // The same snippet twice, and one that includes another (lighting doesn't, projection is plain).
        std::string twice = uniqueSource(
            "#version 120\n"
            "include(RynGlslAlpha)\n"
            "include(RynGlslAlpha)\n"
            "include(RynGlslHsl)\n"
            "void main() { gl_FragColor = RynGlsl_premultiply(vec4(RynGlsl_hslToRgb(vec3(0., 1., .5)), .5)); }");
        RynShaderIssues issues;
        GLuint fragment = RynGlShader_use(context, GL_FRAGMENT_SHADER, twice.c_str(), &issues);
        ASSERT_NE(fragment, 0u) << issues.text();
        GLuint vertex = RynGlShader_use(context, GL_VERTEX_SHADER, passThroughVertex, nullptr);
        RynGlProgram program = RynGlProgram_use(context, "hsl", vertex, 0, fragment, 0, 1, &issues);
        ASSERT_NE(program.programName, 0u) << issues.text();
        TestFramebuffer target(context, 4, 4);
        ryn::test::drawFullViewport(context, program.programName);
        // HSL (0, 1, .5) is pure red. Premultiplied with alpha .5 it becomes (.5, 0, 0, .5), which
        // reads back as 128, 0, 0, 128.
        expectPixel(target.pixel(1, 1), {128, 0, 0, 128});

        // An error after an include is reported at its own line of the source as written.
        std::string broken = uniqueSource(
            "#version 120\ninclude(RynGlslRandom)\ninclude(RynGlslNoise3D)\nvoid main()\n{\n\tgl_FragColor = vec4(1.) "
            "oops;\n}");
        RynShaderIssues brokenIssues;
        EXPECT_EQ(RynGlShader_use(context, GL_FRAGMENT_SHADER, broken.c_str(), &brokenIssues), 0u);
        ASSERT_FALSE(brokenIssues.isEmpty());
        EXPECT_EQ(brokenIssues.issues()[0].line, 6) << brokenIssues.text();
    });
}

TEST(RynGlShader, AnUnknownIncludeIsAnIssue) {
    RynGlContext_perform([](RynGlContext context) {
        std::string source = uniqueSource("#version 120\n\ninclude(RynGlslNoSuchThing)\nvoid main() {}");
        RynShaderIssues issues;
        EXPECT_EQ(RynGlShader_use(context, GL_FRAGMENT_SHADER, source.c_str(), &issues), 0u);
        ASSERT_EQ(issues.issues().size(), 1u);
        EXPECT_EQ(issues.issues()[0].line, 3);
        EXPECT_EQ(issues.issues()[0].message, "Couldn't find include file \"RynGlslNoSuchThing\".");
    });
}

TEST(RynGlShader, EverySnippetCompilesInItsStage) {
    // Six snippets are tried in the cases below and two in the geometry loop, making the 8 names,
    // so adding a snippet fails this count until it is tested here.
    ASSERT_EQ(ryn::gl::snippetNames().size(), 8u);
    const struct {
        const char *snippet;
        GLenum stage;
        const char *use;
    } cases[] = {
        {"RynGlslProjection", GL_VERTEX_SHADER, "gl_Position = RynGlsl_projectPosition(vec4(0.));"},
        {"RynGlslAlpha", GL_FRAGMENT_SHADER,
         "vec4 c = RynGlsl_unpremultiply(RynGlsl_sample(s, vec2(0.)) + RynGlsl_sampleRect(r, vec2(0.))); "
         "RynGlsl_discardInvisible(c); gl_FragColor = c;"},
        {"RynGlslRandom", GL_FRAGMENT_SHADER,
         "gl_FragColor = vec4(RynGlsl_random1D1D(1.) + RynGlsl_random2D1D(vec2(1.)) + RynGlsl_random3D1D(vec3(1.)), "
         "RynGlsl_random2D2D(vec2(1.)).x, RynGlsl_random2D3D(vec2(1.)).y, RynGlsl_random3D3D(vec3(1.)).z);"},
        {"RynGlslHsl", GL_FRAGMENT_SHADER, "gl_FragColor = vec4(RynGlsl_rgbToHsl(RynGlsl_hslToRgb(vec3(.5))), 1.);"},
        {"RynGlslLighting", GL_FRAGMENT_SHADER,
         "vec3 a, d, s; calculateLighting(10., vec4(1.), vec3(0.), vec3(0., 0., 1.), a, d, s); "
         "gl_FragColor = vec4(a + d + s, 1.);"},
        {"RynGlslNoise3D", GL_FRAGMENT_SHADER,
         "gl_FragColor = vec4(RynGlsl_snoise3D1D(vec3(1.)), RynGlsl_snoise3D2DFractal(vec3(1.), 3, .5, 2.).x, "
         "RynGlsl_snoise3D3DFractal(vec3(1.), 3, .5, 2.).z, RynGlsl_snoise3D1DFractal(vec3(1.), 2, .5, 2.));"},
    };
    RynGlContext_perform([&](RynGlContext context) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.snippet);
            std::string source = std::string("#version 120\nuniform sampler2D s;\nuniform sampler2DRect r;\ninclude(") +
                                 c.snippet + ")\nvoid main() { " + c.use + " }\n";
            RynShaderIssues issues;
            EXPECT_NE(RynGlShader_use(context, c.stage, source.c_str(), &issues), 0u) << issues.text();
        }
        // The geometry snippets are expected to compile both without a #version line and with one.
        for (const char *geometry : {"include(trianglePoint)", "#version 120\ninclude(triangleLine)"}) {
            RynShaderIssues issues;
            EXPECT_NE(RynGlShader_use(context, GL_GEOMETRY_SHADER_EXT, geometry, &issues), 0u) << issues.text();
        }
    });
}

TEST(RynGlProgram, ProgramsAreCachedAndDrawWithTheirUniforms) {
    RynGlContext_perform([](RynGlContext context) {
        std::string fragmentSource =
            uniqueSource("#version 120\nuniform vec4 color;\nvoid main() { gl_FragColor = color; }");
        GLuint vertex = RynGlShader_use(context, GL_VERTEX_SHADER, passThroughVertex, nullptr);
        GLuint fragment = RynGlShader_use(context, GL_FRAGMENT_SHADER, fragmentSource.c_str(), nullptr);
        RynShaderIssues issues;
        RynGlProgram program = RynGlProgram_use(context, "solid", vertex, 0, fragment, 0, 1, &issues);
        ASSERT_NE(program.programName, 0u) << issues.text();
        // A linked program comes with a uniform-location table, and a clean link leaves the issues
        // empty.
        EXPECT_NE(program.uniformLocations, nullptr);
        EXPECT_TRUE(issues.isEmpty());

        // Identical arguments return the cached program, down to the same table pointer, while a
        // fragment shader that differs by one space gives a new program.
        RynGlProgram again = RynGlProgram_use(context, "solid", vertex, 0, fragment, 0, 1, nullptr);
        EXPECT_EQ(again.programName, program.programName);
        EXPECT_EQ(again.uniformLocations, program.uniformLocations);
        GLuint otherFragment = RynGlShader_use(context, GL_FRAGMENT_SHADER, (fragmentSource + " ").c_str(), nullptr);
        EXPECT_NE(RynGlProgram_use(context, "solid", vertex, 0, otherFragment, 0, 1, nullptr).programName,
                  program.programName);

        // The location matches GL's own lookup and is the same when asked again. An unknown name,
        // or a program with no name and no table, gives -1.
        GLint location = RynGlProgram_getUniformLocation(program, "color");
        EXPECT_EQ(location, glGetUniformLocation(program.programName, "color"));
        EXPECT_EQ(RynGlProgram_getUniformLocation(program, "color"), location);
        EXPECT_EQ(RynGlProgram_getUniformLocation(program, "absent"), -1);
        EXPECT_EQ(RynGlProgram_getUniformLocation({0, nullptr}, "color"), -1);
        EXPECT_EQ(glGetAttribLocation(program.programName, "position"), 0);

        TestFramebuffer target(context, 8, 8);
        ASSERT_TRUE(target.complete);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program.programName);
        // The components 0.2, 0.4 and 0.6 scale by 255 to 51, 102 and 153, the bytes every sampled
        // pixel must show.
        glUniform4f(location, 0.2f, 0.4f, 0.6f, 1.0f);
        ryn::test::drawFullViewport(context, program.programName);
        for (auto [x, y] : {std::pair{0, 0}, {7, 7}, {3, 5}})
            expectPixel(target.pixel(x, y), {51, 102, 153, 255});
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

TEST(RynGlProgram, ALinkErrorIsAProgramIssue) {
    RynGlContext_perform([](RynGlContext context) {
        // The uniform shared is a vec2 in the vertex stage and a float in the fragment stage. Each
        // shader compiles on its own, so the clash only shows at link time and is tagged Program.
        std::string vertexSource = uniqueSource(
            "#version 120\nattribute vec4 position;\nuniform vec2 shared;\n"
            "void main() { gl_Position = position + shared.xxxx; }");
        std::string fragmentSource =
            uniqueSource("#version 120\nuniform float shared;\nvoid main() { gl_FragColor = vec4(shared); }");
        GLuint vertex = RynGlShader_use(context, GL_VERTEX_SHADER, vertexSource.c_str(), nullptr);
        GLuint fragment = RynGlShader_use(context, GL_FRAGMENT_SHADER, fragmentSource.c_str(), nullptr);
        ASSERT_NE(vertex, 0u);
        ASSERT_NE(fragment, 0u);
        RynShaderIssues issues;
        EXPECT_EQ(RynGlProgram_use(context, "mismatch", vertex, 0, fragment, 0, 1, &issues).programName, 0u);
        ASSERT_FALSE(issues.isEmpty());
        EXPECT_EQ(issues.issues()[0].stage, RynShaderIssues::Program);
        EXPECT_NE(issues.text().find("shared"), std::string::npos) << issues.text();

        testing::internal::CaptureStderr();
        // The failed link isn't kept: asking again links again and, with no issues object, logs
        // the program's name to stderr.
        EXPECT_EQ(RynGlProgram_use(context, "mismatch", vertex, 0, fragment, 0, 1, nullptr).programName, 0u);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: Couldn't link 'mismatch'"), std::string::npos);
    });
}

// Points and lines become triangles through the geometry snippets, with the triangles' fragment stage.
TEST(RynGlProgram, GeometrySnippetsDrawPointsAndLinesAsTriangles) {
    // Hands positionForGeometry and textureCoordinateForGeometry to the geometry stage. The
    // texture coordinate is x + .5, so x from -.5 to .5 maps it to 0 to 1.
    const char *vertexSource =
        "#version 120\n"
        "attribute vec4 position;\n"
        "uniform mat4 modelviewMatrix;\n"
        "varying vec4 positionForGeometry;\n"
        "varying vec4 textureCoordinateForGeometry;\n"
        "void main() { positionForGeometry = modelviewMatrix * position; textureCoordinateForGeometry = "
        "vec4(position.x + .5); "
        "gl_Position = position; }\n";
    // Reads fragmentTextureCoordinate, the varying the geometry snippets write, and shows its s
    // and t as red and green.
    const char *fragmentSource =
        "#version 120\n"
        "varying vec4 fragmentTextureCoordinate;\n"
        "void main() { gl_FragColor = vec4(fragmentTextureCoordinate.xy, 0., 1.); }\n";
    // A point at the origin with half size .5 and a line along x from -.5 to .5 with half size .25
    // both cover the target's centre.
    const struct {
        const char *geometry;
        unsigned int mode;
        GLenum primitive;
        std::vector<float> positions;
        float halfSize;
    } cases[] = {
        {"include(trianglePoint)", 5, GL_POINTS, {0, 0, 0, 1}, .5f},
        {"include(triangleLine)", 3, GL_LINES, {-.5f, 0, 0, 1, .5f, 0, 0, 1}, .25f},
    };
    RynGlContext_perform([&](RynGlContext context) {
        GLuint vertex = RynGlShader_use(context, GL_VERTEX_SHADER, vertexSource, nullptr);
        GLuint fragment = RynGlShader_use(context, GL_FRAGMENT_SHADER, fragmentSource, nullptr);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.geometry);
            RynShaderIssues issues;
            GLuint geometry = RynGlShader_use(context, GL_GEOMETRY_SHADER_EXT, c.geometry, &issues);
            ASSERT_NE(geometry, 0u) << issues.text();
            RynGlProgram program =
                RynGlProgram_use(context, "expanded", vertex, geometry, fragment, c.mode, 2, &issues);
            ASSERT_NE(program.programName, 0u) << issues.text();

            TestFramebuffer target(context, 8, 8);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glUseProgram(program.programName);
            // With identity matrices, the shapes land at the positions given in the buffer.
            for (const char *matrix : {"modelviewMatrix", "projectionMatrix", "cameraMatrixInverse"})
                glUniformMatrix4fv(RynGlProgram_getUniformLocation(program, matrix), 1, GL_FALSE, identity);
            glUniform1f(RynGlProgram_getUniformLocation(program, "primitiveHalfSize"), c.halfSize);

            GLuint buffer = 0, vertexArray = 0;
            // The vertex array and buffer are made and deleted within each case, so no binding
            // carries into the next case.
            glGenVertexArrays(1, &vertexArray);
            glBindVertexArray(vertexArray);
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.positions.size() * sizeof(float)),
                         c.positions.data(), GL_STATIC_DRAW);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
            glDrawArrays(c.primitive, 0, static_cast<GLsizei>(c.positions.size() / 4));
            glBindVertexArray(0);
            glDeleteVertexArrays(1, &vertexArray);
            glDeleteBuffers(1, &buffer);
            glUseProgram(0);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

            // The middle is covered; the corners (beyond the half size) are not.
            auto middle = target.pixel(4, 4);
            // Pixel centres of the 8x8 target sit at NDC (x + .5) / 4 - 1. Pixel 4 is at .125,
            // while pixels 0 and 7 are at -.875 and .875, outside both shapes.
            EXPECT_EQ(middle[3], 255);
            EXPECT_EQ(target.pixel(0, 0)[3], 0);
            EXPECT_EQ(target.pixel(7, 7)[3], 0);
            if (c.primitive == GL_POINTS) {
                // Texture coordinates run over the square: high in the top right, low in the bottom left.
                EXPECT_GT(target.pixel(5, 5)[0], target.pixel(2, 2)[0]);
                EXPECT_GT(target.pixel(5, 5)[1], target.pixel(2, 2)[1]);
            } else {
                // Along the line s follows the vertices' coordinate; across it t runs from 0 to 1.
                EXPECT_GT(target.pixel(5, 4)[0], target.pixel(2, 4)[0]);
                // Rows 3 and 4 sit at y -.125 and .125, both within the line's half width of .25,
                // so t differs between them.
                EXPECT_GT(target.pixel(4, 4)[1], target.pixel(4, 3)[1]);
            }
        }
    });
}

TEST(RynGlProgram, WithoutAFragmentStageTheProgramCapturesItsOutputs) {
    const char *vertexSource =
        "#version 120\n"
        "attribute vec4 position;\n"
        "varying vec4 outPosition;\n"
        "varying vec4 unrelated;\n"
        "void main() { outPosition = position * 2.; unrelated = position; gl_Position = position; }\n";
    RynGlContext_perform([&](RynGlContext context) {
        GLuint vertex = RynGlShader_use(context, GL_VERTEX_SHADER, vertexSource, nullptr);
        RynShaderIssues issues;
        // A fragment shader of 0 makes this a capture program. Only one of the two varyings is
        // captured, and the doubled output below shows it is outPosition.
        RynGlProgram program = RynGlProgram_use(context, "feedback", vertex, 0, 0, 5, 1, &issues);
        ASSERT_NE(program.programName, 0u) << issues.text();
        GLint captured = 0;
        glGetProgramiv(program.programName, GL_TRANSFORM_FEEDBACK_VARYINGS, &captured);
        EXPECT_EQ(captured, 1);

        // Without a window there's no default framebuffer; drawing needs one, even with rasterising off.
        TestFramebuffer target(context, 1, 1);
        const float input[] = {1, 2, 3, 4, 5, 6, 7, 8};
        GLuint buffers[2], vertexArray = 0;
        glGenBuffers(2, buffers);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof input, input, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        // glBindBufferBase also binds the general GL_TRANSFORM_FEEDBACK_BUFFER point, so the
        // following glBufferData and the later glGetBufferSubData act on buffers[1].
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizeof input, nullptr, GL_STATIC_READ);
        glUseProgram(program.programName);
        // Rasterising is switched off so the draw only feeds the capture; it is switched back on
        // before the checks.
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        // Two vec4 points go in, so eight floats come back, each twice its input: 1 becomes 2 and
        // 8 becomes 16.
        glDrawArrays(GL_POINTS, 0, 2);
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        glUseProgram(0);
        float output[8] = {};
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof output, output);
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(output[i], input[i] * 2) << i;
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(2, buffers);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

}  // namespace
