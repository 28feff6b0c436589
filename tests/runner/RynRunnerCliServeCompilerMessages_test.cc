// The shader compiler's messages found among the composition's log lines, with the program line each names.
#include <gtest/gtest.h>

#include "RynRunnerServeCompilerMessages.h"

namespace {

// Each case pairs one log line with what the parser must find in it. The accepted form is
// "0:LINE(COLUMN): KIND: TEXT", and it may follow other log text as in the first case. These lines
// are refused: a line without a column, a kind other than error or warning, a prefix glued to a
// word, an empty line, and a line number too large for an int.
TEST(RynRunnerCliServeCompilerMessagesTest, FindsTheLineAndTheText) {
    struct Case {
        const char *line;
        bool found;
        int programLine;
        const char *kind;
        const char *text;
    } cases[] = {
        {"[  0.146066] RynGlShader:71 report() Error: Couldn't compile the fragment shader: 0:3(1): error: syntax "
         "error, unexpected '}', expecting ',' or ';'",
         true, 3, "error", "syntax error, unexpected '}', expecting ',' or ';'"},
        {"0:12(5): error: `foo' undeclared", true, 12, "error", "`foo' undeclared"},
        {"0:7(10): warning: `x' used uninitialized", true, 7, "warning", "`x' used uninitialized"},
        {"[  0.152719] RynImageRenderer:170 operator()() Error: Failed to get attribute locations.", false, 0, "", ""},
        {"0:3: error: no column", false, 0, "", ""},
        {"0:3(1): note: not a kind we show", false, 0, "", ""},
        {"x0:3(1): error: glued to a word", false, 0, "", ""},
        {"", false, 0, "", ""},
        {"0:99999999999(1): error: far too long a number", false, 0, "", ""},
    };
    for (const Case &item : cases) {
        ryn::cli::CompilerMessage message;
        // ASSERT stops at the first wrong found flag, so fields are never compared for a line that
        // wasn't parsed. Streaming item.line names the failing case.
        ASSERT_EQ(ryn::cli::parseCompilerMessage(item.line, message), item.found) << item.line;
        // Nothing is said about the message's fields after a refused line, so they are not
        // checked.
        if (!item.found) continue;
        EXPECT_EQ(message.line, item.programLine) << item.line;
        EXPECT_EQ(message.kind, item.kind);
        EXPECT_EQ(message.text, item.text);
    }
}

}  // namespace
