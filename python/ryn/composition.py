"""Launching a composition as our C++ runner does (docs/protocol.md, 1): private ipc endpoints in a fresh folder
only this user can enter, the read end of a runner pipe whose write end this process keeps (so the composition
stops when we go away), and our process id. The composition leads a process group of its own, so a terminal's
Ctrl-C reaches only this program, which then stops it in order.

``Composition`` is not thread-safe: one thread at a time.
"""

import json
import os
import signal
import subprocess
import time
from dataclasses import dataclass
from typing import IO, List, Optional, Sequence, Union

import zmq

from .control import CompositionEnded, ControlClient, ReplyTimeout, RynError
from .private_folder import make_private_folder, remove_private_folder, sweep_abandoned_private_folders
from .protocol import TelemetryKind
from .surfaces import read_surface, signal_surface
from .telemetry import TelemetrySubscriber

#: How long a composition may take to come up (its first heartbeat).
START_TIMEOUT = 20.0
# The shared-surface format asked for each depth of frames (docs/shared-surfaces.md, "Deeper surfaces").
_SURFACE_FORMATS = {8: "bgra8", 16: "rgba16", 32: "rgba32f"}


def find_composition(executable: Optional[str] = None) -> str:
    """The composition executable to run: ``executable`` when given, else $RYN_COMPOSITION, else the
    ``ryn-composition`` of the checkout's build tree (``build/composition/``) this package lies in. PATH is never
    searched. Raises RynError when there is none."""
    candidates: List[str] = []
    if executable:
        candidates = [executable]
    elif os.environ.get("RYN_COMPOSITION"):
        candidates = [os.environ["RYN_COMPOSITION"]]
    else:
        checkout = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        candidates = [os.path.join(checkout, "build", "composition", "ryn-composition")]
    for path in candidates:
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return os.path.abspath(path)
    raise RynError(f"no composition executable at {candidates[0]} (give one, or set RYN_COMPOSITION)")


@dataclass(frozen=True)
class Surface:
    """A published image as its interprocess JSON names it."""

    id: int
    width: int
    height: int


def parse_image(text: Optional[str]) -> Optional[Surface]:
    """The surface an image's interprocess JSON names; None for no image. Raises RynError for JSON that names no
    readable surface."""
    if text is None or text in ("", "null"):
        return None
    try:
        value = json.loads(text)
        surface = Surface(int(value["ioSurface"]), int(value["pixelsWide"]), int(value["pixelsHigh"]))
    except (ValueError, KeyError, TypeError):
        raise RynError(f"the composition's image isn't a shared surface: {text}") from None
    if not (0 < surface.id <= 0xFFFFFFFF and 0 < surface.width <= 65535 and 0 < surface.height <= 65535):
        raise RynError(f"the composition's image isn't a shared surface: {text}")
    return surface


