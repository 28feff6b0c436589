// The Shadertoy-style program that tests and benchmarks draw (private to tests/ and bench/): rings of coloured arcs
// turning with time, the header the Make Image with Shadertoy node puts before a user's program, and the vertex
// program the node draws it with. A node test checks that the header here is the node's own.
#pragma once

#include <string>

namespace ryn::test {

inline const char *const shadertoyVertexSource =
    "#version 120\nattribute vec4 position;\nvoid main() { gl_Position = position; }\n";

/// The node's header, ending with a line directive so that the compiler numbers the program's first line 1.
inline const char *const shadertoyHeader =
    "#version 120\n"
    "uniform vec3 iResolution;\n"
    "uniform float iGlobalTime;\n"
    "uniform vec4 iMouse;\n"
    "uniform float iChannelTime[4];\n"
    "uniform vec3 iChannelResolution[4];\n"
    "uniform sampler2D iChannel0;\n"
    "uniform sampler2D iChannel1;\n"
    "uniform sampler2D iChannel2;\n"
    "uniform sampler2D iChannel3;\n"
    "uniform vec4 iDate;\n"
    "const float iSampleRate = 44100;\n"
    "#line 0\n";

/// The rings program as a user writes it (the node puts the header in front).
inline const char *const ringsProgram = R"(
void main() {
    vec2 p = (gl_FragCoord.xy - 0.5 * iResolution.xy) / iResolution.y;
    float radius = length(p);
    float ring = floor(radius * 10.0);
    float turn = iGlobalTime * (mod(ring, 2.0) * 2.0 - 1.0) * (0.5 + 0.1 * ring);
    float arcs = 3.0 + ring;
    float inArc = step(0.35, fract((atan(p.y, p.x) + turn) / 6.2831853 * arcs));
    float across = fract(radius * 10.0);
    float band = smoothstep(0.05, 0.15, across) * (1.0 - smoothstep(0.85, 0.95, across));
    vec3 hue = 0.5 + 0.5 * cos(6.2831853 * (ring / 7.0 + vec3(0.0, 0.33, 0.67)));
    float shown = inArc * band * step(ring, 4.0) * step(1.0, ring);
    gl_FragColor = vec4(mix(vec3(0.05, 0.05, 0.08), hue, shown), 1.0);
}
)";

/// A whole fragment program: the header, then `program`.
inline std::string shadertoyFragmentSource(const std::string &program) {
    return shadertoyHeader + program;
}

}  // namespace ryn::test
