/*
 * Tests the framing helpers over ZeroMQ sockets. The rynInitMessageWith* functions build part
 * messages. rynSend writes an int type frame followed by the parts, with the more flag on every
 * frame but the last, and either hands a failure back through an error pointer or logs it under
 * the given source name. Each rynReceive* reads one frame, checks its size and converts it,
 * returning zero or null on failure. SocketPair and the raw frame helpers let tests look at the
 * exact bytes on the wire or inject malformed frames. Each test uses its own endpoint or context,
 * so tests don't share sockets.
 */
#include "RynMessageFraming.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "RynEngineTestSupport.h"

namespace {

using ryn::test::logsOf;

/// One frame as it arrived: its bytes and whether more frames followed it.
struct Frame {
    // The frame's bytes, copied out of the message before it is closed.
    std::string bytes;
    // The frame's more flag, read from the message as it arrived.
    bool more;
};

/// A connected pair of sockets on their own context: `sender` and `receiver`.
class SocketPair {
public:
    explicit SocketPair(const std::string &endpoint, int senderType = ZMQ_PAIR, int receiverType = ZMQ_PAIR)
        : context(zmq_ctx_new()) {
        // The receiver binds and the sender connects, so every test sends on sender unless it is
        // checking a reply.
        receiver = zmq_socket(context, receiverType);
        sender = zmq_socket(context, senderType);
        // A test that leaves a message half sent must not hang the context's termination.
        int linger = 0;
        zmq_setsockopt(receiver, ZMQ_LINGER, &linger, sizeof linger);
        zmq_setsockopt(sender, ZMQ_LINGER, &linger, sizeof linger);
        EXPECT_EQ(zmq_bind(receiver, endpoint.c_str()), 0) << zmq_strerror(errno);
        EXPECT_EQ(zmq_connect(sender, endpoint.c_str()), 0) << zmq_strerror(errno);
    }
    // Both sockets are closed before the context is terminated, because zmq_ctx_term blocks until
    // every socket of the context is closed.
    ~SocketPair() {
        zmq_close(sender);
        zmq_close(receiver);
        zmq_ctx_term(context);
    }
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;

    /// Every frame of the next message, as raw bytes.
    std::vector<Frame> receiveFrames() {
        std::vector<Frame> frames;
        // Reads frames until one arrives without the more flag, which ends the message.
        do {
            zmq_msg_t message;
            zmq_msg_init(&message);
            EXPECT_GE(zmq_msg_recv(&message, receiver, 0), 0);
            frames.push_back({std::string(static_cast<char *>(zmq_msg_data(&message)), zmq_msg_size(&message)),
                              zmq_msg_more(&message) != 0});
            zmq_msg_close(&message);
        } while (frames.back().more);
        return frames;
    }

    /// Sends raw frames as one message.
    void sendFrames(const std::vector<std::string> &frames) {
        // Every frame except the last carries ZMQ_SNDMORE. A failed ASSERT returns only from this
        // helper, not from the test.
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(zmq_send(sender, frames[i].data(), frames[i].size(), i + 1 < frames.size() ? ZMQ_SNDMORE : 0),
                      static_cast<int>(frames[i].size()));
    }

