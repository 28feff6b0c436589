// The Shadertoy header that tests and benchmarks put before their programs is the node's own, so that what they
// measure is what the node draws.
#include <gtest/gtest.h>

#include "RynShadertoyRings.h"

extern "C" const char *const ShaderHeader;

namespace {

TEST(ShadertoyTestProgram, TheSharedHeaderIsTheNodes) {
    EXPECT_STREQ(ryn::test::shadertoyHeader, ShaderHeader);
}

}  // namespace
