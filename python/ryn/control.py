"""The control channel (docs/protocol.md, 3): one typed method per request, each waiting for its reply.

Values travel as JSON text: methods that set a value take the Python value and encode it (``json.dumps``);
methods that read one return the JSON text, or None where the composition answers with a null string (an unknown
port or name). ``decode`` turns a text into a Python value.

A reply is awaited in slices, so a composition that ends is noticed at once (``CompositionEnded``) and a reply
that doesn't come in time raises ``ReplyTimeout``; the REQ socket is then replaced, as a REQ socket that gave up on
a reply can't send again.

Not thread-safe: one thread at a time per client.
"""

import json
import time
from typing import Any, Callable, Iterable, List, Mapping, Optional, Sequence, Tuple, Union

import zmq

from .protocol import (UNKNOWN_REQUEST_REPLY, PartReader, ProtocolError, Request, bool_part, int_part, message,
                       message_type, text_part)


class RynError(Exception):
    """Base of the errors of this package."""


class CompositionEnded(RynError):
    """The composition's process ended while a reply or an event was awaited."""


class ReplyTimeout(RynError):
    """No reply within the time allowed."""


class RequestRefused(RynError):
    """The composition answered with type -1: it doesn't know the request."""


#: How long a wait lasts before the process is looked at again (seconds).
_SLICE = 0.1


def decode(text: Optional[str]) -> Any:
    """The Python value of a JSON text; None for None."""
    return None if text is None else json.loads(text)


def encode(value: Any) -> str:
    """The JSON text of a Python value (a value already given as ``Json`` passes as it is)."""
    return value.text if isinstance(value, Json) else json.dumps(value)


class Json:
    """A value given as its JSON text, sent as it is."""

    def __init__(self, text: str):
        self.text = text

    def __repr__(self) -> str:
        return f"Json({self.text!r})"


