/*
 * Renders telemetry messages as single lines for watch: a seconds column nine characters wide, a
 * label padded to a fixed width, then the composition (when not the top level), the port or node
 * identifier, event/data flags and a one-line value summary. readableSummary() strips the markup
 * some summaries carry before they are appended. Messages that failed to parse are shown with
 * their type and the reason instead.
 */
#include "RynRunnerTelemetryText.h"

#include <cstdio>

namespace ryn::cli {

namespace {

std::string textOf(const Text &text) {
    // Missing text shows as (null).
    return text.value_or("(null)");
}

/// The composition identifier, shown only for compositions other than the top-level one.
std::string where(const Text &compositionIdentifier) {
    // "Top" and missing identifiers print nothing; a composition Sub prefixes "Sub ".
    return compositionIdentifier && *compositionIdentifier != "Top" ? *compositionIdentifier + " " : "";
}

std::string flags(bool event, bool data) {
    if (event && data) return "event+data";
    if (event) return "event";
    if (data) return "data";
    return "-";
}

}  // namespace

// Drops everything from '<' to the next '>', except that the exact sequence </div><div> becomes ";
// " when text precedes it; line breaks and tabs become spaces. For <div>a</div><div>b</div>: the
// first tag is dropped, a is kept, the middle pair gives "; ", then b, giving a; b.
std::string readableSummary(const std::string &summary) {
    std::string text;
    bool inTag = false;
    for (size_t i = 0; i < summary.size(); ++i) {
        char c = summary[i];
        if (c == '<') {
            // A block that closes and another that opens separate two parts of the summary.
            if (summary.compare(i, 11, "</div><div>") == 0 && !text.empty()) text += "; ";
            if (summary.compare(i, 11, "</div><div>") == 0)
                i += 10;
            else
                inTag = true;
        } else if (c == '>' && inTag) {
            inTag = false;
        } else if (!inTag) {
            text += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
        }
    }
    return text;
}

std::string describeTelemetry(const TelemetryMessage &message, double seconds) {
    char time[32];
    // Right-aligned in nine columns, so 12.345 and 1234.500 line up.
    snprintf(time, sizeof time, "%9.3f  ", seconds);
    std::string line = time;
    if (!message.isWellFormed)
        return line + "malformed message of type " + std::to_string(message.type) + ": " + message.malformation;
    auto summary = [&] {
        return message.summary && !message.summary->empty() ? "  " + readableSummary(*message.summary) : "";
    };
    switch (message.kind()) {
        case TelemetryKind::Stats:
            // The time buffer is reused: 1234567 microseconds prints as 1.235.
            snprintf(time, sizeof time, "%.3f", message.userCpuMicroseconds / 1e6);
            line += std::string("stats             CPU user ") + time;
            snprintf(time, sizeof time, "%.3f", message.systemCpuMicroseconds / 1e6);
            return line + " s, system " + time + " s";
        case TelemetryKind::NodeExecutionStarted:
            return line + "node started      " + where(message.compositionIdentifier) + textOf(message.nodeIdentifier);
        case TelemetryKind::NodeExecutionFinished:
            return line + "node finished     " + where(message.compositionIdentifier) + textOf(message.nodeIdentifier);
        case TelemetryKind::InputPortsUpdated:
            return line + "input port        " + where(message.compositionIdentifier) + textOf(message.portIdentifier) +
                   "  " + flags(message.event, message.data) + summary();
        case TelemetryKind::OutputPortsUpdated:
            return line + "output port       " + where(message.compositionIdentifier) + textOf(message.portIdentifier) +
                   "  " + flags(message.event, message.data) + summary();
        case TelemetryKind::PublishedOutputPortsUpdated:
            // Published outputs never carry the event flag here, so this shows data or -.
            return line + "published output  " + textOf(message.publishedPortName) + "  " + flags(false, message.data) +
                   summary();
        case TelemetryKind::EventFinished:
            return line + "event finished";
        case TelemetryKind::EventDropped:
            return line + "event dropped     " + where(message.compositionIdentifier) + textOf(message.portIdentifier);
        case TelemetryKind::Error:
            return line + "error             " + textOf(message.errorMessage);
        case TelemetryKind::StopRequested:
            return line + "stop requested";
    }
    // For a kind outside the cases above.
    return line + "message of type " + std::to_string(message.type);
}

}  // namespace ryn::cli
