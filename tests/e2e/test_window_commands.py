"""The window commands as the X server shows their effect: morva_window_ctl on
the calling window, morva_open_window (host rule, labels, title, size, focus
of an existing label), the gate commands and morva_open_app_window."""
from __future__ import annotations

import collections
import os
import signal
import time

from e2ecase import PANEL_URL, ShellTestCase, invoke_page, page
from shell import descendants, wait_gone, window_geometry, window_title
from test_bridge import CONSOLE, OK_NULL, RemoteControl, refused, wait_until

NO_CORE_WINDOW = "plugin window not found"
DEFAULT_TITLE = "مورفا"


def size_of(win: int) -> tuple[int, int]:
    geo = window_geometry(win)
    return geo.get("width", -1), geo.get("height", -1)


class WindowCtlTest(ShellTestCase):
    def test_size_clamps_and_defaults(self):
        # The main window also keeps its minimum inner size of 480 x 360; a further
        # window has none, so the command's own lower clamp shows there.
        rc = RemoteControl(self)
        self.platform.add_page("/e2e/size-main", rc.page("size-main"))
        self.platform.add_page("/e2e/size-battle", rc.page("size-battle"))
        shell = self.launch(CONSOLE + "/e2e/size-main")
        self.wait_load(shell, "/e2e/size-main")
        main_win = shell.wait_window()
        self.assertEqual(rc.call("/e2e/size-main", "morva_open_window",
                                 {"url": CONSOLE + "/e2e/size-battle", "label": "morva-battle-size"}),
                         OK_NULL)
        self.wait_load(shell, "/e2e/size-battle")
        others = wait_until(lambda: [w for w in shell.windows() if w != main_win])
        self.assertEqual(len(others), 1)
        cases = [  # (args, size of the further window, size of the main window)
            ({"width": 100, "height": 5000}, (320, 4320), (480, 4320)),
            ({"width": 500, "height": 400}, (500, 400), (500, 400)),
            ({}, (1280, 800), (1280, 800)),
            ({"width": 640, "height": 480}, (640, 480), (640, 480)),
            ({"width": None, "height": None, "id": 3}, (1280, 800), (1280, 800)),
            ({"width": 10000, "height": 100}, (7680, 240), (7680, 360)),
            ({"width": 700}, (700, 800), (700, 800)),
        ]
        for path, win, col in (("/e2e/size-battle", others[0], 1), ("/e2e/size-main", main_win, 2)):
            for case in cases:
                args, want = case[0], case[col]
                with self.subTest(window=path, args=args):
                    res = rc.call(path, "morva_window_ctl", {"op": "size", **args}, alive=shell.alive)
                    self.assertEqual(res, OK_NULL)
                    wait_until(lambda: size_of(win) == want)
                    self.assertEqual(size_of(win), want)
                    inner = rc.js(path, "for (let i = 0; i < 30 && (innerWidth != %d || innerHeight != %d);"
                                  " i++) await sleep(100); return [innerWidth, innerHeight];" % want,
                                  alive=shell.alive)
                    self.assertEqual(tuple(inner), want, "the page's viewport")
                    core = rc.call(path, "plugin:window|inner_size", alive=shell.alive)
                    if core.get("error") == NO_CORE_WINDOW:
                        continue   # core window queries not in this build yet
                    self.assertEqual(core, {"ok": True, "value": {"width": want[0], "height": want[1]}})

    def test_other_ops_in_a_battle_window_and_close(self):
        rc = RemoteControl(self)
        self.platform.add_page("/e2e/ops-main", rc.page("ops-main"))
        self.platform.add_page("/e2e/ops-battle", rc.page("ops-battle"))
        shell = self.launch(CONSOLE + "/e2e/ops-main")
        self.wait_load(shell, "/e2e/ops-main")
        self.assertEqual(rc.call("/e2e/ops-main", "morva_open_window",
                                 {"url": CONSOLE + "/e2e/ops-battle", "label": "morva-battle-ops"}), OK_NULL)
        self.wait_load(shell, "/e2e/ops-battle")
        wait_until(lambda: len(shell.windows()) == 2)
        self.assertEqual(len(shell.windows()), 2)
        for op in ("front", "framed", "frameless", "maximize", "fullscreen"):
            with self.subTest(op=op):
                self.assertEqual(rc.call("/e2e/ops-battle", "morva_window_ctl", {"op": op},
                                         alive=shell.alive), OK_NULL)
        # "size" leaves full screen and sets the size exactly.
        self.assertEqual(rc.call("/e2e/ops-battle", "morva_window_ctl",
                                 {"op": "size", "width": 600, "height": 500}), OK_NULL)
        battle = [w for w in shell.windows() if size_of(w) == (600, 500)] or \
            wait_until(lambda: [w for w in shell.windows() if size_of(w) == (600, 500)])
        self.assertEqual(len(battle), 1, [size_of(w) for w in shell.windows()])
        # "close" closes the calling window only (its page goes with it, so its answer
        # is not looked at).
        rc.post("/e2e/ops-battle", "morva_window_ctl", {"op": "close"})
        wait_until(lambda: len(shell.windows()) == 1)
        self.assertEqual(len(shell.windows()), 1)
        self.assertTrue(shell.alive())
        self.assertEqual(rc.call("/e2e/ops-main", "morva_app_ready", alive=shell.alive), OK_NULL)


