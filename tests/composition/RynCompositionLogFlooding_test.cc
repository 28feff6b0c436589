// What a peer sends can't flood the composition's log: outside text is logged cut short and escaped, and a
// malformed request repeated many times gives a few lines and a count, not a line each.
#include <gtest/gtest.h>

#include <chrono>

#include "RynCompositionTestSupport.h"

namespace ryn::test {
namespace {

/// Each request's bad part is a megabyte-long name; the composition logs about each.
TEST(RynCompositionLogFlooding, AMegabyteNameGivesAShortLogLine) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    ControlClient &control = process->control();
    const std::string huge = std::string(1 << 20, 'x') + "\n\x01\xff";
    struct Case {
        const char *name;
        std::function<bool()> send;
    };
    const Case cases[] = {
        {"set a port", [&] { return bool(control.setPortValue("Top", huge, "1")); }},
        {"set a port without a value",
         [&] {
             return bool(
                 control.requestFrames({intFrame(int(ControlRequest::SetPortValue)), textFrame(std::string("Top")),
                                        textFrame(huge), textFrame(std::nullopt)}));
         }},
        {"a port of a composition", [&] { return bool(control.getInputPortValue(huge, "ChangeSpeed:speed")); }},
        {"a published input without a value",
         [&] {
             return bool(control.requestFrames(
                 {intFrame(int(ControlRequest::SetPublishedInputValues)), textFrame(huge), textFrame(std::nullopt)}));
         }},
    };
    for (const Case &c : cases) {
        size_t before = process->standardError().size();
        ASSERT_TRUE(c.send()) << c.name;
        std::string added = process->standardError().substr(before);
        EXPECT_LT(added.size(), 4096u) << c.name << ": " << added.substr(0, 300);
        EXPECT_EQ(added.find("xxxxx\n"), std::string::npos) << c.name << ": control characters are escaped";
    }
    EXPECT_TRUE(process->stop().isCleanExit());
}

TEST(RynCompositionLogFlooding, ManyMalformedRequestsGiveAFewLines) {
    std::unique_ptr<CompositionProcess> process = launchComposition();
    ASSERT_TRUE(process);
    ControlClient &control = process->control();
    const int count = 20000;  // 40 000 malformed requests
    const std::string name(300, 'n');
    for (int i = 0; i < count; ++i) {
        // An unknown request type, and a port that doesn't exist.
        ASSERT_TRUE(control.requestFrames({intFrame(99)}));
        ASSERT_TRUE(control.setPortValue("Top", name, "1"));
    }
    std::string log = process->standardError();
    EXPECT_LT(log.size(), 64u * 1024) << log.substr(0, 2000);
    EXPECT_TRUE(contains(log, "similar messages are left out")) << log.substr(0, 2000);
    EXPECT_TRUE(process->stop().isCleanExit());
}

}  // namespace
}  // namespace ryn::test