class Composition:
    """A running composition. Use as a context manager, or call ``close()``: it stops the composition (killing it
    if it doesn't end within a few seconds), reaps it and removes the private folder.

    ``paused`` starts it paused (set ports, then ``control.unpause()``); ``arguments`` are the composition's own
    options (``["--ryn-gpu=0"]``); ``stderr`` is where its log goes (a file object, ``subprocess.DEVNULL``, or
    None for ours). ``bits`` (8, 16 or 32) is the depth its images are handed over at: 8-bit BGRA surfaces, 16-bit
    RGBA or float RGBA ones, which ``read_surface`` returns as uint8, uint16 or float32 arrays.
    """

    def __init__(self, executable: Optional[str] = None, *, paused: bool = False,
                 arguments: Sequence[str] = (), stderr: Union[None, int, IO] = None,
                 reply_timeout: float = 10.0, bits: int = 8):
        if bits not in _SURFACE_FORMATS:
            raise ValueError(f"bits must be 8, 16 or 32, not {bits!r}")
        self.bits = bits
        self.executable = find_composition(executable)
        self._process: Optional[subprocess.Popen] = None
        self._runner_pipe: Optional[int] = None
        self._context = zmq.Context()
        self.control: Optional[ControlClient] = None
        self._events: Optional[TelemetrySubscriber] = None
        self.exit_status: Optional[int] = None
        self.errors: List[str] = []  #: Error telemetry received while waiting for events
        try:
            sweep_abandoned_private_folders()
            self.folder = make_private_folder()
        except BaseException:
            self._context.term()
            raise
        try:
            self._launch(paused, arguments, stderr, reply_timeout)
        except BaseException:
            self.close()
            raise

    def _launch(self, paused: bool, arguments: Sequence[str], stderr, reply_timeout: float) -> None:
        self.control_endpoint = f"ipc://{self.folder}/control"
        self.telemetry_endpoint = f"ipc://{self.folder}/telemetry"
        read_end, write_end = os.pipe2(os.O_CLOEXEC)
        self._runner_pipe = write_end
        command = [self.executable, f"--ryn-control={self.control_endpoint}",
                   f"--ryn-telemetry={self.telemetry_endpoint}", f"--ryn-runner-pipe={read_end}",
                   f"--ryn-runner-pid={os.getpid()}"]
        if paused:
            command.append("--ryn-pause")
        command += list(arguments)
        try:
            # Said either way, so that a value in our own environment can't choose the frames' format.
            environment = dict(os.environ, RYN_SURFACE_PIXEL_FORMAT=_SURFACE_FORMATS[self.bits])
            self._process = subprocess.Popen(command, pass_fds=[read_end], stdin=subprocess.DEVNULL, env=environment,
                                             stdout=stderr if stderr is not None else None, stderr=stderr,
                                             process_group=0)
        finally:
            os.close(read_end)
        self.control = ControlClient(self._context, self.control_endpoint, self.is_alive, reply_timeout)
        self._events = TelemetrySubscriber(self._context, self.telemetry_endpoint, self.is_alive)
        if not self._events.wait_until_connected(START_TIMEOUT):
            if not self.is_alive():
                raise CompositionEnded(f"the composition failed to start: it {self.describe_exit()}")
            raise RynError(f"the composition didn't come up within {START_TIMEOUT:g} seconds")
        # The heartbeat starts at one a millisecond; a client that doesn't need it fast slows it down.
        self.control.reduce_heartbeat()

    @property
    def pid(self) -> int:
        return self._process.pid if self._process else -1

    def is_alive(self) -> bool:
        if self._process is None:
            return False
        if self.exit_status is None and self._process.poll() is not None:
            self.exit_status = self._process.returncode
        return self.exit_status is None

    def describe_exit(self) -> str:
        """"exited with status 1", "was killed by signal 9 (Killed)"."""
        status = self.exit_status
        if status is None:
            return "is still running"
        if status >= 0:
            return f"exited with status {status}"
        return f"was killed by signal {-status} ({signal.Signals(-status).name})"

    def telemetry(self, idle_timeout: Optional[float] = None, skip_stats: bool = True) -> TelemetrySubscriber:
        """A new subscriber on the composition's telemetry, to iterate (``for message in ...``); the caller
        closes it (or uses it as a context manager). Its first messages may be lost until
        ``wait_until_connected`` returns (docs/protocol.md, 4)."""
        return TelemetrySubscriber(self._context, self.telemetry_endpoint, self.is_alive, idle_timeout, skip_stats)

    def drain_events(self) -> None:
        """Forgets the telemetry received so far on the composition's own subscriber (call before a fire whose
        end ``wait_for_event_finished`` waits for)."""
        while self._events.receive(0) is not None:
            pass

    def fire(self, names: Sequence[str] = (), timeout: Optional[float] = None) -> None:
        """Fires one event carrying the published inputs named."""
        self.control.fire_published_inputs(names, timeout=timeout)

    def wait_for_event_finished(self, timeout: float = 60.0) -> None:
        """Waits for an EventFinished report. Raises CompositionEnded, ReplyTimeout, or RynError when the
        composition asks to be stopped or reports an error meanwhile (the error's text is kept in
        ``errors``)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            telemetry = self._events.receive(max(0.0, min(0.1, left)))
            if telemetry is not None:
                if telemetry.kind == TelemetryKind.EVENT_FINISHED:
                    return
                if telemetry.kind == TelemetryKind.STOP_REQUESTED:
                    raise RynError("the composition asked to be stopped")
                if telemetry.kind == TelemetryKind.ERROR:
                    self.errors.append(telemetry.message or "")
                continue
            if not self.is_alive():
                raise CompositionEnded(f"the composition {self.describe_exit()}")
            if left <= 0:
                raise ReplyTimeout(f"the event didn't finish within {timeout:g} seconds")

    def image_output_name(self) -> str:
        """The name of the first published output of type RynImage."""
        names, types = self.control.get_published_output_names(), self.control.get_published_output_types()
        for name, kind in zip(names, types):
            if name and kind == "RynImage":
                return name
        raise RynError("the composition publishes no image output")

    def fetch_surface(self, output: str, timeout: Optional[float] = None) -> Optional[Surface]:
        """The shared surface of published image ``output``, None while there is no image. The surface stays out
        of the composition's reuse until it is read (``read_surface``) or signalled (``signal_surface``)."""
        return parse_image(self.control.get_published_output_value(output, True, timeout=timeout))

    def read_image(self, output: Optional[str] = None, straight: bool = True):
        """The current image of ``output`` (default: the first image output) as an RGBA numpy array (see
        ``ryn.surfaces.read_surface``), or None while there is none."""
        surface = self.fetch_surface(output or self.image_output_name())
        return None if surface is None else read_surface(surface.id, straight=straight)

    def stop(self, timeout: int = 5) -> int:
        """Stops the composition (a Stop request; SIGKILL if it hasn't ended ``timeout`` + 1 seconds later) and
        returns its exit status (negative: the signal that ended it)."""
        if self._process is None:
            return 0
        if self.is_alive():
            try:
                self.control.stop(timeout, reply_timeout=timeout + 1)
            except RynError:
                pass
            try:
                self._process.wait(timeout + 1)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self.is_alive()
        return self.exit_status if self.exit_status is not None else 0

    def close(self) -> None:
        """Stops the composition if it runs, then lets go of everything: sockets, the runner pipe, the folder."""
        try:
            if self._process is not None:
                self.stop()
        finally:
            if self._events is not None:
                self._events.close()
                self._events = None
            if self.control is not None:
                self.control.close()
                self.control = None
            if self._runner_pipe is not None:
                os.close(self._runner_pipe)
                self._runner_pipe = None
            self._context.term()
            remove_private_folder(self.folder)

    def __enter__(self) -> "Composition":
        return self

    def __exit__(self, *exception) -> None:
        self.close()


__all__ = ["Composition", "Surface", "find_composition", "parse_image", "read_surface", "signal_surface"]
