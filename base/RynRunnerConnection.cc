#include "RynRunnerConnection.h"

#include <zmq.h>

#include <stdexcept>
#include <string>

#include "RynLog.h"
#include "RynRuntimeOptions.h"

namespace {

const char *const selfEndpoint = "inproc://ryn-runtime-self";

}  // namespace

RynRunnerConnection::Sockets RynRunnerConnection::open(void *givenContext, const char *controlUrl,
                                                       const char *telemetryUrl) {
    if (!controlUrl || !telemetryUrl) return Sockets();
    // Bound twice, an ipc endpoint would quietly replace the first socket with the second.
    std::string endpointError = ryn::checkEndpoints(controlUrl, telemetryUrl);
    if (!endpointError.empty()) throw std::runtime_error("The composition couldn't start because " + endpointError);

    runnerPresent = true;
    zmqContext = givenContext ? givenContext : zmq_ctx_new();
    RynAssert(zmqContext);

    void *control = zmq_socket(zmqContext, ZMQ_REP);
    void *telemetry = zmq_socket(zmqContext, ZMQ_PUB);
    void *selfReceive = nullptr;
    void *selfSend = nullptr;
    std::string error;

    if (!control || zmq_bind(control, controlUrl) != 0)
        error += std::string(
                     "The composition couldn't start because it couldn't establish communication to be "
                     "controlled by the runner : ") +
                 zmq_strerror(zmq_errno()) + "\n";

    selfReceive = zmq_socket(zmqContext, ZMQ_PAIR);
    if (!selfReceive || zmq_bind(selfReceive, selfEndpoint) != 0) {
        int number = zmq_errno();
        error += std::string("Couldn't bind self-receive socket: ") + zmq_strerror(number) + " " +
                 std::to_string(number) + "\n";
    }

    selfSend = zmq_socket(zmqContext, ZMQ_PAIR);
    if (!selfSend || zmq_connect(selfSend, selfEndpoint) != 0) {
        int number = zmq_errno();
        error += std::string("Couldn't connect self-send socket: ") + zmq_strerror(number) + " " +
                 std::to_string(number) + "\n";
    }

    if (!telemetry || zmq_bind(telemetry, telemetryUrl) != 0)
        error += std::string(
                     "The composition couldn't start because it couldn't establish communication to be "
                     "listened to by the runner : ") +
                 zmq_strerror(zmq_errno()) + "\n";

    if (!error.empty()) {
        for (void *socket : {control, selfSend, selfReceive, telemetry})
            if (socket) zmq_close(socket);
        throw std::runtime_error(error);
    }

    Sockets sockets;
    sockets.control = control;
    sockets.selfReceive = selfReceive;
    sockets.selfSend = selfSend;
    sockets.telemetry = telemetry;
    return sockets;
}

void RynRunnerConnection::close() {
    if (!zmqContext) return;
    // Also a context given by the host: the runtime's sockets were its last users. Waits until queued messages
    // (the last statistics) have gone out.
    zmq_ctx_term(zmqContext);
    zmqContext = nullptr;
    runnerPresent = false;
}
