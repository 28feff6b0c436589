// The default shader and the pieces every built-in shader shares.
#include <cmath>
#include <mutex>
#include <string>

#include "RynHeap.h"
#include "RynShaderShaders.h"
#include "RynShaderShadersPrivate.h"

namespace ryn::shader {

// Passes the modelview-space position on unprojected, both to the geometry stage and as
// gl_Position. The lit triangle stage, by contrast, projects through RynGlsl_projectPosition.
const char *const pointLineVertexSource = R"GLSL(#version 120
uniform mat4 modelviewMatrix;
attribute vec4 position;
attribute vec4 textureCoordinate;
varying vec4 positionForGeometry;
varying vec4 textureCoordinateForGeometry;
void main()
{
	positionForGeometry = modelviewMatrix * position;
	textureCoordinateForGeometry = textureCoordinate;
	gl_Position = positionForGeometry;
}
)GLSL";

// The upper-left 3 × 3 of the modelview matrix rotates tangent, bitangent and normal, dropping
// translation since these are directions. The resulting matrix's columns are the surface's x, y
// and z in view space. A direction of length 1e-6 or less falls back to the matching axis.
const char *const litTriangleVertexSource = R"GLSL(#version 120
include(RynGlslProjection)
uniform mat4 modelviewMatrix;
attribute vec4 position;
attribute vec4 normal;
attribute vec4 tangent;
attribute vec4 bitangent;
attribute vec4 textureCoordinate;
varying vec4 fragmentTextureCoordinate;
varying vec4 vertexPosition;
varying mat3 vertexPlaneToWorld;

// Meshes without normals (or tangents) leave the attribute at 0: the primitive then faces +z.
vec3 directionOr(vec3 direction, vec3 fallback)
{
	return length(direction) > 1e-6 ? normalize(direction) : fallback;
}

void main()
{
	vertexPosition = modelviewMatrix * position;
	mat3 rotation = mat3(modelviewMatrix[0].xyz, modelviewMatrix[1].xyz, modelviewMatrix[2].xyz);
	vertexPlaneToWorld = mat3(directionOr(rotation * tangent.xyz, vec3(1., 0., 0.)),
							  directionOr(rotation * bitangent.xyz, vec3(0., 1., 0.)),
							  directionOr(rotation * normal.xyz, vec3(0., 0., 1.)));
	fragmentTextureCoordinate = textureCoordinate;
	gl_Position = RynGlsl_projectPosition(vertexPosition);
}
)GLSL";

// A null triangleVertex is passed through, so that set falls back to the default vertex stage.
// Points and lines share the vertex stage and fragment but include different geometry stages, and
// each expects 2 output primitives.
void addAllModes(RynShader shader, const char *triangleVertex, const char *triangleFragment,
                 const char *pointLineFragment) {
    RynShader_addSource(shader, RynMesh_IndividualTriangles, triangleVertex, nullptr, triangleFragment);
    RynShader_addSource(shader, RynMesh_Points, pointLineVertexSource, "include(trianglePoint)", pointLineFragment);
    RynShader_setExpectedOutputPrimitiveCount(shader, RynMesh_Points, 2);
    RynShader_addSource(shader, RynMesh_IndividualLines, pointLineVertexSource, "include(triangleLine)",
                        pointLineFragment);
    RynShader_setExpectedOutputPrimitiveCount(shader, RynMesh_IndividualLines, 2);
}

void setPlaceholderColor(RynShader shader) {
    // Gives a value to the uniform blah, which the checkerboard fragment declares and assigns
    // before overwriting gl_FragColor.
    RynShader_setUniform_RynColor(shader, "blah", RynColor{42, 42, 42, 42});
}

double clampUnit(double value) {
    // A NaN fails both comparisons and becomes 0. Examples: 1.5 gives 1, and −0.2 gives 0.
    return value > 0 ? (value < 1 ? value : 1) : 0;
}

}  // namespace ryn::shader

namespace {

// The checkerboard up to its last statement, which differs between triangles and the other modes.
const char *const checkerboardFragment = R"GLSL(#version 120
uniform vec4 blah;
varying vec4 fragmentTextureCoordinate;

// The integral of a square wave that is 1 on [0, 1) and -1 on [1, 2), repeating.
vec2 squareWaveIntegral(vec2 x)
{
	return 1. - abs(1. - mod(x, 2.));
}

void main()
{
	gl_FragColor = blah;
	vec2 st = fragmentTextureCoordinate.xy;
	vec2 cells = st * 8.;
	// The square waves averaged over the pixel's footprint: cell edges come out anti-aliased.
	vec2 footprint = max(fwidth(cells), vec2(1e-4));
	vec2 wave = (squareWaveIntegral(cells + footprint / 2.) - squareWaveIntegral(cells - footprint / 2.)) / footprint;
	float even = .5 + .5 * wave.x * wave.y;
	vec3 color = mix(vec3(.75 - st.x, st.y - .25, .75), vec3(1. - st.x, st.y, 1.), even);
)GLSL";
// Closes main() for triangles, where gl_FrontFacing tells front faces from back faces. The point
// and line ending uses the colour as it is.
const char *const triangleEnding = "\tgl_FragColor = vec4(gl_FrontFacing ? color : color * .25, 1.);\n}\n";
const char *const pointLineEnding = "\tgl_FragColor = vec4(color, 1.);\n}\n";

// The default shader is never freed, nor the texts it holds.
void makeSingleton(RynShader shader) {
    RynRegisterSingleton(shader);
    RynRegisterSingleton(const_cast<char *>(shader->name));
    // Triangle sets are given no geometry source and may be given no vertex source, so null texts
    // are skipped.
    for (RynShaderProgramSet *set : {&shader->pointProgram, &shader->lineProgram, &shader->triangleProgram})
        for (RynText text : {set->vertexSource, set->geometrySource, set->fragmentSource})
            if (text) RynRegisterSingleton(const_cast<char *>(text));
    for (uint32_t i = 0; i < shader->uniformsCount; ++i) {
        RynRegisterSingleton(const_cast<char *>(shader->uniforms[i].name));
        RynRegisterSingleton(const_cast<char *>(shader->uniforms[i].type));
    }
}

}  // namespace

extern "C" {

RynShader RynShader_makeDefaultShader(void) {
    static std::once_flag once;
    static RynShader shader = nullptr;  // written before `once` completes, read after
    // The concatenated strings are temporaries that live until the end of the addAllModes
    // statement, so their c_str() pointers stay valid throughout that call.
    std::call_once(once, [] {
        shader = RynShader_make("Default Shader (Checkerboard)");
        const std::string body = checkerboardFragment;
        ryn::shader::addAllModes(shader, nullptr, (body + triangleEnding).c_str(), (body + pointLineEnding).c_str());
        ryn::shader::setPlaceholderColor(shader);
        // Runs last, because it registers only the sources and uniforms that exist at this point.
        makeSingleton(shader);
    });
    return shader;
}

RynShader RynShader_make_RynShader(RynShader shader) {
    // A null shader yields the default shader; any other shader is returned as is, with no retain.
    return shader ? shader : RynShader_makeDefaultShader();
}

}  // extern "C"
