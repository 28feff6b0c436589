// The runner connection's set-up: a socket that can't be bound fails the connection with every reason, and leaves no
// socket open.
#include "RynRunnerConnection.h"

#include <gtest/gtest.h>
#include <zmq.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "RynConnectedRuntimeTestSupport.h"

namespace {

// One way to fail the set-up: a readable name for the test, the two endpoints to bind, and the
// texts that the thrown error must contain, one for each socket that fails.
struct EndpointCase {
    const char *name;
    const char *control;    ///< null: a fresh inproc endpoint
    const char *telemetry;  ///< null: a fresh inproc endpoint
    std::vector<const char *> errorStarts;
};

// Lets googletest print a failing case by its name rather than by its bytes.
void PrintTo(const EndpointCase &endpoints, std::ostream *stream) {
    *stream << endpoints.name;
}

class RynRunnerConnectionEndpointTest : public testing::TestWithParam<EndpointCase> {};

TEST_P(RynRunnerConnectionEndpointTest, ASocketThatCantBeBoundFailsTheConnectionAndClosesEverySocket) {
    const EndpointCase &c = GetParam();
    // A fresh inproc endpoint binds, so only the endpoint that the case names is bad.
    std::string control = c.control ? c.control : ryn::test::uniqueInprocEndpoint("control");
    std::string telemetry = c.telemetry ? c.telemetry : ryn::test::uniqueInprocEndpoint("telemetry");
    void *context = zmq_ctx_new();
    {
        RynRunnerConnection connection;
        std::string error;
        try {
            // A failed bind throws std::runtime_error; if nothing throws, error stays empty and
            // each find below fails.
            connection.open(context, control.c_str(), telemetry.c_str());
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
        std::string expected;
        for (const char *start : c.errorStarts) {
            size_t found = error.find(start);
            EXPECT_NE(found, std::string::npos) << error;
        }
        // Each reason ends with a line break, so the count of breaks equals the count of failed
        // sockets: one for BadControl or BadTelemetry, two for BothBad.
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), static_cast<long>(c.errorStarts.size()));

        // Terminating the context waits for every socket made on it: this returns only because the failed set-up
        // closed all four.
        connection.close();
    }
}

// Each test takes the parameter's name, so the names must be unique identifiers. The ipc paths sit
// in a folder that does not exist and the other addresses are malformed, so every named endpoint
// fails to bind.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, RynRunnerConnectionEndpointTest,
    testing::Values(EndpointCase{"BadControl",
                                 "ipc:///nonexistent-ryn-folder/control",
                                 nullptr,
                                 {"The composition couldn't start because it couldn't establish communication to be "
                                  "controlled by the runner : "}},
                    EndpointCase{"BadTelemetry",
                                 nullptr,
                                 "tcp://not an address",
                                 {"The composition couldn't start because it couldn't establish communication to be "
                                  "listened to by the runner : "}},
                    EndpointCase{"BothBad",
                                 "nonsense://control",
                                 "ipc:///nonexistent-ryn-folder/telemetry",
                                 {"controlled by the runner : ", "listened to by the runner : "}}),
    [](const testing::TestParamInfo<EndpointCase> &info) { return std::string(info.param.name); });

}  // namespace
