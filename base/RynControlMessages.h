/**
 * The numbered requests of the control channel and their replies. A reply carries the number of the request it
 * answers; a request whose number is not in this table is answered with RynControlReplyUnknownRequest and no
 * parts. These numbers are part of the wire protocol (docs/protocol.md): never renumber them.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    RynControlRequestStop = 0,
    RynControlRequestPause = 1,
    RynControlRequestUnpause = 2,
    RynControlRequestSetPortValue = 3,
    RynControlRequestGetInputPortValue = 4,
    RynControlRequestGetOutputPortValue = 5,
    RynControlRequestGetInputPortSummary = 6,
    RynControlRequestGetOutputPortSummary = 7,
    RynControlRequestFireTriggerPort = 8,
    RynControlRequestGetPublishedInputNames = 9,
    RynControlRequestGetPublishedOutputNames = 10,
    RynControlRequestGetPublishedInputTypes = 11,
    RynControlRequestGetPublishedInputDetails = 12,
    RynControlRequestGetPublishedOutputTypes = 13,
    RynControlRequestGetPublishedOutputDetails = 14,
    RynControlRequestFirePublishedInputs = 15,
    RynControlRequestSetPublishedInputValues = 16,
    RynControlRequestGetPublishedInputValue = 17,
    RynControlRequestGetPublishedOutputValue = 18,
    RynControlRequestReduceHeartbeat = 19,
    RynControlRequestSubscribeInputPortData = 20,
    RynControlRequestSubscribeOutputPortData = 21,
    RynControlRequestUnsubscribeInputPortData = 22,
    RynControlRequestUnsubscribeOutputPortData = 23,
    RynControlRequestSubscribeEvents = 24,
    RynControlRequestUnsubscribeEvents = 25,
    RynControlRequestSubscribeAll = 26,
    RynControlRequestUnsubscribeAll = 27,
    /// A frame's whole exchange in one: the published output's value (as 18), then the next event's inputs set and
    /// fired (as 16 and 15). Added beside the others; a runner that doesn't send it sees nothing change.
    RynControlRequestGetPublishedOutputValueAndFire = 28,
} RynControlRequest;

/// The number of requests in the table (0 to RynControlRequestCount - 1).
#define RynControlRequestCount 29

typedef enum {
    RynControlReplyUnknownRequest = -1,
    RynControlReplyStopping = 0,
    RynControlReplyPaused = 1,
    RynControlReplyUnpaused = 2,
    RynControlReplyPortValueSet = 3,
    RynControlReplyInputPortValue = 4,
    RynControlReplyOutputPortValue = 5,
    RynControlReplyInputPortSummary = 6,
    RynControlReplyOutputPortSummary = 7,
    RynControlReplyTriggerPortFired = 8,
    RynControlReplyPublishedInputNames = 9,
    RynControlReplyPublishedOutputNames = 10,
    RynControlReplyPublishedInputTypes = 11,
    RynControlReplyPublishedInputDetails = 12,
    RynControlReplyPublishedOutputTypes = 13,
    RynControlReplyPublishedOutputDetails = 14,
    RynControlReplyPublishedInputsFired = 15,
    RynControlReplyPublishedInputValuesSet = 16,
    RynControlReplyPublishedInputValue = 17,
    RynControlReplyPublishedOutputValue = 18,
    RynControlReplyHeartbeatReduced = 19,
    RynControlReplyInputPortDataSubscribed = 20,
    RynControlReplyOutputPortDataSubscribed = 21,
    RynControlReplyInputPortDataUnsubscribed = 22,
    RynControlReplyOutputPortDataUnsubscribed = 23,
    RynControlReplyEventsSubscribed = 24,
    RynControlReplyEventsUnsubscribed = 25,
    RynControlReplyAllSubscribed = 26,
    RynControlReplyAllUnsubscribed = 27,
    RynControlReplyPublishedOutputValueAndFired = 28,
} RynControlReply;

#ifdef __cplusplus
}
#endif
