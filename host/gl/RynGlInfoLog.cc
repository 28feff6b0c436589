#include "RynGlInfoLog.h"

#include <climits>
#include <cstdlib>
#include <regex>
#include <vector>

#include "RynShaderIssues.h"

namespace ryn::gl {

void addLogIssues(const std::string &log, int stage, RynShaderIssues &issues) {
    static const std::regex mesaForm(R"(^\s*\d+:(\d+)\(\d+\):\s*(.*)$)");
    static const std::regex prefixedForm(R"(^\s*(?:ERROR|WARNING):\s*\d+:(\d+):\s*(.*)$)");
    static const std::regex parenthesisedForm(R"(^\s*\d+\((\d+)\)\s*:\s*(.*)$)");

    size_t position = 0;
    while (position < log.size()) {
        size_t newline = log.find('\n', position);
        std::string line = log.substr(position, newline == std::string::npos ? std::string::npos : newline - position);
        position = newline == std::string::npos ? log.size() : newline + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;

        std::smatch match;
        if (std::regex_match(line, match, mesaForm) || std::regex_match(line, match, prefixedForm) ||
            std::regex_match(line, match, parenthesisedForm))
            {
            long number = strtol(match[1].str().c_str(), nullptr, 10);
            issues.addIssue(stage, number >= 0 && number <= INT_MAX ? static_cast<int>(number) : RynShaderIssues::NoLine,
                            match[2].str());
        }
        else
            issues.addIssue(stage, RynShaderIssues::NoLine, line);
    }
}

std::string shaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return "";
    std::vector<char> text(static_cast<size_t>(length));
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return text.data();
}

std::string programInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return "";
    std::vector<char> text(static_cast<size_t>(length));
    glGetProgramInfoLog(program, length, nullptr, text.data());
    return text.data();
}

}  // namespace ryn::gl
