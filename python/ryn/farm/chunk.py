"""The farm's task: one chunk of frames rendered by ``ryn-runner render --frame-range`` on a worker, its PNG files
handed back as bytes. Runs on any thread of any worker; holds no state between calls.

The files the render reads (the shader, channel pictures) travel with the task, so workers need no shared
filesystem: they are written into a private folder of the task's (``ryn-farm-NS-PID-START-XXXXXX``, like the
runner's endpoint folders), where ryn-runner also writes the frames. The folder goes when the task ends; one left
by a worker that was killed is swept by the next task on that machine.
"""

import os
import subprocess
import time
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

from ..private_folder import make_private_folder, remove_private_folder, sweep_abandoned_private_folders

#: What the task's folder names begin with.
FOLDER_KIND = "ryn-farm"
#: The lines of ryn-runner's standard error a failure quotes.
_QUOTED_LINES = 12


class ChunkFailed(Exception):
    """ryn-runner couldn't render the chunk; the message says which frames and why."""


@dataclass(frozen=True)
class ChunkRequest:
    """What a task renders: frames ``first`` to ``end`` - 1 of the animation ``arguments`` define (ryn-runner
    render options, without --out and --frame-range). An argument ``{file:NAME}`` stands for ``files[NAME]``,
    written on the worker before the render."""

    first: int
    end: int
    arguments: Tuple[str, ...]
    files: Dict[str, bytes] = field(default_factory=dict)
    runner: Optional[str] = None  #: ryn-runner on the worker; None: found there (see find_runner)


@dataclass(frozen=True)
class ChunkResult:
    first: int
    frames: List[bytes]  #: the PNG files of frames first, first + 1, ..., in order
    seconds: float  #: spent in ryn-runner on the worker
    worker_pid: int


def find_runner(given: Optional[str] = None) -> str:
    """ryn-runner on this machine: ``given``, else $RYN_RUNNER, else the build tree of the checkout this package
    lies in, else ``ryn-runner`` on PATH."""
    if given:
        return given
    if os.environ.get("RYN_RUNNER"):
        return os.environ["RYN_RUNNER"]
    checkout = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    built = os.path.join(checkout, "build", "runner", "cli", "ryn-runner")
    return built if os.access(built, os.X_OK) else "ryn-runner"


def frames_text(first: int, end: int) -> str:
    """"frames 30 to 39" (counting from 0, as --frame-range does)."""
    return f"frame {first}" if end - first == 1 else f"frames {first} to {end - 1}"


def render_chunk(request: ChunkRequest) -> ChunkResult:
    """Renders the chunk and returns its PNG files; raises ChunkFailed when ryn-runner fails. A worker's
    $RYN_GPU, when set, chooses its GPU (--gpu)."""
    sweep_abandoned_private_folders(FOLDER_KIND)
    folder = make_private_folder(FOLDER_KIND)
    try:
        arguments = []
        for argument in request.arguments:
            if argument.startswith("{file:") and argument.endswith("}"):
                name = argument[len("{file:"):-1]
                path = os.path.join(folder, "input-" + name)
                with open(path, "wb") as file:
                    file.write(request.files[name])
                argument = path
            arguments.append(argument)
        if os.environ.get("RYN_GPU"):
            arguments += ["--gpu", os.environ["RYN_GPU"]]
        runner = find_runner(request.runner)
        command = [runner, "render", *arguments, "--frame-range", f"{request.first}:{request.end}",
                   "--out", os.path.join(folder, "%09d.png"), "--quiet"]
        started = time.monotonic()
        try:
            finished = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE)
        except OSError as error:
            raise ChunkFailed(f"{frames_text(request.first, request.end)}: couldn't run {runner}: "
                              f"{error.strerror}") from None
        seconds = time.monotonic() - started
        if finished.returncode != 0:
            lines = finished.stderr.decode("utf-8", "replace").strip().splitlines()[-_QUOTED_LINES:]
            raise ChunkFailed(f"{frames_text(request.first, request.end)}: ryn-runner exited with status "
                              f"{finished.returncode}" + ("".join("\n    " + line for line in lines)))
        frames = []
        for number in range(request.first + 1, request.end + 1):
            with open(os.path.join(folder, "%09d.png" % number), "rb") as file:
                frames.append(file.read())
        return ChunkResult(request.first, frames, seconds, os.getpid())
    finally:
        remove_private_folder(folder)
