/**
 * The two dialects of fragment program that Make Image with Shadertoy takes, told apart by the program itself, and
 * the complete fragment source the node compiles for each.
 *
 * - Classic: a `main()` writing `gl_FragColor`, GLSL 1.20, after ShaderHeader (unchanged).
 * - Shadertoy: a `mainImage(out vec4, vec2)` and no `main`, in the GLSL ES 3.00 language as Shadertoy runs it,
 *   compiled as desktop GLSL 3.30 (see docs/composition.md for why) and called from a generated `main()`.
 *
 * Pure text functions: any thread.
 */
#pragma once

#include <string>
#include <vector>

namespace ryn::shadertoy {

enum class Dialect { classic, mainImage };

/// The program with a leading byte-order mark dropped, every CRLF or lone CR made a LF, and a final LF added if
/// missing. A text that needs none of that comes back unchanged.
std::string normalizedProgram(const std::string &program);

/// Which dialect `program` (normalized or not) is written in: Shadertoy's when it defines `mainImage` and no `main`.
Dialect dialectOf(const std::string &program);

/// The names among the node's uniforms that `program` declares itself, in the order of the node's list; the node
/// leaves those out of what it declares, so that such a program still compiles.
std::vector<std::string> declaredUniforms(const std::string &program);

/// The complete fragment source for `program` in its dialect; the compiler numbers the program's own lines from 1.
/// In the Shadertoy dialect, channel N is a `samplerCube` where bit N of `cubeChannels` is set, else a `sampler2D`.
/// A classic program gets ShaderHeader as it is, unless it uses a uniform that only the Shadertoy dialect declared
/// (iTime, iTimeDelta, iFrame, iFrameRate) without declaring it: then those declarations come before the header's
/// line directive, so a classic program that compiled before gets exactly the source it had.
std::string fragmentSource(const std::string &program, unsigned cubeChannels = 0);

}  // namespace ryn::shadertoy
