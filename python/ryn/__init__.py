"""Drive the Ryn image-generator composition from Python.

- ``Composition``: launch a composition as ryn-runner does and talk to it (``composition.control``: one typed
  method per control request; ``composition.telemetry()``: an iterator of telemetry messages).
- ``read_surface``: a shared surface's frame as a numpy array.
- ``render``: frames of an animation as numpy arrays.
- ``python3 -m ryn.farm render ...``: an animation rendered across a Dask cluster (docs/farm.md).

The package speaks only docs/protocol.md and docs/shared-surfaces.md, and needs pyzmq and numpy.
"""

from .composition import Composition, Surface, find_composition, parse_image
from .control import CompositionEnded, ControlClient, Json, ReplyTimeout, RequestRefused, RynError, decode
from .protocol import ProtocolError, Request, TelemetryKind, TelemetryMessage
from .render import frame_time, render
from .surfaces import SurfaceError, read_surface, signal_surface
from .telemetry import TelemetrySubscriber

__all__ = ["Composition", "CompositionEnded", "ControlClient", "Json", "ProtocolError", "ReplyTimeout", "Request",
           "RequestRefused", "RynError", "Surface", "SurfaceError", "TelemetryKind", "TelemetryMessage",
           "TelemetrySubscriber", "decode", "find_composition", "frame_time", "parse_image", "read_surface",
           "render", "signal_surface"]
