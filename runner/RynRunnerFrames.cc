/*
 * Encodes the protocol's values as frames, decodes them back, and sends and receives whole
 * multi-part ZeroMQ messages. Numbers are copied as the value's in-memory bytes. FrameReader walks
 * a received Frames list in order through take(), which checks each frame's size and keeps only
 * the first failure, so the typed readers can be called one after another and checked once at the
 * end.
 */
#include "RynRunnerFrames.h"

#include <errno.h>
#include <zmq.h>

#include <cstring>

namespace ryn {

// readInt copies a 4-byte frame straight into an int, so the frame size and sizeof(int) must
// agree.
static_assert(sizeof(int) == 4, "int frames are 4 bytes");

namespace {

template <typename T>
std::string bytesOf(T value) {
    // Copies the value's object representation byte for byte, so the width is sizeof(T): 4 for int
    // and 8 for uint64_t.
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

}  // namespace

ZmqContext makeZmqContext() {
    return ZmqContext(zmq_ctx_new(), [](void *context) {
        // zmq_ctx_new may return null, so the deleter checks before terminating.
        if (context) zmq_ctx_term(context);
    });
}

std::string intFrame(int value) {
    return bytesOf(value);
}
std::string boolFrame(bool value) {
    return std::string(1, value ? '\1' : '\0');
}
std::string unsignedInt64Frame(uint64_t value) {
    return bytesOf(value);
}
std::string textFrame(const Text &text) {
    // "abc" becomes the 4 bytes "abc\0". A null text becomes an empty frame. An empty string
    // becomes the 1-byte frame "\0", so the two stay distinct.
    return text ? *text + std::string(1, '\0') : std::string();
}

const std::string *FrameReader::take(size_t size, const char *kind) {
    // After the first error every take returns null without advancing, so later reads yield zero
    // values and the message reported is the first failure.
    if (!error.empty()) return nullptr;
    if (next >= frames.size()) {
        error = std::string("missing ") + kind + " part";
        return nullptr;
    }
    const std::string *frame = &frames[next++];
    // A size of 0 accepts any length; readText uses this.
    if (size > 0 && frame->size() != size) {
        error = std::string(kind) + " part has " + std::to_string(frame->size()) + " bytes instead of " +
                std::to_string(size);
        return nullptr;
    }
    return frame;
}

int FrameReader::readInt() {
    const std::string *frame = take(4, "int");
    int value = 0;
    if (frame) memcpy(&value, frame->data(), sizeof value);
    return value;
}

bool FrameReader::readBool() {
    const std::string *frame = take(1, "bool");
    // Only the lowest bit counts: a byte of 2 reads as false and a byte of 3 as true.
    return frame && ((*frame)[0] & 1);
}

uint64_t FrameReader::readUnsignedInt64() {
    const std::string *frame = take(8, "unsigned 64-bit");
    uint64_t value = 0;
    if (frame) memcpy(&value, frame->data(), sizeof value);
    return value;
}

Text FrameReader::readText() {
    const std::string *frame = take(0, "string");
    if (!frame || frame->empty()) return std::nullopt;
    // The text ends at its terminating zero (or at the frame's end, should the sender have left it out).
    return std::string(frame->c_str());
}

bool sendMessage(void *socket, const Frames &frames, std::string *error) {
    for (size_t i = 0; i < frames.size(); ++i) {
        // Every frame but the last carries ZMQ_SNDMORE, which makes ZeroMQ deliver the frames as
        // one message. An empty list sends nothing and returns true.
        int flags = i + 1 < frames.size() ? ZMQ_SNDMORE : 0;
        if (zmq_send(socket, frames[i].data(), frames[i].size(), flags) < 0) {
            if (error) *error = std::string("couldn't send a request: ") + zmq_strerror(errno);
            return false;
        }
    }
    return true;
}

bool receiveMessage(void *socket, Frames &frames, std::string *error) {
    frames.clear();
    int more = 0;
    do {
        zmq_msg_t message;
        zmq_msg_init(&message);
        if (zmq_msg_recv(&message, socket, 0) < 0) {
            if (error) *error = std::string("couldn't receive a message: ") + zmq_strerror(errno);
            zmq_msg_close(&message);
            return false;
        }
        frames.emplace_back(static_cast<const char *>(zmq_msg_data(&message)), zmq_msg_size(&message));
        // The more-flag is read before zmq_msg_close releases the message.
        more = zmq_msg_more(&message);
        zmq_msg_close(&message);
    } while (more);
    return true;
}

}  // namespace ryn