class OpenWindowTest(ShellTestCase):
    def test_host_rule(self):
        foreign = refused("morva_open_window: foreign host refused")
        cases = [
            ("https://evil.example/e2e/ow-no", foreign),
            ("http://console.morva.io/e2e/ow-no", foreign),
            ("https://morva.io/e2e/ow-no", foreign),
            ("https://a.morva.io/e2e/ow-no", foreign),
            ("https://console.morva.io.evil.example/e2e/ow-no", foreign),
            ("wss://console.morva.io/e2e/ow-no", foreign),
            ("not an address", refused("morva_open_window: bad address")),
            ("https://", refused("morva_open_window: bad address")),
            ("HTTPS://CONSOLE.MORVA.IO/e2e/ow-upper", OK_NULL),
            ("https://console.morva.io:8443/e2e/ow-port", OK_NULL),
        ]
        self.platform.add_page("/e2e/ow-upper", page("upper"))
        self.platform.add_page("/e2e/ow-port", page("port"))
        out = self.invoke([["morva_open_window", {"url": url, "label": f"w{i}"}]
                           for i, (url, _) in enumerate(cases)])
        for (url, want), got in zip(cases, out):
            with self.subTest(url=url):
                self.assertEqual(got["result"], want)
        shell = self.last_shell
        upper = self.wait_load(shell, "/e2e/ow-upper")
        self.assertEqual(upper.href, "https://console.morva.io/e2e/ow-upper")
        port = self.wait_load(shell, "/e2e/ow-port")
        self.assertEqual(port.request.port, 8443)
        wait_until(lambda: len(shell.windows()) == 3)
        self.assertEqual(len(shell.windows()), 3)
        self.assertEqual(self.platform.requests("/e2e/ow-no"), [])

    def test_labels_are_filtered_and_an_existing_label_is_only_focused(self):
        l60 = "L" + "abcdefghij" * 5 + "_-012345X"          # 60 allowed characters
        self.assertEqual(len(l60), 60)
        steps = [  # (label or None, opens a new window)
            ("a b/c.d", True),          # -> abcd
            ("abcd", False),
            ("./ é", True),             # nothing allowed left -> morva-game
            (None, False),              # morva-game again
            ("", False),                # empty -> morva-game
            (l60, True),                # -> first 48
            (l60[:48], False),
            (l60[:47], True),
            ("Ok_label-9", True),
            ("Ok_label-9", False),
            ("Ok_label-9 \u0628", False),  # blank and the Arabic letter dropped
        ]
        for i in range(len(steps)):
            self.platform.add_page(f"/e2e/lf-{i}", page(f"lf-{i}"))
        calls = []
        for i, (label, _) in enumerate(steps):
            args = {"url": f"{CONSOLE}/e2e/lf-{i}", "title": f"t{i}"}
            if label is not None:
                args["label"] = label
            calls.append(["morva_open_window", args])
        calls.append(["plugin:window|get_all_windows", {}])
        out = self.invoke(calls)
        self.assertEqual([o["result"] for o in out[:-1]], [OK_NULL] * len(steps))
        shell = self.last_shell
        opened = [i for i, (_, new) in enumerate(steps) if new]
        for i in opened:
            self.wait_load(shell, f"/e2e/lf-{i}")
        wait_until(lambda: len(shell.windows()) == len(opened) + 1)
        time.sleep(0.5)
        wins = shell.windows()
        self.assertEqual(len(wins), len(opened) + 1)
        for i, (label, new) in enumerate(steps):
            with self.subTest(step=i, label=label):
                self.assertEqual(len(self.platform.requests(f"/e2e/lf-{i}")), 1 if new else 0)
        # Windows that were only focused keep their title (and page).
        titles = collections.Counter(window_title(w) for w in wins)
        for i in opened:
            self.assertEqual(titles[f"t{i}"], 1, titles)
        with self.subTest("labels by plugin:window|get_all_windows"):
            listed = out[-1]["result"]
            if listed.get("error") == NO_CORE_WINDOW:
                self.skipTest("core window plugin not in this build yet")
            self.assertTrue(listed["ok"], listed)
            labels = sorted(w if isinstance(w, str) else w.get("label") for w in listed["value"])
            self.assertEqual(labels, sorted(["main", "abcd", "morva-game", l60[:48], l60[:47],
                                             "Ok_label-9"]))

    def test_new_window_title_size_and_globals(self):
        cases = [  # (args, X title, size)
            ({"label": "nw-default"}, DEFAULT_TITLE, (1280, 800)),
            ({"label": "nw-empty", "title": "", "width": 100, "height": 100}, "", (480, 360)),
            ({"label": "nw-own", "title": "Own ✓ \"t\"", "width": 10000, "height": 10000},
             "Own ✓ \"t\"", (7680, 4320)),
            ({"label": "nw-null", "title": None, "width": 800.0, "height": None}, DEFAULT_TITLE, (800, 800)),
        ]
        self.platform.add_page("/e2e/nw", page("nw page title"))
        calls = [["morva_open_window", {"url": f"{CONSOLE}/e2e/nw?n={i}", **args}]
                 for i, (args, _, _) in enumerate(cases)]
        self.platform.add_page("/e2e/nw-opener", invoke_page(calls))
        shell = self.launch(CONSOLE + "/e2e/nw-opener")
        main_win = shell.wait_window()
        main_title = wait_until(lambda: window_title(main_win))
        rep = self.platform.wait_report("invoke", "/e2e/nw-opener", alive=shell.alive)
        self.assertEqual([o["result"] for o in rep.data], [OK_NULL] * len(cases))
        for i in range(len(cases)):
            load = self.wait_load(shell, "/e2e/nw", where=lambda r, i=i: r.href.endswith(f"?n={i}"))
            with self.subTest(globals=i):
                self.assertEqual(load.data["panelUrl"], PANEL_URL)
                self.assertEqual(load.data["types"]["__MV_PANEL_URL"], "string")
                self.assertFalse(load.data["hasBootLang"])
                self.assertEqual(load.data["types"]["__MV_BOOT_LANG"], "undefined")
                self.assertEqual(load.data["types"]["__WEBHOST__"], "object")
        wait_until(lambda: len(shell.windows()) == len(cases) + 1)
        time.sleep(0.3)
        seen = {window_title(w): size_of(w) for w in shell.windows() if w != main_win}
        self.assertEqual(window_title(main_win), main_title, "the main title is unchanged")
        for args, title, size in cases:
            if args["label"] == "nw-null":
                continue     # same title as nw-default; checked by the pair below
            with self.subTest(label=args["label"]):
                self.assertIn(title, seen)
                if title != DEFAULT_TITLE:
                    self.assertEqual(seen[title], size)
        defaults = sorted(size_of(w) for w in shell.windows() if window_title(w) == DEFAULT_TITLE)
        self.assertEqual(defaults, [(800, 800), (1280, 800)])


