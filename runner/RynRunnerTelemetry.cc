/*
 * Decodes received telemetry frames into a TelemetryMessage by reading the fields its kind
 * defines, in wire order, and records the first problem as a malformation. TelemetrySubscriber
 * connects a SUB socket to every topic, and receive() waits with zmq_poll before reading and
 * decoding one message. listen() runs a background thread that calls receive in 50 ms slices until
 * stopListening() clears the flag and joins it, so the socket is used by one thread at a time.
 */
#include "RynRunnerTelemetry.h"

#include <errno.h>
#include <zmq.h>

namespace ryn {

TelemetryMessage decodeTelemetry(const Frames &frames) {
    TelemetryMessage message;
    // The timestamp is taken when the message is decoded, not when ZeroMQ received it.
    message.receivedAt = std::chrono::steady_clock::now();
    FrameReader reader(frames);
    message.type = reader.readInt();
    if (!reader.error.empty()) {
        // A missing type frame, or one that isn't 4 bytes, gives type -1 and ends decoding.
        message.type = -1;
        message.malformation = "type frame: " + reader.error;
        return message;
    }
    // For example, InputPortsUpdated expects six frames: type, composition, port, event flag, data
    // flag and summary.
    switch (static_cast<TelemetryKind>(message.type)) {
        case TelemetryKind::Stats:
            message.userCpuMicroseconds = reader.readUnsignedInt64();
            message.systemCpuMicroseconds = reader.readUnsignedInt64();
            break;
        case TelemetryKind::NodeExecutionStarted:
        case TelemetryKind::NodeExecutionFinished:
            message.compositionIdentifier = reader.readText();
            message.nodeIdentifier = reader.readText();
            break;
        case TelemetryKind::InputPortsUpdated:
        case TelemetryKind::OutputPortsUpdated:
            message.compositionIdentifier = reader.readText();
            message.portIdentifier = reader.readText();
            message.event = reader.readBool();
            message.data = reader.readBool();
            message.summary = reader.readText();
            break;
        case TelemetryKind::PublishedOutputPortsUpdated:
            message.publishedPortName = reader.readText();
            message.data = reader.readBool();
            message.summary = reader.readText();
            break;
        case TelemetryKind::EventFinished:
        case TelemetryKind::StopRequested:
            break;
        case TelemetryKind::EventDropped:
            message.compositionIdentifier = reader.readText();
            message.portIdentifier = reader.readText();
            break;
        case TelemetryKind::Error:
            message.errorMessage = reader.readText();
            break;
        default:
            // An unknown kind leaves its remaining frames unread and returns without setting
            // isWellFormed.
            message.malformation = "unknown type " + std::to_string(message.type);
            return message;
    }
    // A size or count error wins over surplus frames; a Stats message with four frames reports "1
    // parts more than the kind has".
    if (!reader.error.empty())
        message.malformation = reader.error;
    else if (!reader.atEnd())
        message.malformation = std::to_string(reader.remaining()) + " parts more than the kind has";
    message.isWellFormed = message.malformation.empty();
    return message;
}

TelemetrySubscriber::TelemetrySubscriber(ZmqContext context, const std::string &endpoint)
    : context(std::move(context)) {
    // Creating the socket from the held context copy keeps the context alive for as long as the
    // socket exists.
    socket = zmq_socket(this->context.get(), ZMQ_SUB);
    int linger = 0;
    // A linger of 0 lets zmq_close discard unsent messages instead of waiting on them.
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    // A runner connects while the composition is still starting: retry soon rather than after ZeroMQ's 100 ms.
    int reconnect = reconnectIntervalMilliseconds;
    zmq_setsockopt(socket, ZMQ_RECONNECT_IVL, &reconnect, sizeof reconnect);
    // The empty prefix subscribes to every message.
    zmq_setsockopt(socket, ZMQ_SUBSCRIBE, "", 0);
    zmq_connect(socket, endpoint.c_str());
}

TelemetrySubscriber::~TelemetrySubscriber() {
    // The listener thread uses the socket, so it is joined before the socket is closed.
    stopListening();
    zmq_close(socket);
}

std::optional<TelemetryMessage> TelemetrySubscriber::receive(std::chrono::milliseconds timeout) {
    zmq_pollitem_t item = {socket, 0, ZMQ_POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A negative remainder is clamped to 0, which makes the poll non-blocking. After EINTR the
        // remainder is recomputed.
        int ready = zmq_poll(&item, 1, static_cast<long>(left.count() > 0 ? left.count() : 0));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        break;
    }
    Frames frames;
    // The receive error text is discarded, and a failure reads as no message.
    if (!receiveMessage(socket, frames, nullptr)) return std::nullopt;
    return decodeTelemetry(frames);
}

bool TelemetrySubscriber::waitUntilConnected(std::chrono::milliseconds timeout) {
    // Any message counts as proof of connection, and it is consumed without being returned.
    return receive(timeout).has_value();
}

void TelemetrySubscriber::listen(std::function<void(const TelemetryMessage &)> handler) {
    // An earlier listener is joined first, so only one thread ever reads the socket.
    stopListening();
    listening = true;
    // The thread captures this; the destructor's stopListening joins it before the object goes
    // away.
    listener = std::thread([this, handler = std::move(handler)] {
        while (listening) {
            // Short waits, so that stopListening is noticed promptly.
            std::optional<TelemetryMessage> message = receive(std::chrono::milliseconds(50));
            if (message) handler(*message);
        }
    });
}

void TelemetrySubscriber::stopListening() {
    // The thread notices the cleared flag within one 50 ms receive, plus the time its handler
    // takes.
    listening = false;
    if (listener.joinable()) listener.join();
}

}  // namespace ryn
