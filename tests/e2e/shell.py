"""Starting and stopping the shell under test, and reading what the X server shows."""
from __future__ import annotations

import os
import signal
import subprocess
import time

import xclose


def _proc_stat(pid: int) -> tuple[str, int] | None:
    """(state, ppid) of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return None
    rest = text[text.rfind(")") + 2:].split()
    return rest[0], int(rest[1])


def _gone(pid: int) -> bool:
    st = _proc_stat(pid)
    return st is None or st[0] in ("Z", "X")


def descendants(pid: int) -> list[int]:
    """All live descendants of pid (e.g. the web engine's helper processes)."""
    children: dict[int, list[int]] = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            st = _proc_stat(int(name))
            if st is not None:
                children.setdefault(st[1], []).append(int(name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def wait_gone(pids: list[int], timeout: float) -> list[int]:
    """Waits (at most `timeout` s) until these processes are gone or zombies;
    returns the ones still running."""
    deadline = time.monotonic() + timeout
    left = [p for p in pids if not _gone(p)]
    while left and time.monotonic() < deadline:
        time.sleep(0.05)
        left = [p for p in left if not _gone(p)]
    return left


class Shell:
    """One running morva-market process. Use ShellTestCase.launch() in tests."""

    def __init__(self, binary: str, args: list[str], env: dict[str, str], log_path: str):
        self.binary, self.args, self.env, self.log_path = binary, list(args), env, log_path
        self._log = open(log_path, "wb")
        self._log.write(("argv: %r\n" % ([binary] + self.args)).encode())
        shown = {k: v for k, v in env.items() if k.startswith(("LC_", "LANG", "XDG_", "MORVA_", "HOME"))}
        self._log.write(("env: %r\n\n" % shown).encode())
        self._log.flush()
        self.proc = subprocess.Popen([binary] + self.args, env=env, stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.pid = self.proc.pid
        self._helpers: set[int] = set()

    # ---- process -------------------------------------------------------------
    def alive(self) -> bool:
        if self.proc.poll() is None:
            self._helpers.update(descendants(self.pid))
            return True
        return False

    @property
    def returncode(self) -> int | None:
        return self.proc.poll()

    def stop(self, grace: float = 5.0) -> int:
        """SIGTERM, up to `grace` s, then SIGKILL; then waits (bounded) for the web
        engine's helper processes the shell started, killing by PID any that linger."""
        if self.proc.poll() is None:
            self._helpers.update(descendants(self.pid))
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        lingering = wait_gone(sorted(self._helpers), 5.0)
        for pid in lingering:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_gone(lingering, 2.0)
        if not self._log.closed:
            self._log.close()
        return self.proc.returncode

    def helper_processes(self) -> list[dict]:
        """The shell's live descendants (the web engine's processes):
        [{"pid", "cmdline": [...], "environ": {...}}, ...]."""
        found = []
        for pid in descendants(self.pid):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmdline = [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
                with open(f"/proc/{pid}/environ", "rb") as f:
                    pairs = [e.decode("utf-8", "replace") for e in f.read().split(b"\0") if e]
            except OSError:
                continue
            found.append({"pid": pid, "cmdline": cmdline,
                          "environ": dict(p.split("=", 1) for p in pairs if "=" in p)})
        return found

    def wait_exit(self, timeout: float) -> int | None:
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self) -> str:
        """What the shell wrote to stdout/stderr so far."""
        if not self._log.closed:
            self._log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # ---- X windows -------------------------------------------------------------
    def windows(self) -> list[int]:
        """Visible top-level X windows of this process (by _NET_WM_PID)."""
        res = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                             capture_output=True, text=True, timeout=10)
        return [int(w) for w in res.stdout.split()]

    def wait_window(self, timeout: float = 20.0) -> int:
        deadline = time.monotonic() + timeout
        while True:
            wins = self.windows()
            if wins:
                return wins[0]
            if not self.alive():
                raise AssertionError(f"the shell exited (code {self.returncode}) before "
                                     f"showing a window; output:\n{self.output()[-3000:]}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no visible window of pid {self.pid} after {timeout:.0f}s")
            time.sleep(0.1)

    def close_window(self, win: int | None = None) -> None:
        """Ask a window (default: the first visible one) to close, as a close button does."""
        xclose.request_close(win if win is not None else self.wait_window())

    def title(self, win: int | None = None) -> str:
        """The window title as the X server holds it (_NET_WM_NAME, UTF-8)."""
        return window_title(win if win is not None else self.wait_window())


def window_title(win: int) -> str:
    """_NET_WM_NAME of an X window, decoded from its exact bytes ("" when unset)."""
    res = subprocess.run(["xprop", "-id", str(win), "-notype", "-f", "_NET_WM_NAME", "8x",
                          " $0+\n", "_NET_WM_NAME"], capture_output=True, text=True, timeout=10)
    line = res.stdout.strip()
    if res.returncode != 0 or "not found" in line or "no such atom" in line:
        return ""
    values = line.split(None, 1)[1] if " " in line else ""
    raw = bytes(int(v.strip(), 16) for v in values.split(",") if v.strip())
    return raw.decode("utf-8", "replace")


def window_geometry(win: int) -> dict[str, int]:
    """x, y, width, height of an X window (absolute position)."""
    res = subprocess.run(["xwininfo", "-id", str(win)], capture_output=True, text=True, timeout=10)
    keys = {"Absolute upper-left X": "x", "Absolute upper-left Y": "y",
            "Width": "width", "Height": "height"}
    geo = {}
    for line in res.stdout.splitlines():
        name, _, value = line.strip().partition(":")
        if name in keys:
            geo[keys[name]] = int(value.strip())
    return geo


def screenshot(path: str) -> str:
    """The whole X screen as a PNG (imagemagick `import -window root`)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30,
                   capture_output=True)
    return path


def image_stddev(path: str) -> float:
    """Standard deviation of all channels, 0 (uniform) to about 0.5."""
    res = subprocess.run(["identify", "-format", "%[fx:standard_deviation]", path],
                         check=True, capture_output=True, text=True, timeout=30)
    return float(res.stdout.strip())


def pixel(path: str, x: int, y: int) -> tuple[int, int, int]:
    """8-bit RGB of one pixel of an image."""
    res = subprocess.run(["convert", path, "-depth", "8", "-crop", f"1x1+{x}+{y}", "+repage",
                          "-format", "%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]",
                          "info:"], check=True, capture_output=True, text=True, timeout=30)
    r, g, b = (int(v) for v in res.stdout.strip().split(","))
    return r, g, b
