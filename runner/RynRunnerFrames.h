/**
 * Messages as the runner sees them: a list of frames (their raw bytes), with the encodings of the protocol (int:
 * 4 bytes, bool: 1 byte, unsigned 64-bit: 8 bytes, all little-endian; string: its bytes and a terminating zero; a
 * null string: an empty frame), and the sending and receiving of whole messages.
 *
 * Sockets are ZeroMQ's: one thread at a time per socket. A context is shared by whoever holds it.
 */
#pragma once

#include <stdint.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ryn {

/// One message: each element is one frame's bytes.
typedef std::vector<std::string> Frames;

/// A string part: absent for a null string (an empty frame).
typedef std::optional<std::string> Text;

/// How soon the runner's sockets try again to reach an endpoint that isn't bound yet (ZeroMQ's own default is 100 ms,
/// long beside a composition's start-up).
const int reconnectIntervalMilliseconds = 5;

/// A ZeroMQ context, terminated when its last holder lets go.
typedef std::shared_ptr<void> ZmqContext;
ZmqContext makeZmqContext();

std::string intFrame(int value);
std::string boolFrame(bool value);
std::string unsignedInt64Frame(uint64_t value);
/// The string's bytes and its terminating zero; a null text gives an empty frame.
std::string textFrame(const Text &text);

/// Reads the parts of a received message in order, checking each frame's size; the first mismatch is kept in
/// `error` and every later read yields a zero value.
class FrameReader {
public:
    explicit FrameReader(const Frames &frames, size_t first = 0) : frames(frames), next(first) {}

    int readInt();
    bool readBool();
    uint64_t readUnsignedInt64();
    Text readText();
    /// Whether every frame has been read.
    bool atEnd() const { return next == frames.size(); }
    size_t remaining() const { return frames.size() - next; }

    std::string error;

private:
    const std::string *take(size_t size, const char *kind);

    const Frames &frames;
    size_t next;
};

/// Sends `frames` as one message; false (and `error` set) if ZeroMQ refused.
bool sendMessage(void *socket, const Frames &frames, std::string *error);
/// Receives every frame of the next message, waiting without limit.
bool receiveMessage(void *socket, Frames &frames, std::string *error);

}  // namespace ryn
