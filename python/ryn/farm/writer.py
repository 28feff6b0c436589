"""Writes the farm's frames as ryn-runner does (docs/runner.md, *Files*): in frame order, each under a temporary
name in the folder of its file (``NAME.XXXXXX.part``), renamed over NAME when complete; only a regular file is
replaced, a link is written through to the regular file it names, and anything else at a name stops the render
before it starts. One thread at a time.
"""

import os
import stat
import tempfile
from typing import Dict, List

from .pattern import OutputPattern


class TargetError(Exception):
    """A frame's name holds something that isn't replaced (a folder, FIFO, device, socket, a dangling link)."""


_KINDS = {stat.S_IFDIR: "a folder", stat.S_IFIFO: "a FIFO (named pipe)", stat.S_IFCHR: "a character device",
          stat.S_IFBLK: "a block device", stat.S_IFSOCK: "a socket"}


def resolve_target(path: str) -> str:
    """The regular file (possibly not there yet) that writing ``path`` replaces; raises TargetError otherwise."""
    target = path
    for _ in range(40):
        try:
            info = os.lstat(target)
        except FileNotFoundError:
            if target != path:
                raise TargetError(f"won't write {path}: it links to {target}, which doesn't exist") from None
            return target
        if stat.S_ISLNK(info.st_mode):
            link = os.readlink(target)
            target = link if os.path.isabs(link) else os.path.join(os.path.dirname(target), link)
            continue
        if stat.S_ISREG(info.st_mode):
            return target
        kind = _KINDS.get(stat.S_IFMT(info.st_mode), "not a regular file")
        raise TargetError(f"won't write {path}: it is {kind} (only a regular file is replaced)")
    raise TargetError(f"won't write {path}: too many links")


def write_file(path: str, data: bytes) -> None:
    """Writes ``data`` as the file ``path`` under a temporary name, then renames it into place."""
    target = resolve_target(path)
    folder = os.path.dirname(target) or "."
    os.makedirs(folder, exist_ok=True)
    base = os.path.basename(target)[:200]
    descriptor, temporary = tempfile.mkstemp(prefix=base + ".", suffix=".part", dir=folder)
    try:
        os.fchmod(descriptor, 0o666 & ~_umask())
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def _umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


class InOrderWriter:
    """Takes chunks of frames in any order and writes the frames in frame order as soon as the ones before them are
    written. Frames waiting for an earlier one are held in memory (at most the chunks in flight)."""

    def __init__(self, pattern: OutputPattern, first: int, end: int):
        self.pattern = pattern
        self.next = first  #: the next frame to write
        self.end = end
        self._waiting: Dict[int, bytes] = {}

    def check_targets(self) -> None:
        """Raises TargetError for the first frame name that can't be written."""
        for index in range(self.next, self.end):
            resolve_target(self.pattern.file_name(index + 1))

    def add(self, first: int, frames: List[bytes]) -> int:
        """Takes frames ``first``, ``first`` + 1, ...; writes what can be written; returns how many it wrote."""
        for offset, data in enumerate(frames):
            self._waiting[first + offset] = data
        written = 0
        while self.next in self._waiting:
            write_file(self.pattern.file_name(self.next + 1), self._waiting.pop(self.next))
            self.next += 1
            written += 1
        return written
