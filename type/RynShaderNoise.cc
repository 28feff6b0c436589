// The noise lookup textures: gradient directions and a permutation, for simplex noise computed on the GPU.
#include "RynShaderNoise.h"

#include <mutex>

#include "RynGl.h"
#include "RynGlTexturePool.h"

namespace ryn::shader {

// permuted indexes this table only with byte values, so every lookup stays within its 256 entries.
const uint8_t perlinPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

namespace {

// The twelve directions to the edges of a cube, then four of them again to fill sixteen.
const int gradients3d[16][3] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},  {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 0, -1}, {-1, 0, -1}, {0, -1, 1}, {0, 1, 1},
};

// The 32 directions with one zero and three ±1 components.
const int gradients4d[32][4] = {
    {0, 1, 1, 1},    {0, 1, 1, -1},   {0, 1, -1, 1},   {0, 1, -1, -1},  {0, -1, 1, 1},  {0, -1, 1, -1}, {0, -1, -1, 1},
    {0, -1, -1, -1}, {1, 0, 1, 1},    {1, 0, 1, -1},   {1, 0, -1, 1},   {1, 0, -1, -1}, {-1, 0, 1, 1},  {-1, 0, 1, -1},
    {-1, 0, -1, 1},  {-1, 0, -1, -1}, {1, 1, 0, 1},    {1, 1, 0, -1},   {1, -1, 0, 1},  {1, -1, 0, -1}, {-1, 1, 0, 1},
    {-1, 1, 0, -1},  {-1, -1, 0, 1},  {-1, -1, 0, -1}, {1, 1, 1, 0},    {1, 1, -1, 0},  {1, -1, 1, 0},  {1, -1, -1, 0},
    {-1, 1, 1, 0},   {-1, 1, -1, 0},  {-1, -1, 1, 0},  {-1, -1, -1, 0},
};

// Maps the gradient components −1, 0 and 1 to the bytes 0, 64 and 128.
uint8_t component(int gradient) {
    return static_cast<uint8_t>(64 * gradient + 64);
}

// Two lookups. P[row] + column can reach 510, so mod 256 wraps it back into the table. Example: an
// entry of 200 plus column 100 gives index 44.
uint8_t permuted(int row, int column) {
    return perlinPermutation[(perlinPermutation[row] + column) % 256];
}

// Byte offsets within a texel. With GL_BGRA and GL_UNSIGNED_INT_8_8_8_8_REV, a texel's bytes lie
// in memory as blue, green, red, alpha.
enum { blue = 0, green = 1, red = 2, alpha = 3 };

// Takes only a name from the pool, since the data pointer is null. It then allocates and fills
// level 0 itself, and returns 0 when the pool gives none. Repeat wrapping lets coordinates past
// the edge wrap around. Nearest filtering keeps each texel an exact table entry instead of a blend
// of neighbours. The 2D binding is left at 0 afterwards.
GLuint makeTexture(RynGlContext context, const std::vector<uint8_t> &texels) {
    GLuint texture =
        RynGlTexturePool_use(context, RynGlTexturePool_NameOnly, GL_TEXTURE_2D, GL_RGBA, 256, 256, GL_BGRA, nullptr);
    if (!texture) return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

}  // namespace

// The texel at row i, column j starts at byte (i · 256 + j) · 4; for example, row 1, column 2
// starts at 1032. v % 16 selects among the 16 entries of gradients3d, and alpha keeps v itself.
std::vector<uint8_t> perlinTexels() {
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            uint8_t v = permuted(i, j);
            uint8_t *texel = &texels[(static_cast<size_t>(i) * 256 + j) * 4];
            const int *g = gradients3d[v % 16];
            texel[red] = component(g[0]);
            texel[green] = component(g[1]);
            texel[blue] = component(g[2]);
            texel[alpha] = v;
        }
    return texels;
}

std::vector<uint8_t> gradientTexels() {
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            uint8_t *texel = &texels[(static_cast<size_t>(i) * 256 + j) * 4];
            // v % 32 reaches every one of the 32 four-dimensional directions. Alpha holds the
            // fourth component instead of v.
            const int *g = gradients4d[permuted(i, j) % 32];
            texel[red] = component(g[0]);
            texel[green] = component(g[1]);
            texel[blue] = component(g[2]);
            texel[alpha] = component(g[3]);
        }
    return texels;
}

// Each texture is made once, in the first GL block that needs it; the names are written before the once-flags
// complete and read only after them.
GLuint perlinTexture(RynGlContext context) {
    // Only the first caller's context is used, and every later caller, whatever its context, gets
    // the same name. If that first attempt yields 0, the 0 is returned for the rest of the process
    // with no retry.
    static std::once_flag once;
    static GLuint texture = 0;
    std::call_once(once, [&] { texture = makeTexture(context, perlinTexels()); });
    return texture;
}

GLuint gradTexture(RynGlContext context) {
    static std::once_flag once;
    static GLuint texture = 0;
    // Same once-only rule as perlinTexture, with its own flag and name.
    std::call_once(once, [&] { texture = makeTexture(context, gradientTexels()); });
    return texture;
}

}  // namespace ryn::shader
