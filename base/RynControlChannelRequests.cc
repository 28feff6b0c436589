// The control listener: reading each request's frames, acting on it, and answering it.
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RynCompositionState.h"
#include "RynControlChannel.h"
#include "RynDispatchBlocking.h"
#include "RynLog.h"
#include "RynLogRateLimiter.h"
#include "RynLogText.h"
#include "RynMessageFraming.h"
#include "RynNodeRegistry.h"

namespace ryn {

/// One request as read from the control socket. Frames that were missing or empty read as zero, false or absent.
struct ControlRequest {
    int type = RynControlReplyUnknownRequest;     ///< the request number, or -1 when it isn't one of the table's
    int timeoutInSeconds = 0;                     ///< request 0
    bool isBeingReplaced = false;                 ///< request 0
    bool isLastEverInProcess = false;             ///< request 0
    bool isInterprocess = false;                  ///< requests 4, 5, 17, 18, 28
    std::string compositionIdentifier;            ///< as sent; "" (also for a missing frame) means the top level
    std::string portIdentifier;                   ///< "" for a missing frame: an identifier nothing has
    std::optional<std::string> value;             ///< request 3
    std::string publishedPortName;                ///< requests 17, 18, 28
    std::vector<std::string> publishedPortNames;  ///< request 15
    std::vector<std::pair<std::string, std::optional<std::string>>> publishedPortValues;  ///< requests 16, 28
    unsigned int missingFrames = 0;
    unsigned int surplusFrames = 0;
};

/// Reads the part frames of the request whose type frame has just been received. A frame that the request lacks
/// is never waited for: the reader looks whether one follows before each receive.
class ControlRequestReader {
public:
    explicit ControlRequestReader(void *socket) : socket(socket) {}

    bool hasMore() const { return RynTelemetry_hasMoreToReceive(socket); }

    int readInt() {
        if (!hasMore()) return missing(0);
        return rynReceiveInt(socket, nullptr);
    }
    bool readBool() {
        if (!hasMore()) return missing(false);
        return rynReceiveBool(socket, nullptr);
    }
    /// Absent for a missing frame and for an empty one (a null string).
    std::optional<std::string> readOptionalString() {
        if (!hasMore()) return missing(std::optional<std::string>());
        char *string = rynReceiveAndCopyString(socket, nullptr);
        if (!string) return std::nullopt;
        std::string copy(string);
        free(string);
        return copy;
    }
    /// A missing or null string reads as "".
    std::string readString() { return readOptionalString().value_or(std::string()); }

    /// Receives and drops the frames that follow; returns how many there were.
    unsigned int drain() {
        unsigned int count = 0;
        while (hasMore()) {
            zmq_msg_t message;
            zmq_msg_init(&message);
            if (zmq_msg_recv(&message, socket, 0) < 0) {
                zmq_msg_close(&message);
                break;
            }
            zmq_msg_close(&message);
            ++count;
        }
        return count;
    }

    unsigned int missingFrames = 0;

private:
    template <typename T>
    T missing(T value) {
        ++missingFrames;
        return value;
    }

    void *socket;
};

}  // namespace ryn

namespace {

/// Whether a request of this number carries a composition identifier as its first string frame.
bool carriesCompositionIdentifier(int type) {
    switch (type) {
        case RynControlRequestSetPortValue:
        case RynControlRequestGetInputPortSummary:
        case RynControlRequestGetOutputPortSummary:
        case RynControlRequestFireTriggerPort:
        case RynControlRequestSubscribeInputPortData:
        case RynControlRequestSubscribeOutputPortData:
        case RynControlRequestUnsubscribeInputPortData:
        case RynControlRequestUnsubscribeOutputPortData:
        case RynControlRequestSubscribeEvents:
        case RynControlRequestUnsubscribeEvents:
        case RynControlRequestSubscribeAll:
        case RynControlRequestUnsubscribeAll:
            return true;
        default:
            return false;
    }
}

/// Whether it carries a port identifier right after the composition identifier.
bool carriesPortIdentifier(int type) {
    return carriesCompositionIdentifier(type) && type != RynControlRequestSubscribeEvents &&
           type != RynControlRequestUnsubscribeEvents && type != RynControlRequestSubscribeAll &&
           type != RynControlRequestUnsubscribeAll;
}

/// Appends a string part (null: an empty frame).
void appendString(std::vector<zmq_msg_t> &parts, const char *string) {
    parts.emplace_back();
    rynInitMessageWithString(&parts.back(), string);
}

/// Appends a string part and frees `string` (a heap text or null).
void appendAndFree(std::vector<zmq_msg_t> &parts, char *string) {
    appendString(parts, string);
    free(string);
}

/// A composition state in the calling thread's thread-local storage for as long as this object lives.
class ThreadLocalCompositionState {
public:
    explicit ThreadLocalCompositionState(void *runtimeState) : state(rynCreateCompositionState(runtimeState, "")) {
        rynAddCompositionStateToThreadLocalStorage(state);
    }
    ~ThreadLocalCompositionState() {
        rynRemoveCompositionStateFromThreadLocalStorage();
        rynFreeCompositionState(state);
    }
    ThreadLocalCompositionState(const ThreadLocalCompositionState &) = delete;
    ThreadLocalCompositionState &operator=(const ThreadLocalCompositionState &) = delete;

private:
    RynCompositionState *state;
};

}  // namespace

