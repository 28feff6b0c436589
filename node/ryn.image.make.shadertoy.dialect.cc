// The dialects of Make Image with Shadertoy's fragment program and the sources compiled for them.
#include "ryn.image.make.shadertoy.dialect.h"

#include <cctype>
#include <cstring>

#include "ryn.image.make.shadertoy.h"

namespace ryn::shadertoy {

namespace {

/// One uniform the node declares: its name and declaration.
struct Uniform {
    const char *name;
    const char *declaration;
};

// Shadertoy's uniform set. iGlobalTime is the old name of iTime, kept for programs written with it.
const Uniform mainImageUniforms[] = {
    {"iResolution", "uniform vec3 iResolution;\n"},
    {"iTime", "uniform float iTime;\n"},
    {"iGlobalTime", "uniform float iGlobalTime;\n"},
    {"iTimeDelta", "uniform float iTimeDelta;\n"},
    {"iFrameRate", "uniform float iFrameRate;\n"},
    {"iFrame", "uniform int iFrame;\n"},
    {"iChannelTime", "uniform float iChannelTime[4];\n"},
    {"iChannelResolution", "uniform vec3 iChannelResolution[4];\n"},
    {"iMouse", "uniform vec4 iMouse;\n"},
    {"iChannel0", "uniform sampler2D iChannel0;\n"},
    {"iChannel1", "uniform sampler2D iChannel1;\n"},
    {"iChannel2", "uniform sampler2D iChannel2;\n"},
    {"iChannel3", "uniform sampler2D iChannel3;\n"},
    {"iDate", "uniform vec4 iDate;\n"},
    {"iSampleRate", "uniform float iSampleRate;\n"},
};

// The uniforms ShaderHeader lacks; a classic program that uses one gets its declaration (GLSL 1.20).
const Uniform classicAdditions[] = {
    {"iTime", "uniform float iTime;\n"},
    {"iTimeDelta", "uniform float iTimeDelta;\n"},
    {"iFrameRate", "uniform float iFrameRate;\n"},
    {"iFrame", "uniform int iFrame;\n"},
};

// GLSL 3.30 with the packing functions of GLSL ES 3.00, which 3.30 lacks. The rest keeps programs written for older
// Shadertoy versions compiling: the GLSL 1.x texture functions as aliases of today's, and the performance switch
// programs test (this renders offline, so at full quality).
const char *const mainImagePrologue =
    "#version 330\n"
    "#extension GL_ARB_shading_language_packing : enable\n";
const Uniform mainImageDefinitions[] = {
    {"HW_PERFORMANCE", "#define HW_PERFORMANCE 1\n"},          {"texture2D", "#define texture2D texture\n"},
    {"textureCube", "#define textureCube texture\n"},          {"texture2DLod", "#define texture2DLod textureLod\n"},
    {"textureCubeLod", "#define textureCubeLod textureLod\n"},
};
// The colour outputs: the image's, and the same again for an 8-bit copy the renderer may draw beside it (discarded
// when it doesn't). The generated main() follows the program, whose macros apply to it: its names are ones a program
// won't use.
const char *const mainImageOutput =
    "layout(location = 0) out vec4 rynShadertoyColor;\n"
    "layout(location = 1) out vec4 rynShadertoyCopy;\n";
// Shadertoy shows the image without its alpha: the output is opaque whatever alpha the program writes.
const char *const mainImageMain =
    "void main() {\n"
    "    vec4 rynShadertoyPixel = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    mainImage(rynShadertoyPixel, gl_FragCoord.xy);\n"
    "    rynShadertoyColor = vec4(rynShadertoyPixel.rgb, 1.0);\n"
    "    rynShadertoyCopy = rynShadertoyColor;\n"
    "}\n";

bool isIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

/// The program with its comments made spaces (line ends kept), so that only code is searched.
std::string withoutComments(const std::string &program) {
    std::string code = program;
    size_t i = 0;
    while (i < code.size()) {
        if (code.compare(i, 2, "//") == 0) {
            while (i < code.size() && code[i] != '\n')
                code[i++] = ' ';
        } else if (code.compare(i, 2, "/*") == 0) {
            size_t end = code.find("*/", i + 2);
            end = end == std::string::npos ? code.size() : end + 2;
            for (; i < end; ++i)
                if (code[i] != '\n') code[i] = ' ';
        } else {
            ++i;
        }
    }
    return code;
}

/// An identifier of the code, where it ends and how deep in braces and parentheses it is.
struct Word {
    std::string text;
    size_t end;
    int depth;
};

std::vector<Word> wordsOf(const std::string &code) {
    std::vector<Word> words;
    int depth = 0;
    size_t i = 0;
    while (i < code.size()) {
        if (isIdentifierStart(code[i])) {
            size_t start = i;
            while (i < code.size() && isIdentifierChar(code[i]))
                ++i;
            words.push_back({code.substr(start, i - start), i, depth});
        } else if (std::isdigit(static_cast<unsigned char>(code[i]))) {
            // A number's suffix (1u, 2e5f) isn't an identifier.
            while (i < code.size() && isIdentifierChar(code[i]))
                ++i;
        } else {
            if (code[i] == '{' || code[i] == '(') ++depth;
            if (code[i] == '}' || code[i] == ')') --depth;
            ++i;
        }
    }
    return words;
}

/// Whether the code names `name` followed by "(": a function's definition, declaration or call.
bool hasFunction(const std::string &code, const std::vector<Word> &words, const char *name) {
    for (const Word &word : words) {
        if (word.text != name) continue;
        size_t next = code.find_first_not_of(" \t\n", word.end);
        if (next != std::string::npos && code[next] == '(') return true;
    }
    return false;
}

bool uses(const std::vector<Word> &words, const char *name) {
    for (const Word &word : words)
        if (word.text == name) return true;
    return false;
}

bool isTypeName(const std::string &word) {
    static const char *const types[] = {"float", "int", "uint", "bool", "highp", "mediump", "lowp", "const"};
    for (const char *type : types)
        if (word == type) return true;
    // vecN, ivecN, uvecN, bvecN, matN, matNxM, samplerXX
    for (const char *prefix : {"vec", "ivec", "uvec", "bvec", "mat", "sampler"})
        if (word.compare(0, strlen(prefix), prefix) == 0 && word.size() > strlen(prefix)) return true;
    return false;
}

/// Names the code declares at global scope: in uniform declarations (everything from "uniform" to the next ";"),
/// as macros, or as variables after a type.
std::vector<std::string> globalNames(const std::string &code, const std::vector<Word> &words) {
    std::vector<std::string> names;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].text == "uniform") {
            size_t end = code.find(';', words[i].end);
            for (size_t j = i + 1; j < words.size() && (end == std::string::npos || words[j].end <= end); ++j)
                names.push_back(words[j].text);
        } else if (i > 0 && words[i].depth == 0 && (words[i - 1].text == "define" || isTypeName(words[i - 1].text))) {
            names.push_back(words[i].text);
        }
    }
    return names;
}