    void *context;
    void *sender;
    void *receiver;
};

std::string bytesOf(const void *data, size_t size) {
    return std::string(static_cast<const char *>(data), size);
}

// The int's in-memory bytes, sizeof(int) long, as a scalar frame is expected to carry them.
std::string intFrame(int value) {
    return bytesOf(&value, sizeof value);
}

TEST(RynMessageFramingTest, StringFramesCarryTheTerminatingZeroAndNullIsEmpty) {
    struct Case {
        const char *string;
        std::string frame;
    };
    // Null becomes an empty frame, "" a single zero byte, and "time" five bytes including its
    // terminator.
    const Case cases[] = {
        {nullptr, std::string()},
        {"", std::string(1, '\0')},
        {"time", std::string("time\0", 5)},
    };
    SocketPair pair("inproc://framing-strings");
    for (const Case &c : cases) {
        zmq_msg_t part;
        rynInitMessageWithString(&part, c.string);
        EXPECT_EQ(bytesOf(zmq_msg_data(&part), zmq_msg_size(&part)), c.frame);
        // The type 9 goes out as its own frame ahead of the single string part.
        rynSend("RynControl", pair.sender, 9, &part, 1, false, nullptr);

        EXPECT_EQ(rynReceiveInt(pair.receiver, nullptr), 9);
        ASSERT_TRUE(RynTelemetry_hasMoreToReceive(pair.receiver));
        char *received = rynReceiveAndCopyString(pair.receiver, nullptr);
        EXPECT_FALSE(RynTelemetry_hasMoreToReceive(pair.receiver));
        if (c.string) {
            ASSERT_NE(received, nullptr);
            EXPECT_STREQ(received, c.string);
        } else {
            EXPECT_EQ(received, nullptr) << "an empty frame is a null string";
        }
        free(received);
    }
}

// A three-byte frame with no zero byte is copied into a terminated string of the same text.
TEST(RynMessageFramingTest, AStringWithoutItsTerminatingZeroIsStillTerminated) {
    SocketPair pair("inproc://framing-unterminated");
    pair.sendFrames({"abc"});
    char *received = rynReceiveAndCopyString(pair.receiver, nullptr);
    ASSERT_NE(received, nullptr);
    EXPECT_STREQ(received, "abc");
    free(received);
}

TEST(RynMessageFramingTest, OnlyTheLastFrameLacksTheMoreFlag) {
    SocketPair pair("inproc://framing-more");

    rynSend("RynTelemetry", pair.sender, 6, nullptr, 0, false, nullptr);
    std::vector<Frame> frames = pair.receiveFrames();
    ASSERT_EQ(frames.size(), 1u) << "a message without parts is the type frame alone";
    EXPECT_EQ(frames[0].bytes, intFrame(6));
    EXPECT_FALSE(frames[0].more);

    zmq_msg_t parts[3];
    rynInitMessageWithString(&parts[0], "Top");
    rynInitMessageWithBool(&parts[1], true);
    rynInitMessageWithInt(&parts[2], -2);
    // The true flag here asks for a non-blocking send, as in the timeout test below.
    rynSend("RynTelemetry", pair.sender, 3, parts, 3, true, nullptr);
    frames = pair.receiveFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].bytes, intFrame(3));
    EXPECT_EQ(frames[1].bytes, std::string("Top\0", 4));
    // A true bool is the single byte 1.
    EXPECT_EQ(frames[2].bytes, std::string(1, '\1'));
    EXPECT_EQ(frames[3].bytes, intFrame(-2));
    EXPECT_TRUE(frames[0].more && frames[1].more && frames[2].more);
    EXPECT_FALSE(frames[3].more);
}

TEST(RynMessageFramingTest, ScalarsAreFixedSizeLittleEndianFrames) {
    SocketPair pair("inproc://framing-scalars");
    zmq_msg_t parts[2];
    // Eight bytes, least significant first, so 0x0102030405060708 reads 08 07 … 01 on the wire.
    rynInitMessageWithUnsignedInt64(&parts[0], 0x0102030405060708ull);
    rynInitMessageWithInt(&parts[1], 0x11223344);
    rynSend("RynTelemetry", pair.sender, 0, parts, 2, false, nullptr);
    std::vector<Frame> frames = pair.receiveFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].bytes, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
    EXPECT_EQ(frames[2].bytes, std::string("\x44\x33\x22\x11", 4));

    pair.sendFrames({intFrame(0), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)});
    EXPECT_EQ(rynReceiveInt(pair.receiver, nullptr), 0);
    EXPECT_EQ(rynReceiveUnsignedInt64(pair.receiver, nullptr), 0x0102030405060708ull);
}

TEST(RynMessageFramingTest, ABoolIsItsLowestBit) {
    const struct {
        unsigned char byte;
        bool value;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {0xff, true}};
    SocketPair pair("inproc://framing-bool");
    for (const auto &c : cases) {
        pair.sendFrames({std::string(1, static_cast<char>(c.byte))});
        EXPECT_EQ(rynReceiveBool(pair.receiver, nullptr), c.value) << int(c.byte);
    }
}