class ControlClient:
    """Sends requests to a composition's control endpoint and returns the typed replies.

    ``is_alive`` tells whether the composition's process still runs; ``timeout`` (seconds) bounds each reply.
    """

    def __init__(self, context: zmq.Context, endpoint: str, is_alive: Callable[[], bool], timeout: float = 10.0):
        self._context = context
        self._endpoint = endpoint
        self._is_alive = is_alive
        self.timeout = timeout
        self._socket: Optional[zmq.Socket] = None
        self._connect()

    def _connect(self) -> None:
        self._socket = self._context.socket(zmq.REQ)
        self._socket.setsockopt(zmq.LINGER, 0)
        # The composition binds while it starts: try again soon, not after ZeroMQ's 100 ms.
        self._socket.setsockopt(zmq.RECONNECT_IVL, 5)
        self._socket.connect(self._endpoint)

    def close(self) -> None:
        if self._socket is not None:
            self._socket.close(linger=0)
            self._socket = None

    def request(self, kind: Union[Request, int], *parts: bytes, timeout: Optional[float] = None) -> PartReader:
        """Sends one request (its number and parts) and returns a reader of its reply's parts. Raises
        CompositionEnded, ReplyTimeout, RequestRefused or ProtocolError."""
        name = kind.name if isinstance(kind, Request) else f"request {int(kind)}"
        if self._socket is None:
            raise RynError("the control client is closed")
        limit = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + limit
        try:
            self._socket.send_multipart(message(int(kind), *parts))
        except zmq.ZMQError as error:
            raise RynError(f"couldn't send the request: {error}") from None
        while not self._socket.poll(int(min(_SLICE, max(0.0, deadline - time.monotonic())) * 1000) + 1):
            if not self._is_alive():
                self._reset()
                raise CompositionEnded(f"the composition ended before it answered {name}")
            if time.monotonic() >= deadline:
                self._reset()
                raise ReplyTimeout(f"no reply to {name} within {limit:g} seconds")
        frames = self._socket.recv_multipart()
        number = message_type(frames)
        if number == UNKNOWN_REQUEST_REPLY:
            raise RequestRefused(f"the composition doesn't know the request {int(kind)}")
        if number != int(kind):
            raise ProtocolError(f"a reply of type {number} to request {int(kind)}")
        return PartReader(frames)

    def _reset(self) -> None:
        # A REQ socket that gave up on its reply can't send again.
        self.close()
        self._connect()

    # Requests, in the order of docs/protocol.md 3.1.

    def stop(self, timeout_seconds: int = 5, is_being_replaced: bool = False, is_last_ever_in_process: bool = True,
             reply_timeout: Optional[float] = None) -> None:
        """Stops the composition; it force-quits itself if that takes longer than ``timeout_seconds``."""
        self.request(Request.STOP, int_part(timeout_seconds), bool_part(is_being_replaced),
                     bool_part(is_last_ever_in_process), timeout=reply_timeout)

    def pause(self) -> None:
        self.request(Request.PAUSE)

    def unpause(self) -> None:
        self.request(Request.UNPAUSE)

    def set_port_value(self, port: str, value: Any, cid: str = "") -> None:
        """Sets port ``port`` (``Node:port``) to ``value`` (a Python value, or ``Json(text)``)."""
        self.request(Request.SET_PORT_VALUE, text_part(cid), text_part(port), text_part(encode(value)))

    def get_input_port_value(self, port: str, interprocess: bool = False, cid: str = "") -> Optional[str]:
        return self.request(Request.GET_INPUT_PORT_VALUE, bool_part(interprocess), text_part(cid),
                            text_part(port)).text()

    def get_output_port_value(self, port: str, interprocess: bool = False, cid: str = "") -> Optional[str]:
        return self.request(Request.GET_OUTPUT_PORT_VALUE, bool_part(interprocess), text_part(cid),
                            text_part(port)).text()

    def get_input_port_summary(self, port: str, cid: str = "") -> Optional[str]:
        return self.request(Request.GET_INPUT_PORT_SUMMARY, text_part(cid), text_part(port)).text()

    def get_output_port_summary(self, port: str, cid: str = "") -> Optional[str]:
        return self.request(Request.GET_OUTPUT_PORT_SUMMARY, text_part(cid), text_part(port)).text()

    def fire_trigger_port(self, port: str, cid: str = "") -> None:
        self.request(Request.FIRE_TRIGGER_PORT, text_part(cid), text_part(port))

    def get_published_input_names(self) -> List[Optional[str]]:
        return self.request(Request.GET_PUBLISHED_INPUT_NAMES).rest_texts()

    def get_published_output_names(self) -> List[Optional[str]]:
        return self.request(Request.GET_PUBLISHED_OUTPUT_NAMES).rest_texts()

    def get_published_input_types(self) -> List[Optional[str]]:
        return self.request(Request.GET_PUBLISHED_INPUT_TYPES).rest_texts()

    def get_published_input_details(self) -> List[Any]:
        """One dict per published input."""
        return [decode(text) for text in self.request(Request.GET_PUBLISHED_INPUT_DETAILS).rest_texts()]

    def get_published_output_types(self) -> List[Optional[str]]:
        return self.request(Request.GET_PUBLISHED_OUTPUT_TYPES).rest_texts()

    def get_published_output_details(self) -> List[Any]:
        return [decode(text) for text in self.request(Request.GET_PUBLISHED_OUTPUT_DETAILS).rest_texts()]

    def fire_published_inputs(self, names: Iterable[str] = (), timeout: Optional[float] = None) -> None:
        """Fires one event carrying the published inputs named (none: an event without input changes)."""
        names = list(names)
        self.request(Request.FIRE_PUBLISHED_INPUTS, int_part(len(names)), *(text_part(name) for name in names),
                     timeout=timeout)

    def set_published_input_values(self, values: Union[Mapping[str, Any], Sequence[Tuple[str, Any]]],
                                   timeout: Optional[float] = None) -> None:
        """Sets published inputs, in order, without an event: ``{"time": 1.5, "width": 640}``."""
        pairs = values.items() if isinstance(values, Mapping) else values
        parts: List[bytes] = []
        for name, value in pairs:
            parts += [text_part(name), text_part(encode(value))]
        self.request(Request.SET_PUBLISHED_INPUT_VALUES, *parts, timeout=timeout)

    def get_published_input_value(self, name: str, interprocess: bool = False) -> Optional[str]:
        return self.request(Request.GET_PUBLISHED_INPUT_VALUE, bool_part(interprocess), text_part(name)).text()

    def get_published_output_value(self, name: str, interprocess: bool = False,
                                   timeout: Optional[float] = None) -> Optional[str]:
        return self.request(Request.GET_PUBLISHED_OUTPUT_VALUE, bool_part(interprocess), text_part(name),
                            timeout=timeout).text()

    def reduce_heartbeat(self) -> None:
        self.request(Request.REDUCE_HEARTBEAT)

    def subscribe_input_port_data(self, port: str, cid: str = "") -> Optional[str]:
        """Subscribes the port to data telemetry; returns its current summary."""
        return self.request(Request.SUBSCRIBE_INPUT_PORT_DATA, text_part(cid), text_part(port)).text()

    def subscribe_output_port_data(self, port: str, cid: str = "") -> Optional[str]:
        return self.request(Request.SUBSCRIBE_OUTPUT_PORT_DATA, text_part(cid), text_part(port)).text()

    def unsubscribe_input_port_data(self, port: str, cid: str = "") -> None:
        self.request(Request.UNSUBSCRIBE_INPUT_PORT_DATA, text_part(cid), text_part(port))

    def unsubscribe_output_port_data(self, port: str, cid: str = "") -> None:
        self.request(Request.UNSUBSCRIBE_OUTPUT_PORT_DATA, text_part(cid), text_part(port))

    def subscribe_events(self, cid: str = "") -> None:
        self.request(Request.SUBSCRIBE_EVENTS, text_part(cid))

    def unsubscribe_events(self, cid: str = "") -> None:
        self.request(Request.UNSUBSCRIBE_EVENTS, text_part(cid))

    def subscribe_all(self, cid: str = "") -> None:
        self.request(Request.SUBSCRIBE_ALL, text_part(cid))

    def unsubscribe_all(self, cid: str = "") -> None:
        self.request(Request.UNSUBSCRIBE_ALL, text_part(cid))
