"""``python3 -m ryn.farm render`` on real Dask clusters: a local cluster of two workers gives the files of one
``ryn-runner render`` byte for byte; a worker killed in the middle loses nothing; a chunk that fails for good is
reported with its frames and the status is 1."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

import pytest

from conftest import children, wait_for

SIZE = ["--size", "32x24", "--time", "0:2", "--fps", "30"]  # 60 frames
SHADER = """
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    fragColor = vec4(0.5 + 0.5 * cos(iTime + uv.xyx + vec3(0, 2, 4)), 1.0);
    fragColor.b = float(iFrame % 256) / 255.0;
}
"""


@pytest.fixture
def scratch():
    """A short-named folder, also the workers' TMPDIR: whatever a killed worker leaves there goes with it."""
    folder = tempfile.mkdtemp(prefix="ryn-farm-test-", dir="/tmp")
    yield folder
    # Compositions of a killed ryn-runner stop by themselves once they notice it has gone.
    wait_for(lambda: not processes_mentioning(folder), timeout=30, what="the end of the farm's processes")
    shutil.rmtree(folder)


def processes_mentioning(text):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) != os.getpid():
            try:
                with open(f"/proc/{name}/cmdline", "rb") as command:
                    if text.encode() in command.read():
                        found.append(int(name))
                with open(f"/proc/{name}/environ", "rb") as environment:
                    if text.encode() in environment.read():
                        found.append(int(name))
            except OSError:
                pass
    return found


def environment(scratch, **extra):
    variables = dict(os.environ, TMPDIR=scratch, **extra)
    return variables


def farm_command(*arguments):
    return [sys.executable if sys.executable.startswith("/usr/bin/") else "/usr/bin/python3", "-m", "ryn.farm",
            "render", *arguments]


def single_render(runner_path, scratch, shader):
    subprocess.run([runner_path, "render", *SIZE, "--shader", shader, "--out", os.path.join(scratch, "one/%03d.png"),
                    "-q"], check=True, env=environment(scratch))
    return os.path.join(scratch, "one")


def assert_same_files(folder, reference):
    names = sorted(os.listdir(reference))
    assert len(names) == 60
    assert sorted(os.listdir(folder)) == names
    for name in names:
        with open(os.path.join(folder, name), "rb") as one, open(os.path.join(reference, name), "rb") as other:
            assert one.read() == other.read(), name


def write_shader(scratch):
    path = os.path.join(scratch, "waves.glsl")
    with open(path, "w") as file:
        file.write(SHADER)
    return path


def test_a_local_cluster_of_two_workers_makes_the_files_of_one_render(runner_path, scratch):
    shader = write_shader(scratch)
    reference = single_render(runner_path, scratch, shader)
    farmed = subprocess.run(farm_command("--workers", "2", *SIZE, "--shader", shader, "--chunk-size", "7",
                                         "--out", os.path.join(scratch, "farm/%03d.png")),
                            env=environment(scratch), stderr=subprocess.PIPE, text=True, timeout=180)
    assert farmed.returncode == 0, farmed.stderr
    assert "rendered 60 frames of 32x24" in farmed.stderr
    assert "9 chunks of up to 7 on 2 workers" in farmed.stderr
    assert_same_files(os.path.join(scratch, "farm"), reference)
    assert not [name for name in os.listdir(scratch) if name.startswith("ryn-farm-")], "task folders are removed"


def descendants(pid):
    found, queue = [], [pid]
    while queue:
        for child in children(queue.pop()):
            found.append(child)
            queue.append(child)
    return found


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as command:
            return command.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return ""


