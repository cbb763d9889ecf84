"""The command bridge as a page sees it: which calls the access check lets
through (window label, page origin, command name), the refusal texts, the
argument errors, calls that bypass the page API, and events between windows.

Also holds `RemoteControl`, a page the test drives step by step (used by
test_window_commands.py too)."""
from __future__ import annotations

import json
import threading
import time
import urllib.parse

from e2ecase import PANEL_URL, ShellTestCase, invoke_page, page, script_json
from fakeplatform import Response

CONSOLE = "https://console.morva.io"
NEXT_PATH = "/e2e/rc-next"


def acl(cmd: str) -> str:
    return f"Command {cmd} not allowed by ACL"


def refused(error: str) -> dict:
    """The result record of a call rejected with a plain string."""
    return {"ok": False, "error": error, "errorType": "string"}


OK_NULL = {"ok": True, "value": None}

# A page that asks the fake platform for its next step (long poll on NEXT_PATH,
# keyed by its own path), runs it and reports the outcome as kind 'remote':
#   {"cmd", "args"} -> __e2e.invoke(cmd, args)
#   {"js"}          -> the body of an async function; {ok, value} or {ok: false, error}
REMOTE_JS = r"""
(function () {
  var name = location.pathname, done = 0;
  window.sleep = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  async function step(msg) {
    if (msg.cmd !== undefined) return __e2e.invoke(msg.cmd, msg.args);
    try {
      var fn = new Function('return (async function () {' + msg.js + '\n})();');
      var v = await fn();
      return { ok: true, value: v === undefined ? null : v };
    } catch (e) {
      return { ok: false, error: String(e && e.message !== undefined ? e.message : e), errorType: 'throw' };
    }
  }
  async function loop() {
    for (;;) {
      var msg = null;
      try {
        var r = await fetch('/e2e/rc-next?name=' + encodeURIComponent(name) + '&after=' + done,
                            { cache: 'no-store' });
        msg = await r.json();
      } catch (e) { await sleep(200); continue; }
      if (!msg) continue;
      done = msg.seq;
      var out = await step(msg);
      await __e2e.report('remote', { seq: msg.seq, result: out });
    }
  }
  __e2e.ready(loop);
})();
"""


class RemoteControl:
    """Pages driven by the test: serve `page()` at some paths, open them, then
    `call(path, cmd, args)` / `js(path, code)` run there and return the result
    record {ok, value | error, errorType}. Register again after platform.reset()."""

    def __init__(self, case: ShellTestCase):
        self.case = case
        self._cond = threading.Condition()
        self._queue: list[dict] = []
        self._seq = 0
        self.register()

    def register(self) -> None:
        self.case.platform.add_page(NEXT_PATH, handler=self._next)

    @staticmethod
    def page(title: str = "remote", body: str = "") -> str:
        return page(title, body or f"<h1>{title}</h1>", REMOTE_JS)

    def _next(self, req) -> Response:
        q = urllib.parse.parse_qs(req.query)
        name, after = q.get("name", [""])[0], int(q.get("after", ["0"])[0])
        deadline = time.monotonic() + 3
        with self._cond:
            while True:
                msg = next((m for m in self._queue if m["name"] == name and m["seq"] > after), None)
                left = deadline - time.monotonic()
                if msg is not None or left <= 0:
                    break
                self._cond.wait(left)
        return Response(200, json.dumps(msg), "application/json")

    def post(self, path: str, cmd: str, args: dict | None = None) -> int:
        """Queues a call without waiting for its outcome (e.g. one that closes the page)."""
        with self._cond:
            self._seq += 1
            self._queue.append({"name": path, "seq": self._seq, "cmd": cmd,
                                "args": {} if args is None else args})
            self._cond.notify_all()
            return self._seq

    def _send(self, path: str, msg: dict, timeout: float, alive) -> dict:
        with self._cond:
            self._seq += 1
            seq = self._seq
            self._queue.append({"name": path, "seq": seq, **msg})
            self._cond.notify_all()
        rep = self.case.platform.wait_report("remote", path, timeout=timeout, alive=alive,
                                             where=lambda r: r.data["seq"] == seq)
        return rep.data["result"]

    def call(self, path: str, cmd: str, args: dict | None = None, *, timeout: float = 15,
             alive=None) -> dict:
        return self._send(path, {"cmd": cmd, "args": {} if args is None else args}, timeout, alive)

    def js(self, path: str, code: str, *, timeout: float = 15, alive=None):
        """Runs `code` (an async function body) in the page; returns its value."""
        res = self._send(path, {"js": code}, timeout, alive)
        if not res["ok"]:
            raise AssertionError(f"script in {path} failed: {res['error']}")
        return res["value"]


