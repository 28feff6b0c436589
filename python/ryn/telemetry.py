"""The telemetry channel (docs/protocol.md, 4): a SUB socket whose messages come out as ``TelemetryMessage``.

Not thread-safe: one thread at a time per subscriber.
"""

import time
from typing import Callable, Iterator, Optional

import zmq

from .protocol import ProtocolError, TelemetryKind, TelemetryMessage, parse_telemetry


class TelemetrySubscriber:
    """Subscribes to everything the composition publishes. Iterating yields each message as it arrives and ends
    when the composition's process ends (after what it sent before), or after ``idle_timeout`` seconds without a
    message when given. Heartbeats (STATS) come through too; ``skip_stats`` leaves them out."""

    def __init__(self, context: zmq.Context, endpoint: str, is_alive: Callable[[], bool],
                 idle_timeout: Optional[float] = None, skip_stats: bool = False):
        self._socket = context.socket(zmq.SUB)
        self._socket.setsockopt(zmq.LINGER, 0)
        self._socket.setsockopt(zmq.RECONNECT_IVL, 5)
        self._socket.setsockopt(zmq.SUBSCRIBE, b"")
        self._socket.connect(endpoint)
        self._is_alive = is_alive
        self.idle_timeout = idle_timeout
        self.skip_stats = skip_stats

    def close(self) -> None:
        self._socket.close(linger=0)

    def __enter__(self) -> "TelemetrySubscriber":
        return self

    def __exit__(self, *exception) -> None:
        self.close()

    def receive(self, timeout: float) -> Optional[TelemetryMessage]:
        """The next message within ``timeout`` seconds, else None. Malformed messages are skipped."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if not self._socket.poll(max(0, int(left * 1000))):
                return None
            try:
                telemetry = parse_telemetry(self._socket.recv_multipart())
            except ProtocolError:
                continue
            if self.skip_stats and telemetry.kind == TelemetryKind.STATS:
                continue
            return telemetry

    def wait_until_connected(self, timeout: float) -> bool:
        """Waits for the first heartbeat: from then on nothing the composition publishes is lost."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self._socket.poll(min(100, max(1, int((deadline - time.monotonic()) * 1000)))):
                if not self._is_alive():
                    return False
                continue
            try:
                parse_telemetry(self._socket.recv_multipart())
                return True
            except ProtocolError:
                continue
        return False

    def __iter__(self) -> Iterator[TelemetryMessage]:
        idle_since = time.monotonic()
        while True:
            telemetry = self.receive(0.1)
            if telemetry is not None:
                idle_since = time.monotonic()
                yield telemetry
                continue
            if not self._is_alive():
                # What was sent before the end may still be queued.
                while (telemetry := self.receive(0)) is not None:
                    yield telemetry
                return
            if self.idle_timeout is not None and time.monotonic() - idle_since >= self.idle_timeout:
                return
