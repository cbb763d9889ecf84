"""The command bridge under hostile or odd calls: texts that are not
well-formed UTF-16, arguments that share references or claim huge lengths,
arguments the engine cannot carry, and calls made while another page loads.
Every call settles, refused pages cost the host nothing, and the access check
comes first."""
from __future__ import annotations

import time

from e2ecase import ShellTestCase
from fakeplatform import Response
from test_bridge import CONSOLE, RemoteControl, acl, refused

FFFD = "\ufffd"
TOO_MANY = "the arguments are too large: more than 100000 values"
TOO_DEEP = "the arguments are nested too deeply: more than 128 levels"

# Page helpers for the steps below: each call's outcome as a record.
HELPERS = r"""
window.inv = __WEBHOST__.core.invoke;
window.outcome = function (promise) {
  return promise.then(function (v) { return { ok: true, value: v === undefined ? null : v }; },
                      function (e) { return { ok: false, error: e, errorType: typeof e }; });
};
window.call = function (cmd, args) {
  try { return outcome(inv(cmd, args)); }
  catch (e) { return Promise.resolve({ ok: false, error: String(e), errorType: 'threw' }); }
};
"""

# Shared references (2^40 leaves in 63 bytes of script), an array that claims
# ten million elements, and 50,000 levels of nesting; while they are under
# way, plain calls are made and must be answered too.
HOSTILE = r"""
var dag = [0]; for (var i = 0; i < 40; i++) dag = [dag, dag];
var wide = {v: 0}; for (var j = 0; j < 24; j++) wide = {l: wide, r: wide};
var sparse = []; sparse.length = 10000000;
var deep = {}; for (var d = 0, at = deep; d < 50000; d++) at = at.a = {};
var hostile = [call('morva_app_ready', {dag: dag}), call('morva_app_ready', wide),
               call('morva_app_ready', {sparse: sparse}), call('morva_app_ready', deep)];
var plain = [];
for (var k = 0; k < 20; k++) plain.push(call('kivo_devtools', {}));
return {hostile: await Promise.all(hostile), plain: await Promise.all(plain)};
"""


class HardeningCase(ShellTestCase):
    def remote(self, url: str, path: str):
        """Opens `url` (a RemoteControl page at `path`) in the main window."""
        rc = RemoteControl(self)
        self.platform.add_page(path, rc.page(path.rsplit("/", 1)[1]))
        shell = self.open_url(url)
        self.wait_load(shell, path)
        run = lambda code, timeout=20: rc.js(path, HELPERS + code, timeout=timeout,  # noqa: E731
                                              alive=shell.alive)
        return shell, run


class WellFormedTextTest(HardeningCase):
    def test_names_arguments_and_keys_arrive_whole(self):
        _, run = self.remote(CONSOLE + "/e2e/wf", "/e2e/wf")
        out = run(r"""
          var seen = [];
          await __WEBHOST__.event.listen('wf', function (e) { seen.push(e.payload); });
          var big = 'q'.repeat(3 << 20);
          var r = {
            op: await call('morva_window_ctl', {op: 'size\ud800x'}),
            name: await call('morva_app_ready\ud800', {}),
            nul: await call('morva_app_ready\u0000', {}),
            text: await call('plugin:path|basename', {path: '/x/a\ud800b'}),
            low: await call('plugin:path|basename', {path: '/x/\udc00'}),
            pair: await call('plugin:path|basename', {path: '/x/\ud83d\ude00'}),
            marked: await call('plugin:path|basename', {path: '/x/\u0000\u0000z'}),
            emit: await call('plugin:event|emit', {event: 'wf', payload:
                             {'a\ud800b': 1, 'a': 2, 'k\u0000y': 3, 'v': ['\ud800', '\u0000']}})
          };
          var echo = await call('plugin:path|basename', {path: '/x/' + big});
          r.big = echo.ok && echo.value === big;
          for (var i = 0; i < 50 && !seen.length; i++) await sleep(100);
          r.seen = seen;
          return r;
        """)
        self.assertEqual(out["op"], refused("morva_window_ctl: unknown op"))
        self.assertEqual(out["name"], refused(acl("morva_app_ready" + FFFD)))
        self.assertEqual(out["nul"], refused(acl("morva_app_ready\u0000")))
        self.assertEqual(out["text"], {"ok": True, "value": "a" + FFFD + "b"})
        self.assertEqual(out["low"], {"ok": True, "value": FFFD})
        self.assertEqual(out["pair"], {"ok": True, "value": "\U0001F600"})
        self.assertEqual(out["marked"], {"ok": True, "value": "\u0000\u0000z"})
        self.assertEqual(out["emit"], {"ok": True, "value": None})
        self.assertTrue(out["big"], "a text of 3 Mi characters comes back whole")
        self.assertEqual(out["seen"], [{"a" + FFFD + "b": 1, "a": 2, "k\u0000y": 3, "v": [FFFD, "\u0000"]}])