def wait_until(fn, timeout: float = 5.0, step: float = 0.1):
    """fn() until it is truthy or `timeout` s have passed; returns its last value."""
    deadline = time.monotonic() + timeout
    value = fn()
    while not value and time.monotonic() < deadline:
        time.sleep(step)
        value = fn()
    return value


class AccessCheckTest(ShellTestCase):
    def test_refusal_texts_and_argument_errors_from_the_main_window(self):
        update_bad = {"filename": 1, "total": -1}
        cases = [
            ("morva_app_ready", {}, OK_NULL),
            ("morva_app_ready", {"id": 7, "extra": "x"}, OK_NULL),       # extra keys ignored
            ("foo", {}, refused(acl("foo"))),
            ("tts_Stop", {}, refused(acl("tts_Stop"))),
            ("MORVA_APP_READY", {}, refused(acl("MORVA_APP_READY"))),
            ("kivo_devtools", {}, refused("Command kivo_devtools not found")),
            ("kivo_private_window", {}, refused("Command kivo_private_window not found")),
            ("kivo_set_options", {}, refused("Command kivo_set_options not found")),
            ("plugin:window|set_title", {"title": "x"}, refused(acl("plugin:window|set_title"))),
            ("plugin:window|close", {}, refused(acl("plugin:window|close"))),
            ("plugin:nosuch|x", {}, refused(acl("plugin:nosuch|x"))),
            ("morva_window_ctl", {}, refused(
                "invalid args `op` for command `morva_window_ctl`: "
                "command morva_window_ctl missing required key op")),
            ("morva_window_ctl", {"op": "Size"}, refused("morva_window_ctl: unknown op")),
            ("morva_window_ctl", {"op": "Size", "id": 1}, refused("morva_window_ctl: unknown op")),
            ("tts_speak", {}, refused(
                "invalid args `text` for command `tts_speak`: "
                "command tts_speak missing required key text")),
        ]
        calls = [[c, a] for c, a, _ in cases] + [
            ["morva_open_window", {"url": CONSOLE + "/e2e/never", "width": "800"}],
            ["morva_window_ctl", {"op": "Size", "width": "wide"}],   # decoded for every op
            ["morva_window_ctl", {"op": "size", "width": None, "height": None}],
            ["morva_window_ctl", {"op": None}],
            ["morva_update_begin", update_bad],
            ["morva_update_begin", {"filename": "a.bin", "total": 1.5}],
        ]
        out = self.invoke(calls)
        self.assertEqual([o["cmd"] for o in out], [c for c, _ in calls])
        for (cmd, args, want), got in zip(cases, out):
            with self.subTest(cmd=cmd, args=args):
                self.assertEqual(got["result"], want)
        ow, wide, null_size, null_op, upd_both, upd_total = (o["result"] for o in out[len(cases):])
        self.assertEqual(ow["errorType"], "string")
        self.assertTrue(ow["error"].startswith(
            "invalid args `width` for command `morva_open_window`: "), ow)
        self.assertTrue(wide["error"].startswith(
            "invalid args `width` for command `morva_window_ctl`: "), wide)
        self.assertEqual(null_size, OK_NULL, "null width/height count as absent")
        self.assertTrue(null_op["error"].startswith(
            "invalid args `op` for command `morva_window_ctl`: "), null_op)
        self.assertTrue(upd_both["error"].startswith(
            "invalid args `filename` for command `morva_update_begin`: "), upd_both)
        self.assertTrue(upd_total["error"].startswith(
            "invalid args `total` for command `morva_update_begin`: "), upd_total)
        time.sleep(0.5)
        self.assertEqual(self.platform.requests("/e2e/never"), [], "nothing was opened")
        self.assertEqual(len(self.last_shell.windows()), 1)

    def test_core_queries_are_granted(self):
        out = self.invoke([["plugin:window|title", {}], ["plugin:window|get_all_windows", {}],
                           ["plugin:window|inner_size", {}]])
        for o in out:
            self.assertTrue(o["result"]["ok"], o)
        title, labels, size = (o["result"]["value"] for o in out)
        self.assertIsInstance(title, str)
        self.assertIn("main", [w if isinstance(w, str) else w.get("label") for w in labels])
        self.assertEqual((size["width"], size["height"]), (1280, 800))

    def test_page_origins(self):
        # kivo_devtools tells "passed the check" (not found) from refused; morva_app_ready
        # also tells the own page (null) from another granted one.
        not_own = refused("ready: not the application's own page")
        kivo_ok = refused("Command kivo_devtools not found")
        cases = [
            (CONSOLE + "/e2e/acl", OK_NULL, kivo_ok),
            (CONSOLE + ":443/e2e/acl", OK_NULL, kivo_ok),
            (CONSOLE + "/e2e/acl?q=1&r=%20#frag", OK_NULL, kivo_ok),
            ("https://CONSOLE.Morva.IO/e2e/acl", OK_NULL, kivo_ok),
            (CONSOLE + ":8443/e2e/acl", refused(acl("morva_app_ready")), refused(acl("kivo_devtools"))),
            ("https://play.morva.io/e2e/acl", not_own, kivo_ok),
            ("https://a.morva.io/e2e/acl", not_own, kivo_ok),
            ("https://x.y.morva.io/e2e/acl", not_own, kivo_ok),
            ("https://a.morva.io:8443/e2e/acl", refused(acl("morva_app_ready")), refused(acl("kivo_devtools"))),
            ("https://morva.io/e2e/acl", refused(acl("morva_app_ready")), refused(acl("kivo_devtools"))),
            ("https://other.test/e2e/acl", refused(acl("morva_app_ready")), refused(acl("kivo_devtools"))),
            ("https://www.other.test/e2e/acl", refused(acl("morva_app_ready")), refused(acl("kivo_devtools"))),
        ]
        for url, ready, kivo in cases:
            with self.subTest(url=url):
                self.platform.reset()
                out = self.invoke([["morva_app_ready", {}], ["kivo_devtools", {}]], url=url)
                self.assertEqual([o["result"] for o in out], [ready, kivo])
                self.stop(self.last_shell)

    def test_window_labels(self):
        # Further windows on the platform origin, by label: only main, morva-battle-*
        # and private-* may call anything.
        own = [["kivo_devtools", {}], ["morva_app_ready", {}], ["morva_window_ctl", {"op": "nope"}],
               ["plugin:event|emit", {"event": "x", "payload": 1}], ["foo", {}]]
        allowed = [refused("Command kivo_devtools not found"),
                   refused("ready: not the application's own page"),
                   refused("morva_window_ctl: unknown op"), OK_NULL, refused(acl("foo"))]
        denied = [refused(acl(c)) for c, _ in own]
        labels = [("morva-battle-", allowed), ("morva-battle-x", allowed), ("private-z", allowed),
                  ("Main", denied), ("main2", denied), ("morva-battlex", denied), (None, denied)]
        opens = []
        for i, (label, _) in enumerate(labels):
            args = {"url": f"{CONSOLE}/e2e/lab-{i}"}
            if label is not None:
                args["label"] = label
            opens.append(["morva_open_window", args])
            self.platform.add_page(f"/e2e/lab-{i}", invoke_page(own))
        out = self.invoke(opens)
        self.assertEqual([o["result"] for o in out], [OK_NULL] * len(labels))
        for i, (label, want) in enumerate(labels):
            with self.subTest(label=label or "(none: morva-game)"):
                rep = self.platform.wait_report("invoke", f"/e2e/lab-{i}", alive=self.last_shell.alive)
                self.assertEqual([o["result"] for o in rep.data], want)
        wait_until(lambda: len(self.last_shell.windows()) == len(labels) + 1)
        self.assertEqual(len(self.last_shell.windows()), len(labels) + 1)


