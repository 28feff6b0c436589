/*
 * Turns collected issues into one readable line each, naming the stage and, when there is one, the
 * line.
 */
#include "RynShaderIssues.h"

std::string RynShaderIssues::text() const {
    std::string text;
    for (const Issue &issue : list) {
        text += stageName(issue.stage);
        text += issue.stage == Program ? "" : " shader";
        if (issue.line != NoLine) text += ", line " + std::to_string(issue.line);
        text += ": " + issue.message + "\n";
    }
    return text;
}

const char *RynShaderIssues::stageName(int stage) {
    switch (stage) {
        case Vertex:
            return "vertex";
        case Geometry:
            return "geometry";
        case Fragment:
            return "fragment";
        case Program:
            return "program";
        default:
            return "unknown";
    }
}
