/**
 * Issues found while preparing, compiling or linking a shader, collected for the caller.
 *
 * Not thread-safe: one caller fills and reads an issues object at a time.
 */
#pragma once

#ifdef __cplusplus
#include <string>
#include <vector>

class RynShaderIssues {
public:
    /// Stages an issue may concern.
    enum Stage : int {
        Vertex = 0,
        Geometry = 1,
        Fragment = 2,
        /// Linking, which concerns no single stage.
        Program = 3,
    };
    /// The line of an issue that has none.
    static constexpr int NoLine = -1;

    struct Issue {
        int stage;
        int line;
        std::string message;
    };

    void addIssue(int stage, int line, const std::string &message) { list.push_back({stage, line, message}); }
    const std::vector<Issue> &issues() const { return list; }
    bool isEmpty() const { return list.empty(); }
    /// One line per issue: "<stage> shader, line <n>: <message>" (without the line part for NoLine).
    std::string text() const;

    /// "vertex", "geometry", "fragment", "program"; "unknown" otherwise.
    static const char *stageName(int stage);

private:
    std::vector<Issue> list;
};
#else
typedef struct RynShaderIssues RynShaderIssues;
#endif
