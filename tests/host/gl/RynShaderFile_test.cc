#include <gtest/gtest.h>

#include <string>

#include "GlTestSupport.h"
#include "RynGlShader.h"
#include "RynShaderFile.h"

namespace {

using ryn::test::expectPixel;
using ryn::test::TestFramebuffer;

// A 4×4 identity matrix. It is uploaded as the modelview, projection and inverse camera matrices
// so the quad's clip-space corners pass through the vertex shader unchanged.
const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// What the shader module does with an image placeholder once it knows the image's target.
std::string declareImage(std::string source, const std::string &name, const char *samplerType) {
    // The placeholder is matched without its trailing semicolon, so the header's `;` survives the
    // replacement: "//uniform RynImage inputImage;" becomes "uniform sampler2D inputImage;".
    std::string placeholder = "//uniform RynImage " + name;
    // `find` stops at the first match, and "input" is a prefix of "input2". So a shorter name only
    // hits its own placeholder if that placeholder comes earlier in the source.
    size_t at = source.find(placeholder);
    // When there is no placeholder, for example a name with no image input, the source comes back
    // unchanged.
    if (at != std::string::npos)
        source.replace(at, placeholder.size(), std::string("uniform ") + samplerType + " " + name);
    return source;
}

TEST(RynShaderFile, TheHeaderFollowsTheVersionLineAndDeclaresTheInputs) {
    // The vertex and geometry texts are empty, and their expansions are expected to stay empty
    // rather than gain a header.
    RynShaderFile file("Tint", "", "",
                       "#version 120\nvoid main()\n{\n\tgl_FragColor = IMG_THIS_PIXEL(inputImage) * amount;\n}\n",
                       {{"inputImage", RynShaderFile::Input::Image},
                        {"amount", RynShaderFile::Input::Float},
                        {"enabled", RynShaderFile::Input::Bool},
                        {"count", RynShaderFile::Input::Long},
                        {"tint", RynShaderFile::Input::Color},
                        {"center", RynShaderFile::Input::Point2D}});
    EXPECT_EQ(file.name(), "Tint");
    EXPECT_EQ(file.expandedVertexSource(), "");
    EXPECT_EQ(file.expandedGeometrySource(), "");

    std::string fragment = file.expandedFragmentSource();
    // `rfind` starting at position 0 only matches a prefix, so this checks that nothing precedes
    // the version line.
    EXPECT_EQ(fragment.rfind("#version 120\n", 0), 0u) << fragment;
    // Each input type maps to its GLSL type: Long to `int`, Color to `vec4`, Point2D to `vec2`.
    // `TIMEDELTA`, `DATE` and `FRAMEINDEX` are declared even though no input names them.
    for (const char *declaration :
         {"//uniform RynImage inputImage;\n", "uniform vec4 _inputImage_imgRect;", "uniform vec2 _inputImage_imgSize;",
          "uniform bool _inputImage_flip;", "uniform float amount;", "uniform bool enabled;", "uniform int count;",
          "uniform vec4 tint;", "uniform vec2 center;", "uniform float TIMEDELTA;", "uniform vec4 DATE;",
          "uniform int FRAMEINDEX;", "vec4 VVSAMPLER_2DBYPIXEL(sampler2D", "vec4 VVSAMPLER_2DBYNORM(sampler2D",
          "vec4 VVSAMPLER_2DRECTBYPIXEL(sampler2DRect", "vec4 VVSAMPLER_2DRECTBYNORM(sampler2DRect",
          "#define isf_FragNormCoord "})
        EXPECT_NE(fragment.find(declaration), std::string::npos) << declaration;
    // The file's own text follows the header unchanged.
    EXPECT_NE(fragment.find("#line 1\nvoid main()\n"), std::string::npos) << fragment;
}

// The shader module replaces the first placeholder that starts with the name, names in name order.
TEST(RynShaderFile, ImagePlaceholdersComeInNameOrder) {
    // The inputs are listed with input2 first. The expected result below holds only if the header
    // declares them sorted by name.
    RynShaderFile file("Two", "", "", "void main() {}\n",
                       {{"input2", RynShaderFile::Input::Image}, {"input", RynShaderFile::Input::Image}});
    std::string fragment = file.expandedFragmentSource();
    // Replacing "input" first works because its placeholder precedes input2's. If input2's came
    // first, this call would rewrite it into "uniform sampler2D input2;".
    fragment = declareImage(fragment, "input", "sampler2D");
    fragment = declareImage(fragment, "input2", "sampler2DRect");
    EXPECT_NE(fragment.find("uniform sampler2D input;"), std::string::npos) << fragment;
    EXPECT_NE(fragment.find("uniform sampler2DRect input2;"), std::string::npos) << fragment;
}

// Each source has the error ("oops") on its fourth line. The first two sources reach it in
// different ways: one has a version line and the other a blank first line.
TEST(RynShaderFile, CompilerLinesCountTheFilesOwnLines) {
    const char *withVersion = "#version 120\nvoid main()\n{\n\tgl_FragColor = vec4(1.) oops;\n}\n";
    const char *withoutVersion = "\nvoid main()\n{\n\tgl_FragColor = vec4(1.) oops;\n}\n";
    const char *withInclude =
        "#version 120\ninclude(RynGlslAlpha)\nvoid main()\n{\n\tgl_FragColor = vec4(1.) oops;\n}\n";
    // All three sources are compiled under one context.
    RynGlContext_perform([&](RynGlContext context) {
        for (const char *source : {withVersion, withoutVersion, withInclude}) {
            RynShaderFile file("Broken", "", "", source, {{"inputImage", RynShaderFile::Input::Image}});
            RynShaderIssues issues;
            // `RynGlShader_use` returns 0 when compilation fails.
            EXPECT_EQ(RynGlShader_use(context, GL_FRAGMENT_SHADER, file.expandedFragmentSource().c_str(), &issues), 0u);
            // Stops before `issues()[0]` is read from an empty list.
            ASSERT_FALSE(issues.isEmpty());
            EXPECT_EQ(issues.issues()[0].line, source == withInclude ? 5 : 4) << issues.text();
        }
    });
}

// The sampling functions read the image the way the image macros promise, in 2D and rectangle textures.
TEST(RynShaderFile, SamplingFunctionsReadTheImageByPixelAndByNormalisedPosition) {
    // The vertex text calls `isf_vertShaderInit`. This only compiles, as asserted further down, if
    // the expanded vertex source supplies it.
    const char *vertex = "#version 120\nvoid main()\n{\n\tisf_vertShaderInit();\n}\n";
    // Bottom left red, bottom right green, top left blue, top right white (rows bottom-up).
    const unsigned char texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Covers four sampling helpers (by pixel and by normalised position, each for 2D and rectangle
    // textures) plus plain `texture2D`, which serves as a case with no flip.
    const struct {
        const char *call;
        GLenum target;
        const char *samplerType;
    } cases[] = {
        {"VVSAMPLER_2DBYNORM(inputImage, _inputImage_imgRect, _inputImage_imgSize, _inputImage_flip, "
         "isf_FragNormCoord)",
         GL_TEXTURE_2D, "sampler2D"},
        {"VVSAMPLER_2DBYPIXEL(inputImage, _inputImage_imgRect, _inputImage_imgSize, _inputImage_flip, "
         "isf_FragNormCoord * _inputImage_imgSize)",
         GL_TEXTURE_2D, "sampler2D"},
        {"texture2D(inputImage, isf_FragNormCoord)", GL_TEXTURE_2D, "sampler2D"},
        {"VVSAMPLER_2DRECTBYNORM(inputImage, _inputImage_imgRect, _inputImage_imgSize, _inputImage_flip, "
         "isf_FragNormCoord)",
         GL_TEXTURE_RECTANGLE, "sampler2DRect"},
        {"VVSAMPLER_2DRECTBYPIXEL(inputImage, _inputImage_imgRect, _inputImage_imgSize, _inputImage_flip, "
         "isf_FragNormCoord * _inputImage_imgSize)",
         GL_TEXTURE_RECTANGLE, "sampler2DRect"},
    };
    RynGlContext_perform([&](RynGlContext context) {
        for (const auto &c : cases) {
            // Each case becomes a one-line fragment shader that writes the sampled colour.
            std::string fragment = std::string("#version 120\nvoid main()\n{\n\tgl_FragColor = ") + c.call + ";\n}\n";
            RynShaderFile file("Sample", vertex, "", fragment, {{"inputImage", RynShaderFile::Input::Image}});
            RynShaderIssues issues;
            GLuint vertexShader =
                RynGlShader_use(context, GL_VERTEX_SHADER, file.expandedVertexSource().c_str(), &issues);
            GLuint fragmentShader = RynGlShader_use(
                context, GL_FRAGMENT_SHADER,
                declareImage(file.expandedFragmentSource(), "inputImage", c.samplerType).c_str(), &issues);
            ASSERT_NE(vertexShader, 0u) << issues.text();
            ASSERT_NE(fragmentShader, 0u) << issues.text();
            RynGlProgram program = RynGlProgram_use(context, "Sample", vertexShader, 0, fragmentShader, 0, 1, &issues);
            ASSERT_NE(program.programName, 0u) << issues.text();

            GLuint texture = 0;
            glGenTextures(1, &texture);
            glBindTexture(c.target, texture);
            // Nearest filtering makes each of the four output pixels read exactly one texel, so
            // the colours can be compared exactly.
            glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // Uploads the four texels as a 2×2 RGBA8 image, starting from the bottom row.
            glTexImage2D(c.target, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            glBindTexture(c.target, 0);

            // Every case is drawn twice, once with the flip uniform off and once with it on.
            for (bool flip : {false, true}) {
                SCOPED_TRACE(std::string(c.call) + (flip ? ", flipped" : ""));
                // Fragment centres of a 2×2 target fall at normalised coordinates 0.25 and 0.75,
                // which land in distinct texels.
                TestFramebuffer target(context, 2, 2);
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT);
                glUseProgram(program.programName);
                for (const char *matrix : {"modelviewMatrix", "projectionMatrix", "cameraMatrixInverse"})
                    glUniformMatrix4fv(RynGlProgram_getUniformLocation(program, matrix), 1, GL_FALSE, identity);
                bool rectangle = c.target == GL_TEXTURE_RECTANGLE;
                // Rectangle samplers take texel coordinates, so the image rect spans 2×2 for them
                // and 1×1 for 2D textures.
                glUniform4f(RynGlProgram_getUniformLocation(program, "_inputImage_imgRect"), 0, 0, rectangle ? 2 : 1,
                            rectangle ? 2 : 1);
                glUniform2f(RynGlProgram_getUniformLocation(program, "_inputImage_imgSize"), 2, 2);
                // The bool uniform is set through the integer setter, receiving 0 or 1.
                glUniform1i(RynGlProgram_getUniformLocation(program, "_inputImage_flip"), flip);
                // The sampler reads unit 0, which matches the `glActiveTexture(GL_TEXTURE0)` that
                // follows.
                glUniform1i(RynGlProgram_getUniformLocation(program, "inputImage"), 0);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(c.target, texture);

                // Position and texture coordinate of the full-viewport quad.
                const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1,
                                      0,  0,  0, 0, 1, 0,  0, 0, 0,  1, 0, 0, 1, 1, 0, 0};
                GLuint buffer = 0, vertexArray = 0;
                glGenVertexArrays(1, &vertexArray);
                glBindVertexArray(vertexArray);
                glGenBuffers(1, &buffer);
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
                // The texture-coordinate attribute is looked up by name, while positions are fed
                // to location 0.
                GLint textureCoordinate = glGetAttribLocation(program.programName, "textureCoordinate");
                glEnableVertexAttribArray(0);
                // Positions are four floats per vertex, packed with a 16-byte stride and starting
                // at the beginning of the buffer.
                glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
                glEnableVertexAttribArray(static_cast<GLuint>(textureCoordinate));
                // Texture coordinates start at byte 64, after the 16 position floats.
                glVertexAttribPointer(static_cast<GLuint>(textureCoordinate), 4, GL_FLOAT, GL_FALSE, 16,
                                      reinterpret_cast<const void *>(64));
                // The strip visits (-1,-1), (1,-1), (-1,1), (1,1), covering the whole viewport
                // with two triangles.
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                glBindVertexArray(0);
                glDeleteVertexArrays(1, &vertexArray);
                glDeleteBuffers(1, &buffer);
                glBindTexture(c.target, 0);
                glUseProgram(0);
                // Checks that none of the setup or drawing calls raised a GL error.
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

                // `rfind(..., 0) != 0` means the call does not start with "texture2D". Only the
                // sampling helpers honour `_inputImage_flip`.
                bool flips = flip && std::string(c.call).rfind("texture2D", 0) != 0;  // plain texture2D has no flip
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x) {
                        // A flipped read mirrors the rows. For example, with the flip on, output
                        // pixel (0,0) expects source row 1, column 0, which is blue.
                        int sourceRow = flips ? 1 - y : y;
                        // Texels are four bytes each, laid out row by row, so texel (x, row)
                        // starts at (row·2 + x)·4.
                        const unsigned char *expected = texels + (sourceRow * 2 + x) * 4;
                        expectPixel(target.pixel(x, y), {expected[0], expected[1], expected[2], expected[3]});
                    }
            }
            // The texture is made once per case and deleted after both the flipped and unflipped
            // draws.
            glDeleteTextures(1, &texture);
        }
    });
}

}  // namespace
