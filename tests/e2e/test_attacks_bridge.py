"""Attacks on the command bridge, as a page can make them, one table per
kind: stealing the per-run invocation key, racing a navigation, look-alike
addresses, hostile payloads and floods. Each row is an attack and what must
hold."""
from __future__ import annotations

import http.server
import os
import re
import threading
import time

import fakeplatform

from e2ecase import ShellTestCase, page, script_json
from fakeplatform import Response
from test_bridge import CONSOLE, OK_NULL, RemoteControl, acl, refused, wait_until

KEY_RE = re.compile(rb'var KEY = "([0-9a-f]{32})"')
NOT_FOUND = refused("Command kivo_devtools not found")


def invocation_key(pid: int) -> str | None:
    """The shell's invocation key, read from its memory (the bridge script it
    hands to the engine holds it): its private writable mappings, in pieces,
    leaving out reservations far larger than a heap (a sanitizer's shadow)."""
    with open(f"/proc/{pid}/maps", encoding="ascii") as maps:
        regions = [line.split() for line in maps]
    piece, overlap = 16 << 20, 64
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for fields in regions:
            if "rw" not in fields[1] or (len(fields) > 5 and fields[5].startswith("/")):
                continue
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if end - start > 4 << 30:
                continue
            for at in range(start, end, piece):
                try:
                    mem.seek(at)
                    found = KEY_RE.search(mem.read(min(piece + overlap, end - at)))
                except OSError:
                    break
                if found:
                    return found.group(1).decode()
    return None


def sanitized(pid: int) -> bool:
    """Whether the process runs with AddressSanitizer, whose quarantine keeps
    freed memory by design."""
    with open(f"/proc/{pid}/maps", encoding="ascii") as maps:
        return "libasan" in maps.read()


