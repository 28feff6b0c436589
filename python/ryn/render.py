"""``render(...)``: frames of the composition as numpy arrays, as ``ryn-runner render --jobs 1`` makes them.

Frame n of the animation shows time ``start + n / fps`` (computed from n, so any part of an animation gives the
frames of the whole), has ``iFrame`` n, and is 8-bit RGBA with straight colours, top row first: the bytes of
ryn-runner's raw frames (``--out -``).

The loop is pipelined as ryn-runner's: once frame n's image is fetched, frame n + 1 is fired and the inputs of
n + 2 set, and frame n is copied out of its shared surface (which the composition keeps out of reuse until it is
signalled) while the composition renders n + 1.
"""

from typing import Iterator, Optional, Sequence, Tuple

import numpy

from .composition import Composition, Surface
from .control import Json, RynError
from .surfaces import read_surface, signal_surface

_SHADER_PORT = "ImageWithShadertoy:fragmentShader"
_DEPTH_PORT = "ImageWithShadertoy:colorDepth"
_SPEED_PORT = "ChangeSpeed:speed"
# With these the image node numbers frame n by its time (docs/runner.md).
_FRAME_RATE_PORT = "ImageWithShadertoy:frameRate"
_FIRST_FRAME_TIME_PORT = "ImageWithShadertoy:firstFrameTime"


def _set_port(composition: Composition, port: str, value, required_by: Optional[str]) -> None:
    """Sets a port the composition must have (``required_by`` names why), or may lack (None)."""
    if composition.control.get_input_port_value(port) is None:
        if required_by is None:
            return
        raise RynError(f"the composition has no port {port}, so {required_by} can't be applied")
    composition.control.set_port_value(port, value)


def frame_time(start: float, fps: float, index: int) -> float:
    """The time of frame ``index`` of an animation: from the integer, as ryn-runner computes it."""
    return start + float(index) / fps


def render(frames: int = 1, *, start: float = 0.0, fps: float = 30.0, size: Tuple[int, int] = (640, 480),
           frame_range: Optional[Tuple[int, int]] = None, shader: Optional[str] = None,
           speed: Optional[float] = None, depth: Optional[int] = None, executable: Optional[str] = None,
           arguments: Sequence[str] = (), timeout: float = 300.0, straight: bool = True,
           stderr=None, bits: int = 8) -> Iterator[Tuple[int, numpy.ndarray]]:
    """Renders frames of the animation ``frames`` long and yields ``(n, image)`` for each, in order: n counts from
    0 in the whole animation, image is height × width × 4 RGBA: uint8, or with ``bits`` 16 uint16 and with 32
    float32 (the shader's own values, beyond 0 to 1 too).

    ``frame_range=(first, end)`` renders frames first to end - 1 only (end is clipped to ``frames``).
    ``shader`` is a fragment program's text (Shadertoy or classic), ``speed`` sets ChangeSpeed:speed, ``depth``
    (8, 16 or 32) the bits per channel the shader renders at. ``arguments`` go to the composition
    (``["--ryn-gpu=0"]``). ``timeout`` bounds each frame (seconds). The composition is stopped when the generator
    ends or is closed."""
    width, height = size
    first, end = (0, frames) if frame_range is None else (frame_range[0], min(frame_range[1], frames))
    if not (0 <= first < end):
        raise ValueError(f"no frames in {first}:{end} of an animation of {frames}")
    with Composition(executable, paused=True, arguments=arguments, stderr=stderr, bits=bits) as composition:
        if depth is not None:
            _set_port(composition, _DEPTH_PORT, f"{depth}bpc", "depth")
        if speed is not None:
            _set_port(composition, _SPEED_PORT, float(speed), "speed")
        if shader is not None:
            _set_port(composition, _SHADER_PORT, shader, "shader")
        _set_port(composition, _FRAME_RATE_PORT, Json(repr(float(fps))), None)
        _set_port(composition, _FIRST_FRAME_TIME_PORT, Json(repr(float(start))), None)
        composition.control.unpause()
        output = composition.image_output_name()

        def set_inputs(index: int) -> None:
            values = [("time", Json(repr(frame_time(start, fps, index))))]
            if index == first:
                # Width and height pass nodes that let a value through only when it changes: the first event
                # carries them along with the time.
                values += [("width", width), ("height", height)]
            composition.control.set_published_input_values(values, timeout=timeout)

        def fire(index: int) -> None:
            composition.drain_events()
            composition.fire(["time", "width", "height"] if index == first else ["time"], timeout=timeout)

        def fetch(index: int) -> Surface:
            composition.wait_for_event_finished(timeout)
            surface = composition.fetch_surface(output, timeout=timeout)
            if surface is None:
                raise RynError(f"the composition made no image for frame {index + 1} (its messages may say why)")
            if (surface.width, surface.height) != (width, height):
                signal_surface(surface.id)
                raise RynError(f"the composition made a {surface.width}x{surface.height} image instead of "
                               f"{width}x{height}")
            return surface

        set_inputs(first)
        fire(first)
        if first + 1 < end:
            set_inputs(first + 1)
        for index in range(first, end):
            surface = fetch(index)
            try:
                if index + 1 < end:
                    fire(index + 1)
                if index + 2 < end:
                    set_inputs(index + 2)
            except BaseException:
                signal_surface(surface.id)
                raise
            yield index, read_surface(surface.id, straight=straight)


__all__ = ["render", "frame_time"]