FRAME_JS = r"""
__e2e.ready(async function () {
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webhost;
  var out = { topFrame: window.top === window, webhost: typeof window.__WEBHOST__,
              bridge: typeof window.__WEBHOST_BRIDGE__, channel: !!(h && h.postMessage), posts: [] };
  var messages = MESSAGES;
  for (var i = 0; h && i < messages.length; i++) {
    var outcome;
    try {
      outcome = await Promise.race([
        Promise.resolve(h.postMessage(messages[i])).then(
          function (v) { return 'resolved: ' + JSON.stringify(v); },
          function (e) { return 'rejected: ' + String(e); }),
        new Promise(function (r) { setTimeout(function () { r('pending'); }, 2000); })]);
    } catch (e) { outcome = 'threw: ' + String(e); }
    out.posts.push(outcome);
  }
  __e2e.report('direct', out);
});
"""


class DirectPostTest(ShellTestCase):
    def test_calls_without_the_key_are_dropped_in_every_frame(self):
        guess = {"key": "guess", "cmd": "morva_app_ready", "args": {}}
        nokey = {"cmd": "morva_app_ready", "args": {}}
        frames = [("cross", "https://other.test/e2e/frame-cross", [guess]),
                  ("evil", "https://evil.example/e2e/frame-evil", [guess]),
                  ("same", "/e2e/frame-same", [guess])]
        for name, _, msgs in frames:
            self.platform.add_page(f"/e2e/frame-{name}", page(
                name, name, FRAME_JS.replace("MESSAGES", script_json(msgs)), auto_report=False))
        iframes = "".join(f'<iframe src="{src}"></iframe>' for _, src, _ in frames)
        self.platform.add_page("/e2e/direct-top", page(
            "top", iframes, FRAME_JS.replace("MESSAGES", script_json([nokey, guess])),
            auto_report=False))
        shell = self.launch(CONSOLE + "/e2e/direct-top")
        top = self.platform.wait_report("direct", "/e2e/direct-top", alive=shell.alive)
        self.assertEqual(top.data, {"topFrame": True, "webhost": "object", "bridge": "object",
                                    "channel": True, "posts": ["pending", "pending"]})
        posted = 2
        for name, _, msgs in frames:
            with self.subTest(frame=name):
                rep = self.platform.wait_report("direct", f"/e2e/frame-{name}", alive=shell.alive)
                self.assertFalse(rep.data["topFrame"])
                self.assertEqual((rep.data["webhost"], rep.data["bridge"]), ("undefined", "undefined"))
                if rep.data["channel"]:
                    self.assertEqual(rep.data["posts"], ["pending"] * len(msgs))
                    posted += len(msgs)
        lines = wait_until(lambda: [ln for ln in shell.output().splitlines()
                                    if "dropped a command call" in ln] if posted else [], 3)
        self.assertEqual(len(lines), posted, shell.output()[-3000:])
        self.assertTrue(shell.alive())


