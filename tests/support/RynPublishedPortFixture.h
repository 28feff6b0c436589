// A fixture composition's published ports for the control channel's test and fuzz target (private to tests/): three
// published inputs ("time", "width", "direction", of a real, an on/off switch type and a four-direction type) and one
// published output ("outputImage"). Its entry points record what the control requests asked of them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "RynDispatch.h"

namespace ryn::test {

/// What the control requests asked of the composition's published ports.
struct CompositionCalls {
    std::mutex mutex;  ///< guards the members: written on the control queue, read by the test thread
    std::vector<std::vector<std::string>> fired;
    std::vector<std::string> set;    ///< "name=value"
    std::vector<std::string> steps;  ///< every output value read, value set and event fired, in order
    bool threadLocalStateMissing = false;
};
extern CompositionCalls compositionCalls;

/// When both are set, a value request for the published input "slow" signals the first and waits for the second.
/// Set by the test thread before it sends the request and cleared after the reply (the request's passage through
/// the control socket orders the two threads).
extern RynDispatchSemaphore *slowRequestStarted;
extern RynDispatchSemaphore *slowRequestMayFinish;

}  // namespace ryn::test

// The entry points, for tests that check what the channel sent against them.
extern "C" {
int getPublishedInputPortCount(void);
int getPublishedOutputPortCount(void);
const char **getPublishedInputPortNames(void);
const char **getPublishedOutputPortNames(void);
const char **getPublishedInputPortTypes(void);
const char **getPublishedOutputPortTypes(void);
const char **getPublishedInputPortDetails(void);
const char **getPublishedOutputPortDetails(void);
}