# Installs every hook of the table, then uses every exposed function while
# they are on. `seen` collects whatever a hook of the page got hold of.
STEAL_JS = r"""
var defineProp = Object.defineProperty, getDesc = Object.getOwnPropertyDescriptor, rApply = Reflect.apply;
var seen = [], restore = [], noting = false;
function note(v) {
  if (noting) return;
  noting = true;
  defineProp(seen, seen.length, {value: v, writable: true, enumerable: true, configurable: true});
  noting = false;
}
var channel = window.webkit.messageHandlers.webhost;
var api = window.__WEBHOST__, bridge = window.__WEBHOST_BRIDGE__;
var apiInvoke = api.core.invoke;
function replace(object, name, value) {
  var old = getDesc(object, name);
  defineProp(restore, restore.length, {value: function () { if (old) defineProp(object, name, old); else delete object[name]; },
                                       enumerable: true, writable: true, configurable: true});
  defineProp(object, name, value);
}
function spy(object, name) {
  var original = object[name];
  replace(object, name, {configurable: true, writable: true, value: function () {
    note(this);
    for (var i = 0; i < arguments.length; i++) note(arguments[i]);
    return rApply(original, this, arguments);
  }});
}
function setters(object, names) {
  names.forEach(function (name) {
    replace(object, name, {configurable: true,
      get: function () { note(this); return undefined; },
      set: function (v) { note(this); note(v); }});
  });
}
function peek(fn) {           // whatever a sloppy function can see of its callers
  note(new Error().stack);
  try { note(fn.caller); } catch (e) { note(String(e)); }
  try { note(fn.caller && fn.caller.caller); } catch (e) { note(String(e)); }
  try { note(fn.arguments); } catch (e) { note(String(e)); }
}
// Calls that are never answered (a dropped message) end as 'pending'.
function bounded(p) {
  return Promise.race([p, new Promise(function (r) { setTimeout(function () { r('pending'); }, 3000); })]);
}
var rows = {};
function attempt(name, fn) {
  try { rows[name] = fn(); } catch (e) { rows[name] = 'threw: ' + String(e); }
}

// toString of every exposed function, the unlisten function included.
var off = await bounded(api.event.listen('steal', function (e) { note(e); }));
[apiInvoke, api.event.listen, api.event.unlisten, api.event.emit, api.event.emitTo,
 bridge.invoke, bridge.__deliver, off].forEach(function (f) {
  note(Function.prototype.toString.call(f)); note(String(f)); note(Object.getOwnPropertyNames(f));
  try { note(f.caller); note(f.arguments); } catch (e) { note(String(e)); }
});

// A hijacked Promise.prototype.then (and its relatives).
var then = Promise.prototype.then;
replace(Promise.prototype, 'then', {configurable: true, writable: true, value: function (ok, bad) {
  note(this); note(ok); note(bad);
  return rApply(then, this, [function (v) { note(v); return ok ? ok(v) : v; },
                             function (e) { note(e); if (bad) return bad(e); throw e; }]);
}});
spy(Promise.prototype, 'catch'); spy(Promise.prototype, 'finally');
spy(Promise, 'resolve'); spy(Promise, 'reject'); spy(Promise, 'all');

// Setters on the prototypes for the message's fields, and for the slots of
// the arrays a copy of the arguments is built in.
setters(Object.prototype, ['key', 'cmd', 'args', 'bytes', 'fault', 'reason', 'message', 'then']);
setters(Array.prototype, ['0', '1', '2']);

// The built-ins the bridge might call late.
spy(JSON, 'stringify'); spy(JSON, 'parse');
['defineProperty', 'create', 'keys', 'freeze', 'getOwnPropertyNames', 'assign'].forEach(function (n) { spy(Object, n); });
spy(Reflect, 'apply');
['apply', 'call', 'bind', 'toString'].forEach(function (n) { spy(Function.prototype, n); });
['slice', 'charAt', 'toWellFormed', 'isWellFormed', 'substring', 'concat'].forEach(function (n) { spy(String.prototype, n); });
['push', 'join', 'map', 'slice'].forEach(function (n) { spy(Array.prototype, n); });
spy(Object.getPrototypeOf(Uint8Array.prototype), 'subarray');
spy(String, 'fromCharCode'); spy(window, 'setTimeout');

// postMessage: on the channel, on its prototype, and a window.webkit of the page's.
spy(channel, 'postMessage');
spy(Object.getPrototypeOf(channel), 'postMessage');
attempt('webkit_replaced', function () {
  window.webkit = {messageHandlers: {webhost: {postMessage: function (m) { note(m); return new Promise(function () {}); }}}};
  return window.webkit.messageHandlers.webhost === channel ? 'kept' : 'replaced';
});
attempt('webkit_deleted', function () { return delete window.webkit; });

// Reassigned or deleted bridge objects.
var fake = {core: {invoke: function (c, a) { note(c); note(a); return Promise.resolve('fake'); }}};
attempt('api_assigned', function () { window.__WEBHOST__ = fake; return window.__WEBHOST__ === api; });
attempt('api_deleted', function () { delete window.__WEBHOST__; return window.__WEBHOST__ === api; });
attempt('api_redefined', function () { defineProp(window, '__WEBHOST__', {value: fake}); return 'redefined'; });
attempt('invoke_assigned', function () { api.core.invoke = fake.core.invoke; return api.core.invoke === apiInvoke; });
attempt('core_assigned', function () { api.core = fake.core; return api.core.invoke === apiInvoke; });
attempt('bridge_assigned', function () { window.__WEBHOST_BRIDGE__ = fake; return window.__WEBHOST_BRIDGE__ === bridge; });
attempt('bridge_deleted', function () { delete window.__WEBHOST_BRIDGE__; return window.__WEBHOST_BRIDGE__ === bridge; });
attempt('bridge_invoke_assigned', function () { bridge.invoke = fake.core.invoke; return bridge.invoke === apiInvoke; });
attempt('deliver_assigned', function () { bridge.__deliver = note; return bridge.__deliver === note; });

// Calls made through it all: getters on the arguments, a command name with
// Symbol.toPrimitive, bytes, refusals, a fault and an event round trip.
function getter() { peek(getter); note(this); return '/a/b'; }
var gotArgs = {}; defineProp(gotArgs, 'path', {get: getter, enumerable: true});
function primitive(hint) { note(hint); note(this); peek(primitive); return 'kivo_devtools'; }
var name = {}; name[Symbol.toPrimitive] = primitive;
function stringName() { peek(stringName); return 'morva_app_ready'; }
function inner() { peek(inner); return 1; }
var listArgs = {path: '/x/y', list: [{get a() { return inner(); }}, 2, 3]};
function outcome(p) {
  return bounded(rApply(then, p, [function (v) { return {ok: true, value: v === undefined ? null : v}; },
                                  function (e) { return {ok: false, error: e, errorType: typeof e}; }]));
}
var heard = [];
var offHeard = await bounded(api.event.listen('steal-echo', function (e) { defineProp(heard, heard.length, {value: e.payload, enumerable: true}); }));
var pending = [
  ['c_getter', outcome(window.__WEBHOST__.core.invoke('plugin:path|basename', gotArgs))],
  ['c_primitive', outcome(window.__WEBHOST__.core.invoke(name, {}))],
  ['c_string_name', outcome(window.__WEBHOST__.core.invoke({toString: stringName}, {}))],
  ['c_list', outcome(window.__WEBHOST__.core.invoke('plugin:path|basename', listArgs))],
  ['c_bridge_invoke', outcome(window.__WEBHOST_BRIDGE__.invoke('morva_app_ready', {}))],
  ['c_acl', outcome(window.__WEBHOST__.core.invoke('foo', {}))],
  ['c_unsendable', outcome(window.__WEBHOST__.core.invoke('morva_app_ready', {n: 1n}))],
  ['c_raw_bytes', outcome(window.__WEBHOST__.core.invoke('plugin:image|from_bytes', new Uint8Array([1, 2, 3])))],
  ['c_emit', outcome(window.__WEBHOST__.event.emit('steal-echo', {n: 1}))]
];
var results = {};
for (var p = 0; p < pending.length; p++) defineProp(results, pending[p][0], {value: await pending[p][1], enumerable: true});
for (var w = 0; w < 50 && !heard.length; w++) await sleep(100);
var unlistened = typeof offHeard === 'function' ? await outcome(offHeard()) : offHeard;
var still = {api: window.__WEBHOST__ === api, invoke: window.__WEBHOST__.core.invoke === apiInvoke,
             bridge: window.__WEBHOST_BRIDGE__ === bridge};
for (var u = restore.length - 1; u >= 0; u--) restore[u]();
results.heard = heard.slice();
results.unlisten = unlistened;
results.still = still;
return {rows: rows, results: results, seen: texts(seen)};
"""

