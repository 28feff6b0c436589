// The Shadertoy-style program the image benchmarks draw: rings of coloured arcs turning with time, with the header
// that the Make Image with Shadertoy node puts before a user's program. Private to bench/.
#pragma once

namespace ryn::bench {

inline const char *const shadertoyVertexSource =
    "#version 120\nattribute vec4 position;\nvoid main() { gl_Position = position; }\n";

inline const char *const ringsFragmentSource = R"(#version 120
uniform vec3 iResolution;
uniform float iGlobalTime;
uniform vec4 iMouse;
uniform float iChannelTime[4];
uniform vec3 iChannelResolution[4];
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform sampler2D iChannel2;
uniform sampler2D iChannel3;
uniform vec4 iDate;
const float iSampleRate = 44100.;
#line 0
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

constexpr int frameWidth = 640, frameHeight = 480;

}  // namespace ryn::bench
