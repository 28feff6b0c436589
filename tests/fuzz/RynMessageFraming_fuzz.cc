// Messages as they arrive from a peer, on both ends of the channel. Each chunk of the input is one frame; its first
// byte picks how the composition's side reads it (int, bool, unsigned 64-bit, string, or a fixed-size block), the
// rest is the frame's bytes. The same frames are then decoded as a telemetry message by the runner's side.
#include <stdint.h>
#include <stdlib.h>
#include <zmq.h>

#include <string>
#include <vector>

#include "RynFuzzInput.h"
#include "RynLog.h"
#include "RynMessageFraming.h"
#include "RynRunnerTelemetry.h"

namespace {

/// A connected pair of inproc sockets, made once: one end sends what the input holds, the other reads it.
struct Channel {
    Channel() : context(zmq_ctx_new()), sender(zmq_socket(context, ZMQ_PAIR)), receiver(zmq_socket(context, ZMQ_PAIR)) {
        RynAssert(zmq_bind(receiver, "inproc://fuzz-framing") == 0);
        RynAssert(zmq_connect(sender, "inproc://fuzz-framing") == 0);
    }
    void *context;
    void *sender;
    void *receiver;
};

Channel &channel() {
    static Channel shared;
    return shared;
}

void forget(char *error) {
    free(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ryn::fuzz::Input input(data, size);
    std::vector<std::string> chunks = input.chunks(64);
    if (chunks.empty()) return 0;

    Channel &pair = channel();
    std::vector<uint8_t> readers;
    ryn::Frames frames;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const std::string &chunk = chunks[i];
        readers.push_back(chunk.empty() ? 0 : static_cast<uint8_t>(chunk[0]));
        frames.push_back(chunk.empty() ? std::string() : chunk.substr(1));
        int flags = i + 1 < chunks.size() ? ZMQ_SNDMORE : 0;
        RynAssert(zmq_send(pair.sender, frames.back().data(), frames.back().size(), flags) >= 0);
    }

    // Exactly as many reads as frames were sent: every read finds its frame, none waits.
    for (size_t i = 0; i < frames.size(); ++i) {
        char *error = nullptr;
        switch (readers[i] % 5) {
            case 0:
                rynReceiveInt(pair.receiver, &error);
                break;
            case 1:
                rynReceiveBool(pair.receiver, &error);
                break;
            case 2:
                rynReceiveUnsignedInt64(pair.receiver, &error);
                break;
            case 3:
                free(rynReceiveAndCopyString(pair.receiver, &error));
                break;
            case 4: {
                char block[12];
                rynReceiveBlocking(pair.receiver, block, sizeof block, &error);
                break;
            }
        }
        forget(error);
        RynAssert(RynTelemetry_hasMoreToReceive(pair.receiver) == (i + 1 < frames.size()));
    }

    ryn::decodeTelemetry(frames);
    return 0;
}