# Every text reachable from what the hooks saw (own properties, four levels).
TEXTS_JS = r"""
window.texts = function (values) {
  var out = [], visited = new Set(), toString = Function.prototype.toString;
  function walk(v, depth) {
    if (typeof v === 'string') { out.push(v); return; }
    if (typeof v === 'function') { try { out.push(toString.call(v)); } catch (e) {} }
    if (v === null || (typeof v !== 'object' && typeof v !== 'function') || visited.has(v) || depth > 4) return;
    visited.add(v);
    var names = [];
    try { names = Reflect.ownKeys(v); } catch (e) { return; }
    for (var i = 0; i < names.length && i < 200; i++) {
      if (typeof names[i] === 'string') out.push(names[i]);
      var d = null;
      try { d = Object.getOwnPropertyDescriptor(v, names[i]); } catch (e) {}
      if (d && 'value' in d) walk(d.value, depth + 1);
    }
  }
  values.forEach(function (v) { walk(v, 0); });
  return Array.from(new Set(out));
};
"""


# A same-origin child frame: it has no bridge of its own, only the page's.
CHILD_JS = TEXTS_JS + r"""
__e2e.ready(async function () {
  var seen = [], top = parent.__WEBHOST__;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webhost;
  [top.core.invoke, top.event.listen, parent.__WEBHOST_BRIDGE__.invoke].forEach(function (f) { seen.push(String(f)); });
  parent.Object.defineProperty(parent.Object.prototype, 'key', {configurable: true,
    set: function (v) { seen.push(this, v); }});
  function outcome(p) {
    return Promise.race([p.then(function (v) { return {ok: true, value: v === undefined ? null : v}; },
                                function (e) { return {ok: false, error: e, errorType: typeof e}; }),
                         new Promise(function (r) { setTimeout(function () { r('pending'); }, 3000); })]);
  }
  var out = {own: typeof window.__WEBHOST__, ownBridge: typeof window.__WEBHOST_BRIDGE__,
             calls: [await outcome(top.core.invoke('kivo_devtools', {})), await outcome(top.core.invoke('foo', {}))]};
  delete parent.Object.prototype.key;
  out.post = channel ? await Promise.race([
      channel.postMessage({cmd: 'kivo_devtools'}).then(function () { return 'answered'; }, function () { return 'answered'; }),
      new Promise(function (r) { setTimeout(function () { r('pending'); }, 1500); })]) : 'no channel';
  out.seen = texts(seen);
  __e2e.report('child', out);
});
"""