void RynControlChannel::listen() {
    // Requests are answered one after the other for as long as nothing else waits on the control queue: whoever
    // queues work there wakes the listener (interruptListeningForControl), which then returns so that the work
    // can run; the timer calls it again a millisecond later.
    for (;;) {
        rynMemoryBarrier();
        ryn::ControlRequest request;
        bool wokenUp = false;
        {
            std::lock_guard<std::mutex> lock(controlSocketMutex);
            if (!zmqControl || controlHandedOver) return;
            zmq_pollitem_t items[2] = {{zmqControl, 0, ZMQ_POLLIN, 0}, {zmqSelfReceive, 0, ZMQ_POLLIN, 0}};
            // A signal or the end of the context interrupts the wait; the next firing tries again. The listener
            // waits on a pool thread, which mustn't count as running meanwhile: the events' work would wait for
            // the pool's stall check.
            int polled;
            {
                RynBlockingWait wait;
                polled = zmq_poll(items, 2, -1);
            }
            if (polled < 0) return;
            if (items[1].revents & ZMQ_POLLIN) {
                // Consumed, so that the next wait doesn't end at once for the same wake-up.
                drainWakeUps();
                wokenUp = true;
            }
            if (!(items[0].revents & ZMQ_POLLIN) || controlHandedOver) return;

            zmq_msg_t typeMessage;
            zmq_msg_init(&typeMessage);
            if (zmq_msg_recv(&typeMessage, zmqControl, 0) < 0) {
                zmq_msg_close(&typeMessage);
                return;
            }
            awaitingReply = true;
            size_t typeSize = zmq_msg_size(&typeMessage);
            int receivedType = RynControlReplyUnknownRequest;
            if (typeSize == sizeof receivedType) memcpy(&receivedType, zmq_msg_data(&typeMessage), typeSize);
            zmq_msg_close(&typeMessage);

            ryn::ControlRequestReader reader(zmqControl);
            if (typeSize != sizeof receivedType) {
                request.surplusFrames = reader.drain();
                RynLogLimited(
                    "RynControlChannel", __LINE__, __func__,
                    "Warning: a control request's type frame has %lu bytes instead of 4; the request is answered "
                    "with type -1 and its %u further frames are ignored",
                    static_cast<unsigned long>(typeSize), request.surplusFrames);
            } else if (receivedType < 0 || receivedType >= RynControlRequestCount) {
                request.surplusFrames = reader.drain();
                RynLogLimited(
                    "RynControlChannel", __LINE__, __func__,
                    "Warning: the control request %d is not one of the known requests (0 to %d); it is answered "
                    "with type -1 and its %u further frames are ignored",
                    receivedType, RynControlRequestCount - 1, request.surplusFrames);
            } else {
                request.type = receivedType;
                readRequest(reader, request);
                request.missingFrames = reader.missingFrames;
                request.surplusFrames = reader.drain();
                if (request.missingFrames > 0)
                    RynLogLimited(
                        "RynControlChannel", __LINE__, __func__,
                        "Warning: the control request %d lacked %u of its frames; zero values and empty texts "
                        "stand in for them",
                        request.type, request.missingFrames);
                if (request.surplusFrames > 0)
                    RynLogLimited(
                        "RynControlChannel", __LINE__, __func__,
                        "Warning: the control request %d carried %u frames more than it has; they are ignored",
                        request.type, request.surplusFrames);
            }
        }

        std::vector<zmq_msg_t> replyParts;
        if (request.type != RynControlReplyUnknownRequest) actOnRequest(request, replyParts);

        {
            std::lock_guard<std::mutex> lock(controlSocketMutex);
            if (zmqControl && awaitingReply) {
                sendReply(static_cast<RynControlReply>(request.type), replyParts.data(),
                          static_cast<unsigned int>(replyParts.size()));
                awaitingReply = false;
            } else {
                // The force-quit path took the socket and answered for us.
                for (zmq_msg_t &part : replyParts)
                    zmq_msg_close(&part);
            }
        }

        if (wokenUp || RynDispatchTimer_isCanceled(controlTimer)) return;
    }
}

