// Control requests as a runner sends them, read and answered by the real control channel over a real ZeroMQ socket.
// The input's chunks are the request's frames; the first frame (the type) is taken as it is, so wrong sizes and
// unknown numbers are fuzzed too. Stop, pause and unpause act on the whole process and are left out: they become
// a harmless request of the same shape. Every request must be answered, and the channel must keep serving.
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zmq.h>

#include <string>
#include <vector>

#include "RynControlChannel.h"
#include "RynControlMessages.h"
#include "RynFuzzInput.h"
#include "RynLog.h"
#include "RynNodeRegistry.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"

// The composition's published-port entry points are the control channel test's (tests/support/RynPublishedPortFixture).

namespace {

/// A runtime whose control channel listens on an inproc endpoint, and the runner's request socket; made once.
struct ListeningRuntime {
    ListeningRuntime() : context(zmq_ctx_new()) {
        runtimeState.createPersistentState("");
        RynRuntimePersistentState *persistent = runtimeState.getPersistentState();
        persistent->getNodeRegistry()->setTopLevelCompositionIdentifier("Top");
        persistent->openRunnerConnection(context, "inproc://fuzz-control", "inproc://fuzz-telemetry", -1);
        control = persistent->getControlChannel();
        void *program = dlopen(nullptr, RTLD_LAZY);
        control->updateCompositionSymbols(program);
        dlclose(program);
        control->startListening();
        requester = zmq_socket(context, ZMQ_REQ);
        RynAssert(zmq_connect(requester, "inproc://fuzz-control") == 0);
    }

    /// Sends `frames` and waits for the reply. A request never answered hangs here, where libFuzzer's -timeout (or
    /// ctest's) reports it: a deadline of our own would misread a slow, loaded machine as a fault.
    bool ask(const std::vector<std::string> &frames) {
        for (size_t i = 0; i < frames.size(); ++i)
            RynAssert(
                zmq_send(requester, frames[i].data(), frames[i].size(), i + 1 < frames.size() ? ZMQ_SNDMORE : 0) >= 0);
        zmq_pollitem_t item = {requester, 0, ZMQ_POLLIN, 0};
        if (zmq_poll(&item, 1, -1) <= 0) return false;
        int more = 0;
        do {
            zmq_msg_t part;
            zmq_msg_init(&part);
            RynAssert(zmq_msg_recv(&part, requester, 0) >= 0);
            more = zmq_msg_more(&part);
            zmq_msg_close(&part);
        } while (more);
        return true;
    }

    RynRuntimeState runtimeState;
    void *context;
    RynControlChannel *control;
    void *requester;
};

ListeningRuntime &runtime() {
    static ListeningRuntime *shared = new ListeningRuntime;  // lives until the process ends
    return *shared;
}

std::string intFrame(int value) {
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ryn::fuzz::Input input(data, size);
    std::vector<std::string> frames = input.chunks(600);
    if (frames.empty()) frames.push_back(std::string());
    int type = -1;
    if (frames[0].size() == sizeof type) memcpy(&type, frames[0].data(), sizeof type);
    if (type == RynControlRequestStop || type == RynControlRequestPause || type == RynControlRequestUnpause)
        frames[0] = intFrame(RynControlRequestReduceHeartbeat);

    ListeningRuntime &listening = runtime();
    RynAssert(listening.ask(frames));
    // Whatever came before, the channel still answers an ordinary request.
    RynAssert(listening.ask({intFrame(RynControlRequestGetPublishedOutputNames)}));
    return 0;
}