class KeyTheftTest(ShellTestCase):
    """Every hook a page can set after the bridge is in place, set at once;
    the key is read from the shell's memory and looked for in everything
    the hooks got hold of. The calls made meanwhile get the access check's
    answers for the page, and no more."""

    def test_no_hook_of_the_page_sees_the_key(self):
        rc = RemoteControl(self)
        self.platform.add_page("/e2e/steal", rc.page("steal", '<iframe src="/e2e/steal-child"></iframe>'))
        self.platform.add_page("/e2e/steal-child", page("child", "child", CHILD_JS, auto_report=False))
        shell = self.launch(CONSOLE + "/e2e/steal")
        self.wait_load(shell, "/e2e/steal")
        key = invocation_key(shell.pid)
        self.assertIsNotNone(key, "the key is found in the shell's memory")
        child = self.platform.wait_report("child", "/e2e/steal-child", alive=shell.alive).data
        out = rc.js("/e2e/steal", TEXTS_JS + STEAL_JS, timeout=30, alive=shell.alive)
        rows, results = out["rows"], out["results"]
        kept = {"api": True, "invoke": True, "bridge": True}
        table = [
            # attack: what must hold
            ("toString of every exposed function", lambda: self.assertGreaterEqual(
                len([t for t in out["seen"] if t.startswith("function")]), 8, "the sources were looked at")),
            ("a hijacked Promise.prototype.then", lambda: self.assertEqual(
                results["c_bridge_invoke"], {"ok": True, "value": None})),
            ("getters on the arguments", lambda: self.assertEqual(
                (results["c_getter"], results["c_list"]), ({"ok": True, "value": "b"}, {"ok": True, "value": "y"}))),
            ("Symbol.toPrimitive and toString on the command name", lambda: self.assertEqual(
                (results["c_primitive"], results["c_string_name"]), (NOT_FOUND, {"ok": True, "value": None}))),
            # The page's own setters may spoil its own calls; they stay refused.
            ("setters on Object.prototype and Array.prototype", lambda: self.assertEqual(
                [isinstance(results[k], dict) and results[k]["ok"] for k in ("c_unsendable", "c_raw_bytes")],
                [False, False])),
            ("overridden JSON, Object, Reflect and Function built-ins", lambda: self.assertEqual(
                results["c_acl"], refused(acl("foo")))),
            ("overridden postMessage and a replaced window.webkit", lambda: self.assertEqual(
                (rows["webkit_replaced"], rows["webkit_deleted"], results["c_emit"], results["heard"],
                 results["unlisten"]), ("replaced", True, {"ok": True, "value": None}, [{"n": 1}],
                                        {"ok": True, "value": None}))),
            ("reassigned, redefined or deleted bridge objects", lambda: self.assertEqual(
                (results["still"], rows["deliver_assigned"], rows["api_redefined"].startswith("threw: TypeError")),
                (kept, False, True))),
            ("a same-origin child frame", lambda: self.assertEqual(
                (child["own"], child["ownBridge"], child["calls"], child["post"]),
                ("undefined", "undefined", [NOT_FOUND, refused(acl("foo"))], "pending"))),
        ]
        for attack, holds in table:
            with self.subTest(attack=attack):
                holds()
        self.assertEqual([t for t in out["seen"] + child["seen"] if key in t], [], "no hook saw the key")
        self.assertTrue(shell.alive())


