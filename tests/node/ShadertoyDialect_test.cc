// Telling the two dialects of Make Image with Shadertoy apart and the sources made for them, as text (no GL).
#include <gtest/gtest.h>

#include <string>

#include "ryn.image.make.shadertoy.dialect.h"
#include "ryn.image.make.shadertoy.h"

namespace {

using ryn::shadertoy::Dialect;
using ryn::shadertoy::dialectOf;
using ryn::shadertoy::fragmentSource;
using ryn::shadertoy::normalizedProgram;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Programs count as the mainImage dialect only when they define a mainImage function and define no
// main(). A mention in a comment, a variable of that name, or a main that calls mainImage all stay
// classic. A space before main's parenthesis still counts as main, and an empty program is
// classic.
TEST(ShadertoyDialectTest, AProgramWithMainImageAndNoMainIsShadertoys) {
    struct Case {
        const char *name, *program;
        Dialect dialect;
    };
    const Case cases[] = {
        {"mainImage with in", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1); }\n", Dialect::mainImage},
        {"mainImage without in", "void mainImage( out vec4 c, vec2 p ){c=vec4(1);}", Dialect::mainImage},
        {"mainImage beside mainVR",
         "void mainImage(out vec4 c, in vec2 p) { c = vec4(1); }\n"
         "void mainVR(out vec4 c, in vec2 p, in vec3 o, in vec3 d) { c = vec4(0); }\n",
         Dialect::mainImage},
        {"mainImage under a comment naming main", "// main() is generated\nvoid mainImage(out vec4 c, vec2 p) {}\n",
         Dialect::mainImage},
        {"classic main", "void main() { gl_FragColor = vec4(1); }\n", Dialect::classic},
        {"main that calls mainImage",
         "void mainImage(out vec4 c, vec2 p) {}\nvoid main() { mainImage(gl_FragColor, gl_FragCoord.xy); }\n",
         Dialect::classic},
        {"main with a space before its parenthesis", "void main ()\n{ gl_FragColor = vec4(1); }\n", Dialect::classic},
        {"mainImage only in a comment", "/* mainImage(out vec4) */ void main() {}\n", Dialect::classic},
        {"a variable named mainImage", "float mainImage = 1.0; void main() {}\n", Dialect::classic},
        {"empty", "", Dialect::classic},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dialectOf(c.program), c.dialect) << c.name;
}

