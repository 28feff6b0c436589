#include "RynRunnerConnection.h"

#include <zmq.h>

#include <stdexcept>
#include <string>

#include "RynLog.h"
#include "RynRuntimeOptions.h"

namespace {

const char *const selfEndpoint = "inproc://ryn-runtime-self";

/// How long the context's end waits for a socket's queued messages (the stop's reply, the last statistics) to leave.
/// A runner that is there takes them at once; without a bound, a connection caught ending as the process ends could
/// keep it from ending at all (seen as a stopped composition that ran on until it was force-quit).
const int lingerMilliseconds = 1000;

void *makeSocket(void *context, int type, int linger) {
    void *socket = zmq_socket(context, type);
    if (socket) zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    return socket;
}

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

    void *control = makeSocket(zmqContext, ZMQ_REP, lingerMilliseconds);
    void *telemetry = makeSocket(zmqContext, ZMQ_PUB, lingerMilliseconds);
    void *selfReceive = nullptr;
    void *selfSend = nullptr;
    std::string error;

    if (!control || zmq_bind(control, controlUrl) != 0)
        error += std::string(
                     "The composition couldn't start because it couldn't establish communication to be "
                     "controlled by the runner : ") +
                 zmq_strerror(zmq_errno()) + "\n";

    // A wake-up nobody has read is of no use to anyone.
    selfReceive = makeSocket(zmqContext, ZMQ_PAIR, 0);
    if (!selfReceive || zmq_bind(selfReceive, selfEndpoint) != 0) {
        int number = zmq_errno();
        error += std::string("Couldn't bind self-receive socket: ") + zmq_strerror(number) + " " +
                 std::to_string(number) + "\n";
    }

    selfSend = makeSocket(zmqContext, ZMQ_PAIR, 0);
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
    // (the last statistics) have gone out, for at most the sockets' linger.
    zmq_ctx_term(zmqContext);
    zmqContext = nullptr;
    runnerPresent = false;
}
