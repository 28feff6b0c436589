/**
 * The numbers of the control and telemetry protocol as docs/protocol.md lays them out: the control requests (a
 * reply carries the number of the request it answers, or -1 for a request the composition doesn't know) and the
 * telemetry message kinds.
 */
#pragma once

namespace ryn {

enum class ControlRequest : int {
    Stop = 0,
    Pause = 1,
    Unpause = 2,
    SetPortValue = 3,
    GetInputPortValue = 4,
    GetOutputPortValue = 5,
    GetInputPortSummary = 6,
    GetOutputPortSummary = 7,
    FireTriggerPort = 8,
    GetPublishedInputNames = 9,
    GetPublishedOutputNames = 10,
    GetPublishedInputTypes = 11,
    GetPublishedInputDetails = 12,
    GetPublishedOutputTypes = 13,
    GetPublishedOutputDetails = 14,
    FirePublishedInputs = 15,
    SetPublishedInputValues = 16,
    GetPublishedInputValue = 17,
    GetPublishedOutputValue = 18,
    ReduceHeartbeat = 19,
    SubscribeInputPortData = 20,
    SubscribeOutputPortData = 21,
    UnsubscribeInputPortData = 22,
    UnsubscribeOutputPortData = 23,
    SubscribeEvents = 24,
    UnsubscribeEvents = 25,
    SubscribeAll = 26,
    UnsubscribeAll = 27,
    GetPublishedOutputValueAndFire = 28,
};

/// The reply type of a request the composition doesn't know.
const int unknownRequestReply = -1;

enum class TelemetryKind : int {
    Stats = 0,
    NodeExecutionStarted = 1,
    NodeExecutionFinished = 2,
    InputPortsUpdated = 3,
    OutputPortsUpdated = 4,
    PublishedOutputPortsUpdated = 5,
    EventFinished = 6,
    EventDropped = 7,
    Error = 8,
    StopRequested = 9,
};

}  // namespace ryn
