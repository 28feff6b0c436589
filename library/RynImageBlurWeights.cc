// The blur kernels' weights, and the one-row image that hands them to the blur shader.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "RynImageBlurPrivate.h"
#include "RynInteger.h"
#include "RynLog.h"

namespace {

// A weight count from a real, limited to 0…16384 (without converting an out-of-range real to an integer).
long long countOf(double count) {
    count = std::max(-1.0, std::min(count, static_cast<double>(ryn::blur::maximumWeightCount + 1)));
    return RynInteger_clamp(static_cast<RynInteger>(count), 0, ryn::blur::maximumWeightCount);
}

// Gaussian weights stop once a weight no longer changes an 8-bit channel by a tenth of a step.
constexpr double gaussianThreshold = 0.1 / 255;

}  // namespace

namespace ryn::blur {

std::vector<double> weights(RynBlurShape shape, double radius) {
    std::vector<double> result;
    if (!std::isfinite(radius)) return result;
    if (shape == RynBlurShape_Linear) {
        const double x = radius * 1.4 + 1;
        const long long count = countOf(std::ceil(x));
        for (long long i = 0; i < count; ++i)
            result.push_back(1 - static_cast<double>(i) / x);
    } else if (shape == RynBlurShape_Gaussian) {
        const double s = 1 / (radius * 0.6 * std::sqrt(2.0));
        double previous = 1;
        for (long long i = 0; previous > gaussianThreshold && i < maximumWeightCount; ++i) {
            const double weight = 0.5 * (std::erf(s * (i + 0.5)) - std::erf(s * (i - 0.5)));
            result.push_back(weight);
            previous = weight;
        }
    } else {
        const long long count = countOf(std::ceil(radius + 1));
        const double fraction = radius - std::floor(radius);
        for (long long i = 0; i < count; ++i)
            result.push_back(i + 1 < count || fraction == 0 ? 1 : fraction);
    }
    return result;
}

}  // namespace ryn::blur

extern "C" {

RynImage RynImageBlur_calculateWeights(RynBlurShape shape, double radius) {
    std::vector<double> kernel = ryn::blur::weights(shape, radius);
    if (kernel.empty()) return nullptr;
    auto *pixels = static_cast<float *>(malloc(kernel.size() * sizeof(float)));
    RynAssert(pixels);
    std::transform(kernel.begin(), kernel.end(), pixels, [](double weight) { return static_cast<float>(weight); });
    return RynImage_makeFromBuffer(pixels, GL_LUMINANCE, kernel.size(), 1, RynImageColorDepth_32, free);
}

}  // extern "C"
