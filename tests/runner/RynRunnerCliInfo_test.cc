// `ryn-runner info`: the published ports with their types, details and values.
#include <gtest/gtest.h>

#include <regex>

#include "RynRunnerCliTestSupport.h"

namespace {

using ryn::test::contains;
using ryn::test::runCli;

/// Whether a line of `text` matches `pattern` (columns are aligned with runs of spaces).
bool hasLine(const std::string &text, const std::string &pattern) {
    return std::regex_search(text, std::regex("(^|\n)" + pattern + "(\n|$)"));
}

TEST(RynRunnerCliInfoTest, ListsTheFixturesPublishedPortsWithTypesDetailsAndValues) {
    std::string output, errors;
    ASSERT_EQ(runCli({"info", "--composition", RYN_FIXTURE_COMPOSITION}, &output, &errors), 0) << errors;
    EXPECT_TRUE(contains(output, "Published inputs:\n")) << output;
    EXPECT_TRUE(hasLine(output, R"(  time +RynReal +0 +\{\})")) << output;
    EXPECT_TRUE(hasLine(output, R"(  width +RynInteger +640 +\{"suggestedMin":1\})")) << output;
    EXPECT_TRUE(hasLine(output, R"(  height +RynInteger +480 +\{\})")) << output;
    EXPECT_TRUE(hasLine(output, R"(  mode +RynFixtureMode +"slow" +\{"default":"slow","menuItems":.*\})")) << output;
    EXPECT_TRUE(hasLine(output, R"(  product +RynInteger +0 +\{\})")) << output;
    EXPECT_FALSE(contains(output, "Settings")) << "the fixture has none of the image generator's settings";
}

TEST(RynRunnerCliInfoTest, ListsTheCompositionsThreeInputsItsImageAndItsSettings) {
    RYN_REQUIRE_COMPOSITION();
    std::string output, errors;
    ASSERT_EQ(runCli({"info"}, &output, &errors), 0) << errors;
    EXPECT_TRUE(hasLine(output, R"(  time +RynReal +.*)")) << output;
    EXPECT_TRUE(hasLine(output, R"(  width +RynInteger +.*)")) << output;
    EXPECT_TRUE(hasLine(output, R"(  height +RynInteger +.*)")) << output;
    EXPECT_TRUE(hasLine(output, R"(  outputImage +RynImage +\(no image yet\) +.*)")) << output;
    EXPECT_TRUE(hasLine(output, R"(  ChangeSpeed:speed +1(\.0)? +\(render --speed\))")) << output;
    EXPECT_TRUE(hasLine(output, R"(  ImageWithShadertoy:colorDepth +"16bpc" +\(render --depth\))")) << output;
    EXPECT_EQ(errors, "");
}

}  // namespace