bool contains(const std::vector<std::string> &names, const char *name) {
    for (const std::string &candidate : names)
        if (candidate == name) return true;
    return false;
}

/// Whether a line of the program is the preprocessor directive `name` ("extension", "version").
bool isDirective(const std::string &line, const std::string &name) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    return i != std::string::npos && line.compare(i, name.size(), name) == 0 &&
           (i + name.size() == line.size() || !isIdentifierChar(line[i + name.size()]));
}

std::string mainImageSource(const std::string &program, unsigned cubeChannels) {
    // GLSL takes #extension only before any declaration: the program's own go in front of the node's, each after a
    // line directive that gives it its own line number, and their lines stay (empty) in the program. So do the
    // uniforms and aliases it declares or defines itself.
    std::string extensions, body;
    body.reserve(program.size());
    size_t lineNumber = 1, start = 0;
    const std::string code = withoutComments(program);
    while (start < program.size()) {
        size_t end = program.find('\n', start);
        if (end == std::string::npos) end = program.size();
        const std::string line = program.substr(start, end - start);
        const std::string lineCode = code.substr(start, end - start);
        if (isDirective(lineCode, "extension")) {
            // From GLSL 3.30 on, "#line n" numbers the next line n.
            extensions += "#line " + std::to_string(lineNumber) + "\n" + line + "\n";
            body += "\n";
        } else if (isDirective(lineCode, "version")) {
            // A program copied with a version line of its own gets the node's.
            body += "\n";
        } else {
            body += line + "\n";
        }
        start = end + 1;
        ++lineNumber;
    }

    const std::vector<std::string> declared = globalNames(code, wordsOf(code));
    std::string source = mainImagePrologue;
    source += extensions;
    for (const Uniform &definition : mainImageDefinitions)
        if (!contains(declared, definition.name)) source += definition.declaration;
    for (const Uniform &uniform : mainImageUniforms) {
        if (contains(declared, uniform.name)) continue;
        const std::string name = uniform.name;
        if (name.size() == 9 && name.compare(0, 8, "iChannel") == 0 && (cubeChannels >> (name[8] - '0') & 1))
            source += "uniform samplerCube " + name + ";\n";
        else
            source += uniform.declaration;
    }
    source += mainImageOutput;
    source += "#line 1\n";
    source += body;
    source += mainImageMain;
    return source;
}

std::string classicSource(const std::string &program) {
    const std::string code = withoutComments(program);
    const std::vector<Word> words = wordsOf(code);
    const std::vector<std::string> declared = globalNames(code, words);
    std::string additions;
    for (const Uniform &uniform : classicAdditions)
        if (uses(words, uniform.name) && !contains(declared, uniform.name)) additions += uniform.declaration;
    std::string header = ShaderHeader;
    if (!additions.empty()) {
        const std::string directive = "#line 0\n";
        header.insert(header.size() - directive.size(), additions);
    }
    return header + program;
}

}  // namespace

std::string normalizedProgram(const std::string &program) {
    size_t start = program.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const bool hasCarriageReturn = program.find('\r', start) != std::string::npos;
    const bool endsWithNewline = !program.empty() && program.back() == '\n';
    if (start == 0 && !hasCarriageReturn && (endsWithNewline || program.empty())) return program;
    std::string text;
    text.reserve(program.size() + 1);
    for (size_t i = start; i < program.size(); ++i) {
        if (program[i] != '\r') {
            text += program[i];
            continue;
        }
        text += '\n';
        if (i + 1 < program.size() && program[i + 1] == '\n') ++i;
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

Dialect dialectOf(const std::string &program) {
    const std::string code = withoutComments(program);
    const std::vector<Word> words = wordsOf(code);
    return hasFunction(code, words, "mainImage") && !hasFunction(code, words, "main") ? Dialect::mainImage
                                                                                      : Dialect::classic;
}

std::vector<std::string> declaredUniforms(const std::string &program) {
    const std::string code = withoutComments(program);
    const std::vector<std::string> names = globalNames(code, wordsOf(code));
    std::vector<std::string> declared;
    for (const Uniform &uniform : mainImageUniforms)
        if (contains(names, uniform.name)) declared.push_back(uniform.name);
    return declared;
}

std::string fragmentSource(const std::string &program, unsigned cubeChannels) {
    const std::string text = normalizedProgram(program);
    return dialectOf(text) == Dialect::mainImage ? mainImageSource(text, cubeChannels) : classicSource(text);
}

}  // namespace ryn::shadertoy
