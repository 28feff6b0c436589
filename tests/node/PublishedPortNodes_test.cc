// The published-port node classes: the input node hands on exactly the inputs that had events; both classes declare
// their parameters in port order.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "ryn.in.3.time.width.height.RynReal.RynInteger.RynInteger.h"
#include "ryn.out.1.outputImage.RynImage.h"

namespace {

// Which of the three published inputs received an event in one execution.
struct EventCase {
    std::string name;
    bool timeEvent, widthEvent, heightEvent;
};

TEST(PublishedInputNodeTest, CopiesOnlyTheInputsThatHadEvents) {
    const EventCase cases[] = {
        {"width only", false, true, false},     {"none", false, false, false},     {"all", true, true, true},
        {"time and height", true, false, true}, {"time only", true, false, false},
    };
    // Start values unlike the inputs 2.5, 640 and 480, so an output the node must leave alone
    // still shows them. For example, "time and height" expects time 2.5, width still -2 and height
    // 480, with only the width flag false.
    const RynReal oldTime = -1;
    const RynInteger oldWidth = -2, oldHeight = -3;
    for (const EventCase &c : cases) {
        SCOPED_TRACE(c.name);
        RynReal timeOut = oldTime;
        RynInteger widthOut = oldWidth, heightOut = oldHeight;
        // Flags start false in every case, so a true flag can only come from the node.
        bool timeOutEvent = false, widthOutEvent = false, heightOutEvent = false;
        ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__nodeEvent(
            2.5, c.timeEvent, 640, c.widthEvent, 480, c.heightEvent, &timeOut, &timeOutEvent, &widthOut, &widthOutEvent,
            &heightOut, &heightOutEvent);
        EXPECT_EQ(timeOutEvent, c.timeEvent);
        EXPECT_EQ(widthOutEvent, c.widthEvent);
        EXPECT_EQ(heightOutEvent, c.heightEvent);
        EXPECT_EQ(timeOut, c.timeEvent ? 2.5 : oldTime);
        EXPECT_EQ(widthOut, c.widthEvent ? 640 : oldWidth);
        EXPECT_EQ(heightOut, c.heightEvent ? 480 : oldHeight);
    }
}

// Walks a null-terminated array of C strings. The loop stops at the null entry and does not
// include it.
std::vector<std::string> declarationsOf(const char *const *declarations) {
    std::vector<std::string> texts;
    for (; *declarations; ++declarations)
        texts.push_back(*declarations);
    return texts;
}

struct DeclarationsCase {
    std::string name;
    const char *const *declarations;
    const char *moduleDetails;
    std::vector<std::string> expected;
};

TEST(PublishedPortNodesTest, DeclareEachParameterInPortOrderWithJsonDetails) {
    // The output node's expected list ends with a second input event that has no data port and
    // carries only empty details.
    const DeclarationsCase cases[] = {
        {"published inputs",
         ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__declarations,
         ryn_in_3_time_width_height_RynReal_RynInteger_RynInteger__moduleDetails,
         {"rynInputData",
          "rynType:RynReal",
          "rynInputEvent",
          R"(rynDetails:{"data":"time","eventBlocking":"door"})",
          "rynDetails:{}",
          "rynInputData",
          "rynType:RynInteger",
          "rynInputEvent",
          R"(rynDetails:{"data":"width","eventBlocking":"door"})",
          "rynDetails:{}",
          "rynInputData",
          "rynType:RynInteger",
          "rynInputEvent",
          R"(rynDetails:{"data":"height","eventBlocking":"door"})",
          "rynDetails:{}",
          "rynOutputData",
          "rynType:RynReal",
          "rynOutputEvent",
          R"(rynDetails:{"data":"timeOut"})",
          "rynDetails:{}",
          "rynOutputData",
          "rynType:RynInteger",
          "rynOutputEvent",
          R"(rynDetails:{"data":"widthOut"})",
          "rynDetails:{}",
          "rynOutputData",
          "rynType:RynInteger",
          "rynOutputEvent",
          R"(rynDetails:{"data":"heightOut"})"}},
        {"published outputs",
         ryn_out_1_outputImage_RynImage__declarations,
         ryn_out_1_outputImage_RynImage__moduleDetails,
         {"rynInputData", "rynType:RynImage", "rynInputEvent", R"(rynDetails:{"data":"outputImage"})", "rynDetails:{}",
          "rynInputEvent", "rynDetails:{}"}},
    };
    // Text after this prefix must be a JSON object, so each such declaration is parsed on its own
    // to check it is well-formed.
    const std::string detailsPrefix = "rynDetails:";
    for (const DeclarationsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> declarations = declarationsOf(c.declarations);
        EXPECT_EQ(declarations, c.expected);
        for (const std::string &declaration : declarations) {
            // compare is nonzero for any declaration shorter than the prefix, so those
            // declarations are skipped along with other kinds.
            if (declaration.compare(0, detailsPrefix.size(), detailsPrefix) != 0) continue;
            json_object *details = json_tokener_parse(declaration.c_str() + detailsPrefix.size());
            EXPECT_TRUE(json_object_is_type(details, json_type_object)) << declaration;
            json_object_put(details);
        }
        // Both published-port classes have an empty module-details object.
        EXPECT_STREQ(c.moduleDetails, "{}");
    }
}

}  // namespace
