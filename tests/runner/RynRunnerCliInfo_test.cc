// `ryn-runner info`: the published ports with their types, details and values.
#include <gtest/gtest.h>

#include <sstream>

#include "RynRunnerCliTestSupport.h"

namespace {

using ryn::test::contains;
using ryn::test::runCli;

/// The cells of a table row: the line's text between runs of two or more spaces.
std::vector<std::string> cellsOf(const std::string &line) {
    // Cells are split at runs of two or more spaces, so a single space stays inside a cell: "
    // outputImage  RynImage  (no image yet)  x" gives four cells, one of them "(no image yet)".
    std::vector<std::string> cells;
    // An empty line or one of only spaces yields no cells.
    size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos) {
        size_t gap = line.find("  ", at);
        cells.push_back(line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
        at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
    }
    return cells;
}

/// Whether `text` has an indented row with these cells ("*" matches any cell; a cell ending in "*" any cell that
/// starts with the rest).
bool hasRow(const std::string &text, const std::vector<std::string> &expected) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Only lines that begin with two spaces count as rows, so headings such as "Published
        // inputs:" are passed over.
        if (line.rfind("  ", 0) != 0) continue;
        std::vector<std::string> cells = cellsOf(line);
        // The cell count must match exactly, so a three-cell settings row never matches a
        // four-cell pattern.
        if (cells.size() != expected.size()) continue;
        bool matches = true;
        for (size_t i = 0; i < cells.size() && matches; ++i) {
            const std::string &want = expected[i];
            // A lone "*" leaves an empty prefix, which every cell starts with; "1*" takes any cell
            // starting with "1".
            if (!want.empty() && want.back() == '*')
                matches = cells[i].rfind(want.substr(0, want.size() - 1), 0) == 0;
            else
                matches = cells[i] == want;
        }
        if (matches) return true;
    }
    return false;
}

// The fixture is named with --composition, so this test doesn't depend on the default composition.
TEST(RynRunnerCliInfoTest, ListsTheFixturesPublishedPortsWithTypesDetailsAndValues) {
    std::string output, errors;
    ASSERT_EQ(runCli({"info", "--composition", RYN_FIXTURE_COMPOSITION}, &output, &errors), 0) << errors;
    EXPECT_TRUE(contains(output, "Published inputs:\n")) << output;
    EXPECT_TRUE(hasRow(output, {"NAME", "TYPE", "VALUE", "DETAILS"})) << output;
    EXPECT_TRUE(hasRow(output, {"time", "RynReal", "0", "{}"})) << output;
    EXPECT_TRUE(hasRow(output, {"width", "RynInteger", "640", "{\"suggestedMin\":1}"})) << output;
    EXPECT_TRUE(hasRow(output, {"height", "RynInteger", "480", "{}"})) << output;
    // Only the start of the details is fixed; whatever follows "menuItems":[ may vary.
    EXPECT_TRUE(hasRow(output, {"mode", "RynFixtureMode", "\"slow\"", "{\"default\":\"slow\",\"menuItems\":[*"}))
        << output;
    EXPECT_TRUE(contains(output, "Published outputs:\n")) << output;
    EXPECT_TRUE(hasRow(output, {"product", "RynInteger", "0", "{}"})) << output;
    EXPECT_FALSE(contains(output, "Settings")) << "the fixture has none of the image generator's settings";
}

// With no --composition, info describes the default composition; the inputs' values and details
// are left open with "*".
TEST(RynRunnerCliInfoTest, ListsTheCompositionsThreeInputsItsImageAndItsSettings) {
    RYN_REQUIRE_COMPOSITION();
    std::string output, errors;
    ASSERT_EQ(runCli({"info"}, &output, &errors), 0) << errors;
    EXPECT_TRUE(hasRow(output, {"time", "RynReal", "*", "*"})) << output;
    EXPECT_TRUE(hasRow(output, {"width", "RynInteger", "*", "*"})) << output;
    EXPECT_TRUE(hasRow(output, {"height", "RynInteger", "*", "*"})) << output;
    EXPECT_TRUE(hasRow(output, {"outputImage", "RynImage", "(no image yet)", "*"})) << output;
    // Settings rows have three cells: the name, the current value and the render option that sets
    // it.
    EXPECT_TRUE(hasRow(output, {"ChangeSpeed:speed", "1*", "(render --speed)"})) << output;
    EXPECT_TRUE(hasRow(output, {"ImageWithShadertoy:colorDepth", "\"16bpc\"", "(render --depth)"})) << output;
    EXPECT_TRUE(hasRow(output, {"ImageWithShadertoy:fragmentShader", "a text of*", "(render --shader)"})) << output;
    EXPECT_TRUE(hasRow(output, {"ImageWithShadertoy:frameRate", "0.0", "(render --fps)"})) << output;
    EXPECT_TRUE(hasRow(output, {"ImageWithShadertoy:firstFrameTime", "0.0", "(render --time)"})) << output;
    // A successful run writes nothing to standard error.
    EXPECT_EQ(errors, "");
}

}  // namespace
