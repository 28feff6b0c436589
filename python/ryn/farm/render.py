"""The client side of a farm render: plans the chunks, submits them to a Dask cluster, writes the frames in order
as they arrive, and reports. One thread (the caller's) drives it; Dask's own threads only deliver results.
"""

import math
import sys
import time
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional, Tuple

from .chunk import ChunkFailed, ChunkRequest, ChunkResult, frames_text, render_chunk
from .pattern import OutputPattern
from .writer import InOrderWriter


class FarmError(Exception):
    """The render failed: the message says which frames and why (and which frames were kept)."""


def plan_chunks(first: int, end: int, chunk_size: int) -> List[Tuple[int, int]]:
    """Frames ``first`` to ``end`` - 1 cut into consecutive (first, end) chunks of ``chunk_size`` (the last may be
    shorter)."""
    return [(start, min(start + chunk_size, end)) for start in range(first, end, chunk_size)]


def default_chunk_size(frames: int, workers: int) -> int:
    """Two chunks a worker, but at least 30 frames a chunk (or a worker's whole share, when that is less), and at
    most 250. Each chunk starts a ryn-runner and a composition and compiles the shader (a tenth of a second or
    more), so fewer chunks cost less; a second round lets a fast worker take over from a slow one, and a lost
    worker costs at most half its share again. The upper bound keeps a chunk's files in pieces of bounded size."""
    workers = max(1, workers)
    two_a_worker = math.ceil(frames / (2 * workers))
    one_a_worker = math.ceil(frames / workers)
    return max(1, min(250, max(two_a_worker, min(30, one_a_worker))))


@dataclass
class FarmRender:
    """One render across a cluster.

    ``arguments``: ryn-runner render options of the animation (no --out, --frame-range); ``{file:NAME}`` stands for
    ``files[NAME]``. ``frames``: the animation's frame count; frames ``first`` to ``end`` - 1 are rendered.
    ``resources``: Dask resources a chunk needs (``{"GPU": 1}``). ``retries``: how often a chunk that failed is
    tried again (a chunk whose worker died is rescheduled by Dask on its own)."""

    arguments: Tuple[str, ...]
    pattern: OutputPattern
    frames: int
    chunk_size: int
    files: Dict[str, bytes] = field(default_factory=dict)
    first: int = 0
    end: Optional[int] = None
    resources: Optional[Dict[str, float]] = None
    retries: int = 2
    runner: Optional[str] = None
    progress: Optional[Callable[[int, int, float], None]] = None  #: (written, total, seconds) after each write
    # Filled in by run():
    written: int = 0
    chunk_results: List[ChunkResult] = field(default_factory=list)
    workers: int = 1  #: the cluster's, when the render ran

    def overhead_per_chunk(self, seconds: float) -> float:
        """The seconds a chunk costs beyond ryn-runner's own work on the worker (scheduling, transfers, writing,
        idle workers), on average: the workers' time in the render less ryn-runner's, over the chunks."""
        if not self.chunk_results:
            return 0.0
        busy = sum(result.seconds for result in self.chunk_results)
        return max(0.0, seconds * self.workers - busy) / len(self.chunk_results)

    def run(self, client) -> float:
        """Renders every chunk on ``client``'s cluster and writes the frames; returns the seconds it took. Raises
        FarmError when a chunk fails for good (after its retries), once every frame before that chunk is written.

        The chunks are taken in frame order, each as soon as it is done: a chunk's files are fetched from its
        worker only when they are next to be written, so this client holds one chunk at a time while later chunks
        wait on their workers. A chunk whose worker is lost, before or after it finished, is rendered again by
        Dask, and its result waited for here like any other."""
        end = self.frames if self.end is None else min(self.end, self.frames)
        writer = InOrderWriter(self.pattern, self.first, end)
        writer.check_targets()
        started = time.monotonic()
        chunks = plan_chunks(self.first, end, self.chunk_size)
        self.workers = max(1, len(client.scheduler_info().get("workers", {})))
        futures = []
        # Each chunk carries the files it reads (a shader is a few KB): a chunk is then whole in itself, and Dask
        # renders it again wherever and whenever a worker is lost. Files held apart in the cluster are lost with the
        # last worker that had them (scattered data), or, as the result of a task of their own, may be queued behind
        # the very chunks that wait for them once every worker was lost (seen with Dask 2022.12), and the render
        # would stop or hang.
        for first, last in chunks:
            request = ChunkRequest(first, last, tuple(self.arguments), self.files, self.runner)
            futures.append(client.submit(render_chunk, request, retries=self.retries, resources=self.resources,
                                         pure=False))
        total = end - self.first
        try:
            for (first, last), future in zip(chunks, futures):
                try:
                    result: ChunkResult = future.result()
                except Exception as error:  # the task's own (ChunkFailed), or Dask's (KilledWorker, ...)
                    message = str(error).strip() or type(error).__name__
                    if not isinstance(error, ChunkFailed):
                        message = f"{frames_text(first, last)}: {type(error).__name__}: {message}"
                    raise FarmError(message) from None
                self.chunk_results.append(result)
                self.written += writer.add(result.first, result.frames)
                future.release()
                if self.progress:
                    self.progress(self.written, total, time.monotonic() - started)
        finally:
            for future in futures:
                if not future.done():
                    future.cancel()
        return time.monotonic() - started


def progress_bar(written: int, total: int, seconds: float, width: int = 30) -> str:
    done = int(width * written / total) if total else width
    rate = written / seconds if seconds > 0 else 0.0
    line = f"[{'=' * done}{' ' * (width - done)}] {written}/{total} frames  {rate:.1f} fps"
    if 0 < rate and written < total:
        line += f"  {(total - written) / rate:.0f} s left"
    return line


def print_progress(written: int, total: int, seconds: float) -> None:
    sys.stderr.write("\r" + progress_bar(written, total, seconds) + "\x1b[K")
    sys.stderr.flush()
