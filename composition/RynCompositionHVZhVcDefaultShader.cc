// The composition's own fragment program: concentric rings of coloured arcs around the centre, each ring turning its
// own way at its own pace. It reads only iResolution and iGlobalTime.
#include <json-c/json.h>

#include <string>

#include "RynCompositionHVZhVc.h"
#include "RynDispatch.h"

namespace {

// A raw string keeps the GLSL text's newlines as they are. Example at radius 0.25: ringCoordinate
// is 4.5, so ring is 4 and across is 0, the stroke's middle; arcs is 1 + floor(2.4) = 3; mod(4, 2)
// is 0, so the turn's sign is -1 and even rings turn the other way from odd ones. Ring 0 is hidden
// by step(1.0, ring), and rings fade out from 13 to 16.
const char *const ringsOfArcs = R"(// Rings of coloured arcs
void main()
{
    float unit = min(iResolution.x, iResolution.y);
    vec2 p = (gl_FragCoord.xy - 0.5 * iResolution.xy) / unit;
    float radius = length(p);
    float angle = atan(p.y, p.x);
    float pixel = 1.0 / unit;

    // Ring k covers ringCoordinate k to k + 1; 0.5 is the middle of its stroke.
    float ringCoordinate = radius * 18.0;
    float ring = floor(ringCoordinate);
    float across = abs(fract(ringCoordinate) - 0.5);
    float strokeEdge = 18.0 * pixel;

    // Each ring carries a few arcs and turns its own way, the outer ones faster.
    float arcs = 1.0 + floor(ring * 0.6);
    float turn = (mod(ring, 2.0) * 2.0 - 1.0) * (0.12 + 0.05 * ring) * iGlobalTime;
    float along = fract(angle / 6.2831853 * arcs + turn + ring * 0.29);
    float gap = 0.2 + 0.12 * sin(ring * 2.1 + iGlobalTime * 0.6);
    float arcEdge = arcs * pixel / (6.2831853 * max(radius, pixel));
    float arc = smoothstep(gap, gap + arcEdge, along) * (1.0 - smoothstep(1.0 - arcEdge, 1.0, along));

    float stroke = 1.0 - smoothstep(0.3 - strokeEdge, 0.3 + strokeEdge, across);
    float glow = exp(-across * across * 18.0) * 0.35;
    float shown = step(1.0, ring) * (1.0 - smoothstep(13.0, 16.0, ring));

    vec3 hue = 0.5 + 0.5 * cos(6.2831853 * (vec3(0.0, 0.33, 0.67) + ring * 0.083 + along * 0.2 + iGlobalTime * 0.04));
    vec3 background = vec3(0.015, 0.02, 0.045) + 0.04 * vec3(0.3, 0.4, 1.0) * (1.0 - smoothstep(0.0, 0.9, radius));
    float core = (1.0 - smoothstep(0.0, 0.045, radius)) * (0.55 + 0.45 * sin(iGlobalTime * 2.0));

    vec3 colour = background + hue * arc * (stroke + glow) * shown + vec3(1.0, 0.85, 0.6) * core;
    gl_FragColor = vec4(colour, 1.0);
}
)";

// Guards the one-time encoding, so concurrent first callers build `encoded` only once.
RynDispatchOnce encodeOnce;
/// Written once under encodeOnce, read-only afterwards.
std::string *encoded;

}  // namespace

namespace ryn::composition {

// The returned text stays valid afterwards, as `encoded` is never reassigned or deleted here.
const char *defaultFragmentShaderJson() {
    RynDispatch_once(&encodeOnce, [] {
        json_object *text = json_object_new_string(ringsOfArcs);
        // The JSON text belongs to the json-c object, so it is copied into the string before
        // json_object_put drops the object.
        encoded = new std::string(json_object_to_json_string_ext(text, JSON_C_TO_STRING_PLAIN));
        json_object_put(text);
    });
    return encoded->c_str();
}

}  // namespace ryn::composition
