/*
 * Carries a runner's control requests to a composition over a ZeroMQ request socket and turns each
 * reply into a Status or Result. Each typed call builds its part frames and goes through
 * requestWithoutResult, requestText or requestTexts, which call request. request puts the request
 * type first and checks the reply's type, while requestFrames does the send and the receive. Both
 * halves of one exchange share one deadline and watch the exit descriptor and the cancel
 * descriptors beside the socket. Any failure inside requestFrames replaces the socket, since a
 * request socket must strictly alternate send and receive.
 */
#include "RynRunnerControl.h"

#include <errno.h>
#include <limits.h>
#include <zmq.h>

#include <algorithm>

namespace ryn {

namespace {

// Turns each string into one text frame, in the order given, for requests whose parts are all
// text.
Frames textParts(std::initializer_list<std::string> texts) {
    Frames parts;
    for (const std::string &text : texts)
        parts.push_back(textFrame(text));
    return parts;
}

/// How long a reply may still take to arrive once the composition's process has ended: it crosses two ZeroMQ threads
/// and a socket, which takes microseconds, or a few milliseconds on a loaded machine.
const long replyAfterExitMilliseconds = 250;

/// Copies why `from` failed (nothing when it didn't) into `to`, which stays not ok.
void takeFailure(Status &to, const Status &from) {
    // Only the failure fields are copied; `ok` is left as `to` had it, so a fresh Status stays
    // false until its caller sets it.
    to.error = from.error;
    to.timedOut = from.timedOut;
    to.cancelled = from.cancelled;
    to.unknown = from.unknown;
}

}  // namespace

// The socket is created here, so that every call can assume one exists; it starts null, so
// reconnect has nothing to close the first time.
ControlClient::ControlClient(ZmqContext context, std::string endpoint, int exitDescriptor)
    : context(std::move(context)), endpoint(std::move(endpoint)), exitDescriptor(exitDescriptor) {
    reconnect();
}

ControlClient::~ControlClient() {
    // The socket is only closed when reconnect created it; the context is a member and outlives
    // this close.
    if (socket) zmq_close(socket);
}

// Closing and reopening is the only way to reset a request socket that is stuck between a send and
// its reply.
void ControlClient::reconnect() {
    if (socket) zmq_close(socket);
    socket = zmq_socket(context.get(), ZMQ_REQ);
    // What is still queued when the runner lets go is of no use to anyone.
    int linger = 0;
    // Options are set before zmq_connect so that they apply to the connection it makes.
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    // A runner connects while the composition is still starting: retry soon rather than after ZeroMQ's 100 ms.
    int reconnect = reconnectIntervalMilliseconds;
    zmq_setsockopt(socket, ZMQ_RECONNECT_IVL, &reconnect, sizeof reconnect);
    zmq_connect(socket, endpoint.c_str());
}

// Sends in one poll phase and receives in a second, giving up early when the process exits or a
// cancel descriptor turns readable.
Result<Frames> ControlClient::requestFrames(const Frames &frames) {
    Result<Frames> result;
    // A request socket with no connected peer would wait without limit to send. The process's end and the caller's
    // cancel descriptor are watched beside the socket, so that neither waits for the deadline.
    std::vector<zmq_pollitem_t> items = {{socket, 0, ZMQ_POLLOUT, 0}};
    // The exit descriptor sits at index 1 only when it exists; every later check of items[1] is
    // guarded by exitDescriptor >= 0 for that reason.
    if (exitDescriptor >= 0) items.push_back({nullptr, exitDescriptor, ZMQ_POLLIN, 0});
    const size_t firstCancelItem = items.size();
    for (int descriptor : cancelDescriptors)
        items.push_back({nullptr, descriptor, ZMQ_POLLIN, 0});
    const int itemCount = static_cast<int>(items.size());
    // The deadline is fixed once for the whole exchange: with the 10-second timeout, a send that
    // takes 2 seconds leaves 8 for the reply.
    auto deadline = replyDeadline ? *replyDeadline : std::chrono::steady_clock::now() + replyTimeout;
    auto remaining = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // zmq_poll takes a long; a deadline that far is as good as none.
        return static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
    };
    auto failed = [&](std::string error) {
        result.error = std::move(error);
        // The request socket may be waiting for a reply that will never come: start afresh.
        reconnect();
        return result;
    };

