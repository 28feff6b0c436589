// Helpers of the runner tests (private to tests/runner): launching the fixture composition and recording its
// telemetry.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "RynRunnerProcess.h"

namespace ryn::test {

/// Launches the fixture composition (or `options.executable` when set), failing the test if it can't start.
inline std::unique_ptr<CompositionProcess> launchFixture(LaunchOptions options = LaunchOptions()) {
    // When no executable is given, it falls back to RYN_FIXTURE_COMPOSITION.
    if (options.executable.empty()) options.executable = RYN_FIXTURE_COMPOSITION;
    std::string error;
    std::unique_ptr<CompositionProcess> process = CompositionProcess::launch(options, &error);
    // EXPECT rather than ASSERT is used because ASSERT can only be used in functions returning
    // void. Callers ASSERT_TRUE the pointer themselves.
    EXPECT_TRUE(process) << error;
    return process;
}

/// Every telemetry message of a composition, recorded by a listening subscriber.
class TelemetryLog {
public:
    // The constructor waits up to ten seconds for the subscriber to connect before it starts
    // listening. Each message is appended under the lock, which waitFor, recorded and clear also
    // take.
    explicit TelemetryLog(CompositionProcess &process) : subscriber(process.subscribeToTelemetry()) {
        EXPECT_TRUE(subscriber->waitUntilConnected(std::chrono::seconds(10))) << "no heartbeat arrived";
        subscriber->listen([this](const TelemetryMessage &message) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.push_back(message);
            arrived.notify_all();
        });
    }
    // Listening stops before the log is destroyed, because the callback captures `this`.
    ~TelemetryLog() { subscriber->stopListening(); }

    /// Waits until a recorded message satisfies `matches`; returns it, or fails the test after `timeout`.
    std::optional<TelemetryMessage> waitFor(const std::function<bool(const TelemetryMessage &)> &matches,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex);
        std::optional<TelemetryMessage> found;
        // The predicate scans the whole log each time it runs, so a message recorded before the
        // call also matches, and the earliest match is returned.
        arrived.wait_for(lock, timeout, [&] {
            for (const TelemetryMessage &message : messages)
                if (matches(message)) {
                    found = message;
                    return true;
                }
            return false;
        });
        // On timeout the failure is non-fatal and an empty optional is returned; callers that need
        // the message ASSERT on it.
        if (!found) ADD_FAILURE() << "no matching telemetry arrived";
        return found;
    }

    // Matches the first message of the given kind, within the same timeout and with the same
    // failure.
    std::optional<TelemetryMessage> waitFor(TelemetryKind kind,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return waitFor([kind](const TelemetryMessage &message) { return message.is(kind); }, timeout);
    }

    /// The messages so far, heartbeats left out unless asked for.
    std::vector<TelemetryMessage> recorded(bool withStatistics = false) {
        // Stats messages are left out by comparing the raw type with the Stats kind's value.
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<TelemetryMessage> result;
        for (const TelemetryMessage &message : messages)
            if (withStatistics || message.type != static_cast<int>(TelemetryKind::Stats)) result.push_back(message);
        return result;
    }

    // Messages recorded after the clear are kept, so a later waitFor sees only what arrived since.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        messages.clear();
    }

    // Public so a test can stop listening before taking a final snapshot.
    std::unique_ptr<TelemetrySubscriber> subscriber;

private:
    std::mutex mutex;  ///< guards messages
    std::condition_variable arrived;
    std::vector<TelemetryMessage> messages;
};

/// A telemetry message as text: "kind cid node/port event data summary" with the fields its kind has.
inline std::string describe(const TelemetryMessage &message) {
    // A null text prints as "(null)" and an empty one as "\"\"", which keeps the two apart and
    // keeps every field visible between the spaces.
    auto text = [](const Text &t) { return t ? (t->empty() ? std::string("\"\"") : *t) : std::string("(null)"); };
    std::ostringstream out;
    // Each kind prints only its own fields. Any other type prints its raw number, for example 10
    // gives "type 10", and a type frame that could not be read gives -1.
    switch (message.kind()) {
        case TelemetryKind::NodeExecutionStarted:
            out << "started " << text(message.compositionIdentifier) << " " << text(message.nodeIdentifier);
            break;
        case TelemetryKind::NodeExecutionFinished:
            out << "finished " << text(message.compositionIdentifier) << " " << text(message.nodeIdentifier);
            break;
        case TelemetryKind::InputPortsUpdated:
        case TelemetryKind::OutputPortsUpdated:
            // Streaming prints event and data as 1 or 0, for example "input Top Multiply:a 1 0 3".
            out << (message.kind() == TelemetryKind::InputPortsUpdated ? "input " : "output ")
                << text(message.compositionIdentifier) << " " << text(message.portIdentifier) << " " << message.event
                << " " << message.data << " " << text(message.summary);
            break;
        case TelemetryKind::PublishedOutputPortsUpdated:
            out << "published " << text(message.publishedPortName) << " " << message.data << " "
                << text(message.summary);
            break;
        case TelemetryKind::EventFinished:
            out << "event finished";
            break;
        case TelemetryKind::EventDropped:
            out << "event dropped " << text(message.compositionIdentifier) << " " << text(message.portIdentifier);
            break;
        case TelemetryKind::Error:
            out << "error " << text(message.errorMessage);
            break;
        case TelemetryKind::StopRequested:
            out << "stop requested";
            break;
        case TelemetryKind::Stats:
            out << "stats";
            break;
        default:
            out << "type " << message.type;
    }
    // The reason is appended after the fields that were decoded, as in "published product 1 (null)
    // (malformed: missing string part)".
    if (!message.isWellFormed) out << " (malformed: " << message.malformation << ")";
    return out.str();
}

// Keeps the messages' order, one text for each.
inline std::vector<std::string> describeAll(const std::vector<TelemetryMessage> &messages) {
    std::vector<std::string> texts;
    for (const TelemetryMessage &message : messages)
        texts.push_back(describe(message));
    return texts;
}

/// The messages the fixture's lifecycle entry points logged, in order ("rynSetup", "rynInstanceInit", ...).
inline std::vector<std::string> lifecycleCalls(const std::string &standardError) {
    std::vector<std::string> calls;
    std::istringstream lines(standardError);
    const std::string marker = "fixture() ";
    for (std::string line; std::getline(lines, line);) {
        // Only lines from the fixture composition that also carry the marker count. The rest of
        // such a line after the marker, for example "rynSetup", is taken as one call.
        if (line.find("RynFixtureRunnerComposition:") == std::string::npos) continue;
        size_t at = line.find(marker);
        if (at != std::string::npos) calls.push_back(line.substr(at + marker.size()));
    }
    return calls;
}

// True when `part` occurs anywhere in `text`.
inline bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

}  // namespace ryn::test
