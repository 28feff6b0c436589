// Built-in lit shaders of solid colour.
#include "RynShaderShaders.h"
#include "RynShaderShadersPrivate.h"

namespace {

// diffuseColor arrives already premultiplied by RynShader_setUniform_RynColor, so its rgb is
// multiplied by the light directly.
const char *const litColorFragment = R"GLSL(#version 120
include(RynGlslLighting)
uniform vec4 diffuseColor;
uniform vec4 specularColor;
uniform float specularPower;
varying vec4 vertexPosition;
varying mat3 vertexPlaneToWorld;
void main()
{
	vec3 ambient, diffuse, specular;
	calculateLighting(specularPower, specularColor, vertexPosition.xyz, vertexPlaneToWorld[2], ambient, diffuse,
					  specular);
	// Premultiplied: the highlight shows as much as the surface does.
	gl_FragColor = vec4(diffuseColor.rgb * (ambient + diffuse) + specular * diffuseColor.a, diffuseColor.a);
}
)GLSL";

}  // namespace

extern "C" {

RynShader RynShader_makeLitColorShader(RynColor diffuseColor, RynColor highlightColor, RynReal shininess) {
    RynShader shader = RynShader_make("Color Shader (Lit)");
    ryn::shader::addAllModes(shader, ryn::shader::litTriangleVertexSource, litColorFragment, litColorFragment);
    RynShader_setUniform_RynColor(shader, "diffuseColor", diffuseColor);
    RynShader_setUniform_RynColor(shader, "specularColor", highlightColor);
    // The 0.0001 keeps shininess 1 from dividing by zero. The default of 0.9 gives about 9.99.
    RynShader_setUniform_RynReal(shader, "specularPower", 1 / (1.0001 - shininess));
    return shader;
}

// The default lit colour: a white highlight and shininess 0.9.
RynShader RynShader_make_RynColor(RynColor color) {
    return RynShader_makeLitColorShader(color, RynColor{1, 1, 1, 1}, 0.9);
}

}  // extern "C"
