"""The wire encodings of docs/protocol.md: message types, part encodings and telemetry messages.

Every message is one ZeroMQ multipart message: a 4-byte little-endian type, then its parts. Parts are ints
(4 bytes), bools (1 byte), unsigned 64-bit integers (8 bytes), strings (UTF-8 and a zero byte) and null strings
(an empty frame). Nothing here touches a socket; the functions are pure and thread-safe.
"""

import enum
import struct
from dataclasses import dataclass
from typing import List, Optional, Sequence


class Request(enum.IntEnum):
    """Control requests (docs/protocol.md, 3.1); a reply carries the number of the request it answers."""

    STOP = 0
    PAUSE = 1
    UNPAUSE = 2
    SET_PORT_VALUE = 3
    GET_INPUT_PORT_VALUE = 4
    GET_OUTPUT_PORT_VALUE = 5
    GET_INPUT_PORT_SUMMARY = 6
    GET_OUTPUT_PORT_SUMMARY = 7
    FIRE_TRIGGER_PORT = 8
    GET_PUBLISHED_INPUT_NAMES = 9
    GET_PUBLISHED_OUTPUT_NAMES = 10
    GET_PUBLISHED_INPUT_TYPES = 11
    GET_PUBLISHED_INPUT_DETAILS = 12
    GET_PUBLISHED_OUTPUT_TYPES = 13
    GET_PUBLISHED_OUTPUT_DETAILS = 14
    FIRE_PUBLISHED_INPUTS = 15
    SET_PUBLISHED_INPUT_VALUES = 16
    GET_PUBLISHED_INPUT_VALUE = 17
    GET_PUBLISHED_OUTPUT_VALUE = 18
    REDUCE_HEARTBEAT = 19
    SUBSCRIBE_INPUT_PORT_DATA = 20
    SUBSCRIBE_OUTPUT_PORT_DATA = 21
    UNSUBSCRIBE_INPUT_PORT_DATA = 22
    UNSUBSCRIBE_OUTPUT_PORT_DATA = 23
    SUBSCRIBE_EVENTS = 24
    UNSUBSCRIBE_EVENTS = 25
    SUBSCRIBE_ALL = 26
    UNSUBSCRIBE_ALL = 27
    GET_PUBLISHED_OUTPUT_VALUE_AND_FIRE = 28


#: The reply type of a request the composition doesn't know.
UNKNOWN_REQUEST_REPLY = -1


class TelemetryKind(enum.IntEnum):
    """Telemetry messages (docs/protocol.md, 4.1)."""

    STATS = 0
    NODE_EXECUTION_STARTED = 1
    NODE_EXECUTION_FINISHED = 2
    INPUT_PORTS_UPDATED = 3
    OUTPUT_PORTS_UPDATED = 4
    PUBLISHED_OUTPUT_PORTS_UPDATED = 5
    EVENT_FINISHED = 6
    EVENT_DROPPED = 7
    ERROR = 8
    STOP_REQUESTED = 9


class ProtocolError(Exception):
    """A message that doesn't follow docs/protocol.md."""


def int_part(value: int) -> bytes:
    return struct.pack("<i", value)


def bool_part(value: bool) -> bytes:
    return b"\x01" if value else b"\x00"


def text_part(value: Optional[str]) -> bytes:
    """A string part; None is the null string (an empty frame), which differs from the empty string."""
    return b"" if value is None else value.encode("utf-8") + b"\x00"


def message(kind: int, *parts: bytes) -> List[bytes]:
    return [int_part(kind), *parts]


class PartReader:
    """Reads a received message's parts in order, checking each frame's size."""

    def __init__(self, frames: Sequence[bytes], first: int = 1):
        self.frames = frames
        self.next = first

    def _take(self, size: Optional[int], kind: str) -> bytes:
        if self.next >= len(self.frames):
            raise ProtocolError(f"the message ends where a {kind} should follow")
        frame = bytes(self.frames[self.next])
        self.next += 1
        if size is not None and len(frame) != size:
            raise ProtocolError(f"a {kind} part of {len(frame)} bytes instead of {size}")
        return frame

    def int(self) -> int:
        return struct.unpack("<i", self._take(4, "int"))[0]

    def bool(self) -> bool:
        return bool(self._take(1, "bool")[0] & 1)

    def u64(self) -> int:
        return struct.unpack("<Q", self._take(8, "u64"))[0]

    def text(self) -> Optional[str]:
        frame = self._take(None, "string")
        if not frame:
            return None
        if frame[-1] != 0:
            raise ProtocolError("a string part without its terminating zero byte")
        return frame[:-1].decode("utf-8", errors="replace")

    def rest_texts(self) -> List[Optional[str]]:
        texts = []
        while self.next < len(self.frames):
            texts.append(self.text())
        return texts


def message_type(frames: Sequence[bytes]) -> int:
    if not frames or len(frames[0]) != 4:
        raise ProtocolError("a message whose type frame isn't 4 bytes")
    return struct.unpack("<i", frames[0])[0]


@dataclass(frozen=True)
class TelemetryMessage:
    """One telemetry message. Fields a kind doesn't carry are None.

    - STATS: ``user_cpu_microseconds``, ``system_cpu_microseconds``
    - NODE_EXECUTION_STARTED/FINISHED: ``cid``, ``node``
    - INPUT/OUTPUT_PORTS_UPDATED: ``cid``, ``port``, ``event``, ``data``, ``summary``
    - PUBLISHED_OUTPUT_PORTS_UPDATED: ``port`` (the published name), ``data``, ``summary``
    - EVENT_DROPPED: ``cid``, ``port`` (the trigger port)
    - ERROR: ``message``
    - EVENT_FINISHED, STOP_REQUESTED: nothing
    """

    kind: TelemetryKind
    cid: Optional[str] = None
    node: Optional[str] = None
    port: Optional[str] = None
    event: Optional[bool] = None
    data: Optional[bool] = None
    summary: Optional[str] = None
    message: Optional[str] = None
    user_cpu_microseconds: Optional[int] = None
    system_cpu_microseconds: Optional[int] = None


def parse_telemetry(frames: Sequence[bytes]) -> TelemetryMessage:
    """The telemetry message in ``frames``; raises ProtocolError for one that doesn't follow the protocol."""
    number = message_type(frames)
    try:
        kind = TelemetryKind(number)
    except ValueError:
        raise ProtocolError(f"telemetry of unknown type {number}") from None
    read = PartReader(frames)
    if kind == TelemetryKind.STATS:
        return TelemetryMessage(kind, user_cpu_microseconds=read.u64(), system_cpu_microseconds=read.u64())
    if kind in (TelemetryKind.NODE_EXECUTION_STARTED, TelemetryKind.NODE_EXECUTION_FINISHED):
        return TelemetryMessage(kind, cid=read.text(), node=read.text())
    if kind in (TelemetryKind.INPUT_PORTS_UPDATED, TelemetryKind.OUTPUT_PORTS_UPDATED):
        return TelemetryMessage(kind, cid=read.text(), port=read.text(), event=read.bool(), data=read.bool(),
                                summary=read.text())
    if kind == TelemetryKind.PUBLISHED_OUTPUT_PORTS_UPDATED:
        return TelemetryMessage(kind, port=read.text(), data=read.bool(), summary=read.text())
    if kind == TelemetryKind.EVENT_DROPPED:
        return TelemetryMessage(kind, cid=read.text(), port=read.text())
    if kind == TelemetryKind.ERROR:
        return TelemetryMessage(kind, message=read.text())
    return TelemetryMessage(kind)
