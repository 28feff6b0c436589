// Private to type/: the two noise lookup textures that shaders sample as "perlinTexture" and "gradTexture".
#pragma once

#include <cstdint>
#include <vector>

#include "RynGlContext.h"

namespace ryn::shader {

/// Ken Perlin's reference permutation of 0…255.
extern const uint8_t perlinPermutation[256];

/// 256 × 256 texels of 4 bytes in memory order blue, green, red, alpha, rows from the bottom. Texel (column j, row i)
/// uses v = P[(P[i] + j) mod 256]: red, green and blue are 64·g + 64 for the components g of the 3D gradient v mod 16,
/// alpha is v.
std::vector<uint8_t> perlinTexels();
/// The same layout; red, green, blue and alpha are 64·g + 64 for the components of the 4D gradient v mod 32.
std::vector<uint8_t> gradientTexels();

/// The process's textures of those texels (GL_RGBA, repeat wrapping, nearest filtering), made at the first call and
/// kept for the life of the process. Inside a GL block; 0 if no texture could be had.
GLuint perlinTexture(RynGlContext context);
GLuint gradTexture(RynGlContext context);

}  // namespace ryn::shader