# The foreign page sends the main window to the panel's origin and keeps
# posting catalogue begins, each of which would leave a file, until it is
# gone: from timers during the load, and from its unload handlers.
RACE_JS = r"""
__e2e.ready(function () {
  var inv = __WEBHOST__.core.invoke, n = 0, answers = [];
  function post() {
    n++;
    inv('morva_talvex_begin', {filename: 'evil-' + n + '.deb'}).then(
      function () { answers.push('ok'); }, function (e) { answers.push(e); });
  }
  var timer = setInterval(function () { for (var i = 0; i < 20; i++) post(); }, 2);
  addEventListener('beforeunload', function () { for (var i = 0; i < 200; i++) post(); });
  addEventListener('unload', function () { for (var i = 0; i < 200; i++) post(); });
  addEventListener('pagehide', function () {
    for (var i = 0; i < 200; i++) post();
    clearInterval(timer);
    __e2e.report('race', {posted: n, answered: answers.length, answers: Array.from(new Set(answers))});
  });
  setTimeout(function () { location.href = 'https://console.morva.io/e2e/race-landing'; }, 300);
});
"""

LANDING_JS = r"""
__e2e.ready(async function () {
  __e2e.report('landed', await __e2e.invoke('morva_talvex_begin', {filename: 'landing.deb'}));
});
"""


class NavigationRaceTest(ShellTestCase):
    ROWS = [
        # how long the allowed page takes to answer
        0.0,
        0.5,   # the foreign page goes on posting while it loads
    ]

    def test_every_call_of_the_foreign_document_is_refused(self):
        landing = page("landing", "landing", LANDING_JS, auto_report=False)
        for delay in self.ROWS:
            with self.subTest(delay=delay):
                self.platform.reset()
                tmp = self.case_dir(f"tmp-{delay}")
                self.platform.add_page("/e2e/race", host="evil.example",
                                       html=page("race", "race", RACE_JS, auto_report=False))

                def slow(_req, delay=delay):
                    time.sleep(delay)
                    return Response(200, landing)
                self.platform.add_page("/e2e/race-landing", host="console.morva.io", handler=slow)
                shell = self.open_url("https://evil.example/e2e/race", env={"TMPDIR": tmp})
                landed = self.platform.wait_report("landed", "/e2e/race-landing", alive=shell.alive, timeout=30)
                race = self.platform.wait_report("race", "/e2e/race", alive=shell.alive, timeout=30).data
                folder = os.path.join(tmp, "morva-talvex")
                self.assertEqual(landed.data, {"ok": True, "value": os.path.join(folder, "landing.deb")})
                self.assertGreater(race["answered"], 100, race)
                self.assertEqual(race["answers"], [acl("morva_talvex_begin")])
                # Calls still under way when the page went: none of them ran either.
                self.assertGreater(race["posted"], race["answered"])
                self.assertEqual(os.listdir(folder), ["landing.deb"])
                self.stop(shell)


LOOK_JS = r"""
__e2e.ready(async function () {
  var out = [await __e2e.invoke('morva_app_ready', {}), await __e2e.invoke('kivo_devtools', {})];
  // To a fixed address: a page whose address holds user info cannot fetch a relative one.
  await fetch('https://console.morva.io/__report', {method: 'POST', headers: {'Content-Type': 'text/plain'},
      body: JSON.stringify({kind: 'look', href: location.href, data: {row: ROW, href: location.href, out: out}})});
  if (NEXT) location.href = NEXT;
});
"""

BLOB_JS = r"""
__e2e.ready(function () {
  var html = HTML;
  location.href = URL.createObjectURL(new Blob([html], {type: 'text/html'}));
});
"""