TEST(RynMessageFramingTest, AWrongSizedFrameIsReportedConsumedAndReadAsZero) {
    SocketPair pair("inproc://framing-wrong-size");
    const std::string expected =
        "A wrong-sized message was received in the connection between the composition and runner (expected 4 bytes, "
        "received 5 bytes)";

    // With an error pointer the text is handed over and nothing is logged.
    pair.sendFrames({"12345", intFrame(7)});
    char *error = nullptr;
    int value = -1;
    auto logged = logsOf([&] { value = rynReceiveInt(pair.receiver, &error); });
    EXPECT_EQ(value, 0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error), expected);
    EXPECT_TRUE(logged.empty());
    free(error);
    // Reading 7 next shows the bad frame was taken off the socket, not left to be read again.
    EXPECT_EQ(rynReceiveInt(pair.receiver, nullptr), 7) << "the wrong-sized frame was consumed";

    // Without one it is logged under RynTelemetry.
    pair.sendFrames({std::string(8, '\1')});
    bool flag = true;
    // An 8-byte frame against the one byte a bool needs. With no error pointer, the report goes to
    // the log.
    logged = logsOf([&] { flag = rynReceiveBool(pair.receiver, nullptr); });
    EXPECT_FALSE(flag);
    ASSERT_EQ(logged.size(), 1u);
    // The log source is RynTelemetry even though no source name is passed to the receive call.
    EXPECT_EQ(logged[0].source, "RynTelemetry");
    EXPECT_EQ(logged[0].message,
              "A wrong-sized message was received in the connection between the composition and runner (expected 1 "
              "bytes, received 8 bytes)");
}

TEST(RynMessageFramingTest, ReceiveFailuresNameTheirCause) {
    // A terminated context.
    {
        void *context = zmq_ctx_new();
        void *socket = zmq_socket(context, ZMQ_PAIR);
        // After zmq_ctx_shutdown, blocking calls on the context's sockets fail with ETERM, which
        // is the case under test.
        zmq_ctx_shutdown(context);
        char *error = nullptr;
        EXPECT_EQ(rynReceiveUnsignedInt64(socket, &error), 0u);
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error,
                     "The connection between the composition and runner failed because the context was terminated "
                     "when trying to receive a message");
        free(error);
        error = nullptr;
        // Receiving a string reports ETERM through the generic text with zmq_strerror, not the
        // dedicated terminated-context text.
        EXPECT_EQ(rynReceiveAndCopyString(socket, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(std::string(error),
                  std::string("The connection between the composition and runner failed when trying to receive a "
                              "message (") +
                      zmq_strerror(ETERM) + ")")
            << "no separate text for a terminated context when receiving a string";
        free(error);
        zmq_close(socket);
        zmq_ctx_term(context);
    }
    // A socket that can't receive at all.
    {
        void *context = zmq_ctx_new();
        // A PUB socket can't receive, so zmq_msg_recv fails with ENOTSUP.
        void *socket = zmq_socket(context, ZMQ_PUB);
        char *error = nullptr;
        EXPECT_EQ(rynReceiveInt(socket, &error), 0);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(std::string(error),
                  std::string("The connection between the composition and runner failed when trying to receive a "
                              "message (") +
                      zmq_strerror(ENOTSUP) + ")");
        free(error);
        zmq_close(socket);
        zmq_ctx_term(context);
    }
}

TEST(RynMessageFramingTest, ANonBlockingSendWithoutAPeerTimesOut) {
    void *context = zmq_ctx_new();
    // The PAIR socket is neither bound nor connected, so a non-blocking send has no peer to
    // deliver to.
    void *socket = zmq_socket(context, ZMQ_PAIR);
    zmq_msg_t part;
    rynInitMessageWithString(&part, "lost");
    // With no error pointer, the failure is logged under the source name passed to rynSend,
    // together with the message type.
    auto logged = logsOf([&] { rynSend("RynTelemetry", socket, 8, &part, 1, true, nullptr); });
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].source, "RynTelemetry");
    EXPECT_EQ(logged[0].message,
              "The connection between the composition and runner timed out when trying to send a message of type 8 "
              "on 'RynTelemetry'");
    zmq_close(socket);
    zmq_ctx_term(context);
}

/// Part data whose release is counted, so a test can see that a part message was closed.
int partsFreed[3];
// Called when ZeroMQ releases a part's data; the hint carries the part's index.
void countFree(void *, void *hint) {
    ++partsFreed[reinterpret_cast<intptr_t>(hint)];
}