    // Phase one waits for the socket to accept the request, phase two for the reply, and the same
    // items serve both.
    for (short event : {static_cast<short>(ZMQ_POLLOUT), static_cast<short>(ZMQ_POLLIN)}) {
        items[0].events = event;
        for (zmq_pollitem_t &item : items)
            item.revents = 0;
        for (;;) {
            int ready = zmq_poll(items.data(), itemCount, remaining());
            // An interrupted poll retries, and remaining() is recomputed against the same
            // deadline, so signals don't stretch the wait.
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return failed(std::string("couldn't wait for the composition: ") + zmq_strerror(errno));
            break;
        }
        // A reply that is there is taken, even from a process that has ended since (a Stop's). One the process sent
        // just before it ended may still be on its way through ZeroMQ's threads when the end shows: it gets a moment.
        if (!(items[0].revents & event) && exitDescriptor >= 0 && (items[1].revents & ZMQ_POLLIN) &&
            event == ZMQ_POLLIN) {
            zmq_pollitem_t reply = {socket, 0, ZMQ_POLLIN, 0};
            if (zmq_poll(&reply, 1, std::min<long>(remaining(), replyAfterExitMilliseconds)) > 0)
                items[0].revents = reply.revents;
        }
        // When the socket isn't ready, the reasons are ranked: exit first, then cancel, then
        // timeout, so an exited process is never reported as a timeout.
        if (!(items[0].revents & event)) {
            if (exitDescriptor >= 0 && (items[1].revents & ZMQ_POLLIN))
                return failed("the composition's process has exited");
            for (size_t i = firstCancelItem; i < items.size(); ++i)
                if (items[i].revents & ZMQ_POLLIN) {
                    result.cancelled = true;
                    return failed("the call was abandoned");
                }
            result.timedOut = true;
            return failed(event == ZMQ_POLLOUT ? "the composition didn't take the request in time"
                                               : "the composition didn't reply in time");
        }
        if (event == ZMQ_POLLOUT) {
            // On a send or receive failure the error text is already in result.error, and failed
            // then reconnects.
            if (!sendMessage(socket, frames, &result.error)) return failed(result.error);
        } else if (!receiveMessage(socket, result.value, &result.error)) {
            return failed(result.error);
        }
    }
    // Reached only after both phases succeed, with the reply's frames in result.value.
    result.ok = true;
    return result;
}

Result<Reply> ControlClient::request(ControlRequest type, const Frames &parts) {
    Frames frames;
    frames.reserve(parts.size() + 1);
    // The type frame comes first and the caller's parts follow unchanged: Pause with no parts
    // sends one frame.
    frames.push_back(intFrame(static_cast<int>(type)));
    frames.insert(frames.end(), parts.begin(), parts.end());

    Result<Reply> result;
    Result<Frames> raw = requestFrames(frames);
    // Converting to bool tests only `ok`, so every failure of requestFrames, including timeout and
    // cancel, is handed on with its flags.
    if (!raw) {
        takeFailure(result, raw);
        return result;
    }
    FrameReader reader(raw.value);
    result.value.type = reader.readInt();
    if (!reader.error.empty()) {
        result.error = "the reply's type frame is malformed: " + reader.error;
        return result;
    }
    // A mismatched type is either the composition's unknown-request reply, which sets `unknown`,
    // or some other type, which is a plain error.
    if (result.value.type != static_cast<int>(type)) {
        result.unknown = result.value.type == unknownRequestReply;
        result.error = result.value.type == unknownRequestReply
                           ? "the composition doesn't know the request " + std::to_string(static_cast<int>(type))
                           : "the reply's type " + std::to_string(result.value.type) + " doesn't answer the request " +
                                 std::to_string(static_cast<int>(type));
        return result;
    }
    // The reply's type frame is dropped, so `parts` holds only the frames after it.
    result.value.parts.assign(raw.value.begin() + 1, raw.value.end());
    result.ok = true;
    return result;
}

Status ControlClient::requestWithoutResult(ControlRequest type, const Frames &parts) {
    Result<Reply> reply = request(type, parts);
    Status status;
    takeFailure(status, reply);
    // A reply that came back correctly but carries parts still fails, and the count goes into the
    // error.
    if (reply && !reply.value.parts.empty())
        status.error = "the reply has " + std::to_string(reply.value.parts.size()) + " parts instead of none";
    // Both conditions are needed, since takeFailure leaves the error empty for a good reply and
    // the parts check may then set one.
    status.ok = reply.ok && status.error.empty();
    return status;
}

