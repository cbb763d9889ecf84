"""Base class and run context for the end-to-end tests.

A test module `test_<area>.py` in this folder subclasses ShellTestCase:

    class StartTest(ShellTestCase):
        def test_panel(self):
            shell = self.launch()                      # default args/env
            rep = self.platform.wait_report("load", PANEL_PATH, alive=shell.alive)
            self.assertEqual(rep.data["panelUrl"], PANEL_URL)

See README.md in this folder for the whole helper API.
"""
from __future__ import annotations

import dataclasses
import json
import os
import re
import unittest
import urllib.parse

import fakeplatform
from fakeplatform import PANEL_PATH, invoke_page, page, script_json  # noqa: F401  (re-exported)
from shell import Shell

PANEL_URL = "https://console.morva.io/app/market?standalone=1&sv=1.0.0.12"
APP_ID = "io.morva.desktop.market"
TITLE_EN = "Mirror Market"
TITLE_FA = "بازار آینه"
HOP_PATH = "/e2e/hop"

LOCALE_VARS = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LC_CTYPE", "LC_COLLATE",
               "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_ADDRESS", "LC_IDENTIFICATION",
               "LC_MEASUREMENT", "LC_NAME", "LC_PAPER", "LC_TELEPHONE")


@dataclasses.dataclass
class RunContext:
    binary: str
    out: str                       # the run's output folder
    platform: fakeplatform.FakePlatform
    ca_pem: str                    # the test CA (also in the mounted system bundle)


CTX: RunContext | None = None      # set by driver.py before the tests run


class ShellTestCase(unittest.TestCase):
    """Fresh fake-platform state per test; every shell launched is stopped by PID in tearDown."""

    # Environment every launch starts from (on top of the run's: DISPLAY, the
    # session bus, HOME and XDG_* under OUTDIR). A test's `env` overrides it;
    # a value of None removes the variable.
    DEFAULT_ENV = {"MORVA_SHARED_SIGNIN": "0", "LANG": "en_US.UTF-8"}

    ctx: RunContext
    platform: fakeplatform.FakePlatform

    @classmethod
    def setUpClass(cls):
        if CTX is None:
            raise unittest.SkipTest("run through driver.py (run.sh)")
        cls.ctx = CTX
        cls.platform = CTX.platform

    def setUp(self):
        self.platform.reset()
        for tool in ("spd-say", "pkexec", "xdg-open"):
            self.clear_calls(tool)
        self._launches = 0
        self._shells: list[Shell] = []
        self.addCleanup(self._stop_all)

    def _stop_all(self):
        for sh in reversed(self._shells):
            sh.stop()
        self._shells.clear()

    # ---- folders ----------------------------------------------------------------
    def case_dir(self, *parts: str) -> str:
        """A folder of this test under OUTDIR/profiles (created). Keep names short:
        unix sockets under it must stay within 108 bytes."""
        name = re.sub(r"[^A-Za-z0-9]+", "-", self.id().split(".", 1)[-1]).strip("-")[-48:]
        path = os.path.join(self.ctx.out, "profiles", name, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def fresh_profile(self) -> dict[str, str]:
        """Env overrides giving the shell a HOME and XDG_* of this test's own."""
        home = self.case_dir("home")
        os.chmod(home, 0o700)
        return {"HOME": home,
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "XDG_STATE_HOME": os.path.join(home, ".local", "state")}

    # ---- the shell ----------------------------------------------------------------
    def shell_env(self, env: dict[str, str | None] | None = None,
                  keep_locale: bool = False) -> dict[str, str]:
        base = dict(os.environ)
        if not keep_locale:
            for name in LOCALE_VARS:
                base.pop(name, None)
        merged: dict[str, str | None] = {**base, **self.DEFAULT_ENV}
        if env:
            if any(k in env for k in LOCALE_VARS):   # a test's locale replaces the default one
                for name in LOCALE_VARS:
                    merged.pop(name, None)
            merged.update(env)
        return {k: v for k, v in merged.items() if v is not None}

    def launch(self, *args: str, env: dict[str, str | None] | None = None) -> Shell:
        """Start the shell with these arguments (after the program name) and env
        overrides; it is stopped by PID when the test ends."""
        self._launches += 1
        name = re.sub(r"[^A-Za-z0-9]+", "-", self.id().split(".", 1)[-1]).strip("-")
        log = os.path.join(self.ctx.out, "logs", f"shell-{name}-{self._launches}.log")
        sh = Shell(self.ctx.binary, list(args), self.shell_env(env), log)
        self._shells.append(sh)
        return sh

    def stop(self, shell: Shell) -> int:
        rc = shell.stop()
        if shell in self._shells:
            self._shells.remove(shell)
        return rc

    def wait_load(self, shell: Shell, path: str = PANEL_PATH, timeout: float = 30.0,
                  **kw) -> fakeplatform.Report:
        """The 'load' report of the page at `path`, failing early if the shell dies."""
        try:
            return self.platform.wait_report("load", path, alive=shell.alive, timeout=timeout, **kw)
        except AssertionError as e:
            raise AssertionError(f"{e}\n--- shell output ({shell.log_path}) ---\n"
                                 f"{shell.output()[-4000:]}") from None

    def open_url(self, url: str, *, env: dict[str, str | None] | None = None) -> Shell:
        """Start the shell showing `url`: directly when its host is console.morva.io
        (then it is also __MV_PANEL_URL), else through a console page that replaces
        its location with `url` (the start address is then that hop page)."""
        if urllib.parse.urlsplit(url).hostname == "console.morva.io":
            return self.launch(url, env=env)
        self.platform.add_page(HOP_PATH, host="console.morva.io", html=page(
            "hop", "", "location.replace(" + script_json(url) + ");", auto_report=False))
        return self.launch("https://console.morva.io" + HOP_PATH + "?to="
                           + urllib.parse.quote(url, safe=""), env=env)

    def invoke(self, calls: list, url: str = "https://console.morva.io/e2e/invoke", *,
               env: dict[str, str | None] | None = None, timeout: float = 30.0) -> list[dict]:
        """Open a page at `url` (served for that path on any host) that calls each
        [command, args] through window.__WEBHOST__.core.invoke; returns its results:
        [{"cmd", "args", "result": {"ok", "value" | "error", "errorType"}}, ...].
        The shell stays running until the test ends (self.last_shell)."""
        path = urllib.parse.urlsplit(url).path
        self.platform.add_page(path, invoke_page(calls))
        self.last_shell = self.open_url(url, env=env)
        rep = self.platform.wait_report("invoke", path, alive=self.last_shell.alive,
                                        timeout=timeout)
        return rep.data

    def wait_painted(self, shell: Shell, path: str = PANEL_PATH, timeout: float = 30.0):
        return self.platform.wait_report("painted", path, alive=shell.alive, timeout=timeout)

    # ---- recording stand-ins ------------------------------------------------------------
    def calls(self, tool: str) -> list[dict]:
        """What the stand-in `tool` (spd-say, pkexec, xdg-open) was called with, in order:
        [{"tool", "argv", "pid", "time"}, ...]."""
        path = os.path.join(self.ctx.out, "calls", f"{tool}.jsonl")
        try:
            with open(path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def clear_calls(self, tool: str) -> None:
        try:
            os.unlink(os.path.join(self.ctx.out, "calls", f"{tool}.jsonl"))
        except FileNotFoundError:
            pass
