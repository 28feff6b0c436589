"""``python3 -m ryn.farm render [--scheduler tcp://HOST:8786 | --workers N] [render options] --out PATTERN``

Renders an animation across a Dask cluster: the scheduler given (or a scheduler file), else a local cluster of
``--workers`` processes. The render options are ryn-runner render's; the frames end up exactly as one
``ryn-runner render`` with the same options writes them. Exit status: 0 done, 1 a chunk failed for good (the
message says which frames) or the cluster failed, 2 a wrong command line, 130 Ctrl-C.
"""

import argparse
import math
import os
import sys
from typing import Dict, List, Optional, Tuple

from .pattern import OutputPattern, PatternError
from .render import FarmError, FarmRender, default_chunk_size, print_progress
from .writer import TargetError

_MAXIMUM_FRAMES = 10000000
#: Larger files aren't what a render reads (ryn-runner's own limit for pictures).
_MAXIMUM_FILE_BYTES = 256 << 20


class UsageError(Exception):
    pass


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="python3 -m ryn.farm render", description=(
        "Render an animation across a Dask cluster with ryn-runner render --frame-range on the workers; the "
        "frames come back here and are written in order. See docs/farm.md."))
    cluster = parser.add_argument_group("cluster")
    cluster.add_argument("--scheduler", metavar="ADDRESS", help="a Dask scheduler (tcp://HOST:8786)")
    cluster.add_argument("--scheduler-file", metavar="FILE", help="a Dask scheduler file (dask-scheduler "
                                                                  "--scheduler-file)")
    cluster.add_argument("--workers", type=int, default=2, metavar="N",
                         help="without a scheduler: worker processes of a local cluster (default 2)")
    cluster.add_argument("--chunk-size", type=int, metavar="N", help="frames per task (default: two tasks a "
                                                                     "worker, but 30 to 250 frames a task)")
    cluster.add_argument("--gpu-per-task", action="store_true",
                         help='each task needs Dask resource GPU=1 (start workers with --resources "GPU=1")')
    cluster.add_argument("--retries", type=int, default=2, metavar="N",
                         help="tries again a chunk that failed this often (default 2)")
    cluster.add_argument("--runner", metavar="PATH", help="ryn-runner on the workers (default: their $RYN_RUNNER, "
                                                          "else the checkout's build, else PATH)")
    cluster.add_argument("-q", "--quiet", action="store_true", help="no progress line and no summary")
    render = parser.add_argument_group("render options (as ryn-runner render)")
    render.add_argument("--size", default="640x480")
    render.add_argument("--time", default="0")
    render.add_argument("--fps", default="30")
    render.add_argument("--frames")
    render.add_argument("--speed")
    render.add_argument("--depth")
    render.add_argument("--shader", metavar="FILE")
    render.add_argument("--timeout")
    render.add_argument("--jobs", default="1", help="compositions side by side in each task (default 1)")
    render.add_argument("--frame-range", metavar="FIRST:END", help="only frames FIRST to END - 1")
    render.add_argument("--out", default="frames/frame-%04d.png", metavar="PATTERN")
    for channel in range(4):
        render.add_argument(f"--channel{channel}", metavar="FILE")
        render.add_argument(f"--channel{channel}-cube", metavar="FILE", action="append")
        for option in ("filter", "wrap", "flip"):
            render.add_argument(f"--channel{channel}-{option}")
    return parser


def _real(text: str, option: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise UsageError(f"{option} takes a number, not '{text}'") from None
    if not math.isfinite(value):
        raise UsageError(f"{option} takes a number, not '{text}'")
    return value


def count_frames(options) -> int:
    """The animation's frame count, as ryn-runner counts it: --frames, else (END - START) x FPS rounded (at least
    1), else 1."""
    fps = _real(options.fps, "--fps")
    if fps <= 0:
        raise UsageError("--fps must be above 0")
    start, _, end = options.time.partition(":")
    start_time = _real(start, "--time")
    if options.frames is not None:
        if end:
            raise UsageError("give the number of frames with --frames or an end time with --time START:END, not both")
        if not options.frames.isdigit() or not 1 <= int(options.frames) <= _MAXIMUM_FRAMES:
            raise UsageError(f"--frames takes a whole number from 1 to {_MAXIMUM_FRAMES}")
        return int(options.frames)
    if end:
        end_time = _real(end, "--time")
        if end_time <= start_time:
            raise UsageError("the end must come after the start (--time START:END)")
        # C's round(): halves away from zero, as ryn-runner rounds.
        return max(1, int(math.floor((end_time - start_time) * fps + 0.5)))
    return 1


def _read_file(path: str, what: str) -> bytes:
    try:
        with open(path, "rb") as file:
            if not os.path.isfile(path):
                raise UsageError(f"can't read {what} {path}: not a regular file")
            data = file.read(_MAXIMUM_FILE_BYTES + 1)
    except OSError as error:
        raise UsageError(f"can't read {what} {path}: {error.strerror}") from None
    if len(data) > _MAXIMUM_FILE_BYTES:
        raise UsageError(f"{what} {path} is over 256 MB")
    return data


def runner_arguments(options) -> Tuple[List[str], Dict[str, bytes]]:
    """ryn-runner render's options for the workers, and the files they read (sent along, see ChunkRequest)."""
    arguments = ["--size", options.size, "--time", options.time, "--fps", options.fps, "--jobs", options.jobs]
    files: Dict[str, bytes] = {}

    def file_argument(path: str, what: str) -> str:
        name = f"{len(files)}-{os.path.basename(path)}"
        files[name] = _read_file(path, what)
        return "{file:" + name + "}"

    for option in ("frames", "speed", "depth", "timeout"):
        value = getattr(options, option)
        if value is not None:
            arguments += [f"--{option}", value]
    if options.shader:
        arguments += ["--shader", file_argument(options.shader, "the shader file")]
    for channel in range(4):
        picture = getattr(options, f"channel{channel}")
        if picture is not None:
            value = picture if picture == "keyboard" else file_argument(picture, "the picture")
            arguments += [f"--channel{channel}", value]
        for face in getattr(options, f"channel{channel}_cube") or []:
            arguments += [f"--channel{channel}-cube", file_argument(face, "the picture")]
        for option in ("filter", "wrap", "flip"):
            value = getattr(options, f"channel{channel}_{option}")
            if value is not None:
                arguments += [f"--channel{channel}-{option}", value]
    return arguments, files


def _frame_range(text: Optional[str], frames: int) -> Tuple[int, int]:
    if text is None:
        return 0, frames
    first, _, end = text.partition(":")
    if not first.isdigit() or (end and not end.isdigit()):
        raise UsageError(f"--frame-range takes FIRST:END, not '{text}'")
    begin, finish = int(first), int(end) if end else frames
    if finish <= begin:
        raise UsageError(f"--frame-range {text}: END comes after FIRST")
    if begin >= frames:
        raise UsageError(f"--frame-range starts at frame {begin}, after the animation's last ({frames} frames)")
    return begin, min(finish, frames)


def _connect(options):
    """A Dask client and, for a local cluster, the cluster (closed by the caller)."""
    from distributed import Client, LocalCluster

    if options.scheduler or options.scheduler_file:
        return Client(options.scheduler, scheduler_file=options.scheduler_file, timeout=30), None
    if options.workers < 1:
        raise UsageError("--workers takes a number above 0")
    cluster = LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True, dashboard_address=None,
                           resources={"GPU": 1} if options.gpu_per_task else None, silence_logs=40)
    return Client(cluster), cluster


