/**
 * How one message between the composition and its runner is laid out in ZeroMQ frames: a 4-byte type frame
 * followed by the message's parts, each part in its own frame (int: 4 bytes, bool: 1 byte, unsigned 64-bit:
 * 8 bytes, all in host byte order; string: its bytes and the terminating zero, a null string as an empty frame).
 * The same layout is used in both directions.
 *
 * The functions keep no state. A socket must be used by one thread at a time; that is the caller's business.
 *
 * Error arguments: when `error` is non-null a failure stores there a new text that the caller frees, and nothing
 * is logged; when it is null the failure is logged (source "RynTelemetry").
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <zmq.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Initialises `message` with the string encoding; a null string gives an empty frame. The string is copied.
void rynInitMessageWithString(zmq_msg_t *message, const char *string);
/// Initialises `message` with a 4-byte int in host byte order.
void rynInitMessageWithInt(zmq_msg_t *message, int value);
/// Initialises `message` with one byte, 1 or 0.
void rynInitMessageWithBool(zmq_msg_t *message, bool value);
/// Initialises `message` with an 8-byte unsigned integer in host byte order.
void rynInitMessageWithUnsignedInt64(zmq_msg_t *message, uint64_t value);

/// Returns a new heap copy of the frame's bytes that the caller frees, or null for an empty frame. The copy is
/// always zero-terminated, also when the sender left the terminating zero out.
char *rynCopyStringFromMessage(zmq_msg_t *message);

/// Sends a message of `type` whose parts are `messages` (`messageCount` of them, each initialised by the
/// caller). Consumes the part messages: every one is closed, sent or not. `channelName` only labels error texts.
/// `isNonBlocking` makes every frame use the don't-wait flag.
void rynSend(const char *channelName, void *socket, int type, zmq_msg_t *messages, unsigned int messageCount,
             bool isNonBlocking, char **error);

/// Receives one frame, waiting without limit, into `data` when it is exactly `dataSize` bytes long; on any
/// failure `data` is filled with zero bytes. The frame is consumed in every case.
void rynReceiveBlocking(void *socket, void *data, size_t dataSize, char **error);
int rynReceiveInt(void *socket, char **error);
bool rynReceiveBool(void *socket, char **error);
uint64_t rynReceiveUnsignedInt64(void *socket, char **error);
/// Receives one frame, waiting without limit. Returns a new string that the caller frees, or null for an empty
/// frame or a failure.
char *rynReceiveAndCopyString(void *socket, char **error);

/// Whether the frame last received on `socket` has more frames of the same message behind it.
bool RynTelemetry_hasMoreToReceive(void *socket);

/// A full memory barrier.
void rynMemoryBarrier(void);

#ifdef __cplusplus
}
#endif
