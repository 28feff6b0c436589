// Whole programs written as people write them on Shadertoy, pasted into a file and rendered with `ryn-runner render`:
// macros with parameters, structs, rotations by mat2, const arrays, keyboard reads with texelFetch, uint hashes,
// out and inout parameters, antialiasing with fwidth, older programs' texture2D and iGlobalTime. Most check
// themselves and paint green where they computed what they should, red where not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RynRunnerChannelPictures.h"
#include "RynRunnerCliTestSupport.h"

namespace {

using namespace ryn::test;

// One program to paste: its text, extra channel options for render, and the pixels checked in the
// 16x16 frame.
struct PastedProgram {
    const char *name;
    const char *text;
    std::vector<std::string> channelOptions;  ///< "{picture}" stands for a 4x4 orange PNG
    /// Where to look, and the RGB expected there (within 2 of each).
    std::vector<std::pair<std::pair<unsigned, unsigned>, std::vector<int>>> expected;
};

// The colour that self-checking programs paint where every check held; they paint red where one
// failed.
const std::vector<int> green = {0, 255, 0};

// In the fwidth program the corner pixel's uv is about (-0.94, -0.94), far outside the circle, so
// it gets the background 0.1, 0.2, 0.3, that is 25.5, 51, 76.5 of 255, hence 26, 51, 77. In the
// older program the first pixel's centre gives uv.x = 0.5/16, about 8 of 255, the orange green
// 128, and a blue of 0.5 + 0.5 * sin(0), 127.5. The keyboard program paints blue if the texture
// isn't 256x3 and red if space reads as down.
const std::vector<PastedProgram> programs = {
    {"a raymarcher with macros, a struct and a mat2 rotation",
     R"(#define MAX_STEPS 80
#define EPS 0.001
#define ROT(a) mat2(cos(a), -sin(a), sin(a), cos(a))

struct Hit { float t; int id; };

float sdSphere(vec3 p, float r) { return length(p) - r; }

Hit march(vec3 ro, vec3 rd)
{
    Hit h = Hit(0.0, -1);
    for (int i = 0; i < MAX_STEPS; i++) {
        vec3 p = ro + rd * h.t;
        p.xz *= ROT(iTime);
        float d = sdSphere(p, 1.0);
        if (d < EPS) { h.id = 1; break; }
        h.t += d;
        if (h.t > 20.0) break;
    }
    return h;
}

void mainImage( out vec4 fragColor, in vec2 fragCoord )
{
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    Hit h = march(vec3(0.0, 0.0, -3.0), normalize(vec3(uv, 1.0)));
    // A unit sphere three away covers |uv| < 1/sqrt(8), about 0.354.
    bool inside = length(uv) < 0.33, outside = length(uv) > 0.38;
    bool right = (inside && h.id == 1) || (outside && h.id == -1) || (!inside && !outside);
    fragColor = vec4(right ? vec3(0, 1, 0) : vec3(1, 0, 0), 1.0);
}
)",
     {},
     {{{0, 0}, green}, {{8, 8}, green}, {{15, 3}, green}}},
    {"the keyboard read with texelFetch, a const array and a precision block",
     R"(#ifdef GL_ES
precision highp float;
#endif

const vec3 palette[3] = vec3[3](vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0));
const int KEY_SPACE = 32;

bool keyDown(int key) { return texelFetch(iChannel1, ivec2(key, 0), 0).x > 0.5; }
bool keyToggled(int key) { return texelFetch(iChannel1, ivec2(key, 2), 0).x > 0.5; }

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    int index = keyDown(KEY_SPACE) || keyToggled(KEY_SPACE) ? 0 : 1;
    if (textureSize(iChannel1, 0) != ivec2(256, 3)) index = 2;
    fragColor = vec4(palette[index], 1.0);
}
)",
     {"--channel1", "keyboard"},
     {{{0, 0}, green}, {{15, 15}, green}}},
    {"a uint hash, overloads, and out and inout parameters",
     R"(uint hash(uint x)
{
    x ^= x >> 16; x *= 0x7feb352du;
    x ^= x >> 15; x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
float hash(vec2 p) { uvec2 q = floatBitsToUint(p); return float(hash(q.x ^ hash(q.y))) / 4294967295.0; }

void accumulate(inout vec3 sum, in vec3 value, out float weight) { sum += value; weight = 1.0; }

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int i = 0; i < 4; i++) accumulate(sum, vec3(hash(fragCoord + float(i))), weight);
    float h = sum.x / 4.0;
    bool right = h >= 0.0 && h <= 1.0 && weight == 1.0 && hash(0u) == 0u && hash(1u) != hash(2u) &&
                 hash(fragCoord) == hash(fragCoord);
    fragColor = vec4(right ? vec3(0, 1, 0) : vec3(1, 0, 0), 1.0);
}
)",
     {},
     {{{0, 0}, green}, {{9, 4}, green}}},
    {"a distance field antialiased with fwidth",
     R"(float sdCircle(vec2 p, float r) { return length(p) - r; }

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = (2.0 * fragCoord - iResolution.xy) / iResolution.y;
    float d = sdCircle(uv, 0.5 + 0.0 * iMouse.x);
    float aa = fwidth(d);
    float inside = smoothstep(aa, -aa, d);
    fragColor = vec4(mix(vec3(0.1, 0.2, 0.3), vec3(1.0), inside), 1.0);
}
)",
     {},
     {{{8, 8}, {255, 255, 255}}, {{0, 0}, {26, 51, 77}}}},
    {"a picture sampled with a bias, textureLod and textureSize",
     R"(void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = fragCoord / iResolution.xy;
    vec4 biased = texture(iChannel0, uv, 1.0), level = textureLod(iChannel0, uv, 2.0);
    bool right = textureSize(iChannel0, 0) == ivec2(4) && textureSize(iChannel0, 2) == ivec2(1) &&
                 distance(biased, level) < 0.02 && iChannelResolution[0].xy == vec2(4.0);
    fragColor = right ? biased : vec4(0.0, 0.0, 1.0, 1.0);
}
)",
     {"--channel0", "{picture}"},
     {{{3, 3}, {255, 128, 0}}}},
    {"an older program: iGlobalTime, texture2D and fragCoord.xy",
     R"(void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = fragCoord.xy / iResolution.xy;
    vec4 t = texture2D(iChannel0, uv);
    fragColor = vec4(uv.x, t.g, 0.5 + 0.5 * sin(iGlobalTime * 0.0), 1.0);
}
)",
     {"--channel0", "{picture}"},
     {{{0, 0}, {8, 128, 128}}}},
};