def _counted(count: int, thing: str) -> str:
    return f"{count} {thing}" + ("" if count == 1 else "s")


def _destination(pattern: OutputPattern, first: int, count: int) -> str:
    if count <= 1:
        return pattern.file_name(first + 1)
    return f"{pattern.file_name(first + 1)} ... {pattern.file_name(first + count)}"


def render(argv: List[str]) -> int:
    parser = _parser()
    options = parser.parse_args(argv)
    try:
        if options.out == "-":
            raise UsageError("the farm writes files: give --out a pattern such as frames/frame-%04d.png")
        pattern = OutputPattern(options.out)
        frames = count_frames(options)
        first, end = _frame_range(options.frame_range, frames)
        if not pattern.has_number and end - first > 1:
            raise UsageError(f"the output pattern '{options.out}' has no frame number (like %04d), so each of the "
                             f"{end - first} frames would overwrite the one before")
        if options.chunk_size is not None and options.chunk_size < 1:
            raise UsageError("--chunk-size takes a number above 0")
        if options.retries < 0:
            raise UsageError("--retries takes a number from 0")
        arguments, files = runner_arguments(options)
    except (UsageError, PatternError) as error:
        parser.print_usage(sys.stderr)
        print(f"ryn.farm: error: {error}", file=sys.stderr)
        return 2

    show_progress = not options.quiet and sys.stderr.isatty()
    client = cluster = None
    farm = None
    try:
        client, cluster = _connect(options)
        workers = max(1, len(client.scheduler_info().get("workers", {})))
        chunk_size = options.chunk_size or default_chunk_size(end - first, workers)
        farm = FarmRender(tuple(arguments), pattern, frames, chunk_size, files, first, end,
                          {"GPU": 1} if options.gpu_per_task else None, options.retries, options.runner,
                          print_progress if show_progress else None)
        seconds = farm.run(client)
    except KeyboardInterrupt:
        if show_progress:
            sys.stderr.write("\n")
        written = farm.written if farm else 0
        print(f"ryn.farm: interrupted after {_counted(written, 'frame')}"
              + (f"; kept {_destination(pattern, first, written)}" if written else ""), file=sys.stderr)
        return 130
    except (FarmError, TargetError, OSError, UsageError) as error:
        if show_progress:
            sys.stderr.write("\n")
        print(f"ryn.farm: error: {error}", file=sys.stderr)
        written = farm.written if farm else 0
        if written:
            print(f"ryn.farm: kept the {_counted(written, 'frame')} written before "
                  f"({_destination(pattern, first, written)})",
                  file=sys.stderr)
        return 1
    except Exception as error:  # the cluster: a scheduler that can't be reached, a lost connection
        print(f"ryn.farm: error: {type(error).__name__}: {error}", file=sys.stderr)
        return 1
    finally:
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
    if show_progress:
        sys.stderr.write("\n")
    if not options.quiet:
        overhead = farm.overhead_per_chunk(seconds)
        count = end - first
        print(f"ryn.farm: rendered {_counted(count, 'frame')} of {options.size} in {seconds:.2f} s "
              f"({count / seconds if seconds > 0 else 0:.1f} frames per second; "
              f"{_counted(len(farm.chunk_results), 'chunk')} of up to {chunk_size} on {_counted(workers, 'worker')}, "
              f"{overhead * 1000:.0f} ms overhead a chunk) into {_destination(pattern, first, count)}", file=sys.stderr)
    return 0


def main(argv: List[str]) -> int:
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv else 2
    if argv[0] != "render":
        print(f"ryn.farm: error: unknown command '{argv[0]}' (the command is render)", file=sys.stderr)
        return 2
    return render(argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