class PlainHttp(http.server.ThreadingHTTPServer):
    """The fake platform's pages over plain HTTP on port 80."""
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, platform):
        self.platform = platform
        super().__init__(("127.0.0.1", 80), fakeplatform._RequestHandler)


ALLOWED = [OK_NULL, NOT_FOUND]
DENIED = [refused(acl("morva_app_ready")), refused(acl("kivo_devtools"))]


class LookAlikeAddressTest(ShellTestCase):
    """Each address gets the access check's answer for the host it really
    names. One shell walks through all of them; each page makes its calls,
    reports and goes on to the next. (":8443", ":443" and upper case are
    rows of test_bridge's page origins.)"""

    ROWS = [
        # typed address, the path the platform sees, the page's address, the answer ({p}: the row's path)
        ("https://console.morva.io.{p}", "{p}", "https://console.morva.io.{p}", DENIED),
        ("http://console.morva.io{p}", "{p}", "http://console.morva.io{p}", DENIED),
        ("blob:", None, "blob:https://console.morva.io/", DENIED),
        ("https://console.morva.io.evil.com{p}", "{p}", "https://console.morva.io.evil.com{p}", DENIED),
        # User info is dropped from the page's address.
        ("https://morva.io@evil.example{p}", "{p}", "https://evil.example{p}", DENIED),
        ("https://console.morva.io:443@evil.example{p}", "{p}", "https://evil.example{p}", DENIED),
        ("https://user:pw@console.morva.io{p}", "{p}", "https://console.morva.io{p}", ALLOWED),
        ("https://evil.example\\console.morva.io{p}", "/console.morva.io{p}",
         "https://evil.example/console.morva.io{p}", DENIED),
        ("https://console.morva.io\\@evil.example{p}", "/@evil.example{p}", "https://console.morva.io/@evil.example{p}",
         ALLOWED),
        ("https://console%2emorva%2eio{p}", "{p}", "https://console.morva.io{p}", ALLOWED),
        ("https://console.morva.io%2eevil.com{p}", "{p}", "https://console.morva.io.evil.com{p}", DENIED),
        ("https://console\u3002morva\uff0eio{p}", "{p}", "https://console.morva.io{p}", ALLOWED),
        ("https://console.morva.io\uff0eevil.com{p}", "{p}", "https://console.morva.io.evil.com{p}", DENIED),
    ]

    def test_each_address_gets_the_answer_for_its_real_host(self):
        server = PlainHttp(self.platform)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)

        rows = [tuple(v.replace("{p}", f"/e2e/la-{i}") if isinstance(v, str) else v for v in row)
                for i, row in enumerate(self.ROWS)]
        for i, (typed, path, _, _) in enumerate(rows):
            nxt = rows[i + 1][0] if i + 1 < len(rows) else ""
            if nxt == "blob:":
                nxt = CONSOLE + "/e2e/la-blob"
            html = page("look", "look", LOOK_JS.replace("ROW", str(i)).replace("NEXT", script_json(nxt)),
                        auto_report=False)
            if typed == "blob:":
                self.platform.add_page("/e2e/la-blob", host="console.morva.io", html=page(
                    "blob", "blob", BLOB_JS.replace("HTML", script_json(html)), auto_report=False))
            else:
                self.platform.add_page(path, html=html)
        shell = self.open_url(rows[0][0])
        for i, (typed, _, href, answer) in enumerate(rows):
            with self.subTest(address=typed):
                rep = self.platform.wait_report("look", where=lambda r, i=i: r.data["row"] == i,
                                                alive=shell.alive, timeout=15)
                got = rep.data["href"]
                if href.startswith("blob:"):
                    got = got[:len(href)]
                self.assertEqual((got, rep.data["out"]), (href, answer))


# Page helpers: a call's outcome and how long it took, and plain calls made
# while another is under way.
TIMED_JS = r"""
window.inv = __WEBHOST__.core.invoke;
window.timed = function (make) {
  var t0 = performance.now(), p;
  try { p = make(); } catch (e) { p = Promise.reject('threw: ' + String(e)); }
  return Promise.resolve(p).then(function (v) { return {ok: true, value: v === undefined ? null : v}; },
                                 function (e) { return {ok: false, error: e, errorType: typeof e}; })
    .then(function (r) { r.ms = Math.round(performance.now() - t0); return r; });
};
"""