void RynControlChannel::readPublishedPortValues(ryn::ControlRequestReader &reader, ryn::ControlRequest &request) {
    // Pairs for as long as frames follow; a name without a value counts as a missing frame.
    while (reader.hasMore()) {
        std::string name = reader.readString();
        std::optional<std::string> value = reader.readOptionalString();
        request.publishedPortValues.emplace_back(std::move(name), std::move(value));
    }
}

void RynControlChannel::setPublishedInputValues(const ryn::ControlRequest &request) {
    for (const auto &nameAndValue : request.publishedPortValues) {
        if (nameAndValue.second)
            setPublishedInputPortValue(nameAndValue.first.c_str(), nameAndValue.second->c_str());
        else
            RynLogLimited("RynControlChannel", __LINE__, __func__,
                          "Warning: no value came with the published input '%s'; it is left as it is",
                          ryn::quoteForLog(nameAndValue.first).c_str());
    }
}

void RynControlChannel::readRequest(ryn::ControlRequestReader &reader, ryn::ControlRequest &request) {
    int type = request.type;
    if (carriesCompositionIdentifier(type)) {
        request.compositionIdentifier = reader.readString();
        if (carriesPortIdentifier(type)) request.portIdentifier = reader.readString();
    }

    switch (type) {
        case RynControlRequestStop:
            request.timeoutInSeconds = reader.readInt();
            request.isBeingReplaced = reader.readBool();
            request.isLastEverInProcess = reader.readBool();
            break;
        case RynControlRequestSetPortValue:
            request.value = reader.readOptionalString();
            break;
        case RynControlRequestGetInputPortValue:
        case RynControlRequestGetOutputPortValue:
            request.isInterprocess = reader.readBool();
            request.compositionIdentifier = reader.readString();
            request.portIdentifier = reader.readString();
            break;
        case RynControlRequestFirePublishedInputs: {
            int count = reader.readInt();
            // The names that actually arrived, never more: the count is the runner's word only.
            for (int i = 0; i < count && reader.hasMore(); ++i)
                request.publishedPortNames.push_back(reader.readString());
            if (count > 0 && request.publishedPortNames.size() < static_cast<size_t>(count))
                reader.missingFrames += count - static_cast<unsigned int>(request.publishedPortNames.size());
            break;
        }
        case RynControlRequestGetPublishedOutputValueAndFire:
            request.isInterprocess = reader.readBool();
            request.publishedPortName = reader.readString();
            readPublishedPortValues(reader, request);
            break;
        case RynControlRequestSetPublishedInputValues:
            readPublishedPortValues(reader, request);
            break;
        case RynControlRequestGetPublishedInputValue:
        case RynControlRequestGetPublishedOutputValue:
            request.isInterprocess = reader.readBool();
            request.publishedPortName = reader.readString();
            break;
        default:
            break;
    }
}