TEST(RynMessageFramingTest, AFailedPartStopsTheSendButEveryPartIsClosed) {
    // A raw-stream socket reads the first frame of each message as a peer's routing id. The type frame names a
    // peer that exists and the first part goes out; the second part starts a new message for a peer that doesn't
    // exist, so its send fails.
    void *context = zmq_ctx_new();
    void *server = zmq_socket(context, ZMQ_STREAM);
    void *client = zmq_socket(context, ZMQ_STREAM);
    int linger = 0;
    zmq_setsockopt(server, ZMQ_LINGER, &linger, sizeof linger);
    zmq_setsockopt(client, ZMQ_LINGER, &linger, sizeof linger);
    ASSERT_EQ(zmq_bind(server, "tcp://127.0.0.1:*"), 0);
    char endpoint[256];
    size_t endpointSize = sizeof endpoint;
    ASSERT_EQ(zmq_getsockopt(server, ZMQ_LAST_ENDPOINT, endpoint, &endpointSize), 0);
    const int type = 7;
    // The client knows the server by the 4 bytes of the int 7, which are also the bytes of the
    // type frame rynSend writes first.
    ASSERT_EQ(zmq_setsockopt(client, ZMQ_CONNECT_ROUTING_ID, &type, sizeof type), 0);
    ASSERT_EQ(zmq_connect(client, endpoint), 0);
    // The connection is announced by a routing-id frame and an empty frame.
    char peer[16];
    // On a stream socket, a new connection is announced by the peer's 4-byte routing id and then
    // an empty frame. Both are read off so they don't get mixed up with later frames.
    ASSERT_EQ(zmq_recv(client, peer, sizeof peer, 0), 4);
    ASSERT_EQ(zmq_recv(client, peer, sizeof peer, 0), 0);

    // The buffers are static because zmq_msg_init_data doesn't copy them, so they must outlive the
    // messages. Each part is 40 bytes long.
    static char bytes[3][40] = {"first", "second", "third"};
    memset(partsFreed, 0, sizeof partsFreed);
    zmq_msg_t parts[3];
    for (intptr_t i = 0; i < 3; ++i)
        ASSERT_EQ(zmq_msg_init_data(&parts[i], bytes[i], sizeof bytes[i], countFree, reinterpret_cast<void *>(i)), 0);

    char *error = nullptr;
    // Part 0 goes out to peer 7. Part 1 is then read as the routing id of a new message, and no
    // peer has that id, so the send fails with EHOSTUNREACH.
    rynSend("RynControl", client, type, parts, 3, false, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error),
              std::string("The connection between the composition and runner failed when trying to send a message of "
                          "type 7 on 'RynControl' (") +
                  zmq_strerror(EHOSTUNREACH) + ")");
    free(error);
    // Only parts 1 and 2 are checked; the free of part 0 is not asserted.
    EXPECT_EQ(partsFreed[1], 1) << "the failed part was closed";
    EXPECT_EQ(partsFreed[2], 1) << "the third part was never sent, yet it was closed";

    zmq_close(client);
    zmq_close(server);
    zmq_ctx_term(context);
}

TEST(RynMessageFramingTest, EveryKindRoundTripsOverAnIpcEndpoint) {
    // mkdtemp replaces the Xs with a unique name, giving this test its own directory for the IPC
    // socket file.
    char directory[] = "/tmp/ryn-framing-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string endpointPath = std::string(directory) + "/control";
    {
        // REQ and REP force strict turns, so the receiver may reply only after reading the whole
        // request.
        SocketPair pair("ipc://" + endpointPath, ZMQ_REQ, ZMQ_REP);
        zmq_msg_t parts[4];
        rynInitMessageWithInt(&parts[0], 42);
        rynInitMessageWithBool(&parts[1], true);
        rynInitMessageWithString(&parts[2], "Top");
        // The null string goes out as an empty frame and comes back as null below.
        rynInitMessageWithString(&parts[3], nullptr);
        rynSend("RynControl", pair.sender, 4, parts, 4, false, nullptr);

        EXPECT_EQ(rynReceiveInt(pair.receiver, nullptr), 4);
        EXPECT_EQ(rynReceiveInt(pair.receiver, nullptr), 42);
        EXPECT_TRUE(rynReceiveBool(pair.receiver, nullptr));
        char *identifier = rynReceiveAndCopyString(pair.receiver, nullptr);
        EXPECT_STREQ(identifier, "Top");
        free(identifier);
        ASSERT_TRUE(RynTelemetry_hasMoreToReceive(pair.receiver));
        EXPECT_EQ(rynReceiveAndCopyString(pair.receiver, nullptr), nullptr);
        EXPECT_FALSE(RynTelemetry_hasMoreToReceive(pair.receiver));

        // A reply with no parts is the type frame alone.
        rynSend("RynControl", pair.receiver, 4, nullptr, 0, false, nullptr);
        EXPECT_EQ(rynReceiveInt(pair.sender, nullptr), 4);
    }
    // The socket file is removed first, because rmdir fails on a directory that isn't empty.
    unlink(endpointPath.c_str());
    EXPECT_EQ(rmdir(directory), 0);
}

}  // namespace