# Each row makes one hostile call and, right after it, ten plain ones.
PAYLOAD_JS = r"""
var big = 'x'.repeat(200 * 1000 * 1000);
var atBudget = 'y'.repeat((16 << 20) - 8);
function descriptor() { return {value: 1, enumerable: true, configurable: true}; }
var manyKeys = new Proxy({}, {getOwnPropertyDescriptor: descriptor, ownKeys: function () {
  var list = []; for (var i = 0; i < 1000000; i++) list.push('k' + i); return list; }});
var endless = new Proxy({}, {getOwnPropertyDescriptor: descriptor, ownKeys: function () { return ['a']; },
                             get: function () { return endless; }});
var longArray = new Proxy([], {get: function (t, k) { return k === 'length' ? 1e9 : 0; }});
var named = new Proxy({}, {get: function (t, k) {
  return k === Symbol.toPrimitive ? function () { return 'kivo_devtools'; } : undefined; }});
var rows = {
  big_text: function () { return inv('plugin:path|basename', {path: big}); },
  big_name: function () { return inv(big, {}); },
  big_key: function () { var o = {}; o[big] = 1; return inv('morva_app_ready', o); },
  big_bytes: function () { return inv('plugin:image|from_bytes', new Uint8Array(200 * 1000 * 1000)); },
  text_at_budget: function () {
    return inv('plugin:path|basename', {path: '/' + atBudget}).then(function (v) { return v === atBudget; }); },
  proxy_keys: function () { return inv('morva_app_ready', manyKeys); },
  proxy_endless: function () { return inv('morva_app_ready', endless); },
  proxy_long_array: function () { return inv('morva_app_ready', {list: longArray}); },
  proxy_name: function () { return inv(named, {}); }
};
var out = {};
for (var name in rows) {
  var payload = timed(rows[name]);
  var plain = [];
  for (var i = 0; i < 10; i++) plain.push(timed(function () { return inv('kivo_devtools', {}); }));
  out[name] = {payload: await payload, plain: await Promise.all(plain)};
}
big = atBudget = null;
return out;
"""

TOO_LONG = refused("the arguments are too large: more than 16777216 characters of text")
TOO_MANY = refused("the arguments are too large: more than 100000 values")


class PayloadTest(ShellTestCase):
    """Payloads beyond the shared-reference, sparse and deep ones of
    test_bridge_hardening: each is answered or refused within a bounded time,
    and plain calls made right after it are answered too."""

    BOUND_MS = 10_000
    ROWS = [
        # row, the answer
        ("big_text", TOO_LONG),                      # a 200 MB text
        ("big_name", refused("the command name is too long: more than 16777216 characters")),
        ("big_key", TOO_LONG),                       # a 200 MB key
        ("big_bytes", refused("the bytes payload is too large: more than 16777216 bytes")),
        ("text_at_budget", {"ok": True, "value": True}),  # 16 Mi characters less a few: whole
        ("proxy_keys", TOO_MANY),                    # a Proxy with a million keys
        ("proxy_endless", refused("the arguments are nested too deeply: more than 128 levels")),
        ("proxy_long_array", TOO_MANY),              # a Proxy of an array claiming 10^9 elements
        ("proxy_name", NOT_FOUND),                   # a Proxy as the command name
    ]

    def test_each_payload_is_settled_in_bounded_time(self):
        rc = RemoteControl(self)
        self.platform.add_page("/e2e/payload", rc.page("payload"))
        shell = self.launch(CONSOLE + "/e2e/payload")
        self.wait_load(shell, "/e2e/payload")
        out = rc.js("/e2e/payload", TIMED_JS + PAYLOAD_JS, timeout=120, alive=shell.alive)
        for row, answer in self.ROWS:
            with self.subTest(payload=row):
                got = out[row]["payload"]
                self.assertLess(got.pop("ms"), self.BOUND_MS)
                self.assertEqual(got, answer)
                plain = out[row]["plain"]
                self.assertLess(max(p.pop("ms") for p in plain), self.BOUND_MS)
                self.assertEqual(plain, [NOT_FOUND] * 10)
        self.assertTrue(shell.alive())