Result<Text> ControlClient::requestText(ControlRequest type, const Frames &parts) {
    Result<Reply> reply = request(type, parts);
    Result<Text> result;
    takeFailure(result, reply);
    if (!reply) return result;
    FrameReader reader(reply.value.parts);
    result.value = reader.readText();
    // Exactly one text part passes: none makes readText fail, and two leave the reader short of
    // its end.
    if (!reader.error.empty() || !reader.atEnd()) {
        result.error = "the reply isn't one text part";
        return result;
    }
    result.ok = true;
    return result;
}

Result<std::vector<Text>> ControlClient::requestTexts(ControlRequest type) {
    Result<Reply> reply = request(type);
    Result<std::vector<Text>> result;
    takeFailure(result, reply);
    if (!reply) return result;
    FrameReader reader(reply.value.parts);
    // Any number of text parts is read, so a composition with no published ports yields an empty
    // list that is still ok.
    while (!reader.atEnd())
        result.value.push_back(reader.readText());
    result.ok = true;
    return result;
}

Status ControlClient::stop(int timeoutInSeconds, bool isBeingReplaced, bool isLastEverInProcess) {
    // Frame order is the timeout as an int, then the two flags as bools.
    return requestWithoutResult(
        ControlRequest::Stop, {intFrame(timeoutInSeconds), boolFrame(isBeingReplaced), boolFrame(isLastEverInProcess)});
}

Status ControlClient::pause() {
    return requestWithoutResult(ControlRequest::Pause);
}

Status ControlClient::unpause() {
    return requestWithoutResult(ControlRequest::Unpause);
}

Status ControlClient::setPortValue(const std::string &compositionIdentifier, const std::string &portIdentifier,
                                   const std::string &valueJson) {
    // Three text parts: composition, port, then the value as JSON text.
    return requestWithoutResult(ControlRequest::SetPortValue,
                                textParts({compositionIdentifier, portIdentifier, valueJson}));
}

Result<Text> ControlClient::getInputPortValue(const std::string &compositionIdentifier,
                                              const std::string &portIdentifier, bool isInterprocess) {
    // The interprocess flag goes first, ahead of the two identifiers.
    return requestText(ControlRequest::GetInputPortValue,
                       {boolFrame(isInterprocess), textFrame(compositionIdentifier), textFrame(portIdentifier)});
}

Result<Text> ControlClient::getOutputPortValue(const std::string &compositionIdentifier,
                                               const std::string &portIdentifier, bool isInterprocess) {
    return requestText(ControlRequest::GetOutputPortValue,
                       {boolFrame(isInterprocess), textFrame(compositionIdentifier), textFrame(portIdentifier)});
}

Result<Text> ControlClient::getInputPortSummary(const std::string &compositionIdentifier,
                                                const std::string &portIdentifier) {
    // Summary requests carry only the two identifiers, with no interprocess flag.
    return requestText(ControlRequest::GetInputPortSummary, textParts({compositionIdentifier, portIdentifier}));
}

Result<Text> ControlClient::getOutputPortSummary(const std::string &compositionIdentifier,
                                                 const std::string &portIdentifier) {
    return requestText(ControlRequest::GetOutputPortSummary, textParts({compositionIdentifier, portIdentifier}));
}

Status ControlClient::fireTriggerPort(const std::string &compositionIdentifier, const std::string &portIdentifier) {
    // The reply must have no parts, or the call fails.
    return requestWithoutResult(ControlRequest::FireTriggerPort, textParts({compositionIdentifier, portIdentifier}));
}

Result<std::vector<Text>> ControlClient::getPublishedInputNames() {
    // One text per published input, in the order the composition gives them.
    return requestTexts(ControlRequest::GetPublishedInputNames);
}

Result<std::vector<Text>> ControlClient::getPublishedOutputNames() {
    return requestTexts(ControlRequest::GetPublishedOutputNames);
}

Result<std::vector<Text>> ControlClient::getPublishedInputTypes() {
    return requestTexts(ControlRequest::GetPublishedInputTypes);
}

Result<std::vector<Text>> ControlClient::getPublishedInputDetails() {
    return requestTexts(ControlRequest::GetPublishedInputDetails);
}

Result<std::vector<Text>> ControlClient::getPublishedOutputTypes() {
    return requestTexts(ControlRequest::GetPublishedOutputTypes);
}

Result<std::vector<Text>> ControlClient::getPublishedOutputDetails() {
    return requestTexts(ControlRequest::GetPublishedOutputDetails);
}

