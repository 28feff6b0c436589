"""The Python client's frame loop beside ryn-runner's, at 640x480: ``ryn.render`` (numpy RGBA frames) against
``ryn-runner render --jobs 1 --out -`` (raw RGBA frames to /dev/null), the same 90 frames of the built-in shader,
each run five times, alternately. Prints each side's median frames per second and their ratio (the goal: at least
0.9).

Both rates leave out starting and stopping the composition: ryn-runner's is the one its summary gives for its
frame loop; the Python one runs from the first frame's arrival to the last's, over the frames after the first.

    /usr/bin/python3 bench/python_client_bench.py [--frames N] [--runs N]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(CHECKOUT, "python"))

import ryn  # noqa: E402

SIZE = (640, 480)


def runner_rate(runner: str, frames: int) -> float:
    finished = subprocess.run([runner, "render", "--size", "%dx%d" % SIZE, "--frames", str(frames), "--jobs", "1",
                               "--out", "-"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              check=True)
    return float(re.search(r"\(([0-9.]+) frames per second", finished.stderr).group(1))


def python_rate(composition: str, frames: int) -> float:
    first = None
    for index, image in ryn.render(frames, size=SIZE, executable=composition, stderr=subprocess.DEVNULL):
        assert image.shape == (SIZE[1], SIZE[0], 4)
        if first is None:
            first = time.perf_counter()
    return (frames - 1) / (time.perf_counter() - first)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=90)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    build = os.environ.get("RYN_BUILD_DIR", os.path.join(CHECKOUT, "build"))
    runner = os.environ.get("RYN_RUNNER", os.path.join(build, "runner", "cli", "ryn-runner"))
    composition = os.environ.get("RYN_COMPOSITION", os.path.join(build, "composition", "ryn-composition"))
    runner_rates, python_rates = [], []
    for _ in range(options.runs):
        runner_rates.append(runner_rate(runner, options.frames))
        python_rates.append(python_rate(composition, options.frames))
    cpp, py = statistics.median(runner_rates), statistics.median(python_rates)
    print(f"frame loop at {SIZE[0]}x{SIZE[1]}, {options.frames} frames, median of {options.runs} runs:")
    print(f"  ryn-runner --jobs 1   {cpp:8.1f} frames/s   (runs: {', '.join(f'{r:.1f}' for r in runner_rates)})")
    print(f"  ryn.render (Python)   {py:8.1f} frames/s   (runs: {', '.join(f'{r:.1f}' for r in python_rates)})")
    paired = statistics.median(p / c for p, c in zip(python_rates, runner_rates))
    print(f"  ratio Python / C++    {py / cpp:8.2f}   of the medians; {paired:.2f} the median of the runs side by side "
          "(goal: at least 0.90)")


if __name__ == "__main__":
    main()
