"""The receiver of shared surfaces (docs/shared-surfaces.md): a frame's pixels as a numpy array.

A surface is a POSIX shared-memory segment, ``/dev/shm/ryn-surface-XXXXXXXX``, with a 64-byte header and rows
bottom-up. The receiver checks the segment before it reads a pixel, copies the rows with one ``preadv`` (a
segment shrunk behind its back gives a short read, never a crash), signals ``received`` so the sender may reuse
the surface, and closes it; it never unlinks it.

Pixel formats are a table: each knows its bytes per pixel and how its rows become an RGBA array. Format 1 is
8-bit BGRA, and the deeper formats a composition publishes when asked (``Composition(bits=16)`` or ``bits=32``):
16-bit RGBA (uint16) and float RGBA (float32), all in ``_FORMATS``.

Thread-safe (no state).
"""

import os
import struct
from dataclasses import dataclass
from typing import Callable, Dict

import numpy

_HEADER_SIZE = 64
_MAGIC = b"RynSurf\x00"
_RECEIVED_OFFSET = 32
_MAXIMUM_SIDE = 65535


class SurfaceError(Exception):
    """A surface that can't be read: gone, not ours, or not a valid segment. Nothing was read from it."""


def _bgra8_to_rgba(rows: numpy.ndarray, straight: bool) -> numpy.ndarray:
    """Format 1: uint8 rows of B, G, R, A (premultiplied), bottom row first → uint8 RGBA, top row first."""
    rgba = rows[::-1, :, [2, 1, 0, 3]]  # fancy indexing copies: the result owns its memory
    # Most frames are opaque: one pass over alpha shows there is nothing to divide.
    if straight and rgba[:, :, 3].min() != 255:
        alpha = rgba[:, :, 3]
        partial = (alpha != 255) & (alpha != 0)
        if partial.any():
            # As ryn-runner does: (c * 255 + a / 2) / a, rounded down, never above 255.
            a = alpha[partial].astype(numpy.uint32)[:, None]
            c = rgba[partial][:, :3].astype(numpy.uint32)
            rgba[partial, :3] = numpy.minimum((c * 255 + a // 2) // a, 255).astype(numpy.uint8)
    return rgba


def _rgba16_to_rgba(rows: numpy.ndarray, straight: bool) -> numpy.ndarray:
    """Format 2: uint16 rows of R, G, B, A (premultiplied), bottom row first → uint16 RGBA, top row first."""
    rgba = rows[::-1].copy()
    if straight and rgba[:, :, 3].min() != 65535:
        alpha = rgba[:, :, 3]
        partial = (alpha != 65535) & (alpha != 0)
        if partial.any():
            # As ryn-runner does: (c * 65535 + a / 2) / a, rounded down, never above 65535.
            a = alpha[partial].astype(numpy.uint64)[:, None]
            c = rgba[partial][:, :3].astype(numpy.uint64)
            rgba[partial, :3] = numpy.minimum((c * 65535 + a // 2) // a, 65535).astype(numpy.uint16)
    return rgba


def _rgba32f_to_rgba(rows: numpy.ndarray, straight: bool) -> numpy.ndarray:
    """Format 3: float32 rows of R, G, B, A (premultiplied, as rendered: beyond 0 to 1 too), bottom row first →
    float32 RGBA, top row first."""
    rgba = rows[::-1].copy()
    if straight:
        alpha = rgba[:, :, 3]
        partial = (alpha != 1) & (alpha != 0)
        if partial.any():
            rgba[partial, :3] = rgba[partial][:, :3] / alpha[partial][:, None]
    return rgba


@dataclass(frozen=True)
class _Format:
    bytes_per_pixel: int
    dtype: type
    channels: int
    #: (rows as read, shaped height × width × channels, bottom-up; straight) → RGBA top-down.
    to_rgba: Callable[[numpy.ndarray, bool], numpy.ndarray]


_FORMATS: Dict[int, _Format] = {
    1: _Format(bytes_per_pixel=4, dtype=numpy.uint8, channels=4, to_rgba=_bgra8_to_rgba),
    2: _Format(bytes_per_pixel=8, dtype=numpy.uint16, channels=4, to_rgba=_rgba16_to_rgba),
    3: _Format(bytes_per_pixel=16, dtype=numpy.float32, channels=4, to_rgba=_rgba32f_to_rgba),
}


def surface_path(surface_id: int) -> str:
    return "/dev/shm/ryn-surface-%08x" % surface_id


def read_surface(surface_id: int, *, straight: bool = True, signal: bool = True) -> numpy.ndarray:
    """Copies the frame of surface ``surface_id`` and returns it as a new array, height × width × 4 (R, G, B, A),
    top row first, of the format's type (uint8 for 8-bit surfaces, uint16 for 16-bit ones, float32 for float
    ones). ``straight`` divides colours by alpha, as ryn-runner's files and raw frames have them; False keeps them premultiplied, as the surface holds them.
    ``signal`` marks the surface received once copied (or refused as the wrong size), so the sender may reuse it.
    Raises SurfaceError when the surface is gone or invalid."""
    if not 0 < surface_id <= 0xFFFFFFFF:
        raise SurfaceError(f"{surface_id} isn't a surface ID")
    path = surface_path(surface_id)
    try:
        descriptor = os.open(path, os.O_RDWR | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError as error:
        raise SurfaceError(f"couldn't open the shared surface {surface_id}: {error.strerror}") from None
    try:
        info = os.fstat(descriptor)
        if not (info.st_mode & 0o170000 == 0o100000) or info.st_uid != os.geteuid() or info.st_mode & 0o077:
            raise SurfaceError(f"the shared surface {surface_id} isn't a private file of this user")
        if info.st_size < _HEADER_SIZE:
            raise SurfaceError(f"the shared surface {surface_id} is shorter than its header")
        header = os.pread(descriptor, _HEADER_SIZE, 0)
        if len(header) != _HEADER_SIZE:
            raise SurfaceError(f"the shared surface {surface_id} is shorter than its header")
        version, header_size, width, height, stride, pixel_format = struct.unpack_from("<6I", header, 8)
        layout = _FORMATS.get(pixel_format)
        if header[:8] != _MAGIC or version != 1 or header_size != _HEADER_SIZE or layout is None:
            raise SurfaceError(f"the shared surface {surface_id} has an unknown header (format {pixel_format})")
        row_bytes = width * layout.bytes_per_pixel
        if (not (1 <= width <= _MAXIMUM_SIDE and 1 <= height <= _MAXIMUM_SIDE) or stride < row_bytes
                or stride % layout.bytes_per_pixel or _HEADER_SIZE + stride * height > info.st_size):
            raise SurfaceError(f"the shared surface {surface_id} has an impossible size")
        buffer = numpy.empty((height, stride), numpy.uint8)
        count = os.preadv(descriptor, [buffer], _HEADER_SIZE)
        if count != buffer.nbytes:
            raise SurfaceError(f"the shared surface {surface_id} ended before its pixels did")
        if signal:
            os.pwrite(descriptor, struct.pack("<I", 1), _RECEIVED_OFFSET)
    finally:
        os.close(descriptor)
    rows = buffer[:, :row_bytes].view(layout.dtype).reshape(height, width, layout.channels)
    return layout.to_rgba(rows, straight)


def signal_surface(surface_id: int) -> None:
    """Marks a surface received without reading it (a frame that is abandoned); a surface already gone is fine."""
    try:
        descriptor = os.open(surface_path(surface_id), os.O_RDWR | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return
    try:
        info = os.fstat(descriptor)
        if info.st_uid == os.geteuid() and info.st_size >= _HEADER_SIZE:
            os.pwrite(descriptor, struct.pack("<I", 1), _RECEIVED_OFFSET)
    finally:
        os.close(descriptor)
