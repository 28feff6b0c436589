#!/usr/bin/python3
"""Where a frame's CPU time goes: `ryn-runner render --out -` of a shader, sampled by perf, split by process and part.

Usage: scripts/profile-frame-path.py SHADER [WIDTHxHEIGHT ...] [--seconds S] [--jobs N] [--runner PATH]

Needs perf (Debian's linux-perf) and a built tree (build/). Prints, for each size, milliseconds of CPU a frame in each
part: the shader's drawing (the software GL's generated code), the GL driver (Mesa and LLVM, any thread), the kernel,
ZeroMQ, the rest of each process; then the frame's wall time. The figures are samples of the CPU clock, so only
their proportions are exact.
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNNER = os.path.join(ROOT, "build", "runner", "cli", "ryn-runner")
FREQUENCY = 1999


def part_of(dso, comm):
    if comm.startswith("llvmpipe") and ("perf-" in dso or "JIT" in dso or dso == "unknown"):
        return "shader drawing"
    if any(name in dso for name in ("swrast_dri", "libLLVM", "libglapi", "libEGL", "libgallium", "libGLX", "libGL.")):
        return "GL driver"
    if "kernel" in dso:
        return "kernel"
    if "libzmq" in dso:
        return "ZeroMQ"
    if "ld-linux" in dso:
        return "dynamic loader"
    return "the rest"


def profile(runner, shader, size, frames, jobs):
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "perf.data")
        command = [runner, "render", "--shader", shader, "--size", size, "--frames", str(frames), "--jobs", str(jobs),
                   "--fps", "30", "--out", "-", "--quiet"]
        started = time.monotonic()
        with open(os.devnull, "wb") as null:
            subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(FREQUENCY), "-o", data, "--"] + command,
                           stdout=null, check=True)
        wall = time.monotonic() - started
        script = subprocess.run(["perf", "script", "-i", data, "-F", "comm,pid,ip,dso"], capture_output=True,
                                text=True, check=True).stdout
    samples = collections.Counter()
    runner_pid = None
    for line in script.splitlines():
        fields = line.split()  # comm, pid, address, (object)
        if len(fields) < 4:
            continue
        comm, pid, dso = fields[0], fields[1], " ".join(fields[3:]).strip("()")
        if runner_pid is None and comm == "ryn-runner":
            runner_pid = pid
        process = "runner" if pid == runner_pid else "composition"
        samples[(process, part_of(dso, comm))] += 1
    return samples, wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("shader")
    parser.add_argument("sizes", nargs="*", default=["320x240", "640x480", "1920x1080", "3840x2160"])
    parser.add_argument("--seconds", type=float, default=3, help="about how long to render each size (default 3)")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--runner", default=RUNNER, help="the ryn-runner to profile (default: this tree's build)")
    arguments = parser.parse_args()
    for size in arguments.sizes:
        width, height = (int(n) for n in size.split("x"))
        frames = max(8, int(arguments.seconds * 2.5e7 / (width * height)))
        samples, wall = profile(arguments.runner, arguments.shader, size, frames, arguments.jobs)
        total = sum(samples.values())
        print(f"{size}, {frames} frames, --jobs {arguments.jobs}: {1000 * total / FREQUENCY / frames:.2f} ms of CPU "
              f"a frame, {1000 * wall / frames:.2f} ms of wall time a frame (start-up included)")
        for (process, part), count in sorted(samples.items(), key=lambda item: -item[1]):
            ms = 1000 * count / FREQUENCY / frames
            if ms >= 0.005:
                print(f"    {process:12} {part:15} {ms:8.2f} ms  {100 * count / total:5.1f}%")


if __name__ == "__main__":
    sys.exit(main())