void RynControlChannel::actOnRequest(ryn::ControlRequest &request, std::vector<zmq_msg_t> &replyParts) {
    void *runtimeState = compositionStateRuntime;
    RynNodeRegistry *registry = &nodeRegistry;
    std::string compositionIdentifier = registry->defaultToTopLevelCompositionIdentifier(request.compositionIdentifier);
    RynCompositionState compositionState = {runtimeState, compositionIdentifier.c_str()};
    const std::string &port = request.portIdentifier;

    // Reply parts are built here, off the control socket; enough room that the vector never moves a message.
    replyParts.reserve(8);

    switch (request.type) {
        case RynControlRequestStop:
            runtimeControl.stopCompositionAsOrderedByRunner(request.isBeingReplaced, request.timeoutInSeconds,
                                                            request.isLastEverInProcess);
            break;
        case RynControlRequestPause:
            runtimeControl.pauseComposition();
            break;
        case RynControlRequestUnpause:
            runtimeControl.unpauseComposition();
            break;
        case RynControlRequestSetPortValue: {
            // Reading the value may be the process's first GL work (an image from a shared surface), whose clean-up
            // registers with the composition found on this thread.
            ThreadLocalCompositionState threadLocalState(runtimeState);
            if (request.value)
                registry->setPortValue(&compositionState, port, request.value->c_str());
            else
                RynLogLimited("RynControlChannel", __LINE__, __func__,
                              "Warning: no value came with the request to set the port '%s'; the port is left as it is",
                              ryn::quoteForLog(port).c_str());
            break;
        }
        case RynControlRequestGetInputPortValue:
        case RynControlRequestGetOutputPortValue:
            appendAndFree(replyParts, registry->getPortValue(&compositionState, port, request.isInterprocess));
            break;
        case RynControlRequestGetInputPortSummary:
        case RynControlRequestGetOutputPortSummary:
            appendAndFree(replyParts, registry->getPortSummary(&compositionState, port));
            break;
        case RynControlRequestFireTriggerPort:
            registry->fireTriggerPortEvent(&compositionState, port);
            break;
        case RynControlRequestGetPublishedInputNames:
            appendPublishedPortTexts(getPublishedInputPortCount, getPublishedInputPortNames, replyParts);
            break;
        case RynControlRequestGetPublishedOutputNames:
            appendPublishedPortTexts(getPublishedOutputPortCount, getPublishedOutputPortNames, replyParts);
            break;
        case RynControlRequestGetPublishedInputTypes:
            appendPublishedPortTexts(getPublishedInputPortCount, getPublishedInputPortTypes, replyParts);
            break;
        case RynControlRequestGetPublishedInputDetails:
            appendPublishedInputDetails(replyParts);
            break;
        case RynControlRequestGetPublishedOutputTypes:
            appendPublishedPortTexts(getPublishedOutputPortCount, getPublishedOutputPortTypes, replyParts);
            break;
        case RynControlRequestGetPublishedOutputDetails:
            appendPublishedPortTexts(getPublishedOutputPortCount, getPublishedOutputPortDetails, replyParts);
            break;
        case RynControlRequestFirePublishedInputs: {
            std::vector<const char *> names;
            names.reserve(request.publishedPortNames.size());
            for (const std::string &name : request.publishedPortNames)
                names.push_back(name.c_str());
            firePublishedInputPortEvent(names.data(), static_cast<unsigned int>(names.size()));
            break;
        }
        case RynControlRequestSetPublishedInputValues: {
            ThreadLocalCompositionState threadLocalState(runtimeState);
            setPublishedInputValues(request);
            break;
        }
        case RynControlRequestGetPublishedOutputValueAndFire: {
            // The value first: an interprocess image is published (read back) before the next event can replace it.
            std::vector<const char *> names;
            {
                ThreadLocalCompositionState threadLocalState(runtimeState);
                appendAndFree(replyParts,
                              getPublishedOutputPortValue(request.publishedPortName.c_str(), request.isInterprocess));
                setPublishedInputValues(request);
            }
            names.reserve(request.publishedPortValues.size());
            for (const auto &nameAndValue : request.publishedPortValues)
                if (nameAndValue.second) names.push_back(nameAndValue.first.c_str());
            firePublishedInputPortEvent(names.data(), static_cast<unsigned int>(names.size()));
            break;
        }
        case RynControlRequestGetPublishedInputValue:
        case RynControlRequestGetPublishedOutputValue: {
            ThreadLocalCompositionState threadLocalState(runtimeState);
            GetValueFunction get = request.type == RynControlRequestGetPublishedInputValue
                                       ? getPublishedInputPortValue
                                       : getPublishedOutputPortValue;
            appendAndFree(replyParts, get(request.publishedPortName.c_str(), request.isInterprocess));
            break;
        }
        case RynControlRequestReduceHeartbeat:
            telemetryPublisher.reduceHeartbeat();
            break;
        case RynControlRequestSubscribeInputPortData:
        case RynControlRequestSubscribeOutputPortData:
            telemetryPublisher.subscribeToPortDataTelemetry(compositionIdentifier, port);
            appendAndFree(replyParts, registry->getPortSummary(&compositionState, port));
            break;
        case RynControlRequestUnsubscribeInputPortData:
        case RynControlRequestUnsubscribeOutputPortData:
            telemetryPublisher.unsubscribeFromPortDataTelemetry(compositionIdentifier, port);
            break;
        case RynControlRequestSubscribeEvents:
            telemetryPublisher.subscribeToEventTelemetry(compositionIdentifier);
            break;
        case RynControlRequestUnsubscribeEvents:
            telemetryPublisher.unsubscribeFromEventTelemetry(compositionIdentifier);
            break;
        case RynControlRequestSubscribeAll:
            telemetryPublisher.subscribeToAllTelemetry(compositionIdentifier);
            break;
        case RynControlRequestUnsubscribeAll:
            telemetryPublisher.unsubscribeFromAllTelemetry(compositionIdentifier);
            break;
        default:
            RynAssert(false);
    }
}

void RynControlChannel::appendPublishedPortTexts(CountFunction count, TextsFunction texts,
                                                 std::vector<zmq_msg_t> &replyParts) {
    int n = count();
    if (n <= 0) return;
    const char **strings = texts();
    replyParts.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        appendString(replyParts, strings ? strings[i] : nullptr);
}

void RynControlChannel::appendPublishedInputDetails(std::vector<zmq_msg_t> &replyParts) {
    int n = getPublishedInputPortCount();
    if (n <= 0) return;
    const char **types = getPublishedInputPortTypes();
    const char **details = getPublishedInputPortDetails();
    replyParts.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const char *detail = details ? details[i] : nullptr;
        char *merged = types && types[i] && detail ? mergeEnumDetails(types[i], detail) : nullptr;
        if (merged)
            appendAndFree(replyParts, merged);
        else
            appendString(replyParts, detail);
    }
}
