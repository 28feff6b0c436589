/*
 * Builds the header for one shader stage from the file's inputs and splices it into that stage's
 * source after the version line. The header declares the inputs and the shared uniforms and
 * sampling functions. `expanded` expands the header's includes before the source's, so snippets
 * the header already pulled in add nothing a second time. A line directive then makes compiler
 * line numbers count the file's own lines again.
 */
#include "RynShaderFile.h"

#include <algorithm>
#include <set>
#include <utility>

#include "RynGlSourceText.h"
#include "RynShaderIssues.h"

namespace {

// The BYNORM helpers mirror y as 1 − y when flip is set, then scale into imgRect. For example,
// (0.25, 0.1) flipped with imgRect (0, 0, 1, 1) samples (0.25, 0.9). The BYPIXEL helpers first
// divide the pixel position by imgSize.
const char *const commonHeader = R"GLSL(uniform float TIME;
uniform float TIMEDELTA;
uniform vec4 DATE;
uniform int FRAMEINDEX;
uniform vec2 viewportSize;
#define RENDERSIZE viewportSize

vec4 VVSAMPLER_2DBYNORM(sampler2D sampler, vec4 samplerImgRect, vec2 samplerImgSize, bool samplerFlip, vec2 normLoc)
{
	vec2 location = samplerFlip ? vec2(normLoc.x, 1. - normLoc.y) : normLoc;
	return texture2D(sampler, samplerImgRect.xy + location * samplerImgRect.zw);
}
vec4 VVSAMPLER_2DBYPIXEL(sampler2D sampler, vec4 samplerImgRect, vec2 samplerImgSize, bool samplerFlip, vec2 loc)
{
	return VVSAMPLER_2DBYNORM(sampler, samplerImgRect, samplerImgSize, samplerFlip, loc / samplerImgSize);
}
vec4 VVSAMPLER_2DRECTBYNORM(sampler2DRect sampler, vec4 samplerImgRect, vec2 samplerImgSize, bool samplerFlip, vec2 normLoc)
{
	vec2 location = samplerFlip ? vec2(normLoc.x, 1. - normLoc.y) : normLoc;
	return texture2DRect(sampler, samplerImgRect.xy + location * samplerImgRect.zw);
}
vec4 VVSAMPLER_2DRECTBYPIXEL(sampler2DRect sampler, vec4 samplerImgRect, vec2 samplerImgSize, bool samplerFlip, vec2 loc)
{
	return VVSAMPLER_2DRECTBYNORM(sampler, samplerImgRect, samplerImgSize, samplerFlip, loc / samplerImgSize);
}
)GLSL";

// The leading include(...) line is expanded by expandIncludes together with the rest of the
// header.
const char *const vertexHeader = R"GLSL(include(RynGlslProjection)
attribute vec4 position;
attribute vec4 textureCoordinate;
uniform mat4 modelviewMatrix;
varying vec4 fragmentTextureCoordinate;
#define isf_FragNormCoord fragmentTextureCoordinate.xy
void isf_vertShaderInit()
{
	fragmentTextureCoordinate = textureCoordinate;
	gl_Position = RynGlsl_projectPosition(modelviewMatrix * position);
}
)GLSL";

const char *const fragmentHeader = R"GLSL(varying vec4 fragmentTextureCoordinate;
#define isf_FragNormCoord fragmentTextureCoordinate.xy
)GLSL";

}  // namespace

RynShaderFile::RynShaderFile(std::string name, std::string vertexSource, std::string geometrySource,
                             std::string fragmentSource, std::vector<Input> inputs)
    : fileName(std::move(name)),
      vertexSource(std::move(vertexSource)),
      geometrySource(std::move(geometrySource)),
      fragmentSource(std::move(fragmentSource)),
      inputs(std::move(inputs)) {}

// `stage` uses the RynShaderIssues numbers. Geometry (1) gets neither stage block, only the input
// declarations and the common header.
std::string RynShaderFile::header(int stage) const {
    std::string text = "// Shader-format header\n";
    if (stage == RynShaderIssues::Vertex) text += vertexHeader;
    if (stage == RynShaderIssues::Fragment) text += fragmentHeader;
    // The shader module replaces the first "//uniform RynImage <name>" it finds, name by name in name
    // order; placeholders in that order keep "input" from taking the line of "input2".
    std::vector<std::string> imageNames;
    for (const Input &input : inputs)
        if (input.type == Input::Image) imageNames.push_back(input.name);
    std::sort(imageNames.begin(), imageNames.end());
    for (const std::string &n : imageNames)
        text += "//uniform RynImage " + n + ";\n";

    // The companion uniforms follow the inputs' own order, unlike the sorted placeholders above.
    for (const Input &input : inputs) {
        const std::string &n = input.name;
        switch (input.type) {
            case Input::Image:
                text += "uniform vec4 _" + n + "_imgRect;\nuniform vec2 _" + n + "_imgSize;\nuniform bool _" + n +
                        "_flip;\n";
                break;
            case Input::Float:
                text += "uniform float " + n + ";\n";
                break;
            case Input::Bool:
                text += "uniform bool " + n + ";\n";
                break;
            case Input::Long:
                text += "uniform int " + n + ";\n";
                break;
            case Input::Color:
                text += "uniform vec4 " + n + ";\n";
                break;
            case Input::Point2D:
                text += "uniform vec2 " + n + ";\n";
                break;
        }
    }
    // The common header comes last, so its functions follow every input declaration.
    text += commonHeader;
    return text;
}

std::string RynShaderFile::expanded(const std::string &source, int stage) const {
    // An absent stage stays absent: no header is added to empty text.
    if (source.empty()) return "";

    // The header's includes first, so that the file's own includes of the same snippets expand to nothing
    // and everything the header defines precedes its use.
    std::set<std::string> included;
    std::string expandedHeader;
    ryn::gl::expandIncludes(header(stage), stage, nullptr, included, false, expandedHeader);
    std::string expandedSource;
    ryn::gl::expandIncludes(source, stage, nullptr, included, true, expandedSource);

    int nextLine = 1;
    // `insertAt` is the offset just past the #version line, or 0 without one. `nextLine` receives
    // the number of the file's line that follows.
    size_t insertAt = ryn::gl::afterVersionLine(expandedSource, &nextLine);
    std::string text = expandedSource.substr(0, insertAt);
    text += expandedHeader;
    // The directive must start a line of its own, even if the header text ends without a newline.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += ryn::gl::lineDirective(nextLine, ryn::gl::glslVersion(source));
    text += expandedSource.substr(insertAt);
    return text;
}
