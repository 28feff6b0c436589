// `ryn-runner render --gpu`: listing the EGL devices (the software renderer is one), rendering on a chosen one,
// and an unknown number refused with the devices there are.
#include <gtest/gtest.h>

#include "RynRunnerCliTestSupport.h"

namespace {

using ryn::test::contains;
using ryn::test::runCli;

TEST(RynRunnerCliGpuTest, TheListNamesEachDeviceByNumberTheSoftwareRendererToo) {
    RYN_REQUIRE_COMPOSITION();
    std::string output, errors;
    ASSERT_EQ(runCli({"render", "--gpu", "list"}, &output, &errors), 0) << errors;
    // rfind from position 0 can only match at the very start, so the output must open with device
    // 0 followed by two spaces.
    EXPECT_EQ(output.rfind("0  ", 0), 0u) << output;
    EXPECT_TRUE(contains(output, "software renderer\n")) << output;
}

TEST(RynRunnerCliGpuTest, AChosenDeviceRendersAndTheSoftwareOneGivesTheDefaultsFrames) {
    RYN_REQUIRE_COMPOSITION();
    std::string list, errors;
    ASSERT_EQ(runCli({"render", "--gpu", "list"}, &list, &errors), 0) << errors;
    // "N  software renderer": the number before the name.
    const size_t name = list.find("  software renderer\n");
    ASSERT_NE(name, std::string::npos) << list;
    // The number is the text between the line's start and the name: for a first line of "0
    // software renderer\n" there is no earlier newline, so lineStart is 0 and software is "0".
    const size_t lineStart = list.rfind('\n', name) == std::string::npos ? 0 : list.rfind('\n', name) + 1;
    const std::string software = list.substr(lineStart, name - lineStart);
    const std::vector<std::string> render = {"render", "--size", "24x16", "--frames", "2", "--out", "-", "-q"};
    std::vector<std::string> chosen = render;
    chosen.insert(chosen.end(), {"--gpu", software});
    std::string onDevice, byDefault;
    ASSERT_EQ(runCli(chosen, &onDevice, &errors), 0) << errors;
    ASSERT_EQ(runCli(render, &byDefault, &errors), 0) << errors;
    // Two frames of 24x16 RGBA at 4 bytes a pixel make 3072 bytes on standard output.
    ASSERT_EQ(onDevice.size(), 2u * 24 * 16 * 4);
    EXPECT_EQ(onDevice, byDefault);
}

TEST(RynRunnerCliGpuTest, AnUnknownNumberIsRefusedWithTheDevicesThereAre) {
    RYN_REQUIRE_COMPOSITION();
    std::string errors;
    // Exit 1 rather than 2: "1023" passes the option parser and is refused only when the
    // composition starts on the device.
    EXPECT_EQ(runCli({"render", "--gpu", "1023", "--out", "-"}, nullptr, &errors), 1);
    EXPECT_TRUE(contains(errors, "there is no GPU 1023: this machine has ")) << errors;
    EXPECT_TRUE(contains(errors, "software renderer")) << errors;
    EXPECT_TRUE(contains(errors, "ryn-runner: error: the composition failed to start")) << errors;
}

TEST(RynRunnerCliGpuTest, TheOptionTakesANumberOrList) {
    std::string errors;
    // "1024" is refused while parsing (exit 2), unlike "1023" above, so the parser's own bound
    // lies between them.
    for (const char *value : {"-1", "one", "", "1024"}) {
        EXPECT_EQ(runCli({"render", "--gpu", value}, nullptr, &errors), 2) << value;
        EXPECT_TRUE(contains(errors, "--gpu takes a device number (from 0) or 'list'")) << value << ": " << errors;
    }
}

}  // namespace
