/**
 * What the preview tells its pages, as the JSON texts sent on their WebSockets (docs/runner.md lists the members):
 * the state, a few times a second, and the program's report, when it changes.
 *
 * Each call stands alone; calls may come from any thread.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "RynRunnerServeCompilerMessages.h"

namespace ryn::cli {

struct PreviewState {
    bool playing = true;
    double time = 0;
    double speed = 1;
    int width = 0;
    int height = 0;
    int depth = 16;
    int framesPerSecond = 0;
    double frameMilliseconds = 0;
    size_t viewers = 0;
    std::vector<std::pair<std::string, std::string>> inputs;  ///< name, value as JSON text
    std::vector<std::pair<std::string, std::string>> ports;   ///< name, value as JSON text
    std::string notice;                                       ///< what went wrong last, with its number (0: nothing)
    long noticeNumber = 0;
};

struct ProgramReport {
    std::string source;  ///< "file", "page" or "built-in"
    std::string path;    ///< the file's, when there is one
    std::string text;
    std::string status;       ///< "pending", "ok" or "failed"
    std::string fileProblem;  ///< why the file couldn't be read last, when it couldn't
    std::vector<CompilerMessage> messages;
};

/// {"type":"state", ...}
std::string stateMessage(const PreviewState &state);
/// {"type":"program", ...}
std::string programMessage(const ProgramReport &report);

}  // namespace ryn::cli