TEST(RynRunnerCliPastedProgramsTest, ProgramsWrittenAsOnShadertoyRenderWhatTheyShould) {
    RYN_REQUIRE_COMPOSITION();
    ScratchFolder folder;
    // Four rows, each four RGB pixels of 255, 128, 0, so every mipmap level of the picture has
    // that same colour, which the bias and textureLod checks rely on.
    writeFile(folder / "orange.png",
              pngBytes(4, 4, PNG_COLOR_TYPE_RGB, 8,
                       std::vector<std::vector<uint8_t>>(4, {255, 128, 0, 255, 128, 0, 255, 128, 0, 255, 128, 0})));
    // Each program overwrites the same program.glsl and frame.png, and SCOPED_TRACE puts its name
    // on any failure.
    for (const PastedProgram &program : programs) {
        SCOPED_TRACE(program.name);
        writeFile(folder / "program.glsl", program.text);
        // Every program is rendered alike: one 16x16 frame at time 1.25.
        std::vector<std::string> arguments = {"render",
                                              "--size",
                                              "16x16",
                                              "--time",
                                              "1.25",
                                              "--frames",
                                              "1",
                                              "--shader",
                                              folder / "program.glsl",
                                              "--out",
                                              folder / "frame.png"};
        // "{picture}" is swapped for the orange PNG's path; other options, such as "keyboard",
        // pass through unchanged.
        for (const std::string &option : program.channelOptions)
            arguments.push_back(option == "{picture}" ? folder / "orange.png" : option);
        std::string errors;
        // ASSERT stops the whole test at the first program that fails to render, leaving the rest
        // unchecked.
        ASSERT_EQ(runCli(arguments, nullptr, &errors), 0) << errors;
        const PngImage frame = readPng(folder / "frame.png");
        ASSERT_TRUE(frame.ok);
        // place holds the two coordinates that the message prints as "first,second"; colour holds
        // the expected RGB.
        for (const auto &[place, colour] : program.expected) {
            const unsigned char *pixel = frame.pixel(place.first, place.second);
            // Only red, green and blue are compared, each within 2, so rounding such as 127.5
            // becoming 127 or 128 passes; alpha isn't checked.
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_LE(std::abs(pixel[channel] - colour[static_cast<size_t>(channel)]), 2)
                    << "channel " << channel << " at " << place.first << "," << place.second << " is "
                    << int(pixel[channel]);
        }
    }
}

}  // namespace
