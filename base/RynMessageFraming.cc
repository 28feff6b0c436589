/*
 * Encodes and decodes the frames of a message between the composition and its runner over ZeroMQ.
 * To send, callers first fill part messages with the rynInitMessageWith functions. rynSend then
 * writes a type frame followed by those parts, flagging every frame but the last with ZMQ_SNDMORE,
 * and closes all the parts. To receive, the functions read one frame per call and check its size,
 * and callers use RynTelemetry_hasMoreToReceive to learn whether further parts follow. Every
 * failure goes through reportFailure, which either stores a text for the caller or writes it to
 * the log.
 */
#include "RynMessageFraming.h"

#include <errno.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RynLog.h"

// The wire layout: every scalar is a fixed-size frame in host byte order.
static_assert(sizeof(int) == 4, "int frames are 4 bytes");
static_assert(sizeof(uint64_t) == 8, "unsigned 64-bit frames are 8 bytes");

namespace {

/// Hands `text` to the caller through `error`, or logs it when the caller passed no error pointer.
void reportFailure(const std::string &text, char **error, const char *function) {
    if (error) {
        *error = strdup(text.c_str());
        RynAssert(*error);
    } else {
        RynLog("RynTelemetry", __LINE__, function, "%s", text.c_str());
    }
}

std::string format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The text goes through a fixed 512-byte buffer, and vsnprintf cuts anything longer to 511
// characters plus the zero, so a long channel name can truncate the message.
std::string format(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// With size 0 the copy is skipped, so `bytes` may be null; this is how a null string becomes an
// empty frame.
void initMessageWithBytes(zmq_msg_t *message, const void *bytes, size_t size) {
    int result = zmq_msg_init_size(message, size);
    RynAssert(result == 0);
    if (size > 0) memcpy(zmq_msg_data(message), bytes, size);
}

}  // namespace

void rynInitMessageWithString(zmq_msg_t *message, const char *string) {
    // The terminating zero is counted in the frame, so "ab" gives a 3-byte frame and a null string
    // gives 0 bytes.
    initMessageWithBytes(message, string, string ? strlen(string) + 1 : 0);
}

void rynInitMessageWithInt(zmq_msg_t *message, int value) {
    initMessageWithBytes(message, &value, sizeof value);
}

void rynInitMessageWithBool(zmq_msg_t *message, bool value) {
    // The value is normalised to 1 or 0 because the receiver keeps only the low bit.
    unsigned char byte = value ? 1 : 0;
    initMessageWithBytes(message, &byte, 1);
}

void rynInitMessageWithUnsignedInt64(zmq_msg_t *message, uint64_t value) {
    initMessageWithBytes(message, &value, sizeof value);
}

char *rynCopyStringFromMessage(zmq_msg_t *message) {
    size_t size = zmq_msg_size(message);
    // An empty frame maps back to null, mirroring how rynInitMessageWithString encodes a null
    // string.
    if (size == 0) return nullptr;
    // One byte more than the frame: a sender that leaves out the terminating zero must not make us read past it.
    char *string = static_cast<char *>(malloc(size + 1));
    RynAssert(string);
    memcpy(string, zmq_msg_data(message), size);
    string[size] = '\0';
    return string;
}

void rynSend(const char *channelName, void *socket, int type, zmq_msg_t *messages, unsigned int messageCount,
             bool isNonBlocking, char **error) {
    int dontWait = isNonBlocking ? ZMQ_DONTWAIT : 0;
    int failedErrno = 0;

    zmq_msg_t typeMessage;
    rynInitMessageWithInt(&typeMessage, type);
    // The type frame carries ZMQ_SNDMORE only when parts follow; with no parts it is the whole
    // message. If it fails, no part is sent, but the loop below still closes every part.
    if (zmq_msg_send(&typeMessage, socket, (messageCount > 0 ? ZMQ_SNDMORE : 0) | dontWait) < 0) failedErrno = errno;
    zmq_msg_close(&typeMessage);

    if (failedErrno == 0) {
        for (unsigned int i = 0; i < messageCount; ++i) {
            int more = i + 1 < messageCount ? ZMQ_SNDMORE : 0;
            // The loop stops at the first part that fails, and the parts after it are never sent.
            if (zmq_msg_send(&messages[i], socket, more | dontWait) < 0) {
                failedErrno = errno;
                break;
            }
        }
    }

    // A sent message is left empty by ZeroMQ; closing it is harmless. Unsent ones still hold their buffers.
    for (unsigned int i = 0; i < messageCount; ++i)
        zmq_msg_close(&messages[i]);

    if (failedErrno == 0) return;
    std::string text;
    // EAGAIN means the frame could not be queued in time, either under the don't-wait flag or
    // because of a send timeout, so it gets its own timeout wording.
    if (failedErrno == EAGAIN)
        text = format(
            "The connection between the composition and runner timed out when trying to send a message of "
            "type %i on '%s'",
            type, channelName);
    else
        text = format(
            "The connection between the composition and runner failed when trying to send a message of "
            "type %i on '%s' (%s)",
            type, channelName, zmq_strerror(failedErrno));
    reportFailure(text, error, __func__);
}

void rynReceiveBlocking(void *socket, void *data, size_t dataSize, char **error) {
    zmq_msg_t message;
    zmq_msg_init(&message);
    // Flags of 0 wait without limit, unless the socket has a receive timeout, in which case the
    // call fails with EAGAIN.
    if (zmq_msg_recv(&message, socket, 0) < 0) {
        int failedErrno = errno;
        std::string text;
        if (failedErrno == ETERM)
            text =
                "The connection between the composition and runner failed because the context was terminated when "
                "trying to receive a message";
        else if (failedErrno == EAGAIN)
            text = "The connection between the composition and runner timed out when trying to receive a message";
        else
            text = format(
                "The connection between the composition and runner failed when trying to receive a message "
                "(%s)",
                zmq_strerror(failedErrno));
        reportFailure(text, error, __func__);
        // Zero-filling means a failed receive yields 0 from rynReceiveInt and false from
        // rynReceiveBool, rather than uninitialised bytes.
        memset(data, 0, dataSize);
        zmq_msg_close(&message);
        return;
    }

    size_t size = zmq_msg_size(&message);
    // The size must match exactly. For example, an 8-byte frame read by rynReceiveInt (which
    // expects 4 bytes) is reported and zeroed. Because that frame is still consumed, the next call
    // reads the next frame.
    if (size == dataSize) {
        memcpy(data, zmq_msg_data(&message), dataSize);
    } else {
        reportFailure(format("A wrong-sized message was received in the connection between the composition and runner "
                             "(expected %lu bytes, received %lu bytes)",
                             static_cast<unsigned long>(dataSize), static_cast<unsigned long>(size)),
                      error, __func__);
        memset(data, 0, dataSize);
    }
    zmq_msg_close(&message);
}

int rynReceiveInt(void *socket, char **error) {
    int value;
    rynReceiveBlocking(socket, &value, sizeof value, error);
    return value;
}

bool rynReceiveBool(void *socket, char **error) {
    unsigned char byte;
    rynReceiveBlocking(socket, &byte, 1, error);
    // Only the low bit counts, so a byte of 3 reads as true and a byte of 2 reads as false.
    return byte & 1;
}

uint64_t rynReceiveUnsignedInt64(void *socket, char **error) {
    uint64_t value;
    rynReceiveBlocking(socket, &value, sizeof value, error);
    return value;
}

char *rynReceiveAndCopyString(void *socket, char **error) {
    zmq_msg_t message;
    zmq_msg_init(&message);
    if (zmq_msg_recv(&message, socket, 0) < 0) {
        int failedErrno = errno;
        std::string text;
        if (failedErrno == EAGAIN)
            text = "The connection between the composition and runner timed out when trying to receive a message";
        else
            text = format(
                "The connection between the composition and runner failed when trying to receive a message "
                "(%s)",
                zmq_strerror(failedErrno));
        reportFailure(text, error, __func__);
        zmq_msg_close(&message);
        return nullptr;
    }
    // An empty frame also returns null; only `error`, or the log, tells it apart from a failed
    // receive.
    char *string = rynCopyStringFromMessage(&message);
    zmq_msg_close(&message);
    return string;
}

bool RynTelemetry_hasMoreToReceive(void *socket) {
    int more = 0;
    size_t size = sizeof more;
    // If the option cannot be read, the function answers that no more frames follow.
    if (zmq_getsockopt(socket, ZMQ_RCVMORE, &more, &size) != 0) return false;
    return more != 0;
}

void rynMemoryBarrier(void) {
    // A sequentially consistent read-modify-write is a full barrier (a locked instruction on x86-64), and unlike a
    // bare fence the thread sanitizer understands it.
    static std::atomic<int> barrier{0};
    barrier.fetch_add(0, std::memory_order_seq_cst);
}