Status ControlClient::firePublishedInputs(const std::vector<std::string> &names) {
    // A count frame comes before the names: {"time", "width"} is sent as 2, "time", "width".
    Frames parts = {intFrame(static_cast<int>(names.size()))};
    for (const std::string &name : names)
        parts.push_back(textFrame(name));
    return requestWithoutResult(ControlRequest::FirePublishedInputs, parts);
}

Status ControlClient::setPublishedInputValues(const std::vector<std::pair<std::string, std::string>> &namesAndValues) {
    // Names and values alternate with no count frame: two pairs become four text frames.
    Frames parts;
    for (const auto &nameAndValue : namesAndValues) {
        parts.push_back(textFrame(nameAndValue.first));
        parts.push_back(textFrame(nameAndValue.second));
    }
    return requestWithoutResult(ControlRequest::SetPublishedInputValues, parts);
}

Result<Text> ControlClient::getPublishedOutputValueAndFire(
    const std::string &name, bool isInterprocess,
    const std::vector<std::pair<std::string, std::string>> &namesAndValues) {
    // The flag and the output's name lead, then name and value pairs alternate, as
    // setPublishedInputValues sends them.
    Frames parts = {boolFrame(isInterprocess), textFrame(name)};
    for (const auto &nameAndValue : namesAndValues) {
        parts.push_back(textFrame(nameAndValue.first));
        parts.push_back(textFrame(nameAndValue.second));
    }
    return requestText(ControlRequest::GetPublishedOutputValueAndFire, parts);
}

Result<Text> ControlClient::getPublishedInputValue(const std::string &name, bool isInterprocess) {
    // Same layout as getPublishedOutputValue: flag, then the name.
    return requestText(ControlRequest::GetPublishedInputValue, {boolFrame(isInterprocess), textFrame(name)});
}

Result<Text> ControlClient::getPublishedOutputValue(const std::string &name, bool isInterprocess) {
    return requestText(ControlRequest::GetPublishedOutputValue, {boolFrame(isInterprocess), textFrame(name)});
}

Status ControlClient::reduceHeartbeat() {
    // Carries no parts, and its reply must carry none either.
    return requestWithoutResult(ControlRequest::ReduceHeartbeat);
}

Result<Text> ControlClient::subscribeInputPortData(const std::string &compositionIdentifier,
                                                   const std::string &portIdentifier) {
    // Unlike the unsubscribe calls, this one expects one text part in reply, the port's summary.
    return requestText(ControlRequest::SubscribeInputPortData, textParts({compositionIdentifier, portIdentifier}));
}

Result<Text> ControlClient::subscribeOutputPortData(const std::string &compositionIdentifier,
                                                    const std::string &portIdentifier) {
    return requestText(ControlRequest::SubscribeOutputPortData, textParts({compositionIdentifier, portIdentifier}));
}

Status ControlClient::unsubscribeInputPortData(const std::string &compositionIdentifier,
                                               const std::string &portIdentifier) {
    return requestWithoutResult(ControlRequest::UnsubscribeInputPortData,
                                textParts({compositionIdentifier, portIdentifier}));
}

Status ControlClient::unsubscribeOutputPortData(const std::string &compositionIdentifier,
                                                const std::string &portIdentifier) {
    // The reply must have no parts, just as for the other unsubscribe calls.
    return requestWithoutResult(ControlRequest::UnsubscribeOutputPortData,
                                textParts({compositionIdentifier, portIdentifier}));
}

Status ControlClient::subscribeEvents(const std::string &compositionIdentifier) {
    // The only part is the composition's identifier.
    return requestWithoutResult(ControlRequest::SubscribeEvents, textParts({compositionIdentifier}));
}

Status ControlClient::unsubscribeEvents(const std::string &compositionIdentifier) {
    return requestWithoutResult(ControlRequest::UnsubscribeEvents, textParts({compositionIdentifier}));
}

Status ControlClient::subscribeAll(const std::string &compositionIdentifier) {
    // One text part, the composition's identifier, and a reply with no parts.
    return requestWithoutResult(ControlRequest::SubscribeAll, textParts({compositionIdentifier}));
}

Status ControlClient::unsubscribeAll(const std::string &compositionIdentifier) {
    return requestWithoutResult(ControlRequest::UnsubscribeAll, textParts({compositionIdentifier}));
}

}  // namespace ryn
