// Private to the blur module (library/RynImageBlur*.cc) and its tests.
#pragma once

#include <vector>

#include "RynImageBlur.h"

namespace ryn::blur {

/// The most weights a kernel has.
constexpr long long maximumWeightCount = 16384;

/// The kernel's weights, weight 0 (the centre) first; empty for a negative or non-finite radius.
std::vector<double> weights(RynBlurShape shape, double radius);

/// Return new shaders (count 0): "Blur Shader", weighted samples along a line or an arc, and "Disc Blur Shader".
RynShader makeBlurShader();
RynShader makeDiscBlurShader();

}  // namespace ryn::blur
