// Rewriting the image macros of the interactive shader format: the texts each macro becomes, and what is reported.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RynShaderIsf.h"

namespace {

using ryn::shader::expandImageMacros;

// Images named here are rectangle textures; every other name is 2D.
std::string expand(const std::string &source, const std::set<std::string> &rectangles = {},
                   RynShaderIssues *issues = nullptr, int stage = RynShaderIssues::Fragment) {
    // Passing an object of its own whenever the caller gives none keeps reports out of stderr,
    // where they would go if issues were null.
    RynShaderIssues ignored;
    // The callback is asked for each image name's texture target. Names in rectangles answer
    // GL_TEXTURE_RECTANGLE, and every other name answers GL_TEXTURE_2D.
    return expandImageMacros(source, stage, issues ? issues : &ignored, [&](const std::string &name) -> GLenum {
        return rectangles.count(name) ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    });
}

TEST(RynShaderIsf, EachMacroBecomesItsSamplingCode) {
    const struct {
        const char *source;
        const char *expected2d;
        const char *expectedRectangle;
    } cases[] = {
        {"IMG_NORM_PIXEL(inputImage, uv)",
         "VVSAMPLER_2DBYNORM(inputImage, _inputImage_imgRect, _inputImage_imgSize, _inputImage_flip, uv)",
         "VVSAMPLER_2DRECTBYNORM(inputImage, _inputImage_imgRect, _inputImage_imgSize, _inputImage_flip, uv)"},
        {"IMG_PIXEL(inputImage, gl_FragCoord.xy)",
         "VVSAMPLER_2DBYPIXEL(inputImage, _inputImage_imgRect, _inputImage_imgSize, _inputImage_flip, gl_FragCoord.xy)",
         "VVSAMPLER_2DRECTBYPIXEL(inputImage, _inputImage_imgRect, _inputImage_imgSize, _inputImage_flip, "
         "gl_FragCoord.xy)"},
        {"IMG_THIS_PIXEL(inputImage)", "texture2D(inputImage, isf_FragNormCoord)",
         "texture2DRect(inputImage, isf_FragNormCoord)"},
        {"IMG_THIS_NORM_PIXEL(inputImage)", "texture2D(inputImage, isf_FragNormCoord)",
         "texture2DRect(inputImage, isf_FragNormCoord)"},
        {"IMG_SIZE(inputImage)", "_inputImage_imgSize", "_inputImage_imgSize"},
        {"LIST_LENGTH(weights)", "_weights_length", "_weights_length"},
        // White space may follow the macro; the name runs to its terminator untrimmed.
        {"IMG_THIS_PIXEL \t(inputImage)", "texture2D \t(inputImage, isf_FragNormCoord)",
         "texture2DRect \t(inputImage, isf_FragNormCoord)"},
        {"IMG_NORM_PIXEL( inputImage ,uv)",
         "VVSAMPLER_2DBYNORM( inputImage , _ inputImage _imgRect, _ inputImage _imgSize, _ inputImage _flip,uv)",
         "VVSAMPLER_2DBYNORM( inputImage , _ inputImage _imgRect, _ inputImage _imgSize, _ inputImage _flip,uv)"},
        // Every occurrence, one after the other.
        {"IMG_THIS_PIXEL(inputImage) + IMG_THIS_PIXEL(inputImage)",
         "texture2D(inputImage, isf_FragNormCoord) + texture2D(inputImage, isf_FragNormCoord)",
         "texture2DRect(inputImage, isf_FragNormCoord) + texture2DRect(inputImage, isf_FragNormCoord)"},
    };
    // Each source is expanded twice, treating inputImage once as a 2D texture and once as a
    // rectangle texture.
    for (const auto &c : cases) {
        EXPECT_EQ(expand(c.source), c.expected2d) << c.source;
        // The padded case stays 2D even here. The name looked up is " inputImage " with its
        // spaces, and that name is not in the set.
        EXPECT_EQ(expand(c.source, {"inputImage"}), c.expectedRectangle) << c.source;
    }
}

TEST(RynShaderIsf, PlaceholdersBecomeSamplersOfTheImagesKind) {
    // Lines of the form "//uniform RynImage name;" are placeholders. A named image's line becomes
    // a real sampler declaration of its kind, while a placeholder no macro uses stays commented
    // out.
    const std::string header = "//uniform RynImage input;\n//uniform RynImage input2;\n//uniform RynImage unused;\n";
    const std::string body = "vec4 a = IMG_THIS_PIXEL(input2);\nvec4 b = IMG_NORM_PIXEL(input, uv);\n";
    RynShaderIssues issues;
    // Only input2 is a rectangle texture, so it alone should get sampler2DRect and texture2DRect.
    std::string expanded = expand(header + body, {"input2"}, &issues);
    EXPECT_TRUE(issues.isEmpty()) << issues.text();
    EXPECT_EQ(expanded.substr(0, expanded.find("vec4 a")),
              "uniform sampler2D input;\nuniform sampler2DRect input2;\n//uniform RynImage unused;\n");
    EXPECT_NE(expanded.find("texture2DRect(input2, isf_FragNormCoord)"), std::string::npos) << expanded;
    EXPECT_NE(expanded.find("VVSAMPLER_2DBYNORM(input, "), std::string::npos) << expanded;
}

TEST(RynShaderIsf, AMacroWithoutParenthesisIsReportedAndLeftAsWritten) {
    const char *macros[] = {"IMG_PIXEL", "IMG_NORM_PIXEL", "IMG_THIS_PIXEL", "IMG_THIS_NORM_PIXEL"};
    for (const char *macro : macros) {
        const std::string source = std::string("vec4 c = ") + macro + ";\nvec4 d = IMG_THIS_PIXEL(image);\n";
        RynShaderIssues issues;
        // The vertex stage is passed so the test can check that the reported issue carries the
        // stage it was given.
        std::string expanded = expand("//uniform RynImage image;\n" + source, {}, &issues, RynShaderIssues::Vertex);
        ASSERT_EQ(issues.issues().size(), 1u) << macro << ": " << issues.text();
        EXPECT_EQ(issues.issues()[0].stage, RynShaderIssues::Vertex);
        // The report has no line number, only the stage and the message.
        EXPECT_EQ(issues.issues()[0].line, int(RynShaderIssues::NoLine));
        EXPECT_EQ(issues.issues()[0].message, std::string("Syntax error in ") + macro + ": expected '('.");
        // The malformed occurrence is left exactly as written.
        EXPECT_NE(expanded.find(std::string("vec4 c = ") + macro + ";"), std::string::npos) << expanded;
        // The well-formed occurrence after it is still expanded.
        EXPECT_NE(expanded.find("vec4 d = texture2D(image, isf_FragNormCoord);"), std::string::npos) << expanded;
    }
}

TEST(RynShaderIsf, AnImageWithoutPlaceholderIsReported) {
    RynShaderIssues issues;
    // The macro is still expanded as a 2D texture even though no placeholder declares the image.
    std::string expanded = expand("gl_FragColor = IMG_THIS_PIXEL(missing);", {}, &issues, RynShaderIssues::Geometry);
    ASSERT_EQ(issues.issues().size(), 1u) << issues.text();
    EXPECT_EQ(issues.issues()[0].stage, RynShaderIssues::Geometry);
    EXPECT_EQ(issues.issues()[0].message, "Unknown image \"missing\".");
    EXPECT_EQ(expanded, "gl_FragColor = texture2D(missing, isf_FragNormCoord);");
}

TEST(RynShaderIsf, WithoutAnIssuesObjectReportsGoToTheLog) {
    // With a null issues pointer, reports go to stderr, so stderr is captured around the call.
    testing::internal::CaptureStderr();
    // Two issues arise: IMG_SIZE has no parenthesis and stays as written, and "gone" is expanded
    // but unknown.
    std::string expanded = expandImageMacros("IMG_SIZE + IMG_THIS_PIXEL(gone)", RynShaderIssues::Fragment, nullptr,
                                             [](const std::string &) -> GLenum { return GL_TEXTURE_2D; });
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(expanded, "IMG_SIZE + texture2D(gone, isf_FragNormCoord)");
    EXPECT_NE(log.find("Syntax error in IMG_SIZE: expected '('."), std::string::npos) << log;
    EXPECT_NE(log.find("Unknown image \"gone\"."), std::string::npos) << log;
}

TEST(RynShaderIsf, TheFirstOccurrenceOfANameDecidesItsSampler) {
    int asked = 0;
    RynShaderIssues issues;
    std::string expanded =
        expandImageMacros("//uniform RynImage image;\nIMG_THIS_PIXEL(image) IMG_THIS_PIXEL(image)",
                          RynShaderIssues::Fragment, &issues, [&](const std::string &name) -> GLenum {
                              EXPECT_EQ(name, "image");
                              // The callback is asked on every occurrence and answers rectangle
                              // only the first time.
                              return ++asked == 1 ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
                          });
    EXPECT_EQ(asked, 2);
    // rfind with position 0 checks that the expansion starts with this text. The placeholder
    // therefore took the first answer, rectangle, even though the callback was asked twice.
    EXPECT_EQ(expanded.rfind("uniform sampler2DRect image;\n", 0), 0u) << expanded;
}

TEST(RynShaderIsf, SourcesWithoutMacrosAreUnchanged) {
    const std::string source = "#version 120\nuniform sampler2D image;\nvoid main() { gl_FragColor = vec4(1.); }\n";
    RynShaderIssues issues;
    EXPECT_EQ(expand(source, {}, &issues), source);
    EXPECT_TRUE(issues.isEmpty());
    // An empty source expands to an empty string.
    EXPECT_EQ(expand(""), "");
}

}  // namespace