class GameWindowTest(ShellTestCase):
    def test_every_call_from_a_morva_game_window_is_refused(self):
        calls = [["morva_window_ctl", {"op": "size"}], ["morva_app_ready", {}],
                 ["kivo_devtools", {}], ["tts_available", {}], ["plugin:event|listen",
                 {"event": "x", "handler": 1}], ["plugin:window|title", {}], ["foo", {}]]
        self.platform.add_page("/e2e/game", invoke_page(calls))
        out = self.invoke([["morva_open_window", {"url": CONSOLE + "/e2e/game?level=1"}]])
        self.assertEqual(out[0]["result"], OK_NULL)
        rep = self.platform.wait_report("invoke", "/e2e/game", alive=self.last_shell.alive)
        self.assertEqual([o["result"] for o in rep.data], [refused(acl(c)) for c, _ in calls])
        load = self.platform.wait_report("load", "/e2e/game")
        self.assertEqual(load.data["types"]["__WEBHOST__"], "object")
        self.assertEqual(load.data["panelUrl"], PANEL_URL)


class BytesPayloadTest(ShellTestCase):
    def test_typed_arrays_travel_as_raw_bytes_and_texts_whole(self):
        rc = RemoteControl(self)
        self.platform.add_page("/e2e/bytes", rc.page("bytes"))
        shell = self.launch(CONSOLE + "/e2e/bytes")
        self.wait_load(shell, "/e2e/bytes")
        run = lambda code: rc.js("/e2e/bytes", code, alive=shell.alive)  # noqa: E731
        outcome = ("try { return {ok: true, value: await %s}; }"
                   " catch (e) { return {ok: false, error: e, type: typeof e}; }")
        # A command with named arguments cannot read them from bytes.
        res = run(outcome % "__WEBHOST__.core.invoke('morva_talvex_chunk', new Uint8Array([1, 2, 3]))")
        self.assertEqual(res, {"ok": False, "type": "string", "error":
                               "invalid args `data` for command `morva_talvex_chunk`: command morva_talvex_chunk"
                               " expected a value for key data but the IPC call used a bytes payload"})
        # A 2x1 PNG as bytes becomes an image whose size the host reads back.
        png = ("Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8DwHwQBEPgD"
               "/U6VwW8AAAAASUVORK5CYII='), c => c.charCodeAt(0))")
        rid = run(outcome % f"__WEBHOST__.core.invoke('plugin:image|from_bytes', {png})")
        self.assertTrue(rid["ok"], rid)
        size = run(outcome % f"__WEBHOST__.core.invoke('plugin:image|size', {{rid: {rid['value']}}})")
        self.assertEqual(size, {"ok": True, "value": {"width": 2, "height": 1}})
        # Texts keep every character, a NUL included, and nothing more.
        name = run(outcome % "__WEBHOST__.core.invoke('plugin:path|basename', {path: '/x/a\\u0000b'})")
        self.assertEqual(name, {"ok": True, "value": "a\u0000b"})


