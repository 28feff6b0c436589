// What the preview tells its pages: JSON texts whose values survive whatever a program or a file name holds.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include "RynRunnerServeMessages.h"

namespace {

/// The string member `key` of the JSON object `json`, or "(missing)".
std::string member(const std::string &json, const char *key) {
    json_object *parsed = json_tokener_parse(json.c_str());
    json_object *value = nullptr;
    std::string text = "(missing)";
    // Assigning with the explicit length keeps an embedded zero byte in the value; copying the
    // plain C string would stop at it, and the text test below depends on that.
    if (json_object_object_get_ex(parsed, key, &value))
        text.assign(json_object_get_string(value), static_cast<size_t>(json_object_get_string_len(value)));
    // The value is borrowed from the parsed tree, so it is copied into text before the tree is
    // released here.
    json_object_put(parsed);
    return text;
}

TEST(RynRunnerCliServeMessagesTest, AProgramsTextAndMessagesArriveAsTheyAre) {
    ryn::cli::ProgramReport report;
    report.source = "file";
    report.path = "dir with \"quotes\"/my.glsl";
    // The text mixes everything JSON must escape or carry: "</script>", backslash, quote, tab,
    // newline, a control byte, a non-ASCII letter and a zero byte. The zero byte needs
    // std::string(1, '\0') because a literal would end there.
    report.text = std::string("// </script> \\ \" \t tab\n\x01 control, é, ") + std::string(1, '\0') + " after zero\n";
    report.status = "failed";
    report.messages.push_back({3, "error", "syntax error, unexpected '}'"});
    const std::string message = ryn::cli::programMessage(report);
    EXPECT_EQ(member(message, "type"), "program");
    EXPECT_EQ(member(message, "path"), report.path);
    // Comparing the decoded member with the original checks that every character was escaped and
    // comes back unchanged, the zero byte included.
    EXPECT_EQ(member(message, "text"), report.text);
    EXPECT_EQ(member(message, "status"), "failed");
    EXPECT_EQ(member(message, "fileProblem"), "(missing)") << "only when there is one";
    // The messages are searched as raw JSON text, which fixes both the member order and that line
    // is a number, not a string.
    EXPECT_NE(message.find("\"messages\":[{\"line\":3,\"kind\":\"error\",\"text\":\"syntax error, unexpected '}'\"}]"),
              std::string::npos)
        << message;
}

TEST(RynRunnerCliServeMessagesTest, TheStateCarriesValuesAsJsonTexts) {
    ryn::cli::PreviewState state;
    state.playing = false;
    state.time = 2.5;
    state.width = 320;
    state.height = 200;
    // Input and port values are already JSON texts. The port's value "\"8bpc\"" must therefore
    // reach the page as a string holding quotes, escaped again in the message, as the last
    // expected part shows.
    state.inputs = {{"time", "2.5"}};
    state.ports = {{"ImageWithShadertoy:colorDepth", "\"8bpc\""}};
    const std::string message = ryn::cli::stateMessage(state);
    for (const char *part : {"\"type\":\"state\"", "\"playing\":false", "\"time\":2.5", "\"width\":320",
                             "\"inputs\":[{\"name\":\"time\",\"value\":\"2.5\"}]",
                             "{\"name\":\"ImageWithShadertoy:colorDepth\",\"value\":\"\\\"8bpc\\\"\"}"})
        EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    // A state message has a notice member only once something has gone wrong.
    EXPECT_EQ(message.find("notice"), std::string::npos) << "no notice before anything went wrong";
}

}  // namespace