def start_worker(scheduler_file, variables):
    """A worker process leading a process group of its own, so that killing the group takes its ryn-runner along,
    as a lost machine would."""
    return subprocess.Popen(["/usr/bin/dask-worker", "--scheduler-file", scheduler_file, "--nthreads", "1",
                             "--no-nanny", "--no-dashboard"],
                            env=variables, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def renders(worker):
    """Whether the worker is busy with a chunk: it has a ryn-runner of its own."""
    return any(command_of(pid).endswith("ryn-runner") for pid in descendants(worker.pid))


@pytest.mark.parametrize("when", ["while another renders", "before another joins"])
def test_a_worker_killed_mid_run_loses_no_frame(runner_path, scratch, when):
    # "before another joins": the killed worker was the only one, so what it alone held (the shader file, say) must
    # come back from somewhere when the next worker joins.
    shader = write_shader(scratch)
    reference = single_render(runner_path, scratch, shader)
    scheduler_file = os.path.join(scratch, "scheduler.json")
    variables = environment(scratch)
    scheduler = subprocess.Popen(["/usr/bin/dask-scheduler", "--host", "127.0.0.1", "--port", "0",
                                  "--scheduler-file", scheduler_file, "--no-dashboard"],
                                 env=variables, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
    workers = []
    farm = None
    try:
        wait_for(lambda: os.path.exists(scheduler_file), timeout=60, what="the scheduler's start")
        workers.append(start_worker(scheduler_file, variables))
        if when == "while another renders":
            workers.append(start_worker(scheduler_file, variables))
        farm = subprocess.Popen(farm_command("--scheduler-file", scheduler_file, *SIZE, "--shader", shader,
                                             "--chunk-size", "5", "--out", os.path.join(scratch, "farm/%03d.png")),
                                env=variables, stderr=subprocess.PIPE, text=True)
        victim = []

        def a_worker_renders():
            victim[:] = [worker for worker in workers if renders(worker)]
            return bool(victim) or farm.poll() is not None

        wait_for(a_worker_renders, timeout=90, what="a worker rendering a chunk")
        assert victim, "the farm ended before any worker was seen rendering"
        os.killpg(victim[0].pid, signal.SIGKILL)
        victim[0].wait()
        if when == "before another joins":
            workers.append(start_worker(scheduler_file, variables))
        _, errors = farm.communicate(timeout=180)
        assert farm.returncode == 0, errors
        assert_same_files(os.path.join(scratch, "farm"), reference)
    finally:
        if farm is not None and farm.poll() is None:
            farm.kill()
            farm.communicate()
        for process in workers + [scheduler]:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
        for process in workers + [scheduler]:
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


def test_a_chunk_that_fails_for_good_names_its_frames_and_the_status_is_1(runner_path, scratch):
    # A ryn-runner that can't render frames 20 to 29, however often it is asked.
    failing = os.path.join(scratch, "failing-runner")
    with open(failing, "w") as script:
        script.write('#!/bin/sh\n'
                     'case "$*" in *"--frame-range 20:30"*) echo "ryn-runner: error: the GPU caught fire" >&2; '
                     'exit 1;; esac\n'
                     f'exec "{runner_path}" "$@"\n')
    os.chmod(failing, 0o755)
    farmed = subprocess.run(farm_command("--workers", "2", *SIZE, "--chunk-size", "10", "--retries", "1",
                                         "--runner", failing, "--out", os.path.join(scratch, "farm/%03d.png")),
                            env=environment(scratch), stderr=subprocess.PIPE, text=True, timeout=180)
    assert farmed.returncode == 1, farmed.stderr
    assert "ryn.farm: error: frames 20 to 29: ryn-runner exited with status 1" in farmed.stderr
    assert "the GPU caught fire" in farmed.stderr
    farm = os.path.join(scratch, "farm")
    assert f"kept the 20 frames written before ({farm}/001.png ... {farm}/020.png)" in farmed.stderr
    assert sorted(os.listdir(farm)) == ["%03d.png" % number for number in range(1, 21)]


def test_wrong_command_lines_are_refused_before_any_cluster_starts(scratch):
    for arguments, message in [(["--out", "-"], "the farm writes files"),
                               (["--frames", "3", "--out", "still.png"], "has no frame number"),
                               (["--out", "%s.png"], "may hold one frame number"),
                               (["--shader", os.path.join(scratch, "missing.glsl")], "can't read the shader file"),
                               (["--time", "2:1"], "the end must come after the start")]:
        refused = subprocess.run(farm_command(*arguments), env=environment(scratch), stderr=subprocess.PIPE,
                                 text=True, timeout=60)
        assert refused.returncode == 2, (arguments, refused.stderr)
        assert message in refused.stderr, (arguments, refused.stderr)
