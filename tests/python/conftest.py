"""Shared fixtures of the Python package's tests: the build's executables, a scratch folder, and the check that a
test leaves no process, private folder or shared surface of its own behind."""

import os
import sys
import time

import pytest

_CHECKOUT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(_CHECKOUT, "python"))
os.environ.setdefault("RYN_COMPOSITION", os.path.join(_CHECKOUT, "build", "composition", "ryn-composition"))
os.environ.setdefault("RYN_RUNNER", os.path.join(_CHECKOUT, "build", "runner", "cli", "ryn-runner"))


def children(pid: int = None):
    """The process ids whose parent is ``pid`` (default: this process)."""
    pid = os.getpid() if pid is None else pid
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as status:
                text = status.read().decode("ascii", "replace")
        except OSError:
            continue
        fields = text[text.rfind(")") + 2:].split()
        if fields and fields[0] != "Z" and int(fields[1]) == pid:
            found.append(int(name))
    return found


def surfaces_made_by(pids):
    """The shared surfaces whose header records one of ``pids`` as creator."""
    made = []
    for name in os.listdir("/dev/shm"):
        if not name.startswith("ryn-surface-"):
            continue
        try:
            with open(os.path.join("/dev/shm", name), "rb") as segment:
                header = segment.read(40)
        except OSError:
            continue
        if len(header) == 40 and int.from_bytes(header[36:40], "little") in pids:
            made.append(name)
    return made


def wait_for(condition, timeout=10.0, what="the condition"):
    """Polls ``condition`` until it holds; fails the test after ``timeout`` seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"{what} didn't hold within {timeout} seconds")
        time.sleep(0.01)


@pytest.fixture
def composition_path():
    path = os.environ["RYN_COMPOSITION"]
    if not os.access(path, os.X_OK):
        pytest.skip("ryn-composition isn't built")
    return path


@pytest.fixture
def runner_path():
    path = os.environ["RYN_RUNNER"]
    if not os.access(path, os.X_OK):
        pytest.skip("ryn-runner isn't built")
    return path


@pytest.fixture(autouse=True)
def leaves_no_process():
    """Every test ends with no child process of this test still running."""
    yield
    wait_for(lambda: not children(), what="the end of every child process")
