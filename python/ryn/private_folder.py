"""The private folder a client makes for each composition's ipc endpoints, named as our C++ runner names them
(docs/runner.md, *Private folders*): ``ryn-runner-NS-PID-START-XXXXXX``. So a folder left behind by a Python client
that was killed is swept by the next ``ryn-runner`` (or Python client) of the same user, like the runner's own.

Thread-safe (no state).
"""

import os
import random
import re
import stat
import string
from typing import Optional

# A socket address holds 108 bytes with its terminating zero; the longest endpoint is the folder and "/telemetry".
_SOCKET_PATH_SIZE = 108
_LONGEST_ENDPOINT = len("/telemetry")
_LETTERS = string.ascii_letters + string.digits


def _pid_namespace() -> Optional[int]:
    try:
        return os.stat("/proc/self/ns/pid").st_ino
    except OSError:
        return None


def _start_time(pid: int) -> Optional[int]:
    """Field 22 of /proc/PID/stat: clock ticks after boot; None when the process isn't there."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as status:
            text = status.read().decode("ascii", errors="replace")
    except OSError:
        return None
    # The command name (field 2) may hold spaces and parentheses: count from the last ')'.
    fields = text[text.rfind(")") + 2:].split()
    try:
        return int(fields[19])
    except (IndexError, ValueError):
        return None


def _parent(name_length: int) -> str:
    """$TMPDIR, or /tmp when it is unset or too long for the endpoints of a folder named ``name_length`` long."""
    folder = os.environ.get("TMPDIR", "")
    if not folder or len(folder) + 1 + name_length + _LONGEST_ENDPOINT >= _SOCKET_PATH_SIZE:
        folder = "/tmp"
    return folder


def make_private_folder(kind: str = "ryn-runner") -> str:
    """Makes a fresh folder only this user can enter (mode 0700) and returns its path. ``kind`` begins its name
    (``ryn-farm`` for a farm task's frames)."""
    namespace, start = _pid_namespace(), _start_time(os.getpid())
    owner = f"{namespace}-{os.getpid()}-{start}-" if namespace is not None and start is not None else ""
    parent = _parent(len(f"{kind}-{owner}XXXXXX"))
    for _ in range(100):
        suffix = "".join(random.SystemRandom().choice(_LETTERS) for _ in range(6))
        path = os.path.join(parent, f"{kind}-{owner}{suffix}")
        try:
            os.mkdir(path, 0o700)
        except FileExistsError:
            continue
        os.chmod(path, 0o700)  # whatever the umask
        return path
    raise OSError(f"couldn't make a private folder in {parent}")


def remove_private_folder(path: str) -> None:
    """Removes the folder's entries that aren't folders (links themselves), then the folder if that emptied it."""
    try:
        entries = os.listdir(path)
    except OSError:
        return
    for name in entries:
        entry = os.path.join(path, name)
        try:
            if not stat.S_ISDIR(os.lstat(entry).st_mode):
                os.unlink(entry)
        except OSError:
            pass
    try:
        os.rmdir(path)
    except OSError:
        pass


def sweep_abandoned_private_folders(kind: str = "ryn-runner") -> int:
    """Removes the private folders of clients of this pid namespace that have provably ended (no process with
    that pid, or one that started at another time), owned by this user with mode 0700, and not links. Returns how
    many it removed."""
    namespace, start = _pid_namespace(), _start_time(os.getpid())
    if namespace is None or start is None:
        return 0
    parent = _parent(len(f"{kind}-{namespace}-{os.getpid()}-{start}-XXXXXX"))
    abandoned = re.compile(re.escape(kind) + r"-(\d+)-(\d+)-(\d+)-[A-Za-z0-9]{6}")
    removed = 0
    try:
        names = os.listdir(parent)
    except OSError:
        return 0
    for name in names:
        match = abandoned.fullmatch(name)
        if not match or int(match.group(1)) != namespace:
            continue
        pid, started = int(match.group(2)), int(match.group(3))
        if _start_time(pid) == started:
            continue  # still running
        path = os.path.join(parent, name)
        try:
            info = os.lstat(path)
        except OSError:
            continue
        if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.geteuid() or stat.S_IMODE(info.st_mode) != 0o700:
            continue
        remove_private_folder(path)
        if not os.path.exists(path):
            removed += 1
    return removed


__all__ = ["make_private_folder", "remove_private_folder", "sweep_abandoned_private_folders"]