class EventTest(ShellTestCase):
    LISTEN = ("window.got = {}; window.off = {};"
              "for (const name of ['ping', 'direct']) { got[name] = [];"
              "  off[name] = await __WEBHOST__.event.listen(name, e => got[name].push(e)); }"
              "return typeof off.ping;")

    @staticmethod
    def wait_got(name: str, count: int) -> str:
        return (f"for (let i = 0; i < 50 && got.{name}.length < {count}; i++) await sleep(100);"
                f"return got.{name};")

    def test_emit_reaches_every_window_and_emit_to_only_its_target(self):
        rc = RemoteControl(self)
        for path in ("/e2e/ev-main", "/e2e/ev-other"):
            self.platform.add_page(path, rc.page(path.rsplit("/", 1)[1]))
        shell = self.launch(CONSOLE + "/e2e/ev-main")
        self.wait_load(shell, "/e2e/ev-main")
        main = lambda code: rc.js("/e2e/ev-main", code, alive=shell.alive)      # noqa: E731
        other = lambda code: rc.js("/e2e/ev-other", code, alive=shell.alive)    # noqa: E731
        self.assertEqual(main(self.LISTEN), "function")
        res = rc.call("/e2e/ev-main", "morva_open_window",
                      {"url": CONSOLE + "/e2e/ev-other", "label": "morva-battle-ev"})
        self.assertEqual(res, OK_NULL)
        self.wait_load(shell, "/e2e/ev-other")
        self.assertEqual(other(self.LISTEN), "function")

        payload = {"n": 1, "text": "سلام \"q\" </script>", "list": [1, 2.5, None, {"a": True}]}
        self.assertIsNone(other(f"return await __WEBHOST__.event.emit('ping', {script_json(payload)});"))
        got = main(self.wait_got("ping", 1))
        self.assertEqual(len(got), 1, got)
        self.assertEqual((got[0]["event"], got[0]["payload"]), ("ping", payload))
        self.assertEqual([e["payload"] for e in other(self.wait_got("ping", 1))], [payload],
                         "the emitting page gets its own event too")

        # After unlisten, main hears no more pings; emitTo reaches main only.
        self.assertIsNone(main("return await off.ping();"))
        other("await __WEBHOST__.event.emit('ping', {n: 2});"
              "await __WEBHOST__.event.emitTo('main', 'direct', {n: 3});")
        direct = main(self.wait_got("direct", 1))
        self.assertEqual([e["payload"] for e in direct], [{"n": 3}])
        time.sleep(0.5)
        self.assertEqual([e["payload"]["n"] for e in main("return got.ping;")], [1])
        self.assertEqual([e["payload"]["n"] for e in other(self.wait_got("ping", 2))], [1, 2])
        self.assertEqual(other("return got.direct;"), [], "emitTo main does not reach other windows")

        # emitTo another label reaches that window, not main.
        main("await __WEBHOST__.event.emitTo('morva-battle-ev', 'direct', {n: 4});")
        self.assertEqual([e["payload"] for e in other(self.wait_got("direct", 1))], [{"n": 4}])
        time.sleep(0.3)
        self.assertEqual(len(main("return got.direct;")), 1)