class GateTest(ShellTestCase):
    GATE = [["morva_gate_open", {}], ["morva_gate_show", {}], ["morva_app_ready", {}]]
    NOT_OWN = [refused("gate: not the application's own page"),
               refused("gate: not the application's own page"),
               refused("ready: not the application's own page")]

    def test_gate_from_the_main_window_on_the_platform_host(self):
        for url in (CONSOLE + "/e2e/gate?x=1", CONSOLE + ":443/deep/path/gate"):
            with self.subTest(url=url):
                self.platform.reset()
                out = self.invoke(self.GATE, url=url)
                self.assertEqual([o["result"] for o in out], [OK_NULL] * 3)
                self.assertEqual(len(self.last_shell.windows()), 1)
                self.stop(self.last_shell)

    def test_gate_refused_elsewhere(self):
        with self.subTest(where="main on a.morva.io"):
            out = self.invoke(self.GATE, url="https://a.morva.io/e2e/gate")
            self.assertEqual([o["result"] for o in out], self.NOT_OWN)
            self.stop(self.last_shell)
        with self.subTest(where="morva-battle-x on the platform host"):
            self.platform.reset()
            self.platform.add_page("/e2e/gate-battle", invoke_page(self.GATE))
            out = self.invoke([["morva_open_window", {"url": CONSOLE + "/e2e/gate-battle",
                                                      "label": "morva-battle-x"}]])
            self.assertEqual(out[0]["result"], OK_NULL)
            rep = self.platform.wait_report("invoke", "/e2e/gate-battle", alive=self.last_shell.alive)
            self.assertEqual([o["result"] for o in rep.data], self.NOT_OWN)


