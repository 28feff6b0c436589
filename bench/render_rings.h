// The Shadertoy-style program the image benchmarks draw (the tests' rings program, with the header that the Make
// Image with Shadertoy node puts before a user's program), and the frame size they draw it at. Private to bench/.
#pragma once

#include <string>

#include "RynShadertoyRings.h"

namespace ryn::bench {

using ryn::test::ringsProgram;
using ryn::test::shadertoyVertexSource;

/// The whole fragment program: the node's header, then the rings program.
inline const std::string ringsFragmentText = ryn::test::shadertoyFragmentSource(ryn::test::ringsProgram);
inline const char *const ringsFragmentSource = ringsFragmentText.c_str();

constexpr int frameWidth = 640, frameHeight = 480;

}  // namespace ryn::bench