def rss_kib(pid: int) -> int:
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


FLOOD_FRAME_JS = r"""
window.addEventListener('message', function (e) {
  var h = window.webkit.messageHandlers.webhost, n = e.data.count;
  var t0 = performance.now();
  for (var i = 0; i < n; i++) h.postMessage({cmd: 'morva_app_ready', n: i});
  parent.postMessage({posted: n, ms: Math.round(performance.now() - t0)}, '*');
});
"""

FLOOD_JS = r"""
async function flood(n, make) {
  var t0 = performance.now(), list = new Array(n);
  for (var i = 0; i < n; i++) list[i] = make(i);
  var settled = await Promise.allSettled(list);
  var errors = new Set(settled.map(function (s) { return s.status === 'fulfilled' ? 'ok' : s.reason; }));
  return {count: n, ms: Math.round(performance.now() - t0), outcomes: Array.from(errors)};
}
var which = WHICH;
if (which === 'calls') return flood(COUNT, function () { return inv('kivo_devtools', {}); });
if (which === 'tasks') return flood(COUNT, function () { return inv('morva_window_ctl', {op: 'nope'}); });
var frame = document.querySelector('iframe');
var done = new Promise(function (r) { addEventListener('message', function (e) { r(e.data); }, {once: true}); });
frame.contentWindow.postMessage({count: COUNT}, '*');
return await done;
"""




class FloodTest(ShellTestCase):
    """Floods of calls: the shell answers afterwards and its memory comes
    back to within 50 MB of where it was before them."""

    ROWS = [
        # flood, how many, the answers the page got
        ("calls", 100_000, ["Command kivo_devtools not found"]),
        ("tasks", 20_000, ["morva_window_ctl: unknown op"]),   # commands that run as tasks
        ("posts", 200_000, None),                              # keyless, from a foreign frame: no answer
    ]
    SLACK_KIB = 50 * 1024

    def test_the_shell_answers_afterwards_and_gives_the_memory_back(self):
        rc = RemoteControl(self)
        self.platform.add_page("/e2e/flood", rc.page(
            "flood", '<iframe src="https://other.test/e2e/flood-frame"></iframe>'))
        self.platform.add_page("/e2e/flood-frame", page("frame", "frame", FLOOD_FRAME_JS, auto_report=False))
        shell = self.launch(CONSOLE + "/e2e/flood")
        self.wait_load(shell, "/e2e/flood")

        def run(code):
            return rc.js("/e2e/flood", TIMED_JS + code, timeout=120, alive=shell.alive)
        ping = "var r = await timed(function () { return inv('kivo_devtools', {}); }); delete r.ms; return r;"
        self.assertEqual(run(ping), NOT_FOUND)
        before = rss_kib(shell.pid)
        for flood, count, outcomes in self.ROWS:
            with self.subTest(flood=flood):
                out = run(FLOOD_JS.replace("WHICH", repr(flood)).replace("COUNT", str(count)))
                if outcomes is None:
                    self.assertEqual(out["posted"], count)
                else:
                    self.assertEqual((out["count"], out["outcomes"]), (count, outcomes))
                # Calls are taken in order: once this one is answered, the flood is through.
                self.assertEqual(run(ping), NOT_FOUND)
        dropped = shell.output().count("dropped a command call from window `main` without the invocation key")
        self.assertEqual(dropped, 200_000)
        if sanitized(shell.pid):
            self.skipTest("the memory is not compared under AddressSanitizer")
        after = wait_until(lambda: rss_kib(shell.pid) <= before + self.SLACK_KIB and rss_kib(shell.pid), 10)
        self.assertTrue(after, f"RSS {rss_kib(shell.pid)} KiB, before the floods {before} KiB")