class HostilePayloadTest(HardeningCase):
    def test_from_a_foreign_page_the_access_check_refuses_first(self):
        shell, run = self.remote("https://evil.example/e2e/hostile", "/e2e/hostile")
        out = run(HOSTILE)
        self.assertEqual(out["hostile"], [refused(acl("morva_app_ready"))] * 4)
        self.assertEqual(out["plain"], [refused(acl("kivo_devtools"))] * 20)
        self.assertTrue(shell.alive())

    def test_from_the_panel_the_budget_refuses(self):
        shell, run = self.remote(CONSOLE + "/e2e/hostile", "/e2e/hostile")
        out = run(HOSTILE)
        self.assertEqual(out["hostile"], [refused(TOO_MANY), refused(TOO_MANY), refused(TOO_MANY),
                                          refused(TOO_DEEP)])
        self.assertEqual(out["plain"], [refused("Command kivo_devtools not found")] * 20)
        # What is within the budget still passes: a 2 MiB chunk as base64 and its keys.
        chunk = run("var data = btoa('\\u00ff'.repeat(2 << 20));"
                    "var r = await call('morva_talvex_chunk', {data: data, extra: {list: new Array(90000)}});"
                    "return [data.length, r];")
        self.assertEqual(chunk, [2796204, refused("no download in progress")])
        self.assertTrue(shell.alive())


class UnsendableArgumentsTest(HardeningCase):
    def test_every_call_settles(self):
        _, run = self.remote(CONSOLE + "/e2e/unsendable", "/e2e/unsendable")
        out = run(r"""
          var cyclic = {}; cyclic.self = cyclic;
          var revocable = Proxy.revocable({}, {}); revocable.revoke();
          var deep = []; for (var d = 0, at = deep; d < 50000; d++) { var next = []; at.push(next); at = next; }
          return {
            proxy: await call('plugin:path|basename', new Proxy({path: '/a/b'}, {})),
            revoked: await call('morva_app_ready', revocable.proxy),
            deep: await call('morva_app_ready', deep),
            cyclic: await call('morva_app_ready', cyclic),
            bigint: await call('morva_app_ready', {n: 1n}),
            getter: await call('morva_app_ready', {get x() { throw new Error('boom'); }}),
            fn: await call('plugin:path|basename', {path: '/a/c', f: function () {}, s: Symbol('s')}),
            reentrant: await call('plugin:path|basename', {get path() { inv('kivo_devtools', {}); return '/a/d'; }}),
            list: await call('plugin:event|emit', {event: 'x', payload: [undefined, function () {}]}),
            name: await call({toString: function () { throw new Error('no name'); }}, {})
          };
        """)
        self.assertEqual(out["proxy"], {"ok": True, "value": "b"}, "a Proxy is read through, as JSON reads it")
        self.assertEqual(out["revoked"]["errorType"], "string")
        self.assertTrue(out["revoked"]["error"].startswith("the arguments cannot be sent: "), out["revoked"])
        self.assertEqual(out["deep"], refused(TOO_DEEP))
        self.assertEqual(out["cyclic"], refused(TOO_DEEP))
        self.assertEqual(out["bigint"], refused("the arguments cannot be sent: a BigInt is not JSON"))
        self.assertEqual(out["getter"], refused("the arguments cannot be sent: boom"))
        self.assertEqual(out["fn"], {"ok": True, "value": "c"})
        self.assertEqual(out["reentrant"], {"ok": True, "value": "d"})
        self.assertEqual(out["list"], {"ok": True, "value": None})
        self.assertEqual(out["name"], refused("the command name cannot be sent: no name"))

    def test_no_setter_of_the_page_sees_a_message(self):
        _, run = self.remote(CONSOLE + "/e2e/setters", "/e2e/setters")
        out = run(r"""
          var seen = [];
          ['args', 'bytes', 'fault', 'cmd', 'key'].forEach(function (name) {
            Object.defineProperty(Object.prototype, name, {configurable: true,
              set: function (v) { seen.push([name, this && this.key]); }});
          });
          var r = [await call('plugin:path|basename', {path: '/a/b'}), await call('morva_app_ready', {n: 1n}),
                   await call('plugin:image|from_bytes', new Uint8Array([1]))];
          return {seen: seen, r: r.map(function (o) { return o.ok; })};
        """)
        self.assertEqual(out, {"seen": [], "r": [True, False, False]})

    def test_from_a_foreign_page_the_refusal_comes_first(self):
        _, run = self.remote("https://evil.example/e2e/unsendable", "/e2e/unsendable")
        out = run("return [await call('morva_app_ready', {n: 1n}),"
                  " await call('foo', new Proxy({}, {ownKeys() { throw 1; }}))];")
        self.assertEqual(out, [refused(acl("morva_app_ready")), refused(acl("foo"))])


class LoadingPageTest(HardeningCase):
    def test_calls_of_a_page_that_is_being_left_count_as_its_own(self):
        # The foreign page starts to load the panel's origin, which answers
        # slowly; until that page commits, the foreign page still runs and
        # its calls are checked against its own address.
        def slow(_req):
            time.sleep(4)
            return Response(200, b"<h1>late</h1>", "text/html")

        self.platform.add_page("/e2e/slow", host="console.morva.io", handler=slow)
        _, run = self.remote("https://evil.example/e2e/leaving", "/e2e/leaving")
        out = run("location.href = 'https://console.morva.io/e2e/slow';"
                  "await sleep(1000);"
                  "return [location.host, await call('morva_app_ready', {}), await call('kivo_devtools', {})];")
        self.assertEqual(out, ["evil.example", refused(acl("morva_app_ready")), refused(acl("kivo_devtools"))])
