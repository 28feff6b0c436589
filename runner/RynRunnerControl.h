/**
 * The control channel as a runner uses it: one request at a time on a request socket, one reply for each, with a
 * typed call for every request of the protocol. A call fails (ok false, error set) when no reply comes in time, when
 * the composition's process exits first, when the caller's cancel descriptor turns readable, or when the reply
 * doesn't have the expected type and parts.
 *
 * Not thread-safe: one thread at a time per client.
 */
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RynRunnerFrames.h"
#include "RynRunnerProtocol.h"

namespace ryn {

/// The outcome of a call that returns nothing.
struct Status {
    bool ok = false;
    std::string error;
    bool timedOut = false;   ///< it failed because no reply came in time
    bool cancelled = false;  ///< it failed because the cancel descriptor turned readable
    bool unknown = false;    ///< it failed because the composition doesn't know the request (an older one)
    explicit operator bool() const { return ok; }
};

/// The outcome of a call that returns a value.
template <typename T>
struct Result : Status {
    T value{};
};

/// A reply as it arrived: its type and its part frames.
struct Reply {
    int type = 0;
    Frames parts;
};

class ControlClient {
public:
    /// Connects a request socket to `endpoint`. `exitDescriptor`, when not -1, becomes readable when the
    /// composition's process has exited (a pidfd): a call then fails at once instead of waiting for its timeout.
    ControlClient(ZmqContext context, std::string endpoint, int exitDescriptor = -1);
    ~ControlClient();
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    /// How long a call waits for its reply (10 seconds unless changed).
    void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout = timeout; }
    /// While set, a call waits for its reply until `deadline` instead, however near or far that is: a caller that
    /// bounds a whole sequence of calls (a frame) gives each what is left. None goes back to the reply timeout.
    void setReplyDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { replyDeadline = deadline; }
    /// A call gives up at once (with `cancelled`) when one of `descriptors` is readable or turns readable while it
    /// waits: a caller's way to abandon a long wait (Ctrl-C, a render that stops). Empty: none.
    void setCancelDescriptors(std::vector<int> descriptors) { cancelDescriptors = std::move(descriptors); }

    /// Sends raw frames as a request and returns the reply's frames; for requests the typed calls don't make
    /// (malformed ones included).
    Result<Frames> requestFrames(const Frames &frames);
    /// Sends a request of `type` with `parts` and returns its reply, checked to carry the request's type.
    Result<Reply> request(ControlRequest type, const Frames &parts = {});

    Status stop(int timeoutInSeconds, bool isBeingReplaced = false, bool isLastEverInProcess = true);
    Status pause();
    Status unpause();
    Status setPortValue(const std::string &compositionIdentifier, const std::string &portIdentifier,
                        const std::string &valueJson);
    Result<Text> getInputPortValue(const std::string &compositionIdentifier, const std::string &portIdentifier,
                                   bool isInterprocess = false);
    Result<Text> getOutputPortValue(const std::string &compositionIdentifier, const std::string &portIdentifier,
                                    bool isInterprocess = false);
    Result<Text> getInputPortSummary(const std::string &compositionIdentifier, const std::string &portIdentifier);
    Result<Text> getOutputPortSummary(const std::string &compositionIdentifier, const std::string &portIdentifier);
    Status fireTriggerPort(const std::string &compositionIdentifier, const std::string &portIdentifier);
    Result<std::vector<Text>> getPublishedInputNames();
    Result<std::vector<Text>> getPublishedOutputNames();
    Result<std::vector<Text>> getPublishedInputTypes();
    Result<std::vector<Text>> getPublishedInputDetails();
    Result<std::vector<Text>> getPublishedOutputTypes();
    Result<std::vector<Text>> getPublishedOutputDetails();
    Status firePublishedInputs(const std::vector<std::string> &names);
    Status setPublishedInputValues(const std::vector<std::pair<std::string, std::string>> &namesAndValues);
    Result<Text> getPublishedInputValue(const std::string &name, bool isInterprocess = false);
    Result<Text> getPublishedOutputValue(const std::string &name, bool isInterprocess = false);
    /// A frame's exchange in one round trip: the published output `name`'s value as getPublishedOutputValue gives
    /// it, after which the composition sets `namesAndValues` and fires one event that carries them. Fails with
    /// `unknown` from a composition that predates the request.
    Result<Text> getPublishedOutputValueAndFire(const std::string &name, bool isInterprocess,
                                                const std::vector<std::pair<std::string, std::string>> &namesAndValues);
    Status reduceHeartbeat();
    /// Returns the port's current summary.
    Result<Text> subscribeInputPortData(const std::string &compositionIdentifier, const std::string &portIdentifier);
    Result<Text> subscribeOutputPortData(const std::string &compositionIdentifier, const std::string &portIdentifier);
    Status unsubscribeInputPortData(const std::string &compositionIdentifier, const std::string &portIdentifier);
    Status unsubscribeOutputPortData(const std::string &compositionIdentifier, const std::string &portIdentifier);
    Status subscribeEvents(const std::string &compositionIdentifier);
    Status unsubscribeEvents(const std::string &compositionIdentifier);
    Status subscribeAll(const std::string &compositionIdentifier);
    Status unsubscribeAll(const std::string &compositionIdentifier);

private:
    /// A request whose reply has no parts.
    Status requestWithoutResult(ControlRequest type, const Frames &parts = {});
    /// A request whose reply is one string part.
    Result<Text> requestText(ControlRequest type, const Frames &parts);
    /// A request whose reply is one string part per published port.
    Result<std::vector<Text>> requestTexts(ControlRequest type);
    /// After a failed call the request socket may be waiting for a reply that will never come: start afresh.
    void reconnect();

    ZmqContext context;
    std::string endpoint;
    int exitDescriptor;
    void *socket = nullptr;
    std::chrono::milliseconds replyTimeout{10000};
    std::optional<std::chrono::steady_clock::time_point> replyDeadline;
    std::vector<int> cancelDescriptors;
};

}  // namespace ryn
