// RynColor's conversions to and from HSL and CMYK, and its lightness and brightness measures.
#include <math.h>

#include <algorithm>

#include "RynColor.h"
#include "RynReal.h"
#include "RynTypeModule.h"

namespace {

using ryn::typemodule::narrowToFloat;

/// The single-precision 1/3 that the hue offsets use (0.3333333432674408).
constexpr float oneThird = 1.f / 3.f;

// Returns 0 for anything not above 0, which includes NaN because every comparison with NaN is
// false, and 1 for anything above 1. For example, 1.7 gives 1 and −0.2 gives 0.
float clampUnit(double value) {
    if (!(value > 0)) return 0;  // NaN counts 0
    if (value > 1) return 1;
    return narrowToFloat(value);
}

/// One RGB channel of an HSL colour; `t` is the hue shifted for the channel.
float hueToChannel(float p, float q, float t) {
    // Shifts the hue by at most one unit. This is enough for h ± 1/3 when h lies within a unit of
    // [0, 1].
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    // The channel rises from p to q below 1/6, stays at q until 1/2, falls back to p by 2/3, and
    // is p after that. For example, p = 0, q = 1 and t = 0.1 give 0.6.
    if (t < 1.f / 6.f) return p + (q - p) * 6.f * t;
    if (t < 1.f / 2.f) return q;
    if (t < 2.f / 3.f) return p + (q - p) * (2.f / 3.f - t) * 6.f;
    return p;
}

}  // namespace

extern "C" {

RynColor RynColor_makeWithHSLA(double hue, double saturation, double lightness, double alpha) {
    // Near-zero saturation gives grey at the lightness itself. On this path the lightness is
    // narrowed to float but not clamped.
    if (saturation < 0.00001) {
        const float grey = narrowToFloat(lightness);
        return RynColor{grey, grey, grey, narrowToFloat(alpha)};
    }
    // fmod keeps the sign of the hue, so 1.25 becomes 0.25 and −0.25 stays −0.25.
    const double h = fmod(hue, 1.0);
    const float l = clampUnit(lightness);
    const float s = clampUnit(saturation);
    // The branch tests the unclamped lightness. For example, l = 0.25 and s = 0.5 give q = 0.375
    // and p = 0.125.
    const float q = lightness < 0.5 ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    // Red, green and blue take the hue at +1/3, 0 and −1/3. With h = 0 and the numbers above, red
    // sits on the plateau at 0.375 and green is 0.125.
    return RynColor{hueToChannel(p, q, narrowToFloat(h + oneThird)), hueToChannel(p, q, narrowToFloat(h)),
                    hueToChannel(p, q, narrowToFloat(h - oneThird)), narrowToFloat(alpha)};
}

void RynColor_getHSLA(RynColor value, double *hue, double *saturation, double *lightness, double *alpha) {
    const double r = value.r, g = value.g, b = value.b;
    // The extremes are narrowed to float so that comparing them with the float channels below is
    // exact.
    const float max = narrowToFloat(std::max({r, g, b}));
    const float min = narrowToFloat(std::min({r, g, b}));
    double h = 0, s = 0;
    const double l = 0.5 * (static_cast<double>(max) + min);
    if (max != min) {
        const double d = static_cast<double>(max) - min;
        // For example, (1, 0.5, 0) gives max 1, min 0, l = 0.5 and d = 1. Since l is not above
        // 0.5, s = 1 ÷ 1 = 1.
        s = l > 0.5 ? d / (2 - static_cast<double>(max) - min) : d / (static_cast<double>(max) + min);
        // The largest channel picks the sextant (0, 2 or 4). Adding 6 when red is largest and blue
        // exceeds green keeps the hue non-negative. For (1, 0.5, 0) this gives 0.5 ÷ 6 ≈ 0.083.
        if (max == value.r)
            h = (g - b) / d + (b > g ? 6 : 0);
        else if (max == value.g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    // Each null out-pointer is skipped.
    if (hue) *hue = h;
    if (saturation) *saturation = s;
    if (lightness) *lightness = l;
    if (alpha) *alpha = value.a;
}

// Gives the same midpoint as HSL lightness, but it is computed in double with no float narrowing.
double RynColor_getLightness(RynColor value) {
    const double r = value.r, g = value.g, b = value.b;
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

RynColor RynColor_makeWithCMYKA(double cyan, double magenta, double yellow, double black, double alpha) {
    return RynColor{narrowToFloat((1 - cyan) * (1 - black)), narrowToFloat((1 - magenta) * (1 - black)),
                    narrowToFloat((1 - yellow) * (1 - black)), narrowToFloat(alpha)};
}

void RynColor_getCMYKA(RynColor value, double *cyan, double *magenta, double *yellow, double *black, double *alpha) {
    const double r = value.r, g = value.g, b = value.b;
    // For example, (0.8, 0.4, 0.2) gives k = 0.2, then c = 0, m = 0.5 and y = 0.75.
    const double k = 1 - std::max({r, g, b});
    double c = 0, m = 0, y = 0;
    // A black colour has no hue left to express; dividing by 1 − k would blow up.
    if (!RynReal_areEqual(k, 1)) {
        c = (1 - r - k) / (1 - k);
        m = (1 - g - k) / (1 - k);
        y = (1 - b - k) / (1 - k);
    }
    if (cyan) *cyan = c;
    if (magenta) *magenta = m;
    if (yellow) *yellow = y;
    if (black) *black = k;
    if (alpha) *alpha = value.a;
}

double RynColor_brightness(RynColor value, int64_t measure) {
    // The channels are premultiplied by alpha, so every measure below darkens as alpha falls.
    const double r = static_cast<double>(value.r) * value.a;
    const double g = static_cast<double>(value.g) * value.a;
    const double b = static_cast<double>(value.b) * value.a;
    // The cases are: 0 the Rec. 601 weighted sum; 1 a 2.2-gamma sum with Rec. 709 weights; 2 the
    // HSL lightness; 3 the mean; 4 the max; 5 the min; 6 to 8 a single channel; any other value
    // the alpha.
    switch (measure) {
        case 0:
            return 0.299 * r + 0.587 * g + 0.114 * b;
        case 1:
            return pow(0.2126 * pow(r, 2.2) + 0.7152 * pow(g, 2.2) + 0.0722 * pow(b, 2.2), 1 / 2.2);
        case 2:
            return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
        case 3:
            return (r + g + b) / 3;
        case 4:
            return std::max({r, g, b});
        case 5:
            return std::min({r, g, b});
        case 6:
            return r;
        case 7:
            return g;
        case 8:
            return b;
        default:
            return value.a;
    }
}

}  // extern "C"