// Normalising drops a leading UTF-8 byte-order mark, turns CRLF and lone CR into LF, and adds a
// final LF if one is missing. An empty program stays empty, without an added LF.
TEST(ShadertoyDialectTest, ByteOrderMarkCarriageReturnsAndAMissingLastLineEndAreNormalized) {
    struct Case {
        const char *name, *program, *normalized;
    };
    const Case cases[] = {
        {"already plain", "a\nb\n", "a\nb\n"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "a\n",
         "a\n"},
        {"CRLF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb\r", "a\nb\n"},
        {"no last line end", "a\nb", "a\nb\n"},
        {"all three",
         "\xEF\xBB\xBF"
         "a\r\nb",
         "a\nb\n"},
        {"empty", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizedProgram(c.program), c.normalized) << c.name;
}

// Classic output is ShaderHeader followed by the unchanged program. A program that declares or
// #defines iTime itself gets no further declaration of it.
TEST(ShadertoyDialectTest, AClassicProgramGetsTheHeaderExactlyAsBefore) {
    const std::string program = "void main() { gl_FragColor = vec4(iGlobalTime); }\n";
    EXPECT_EQ(fragmentSource(program), std::string(ShaderHeader) + program);
    // Declaring one of the newer names itself, the program gets nothing more either.
    const std::string declaring = "uniform float iTime;\nvoid main() { gl_FragColor = vec4(iTime); }\n";
    EXPECT_EQ(fragmentSource(declaring), std::string(ShaderHeader) + declaring);
    const std::string defining = "#define iTime iGlobalTime\nvoid main() { gl_FragColor = vec4(iTime); }\n";
    EXPECT_EQ(fragmentSource(defining), std::string(ShaderHeader) + defining);
}

TEST(ShadertoyDialectTest, AClassicProgramUsingANewerUniformGetsItsDeclarationBeforeTheLineDirective) {
    const std::string program = "void main() { gl_FragColor = vec4(iTime, float(iFrame), 0, 1); }\n";
    const std::string source = fragmentSource(program);
    std::string header = ShaderHeader;
    header.insert(header.size() - std::string("#line 0\n").size(), "uniform float iTime;\nuniform int iFrame;\n");
    EXPECT_EQ(source, header + program);
}

// The output starts with "#version 330", numbers the program's lines from 1, ends the program with
// a newline, and calls mainImage with rynShadertoyPixel and gl_FragCoord.xy.
TEST(ShadertoyDialectTest, TheShadertoyDialectNumbersTheProgramsLinesFromOneAndCallsMainImage) {
    const std::string source = fragmentSource("void mainImage(out vec4 c, in vec2 p) { c = vec4(1); }");
    EXPECT_EQ(source.rfind("#version 330\n", 0), 0u) << source;
    EXPECT_TRUE(contains(source, "#line 1\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1); }\n")) << source;
    EXPECT_TRUE(contains(source, "mainImage(rynShadertoyPixel, gl_FragCoord.xy);")) << source;
    EXPECT_TRUE(contains(source, "uniform int iFrame;\n")) << source;
}

TEST(ShadertoyDialectTest, UniformsTheProgramDeclaresItselfAreLeftOut) {
    const std::string source = fragmentSource(
        "uniform vec3 iResolution;\nuniform float iTime, iTimeDelta;\n"
        "void mainImage(out vec4 c, in vec2 p) { float iFrame = 1.0; c = vec4(iTime + iFrame); }\n");
    EXPECT_FALSE(contains(source.substr(0, source.find("#line 1\n")), "iResolution;")) << source;
    EXPECT_FALSE(contains(source.substr(0, source.find("#line 1\n")), "iTime;")) << source;
    EXPECT_FALSE(contains(source.substr(0, source.find("#line 1\n")), "iTimeDelta;")) << source;
    EXPECT_TRUE(contains(source, "uniform int iFrame;\n")) << "a local of that name hides it only in its function";
}

// The program's own texture2D and HW_PERFORMANCE definitions remove the header's, while other
// aliases such as textureCube stay.
TEST(ShadertoyDialectTest, AliasesTheProgramDefinesItselfAreLeftOutAndItsVersionLineEmptied) {
    const std::string source = fragmentSource(
        "#version 300 es\n#define texture2D(s, uv) texture(s, uv)\n#define HW_PERFORMANCE 0\n"
        "void mainImage(out vec4 c, in vec2 p) { c = texture2D(iChannel0, p); }\n");
    const std::string header = source.substr(0, source.find("#line 1\n"));
    EXPECT_FALSE(contains(header, "#define texture2D ")) << source;
    EXPECT_FALSE(contains(header, "#define HW_PERFORMANCE")) << source;
    EXPECT_TRUE(contains(header, "#define textureCube texture\n")) << source;
    EXPECT_TRUE(contains(source, "#line 1\n\n#define texture2D(s, uv)")) << source;
    EXPECT_EQ(source.find("#version 300 es"), std::string::npos) << source;
}

TEST(ShadertoyDialectTest, ExtensionDirectivesMoveInFrontKeepingTheirLineNumbers) {
    const std::string source = fragmentSource(
        "// derivatives\n#extension GL_OES_standard_derivatives : enable\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(fwidth(p.x)); }\n");
    const size_t moved = source.find("#line 2\n#extension GL_OES_standard_derivatives : enable\n");
    ASSERT_NE(moved, std::string::npos) << source;
    EXPECT_LT(moved, source.find("uniform")) << source;
    EXPECT_TRUE(contains(source, "#line 1\n// derivatives\n\nvoid mainImage")) << "its line stays, empty: " << source;
}

}  // namespace
