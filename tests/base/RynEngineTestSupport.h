// Shared helpers of the engine tests (private to tests/base).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RynCompositionState.h"
#include "RynNodeRegistry.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"

namespace ryn::test {

/// A runtime state with its persistent state (its runner connection not opened), and a composition state {it, "Top"}.
class Engine {
public:
    explicit Engine(const char *topLevelCompositionIdentifier = "Top") {
        runtimeState.createPersistentState("");
        registry()->setTopLevelCompositionIdentifier(topLevelCompositionIdentifier);
        state = rynCreateCompositionState(&runtimeState, topLevelCompositionIdentifier);
    }
    ~Engine() { rynFreeCompositionState(state); }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    RynRuntimePersistentState *persistentState() const { return runtimeState.getPersistentState(); }
    RynNodeRegistry *registry() const { return persistentState()->getNodeRegistry(); }
    RynCompositionState *compositionState() const { return state; }

    /// Registry dump as text.
    std::string print() const {
        testing::internal::CaptureStdout();
        registry()->print();
        return testing::internal::GetCapturedStdout();
    }

    RynRuntimeState runtimeState;

private:
    RynCompositionState *state;
};

/// One log line: source, function and message.
struct LogLine {
    std::string source;
    std::string function;
    std::string message;
    bool operator==(const LogLine &other) const {
        return source == other.source && function == other.function && message == other.message;
    }
};

inline std::ostream &operator<<(std::ostream &stream, const LogLine &line) {
    return stream << line.source << " " << line.function << "() " << line.message;
}

/// Splits captured standard error into log lines ("[elapsed] source:line function() message"); other lines
/// are left out.
inline std::vector<LogLine> logLines(const std::string &captured) {
    std::vector<LogLine> lines;
    std::istringstream stream(captured);
    for (std::string line; std::getline(stream, line);) {
        if (line.empty() || line[0] != '[') continue;
        size_t sourceStart = line.find("] ");
        if (sourceStart == std::string::npos) continue;
        sourceStart += 2;
        size_t colon = line.find(':', sourceStart);
        size_t space = colon == std::string::npos ? colon : line.find(' ', colon);
        size_t parentheses = space == std::string::npos ? space : line.find("() ", space);
        if (parentheses == std::string::npos) continue;
        lines.push_back({line.substr(sourceStart, colon - sourceStart), line.substr(space + 1, parentheses - space - 1),
                         line.substr(parentheses + 3)});
    }
    return lines;
}

/// Runs `work` and returns what it logged.
template <typename Work>
std::vector<LogLine> logsOf(Work &&work) {
    testing::internal::CaptureStderr();
    work();
    return logLines(testing::internal::GetCapturedStderr());
}

}  // namespace ryn::test
