"""The farm on one machine beside ryn-runner: 2 local Dask workers (``ryn.farm``, one composition each) against
``ryn-runner render --jobs 2``, the same 60 PNG frames at 640x480, each run five times, alternately. Prints each
side's median frames per second (wall time of the render, the cluster's start-up left out), their ratio (the goal:
at least 0.8), the farm's overhead a chunk: the workers' time in the render less ryn-runner's own, over the chunks
(scheduling, moving the files, writing them, a worker idle at the end), and the round trip of an empty task (the
scheduling alone). Each chunk's ryn-runner also starts a composition, counted in ryn-runner's time.

    /usr/bin/python3 bench/farm_bench.py [--frames N] [--runs N] [--chunk-size N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(CHECKOUT, "python"))

from ryn.farm import FarmRender, OutputPattern  # noqa: E402
from ryn.farm.render import default_chunk_size  # noqa: E402

SIZE = "640x480"


def runner_seconds(runner: str, frames: int, folder: str) -> float:
    started = time.perf_counter()
    subprocess.run([runner, "render", "--size", SIZE, "--frames", str(frames), "--jobs", "2", "--out",
                    os.path.join(folder, "%04d.png"), "-q"], check=True)
    return time.perf_counter() - started


def _nothing() -> None:
    return None


def main() -> None:
    from distributed import Client, LocalCluster

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=60)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--chunk-size", type=int)
    options = parser.parse_args()
    build = os.environ.get("RYN_BUILD_DIR", os.path.join(CHECKOUT, "build"))
    runner = os.environ.get("RYN_RUNNER", os.path.join(build, "runner", "cli", "ryn-runner"))
    os.environ["RYN_RUNNER"] = runner  # the local workers inherit it
    chunk_size = options.chunk_size or default_chunk_size(options.frames, 2)
    folder = tempfile.mkdtemp(prefix="ryn-farm-bench-")
    runner_rates, farm_rates, overheads = [], [], []
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=40) as cluster, Client(cluster) as client:
        client.wait_for_workers(2)
        try:
            for run in range(options.runs):
                runner_rates.append(options.frames / runner_seconds(runner, options.frames,
                                                                    os.path.join(folder, f"one-{run}")))
                farm = FarmRender(("--size", SIZE, "--frames", str(options.frames), "--jobs", "1"),
                                  OutputPattern(os.path.join(folder, f"farm-{run}", "%04d.png")), options.frames,
                                  chunk_size)
                seconds = farm.run(client)
                farm_rates.append(options.frames / seconds)
                overheads.append(farm.overhead_per_chunk(seconds))
            round_trips = []
            for _ in range(20):
                started = time.perf_counter()
                client.submit(_nothing, pure=False).result()
                round_trips.append(time.perf_counter() - started)
        finally:
            shutil.rmtree(folder)
    cpp, farmed = statistics.median(runner_rates), statistics.median(farm_rates)
    paired = statistics.median(f / c for f, c in zip(farm_rates, runner_rates))
    print(f"{options.frames} PNG frames at {SIZE}, median of {options.runs} runs:")
    print(f"  ryn-runner --jobs 2          {cpp:7.1f} frames/s   (runs: {', '.join(f'{r:.1f}' for r in runner_rates)})")
    print(f"  ryn.farm, 2 local workers    {farmed:7.1f} frames/s   (runs: {', '.join(f'{r:.1f}' for r in farm_rates)})"
          f"  chunks of {chunk_size}")
    print(f"  ratio farm / ryn-runner      {farmed / cpp:7.2f}   of the medians; {paired:.2f} the median of the runs "
          "side by side (goal: at least 0.80)")
    print(f"  farm overhead a chunk        {statistics.median(overheads) * 1000:7.0f} ms (median; workers' time less "
          "ryn-runner's, idle ends included)")
    print(f"  Dask round trip of a task    {statistics.median(round_trips) * 1000:7.1f} ms (median of 20 empty tasks: "
          "the scheduling itself)")


if __name__ == "__main__":
    main()