def processes_with_argv(argv: list[str]) -> list[int]:
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as f:
                args = [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
        except OSError:
            continue
        if args == argv:
            found.append(int(name))
    return found


class OpenAppWindowTest(ShellTestCase):
    def _end_later(self, pid: int) -> None:
        def end():
            helpers = descendants(pid)
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                return
            left = wait_gone([pid], 5)
            for p in left:
                os.kill(p, signal.SIGKILL)
            for p in wait_gone(helpers, 5):
                try:
                    os.kill(p, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.addCleanup(end)

    def test_second_process_on_a_platform_address(self):
        target = "https://CONSOLE.morva.io/e2e/app2?x=1#f"
        serialised = "https://console.morva.io/e2e/app2?x=1#f"
        self.platform.add_page("/e2e/app2", page("app2"))
        out = self.invoke([
            ["morva_open_app_window", {"url": target}],
            ["morva_open_app_window", {"url": "https://evil.example/e2e/app-no"}],
            ["morva_open_app_window", {"url": "http://console.morva.io/e2e/app-no"}],
            ["morva_open_app_window", {"url": "no address"}],
            ["morva_open_app_window", {}],
        ])
        self.assertEqual([o["result"] for o in out[:4]],
                         [OK_NULL, refused("foreign host refused"), refused("foreign host refused"),
                          refused("bad address")])
        self.assertTrue(out[4]["result"]["error"].startswith(
            "invalid args `url` for command `morva_open_app_window`: "), out[4])
        pids = wait_until(lambda: processes_with_argv([self.ctx.binary, serialised]), 10)
        for pid in pids:
            self._end_later(pid)
        self.assertEqual(len(pids), 1, "one new process started with the serialised address")
        self.assertNotEqual(pids[0], self.last_shell.pid)
        rep = self.platform.wait_report("load", "/e2e/app2", timeout=30)
        self.assertEqual(rep.data["panelUrl"], serialised, "the second instance's start address")
        self.assertEqual(rep.data["types"]["__WEBHOST__"], "object")
        self.assertEqual(self.platform.requests("/e2e/app-no"), [])
        self.assertEqual(len(self.last_shell.windows()), 1, "the first instance opened no window")
