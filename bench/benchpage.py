"""The pages both programs load, in three steps within one launch:

1. PAGE_PATH, a plain page: its first script stamps the time, it reports
   `loaded` after load and two frames, waits at GO_PATH until the harness has
   read the memory figures, then times a batch of sequential round trips as a
   whole (a cross-check of the second page), reports `plain`, and moves on to
2. CALLS_PATH, the same origin served with cross-origin isolation headers:
   performance.now() there has a resolution of 20 us in this WebKit instead
   of 1 ms, fine enough to time each round trip alone; it times the round
   trips one by one and a few calls with one big text argument, reports
   `calls`, and moves on to
3. STREAM_PATH, a page of the desktop program catalogue: the installer bridge
   of the shell's page script starts there (in the bare window too, which is
   given the same page script). The page asks it to install a package of
   STREAM_FILE_PATH, as the catalogue does, and reports `stream` with the
   time from its request to the "installing" reply (every byte fetched,
   encoded, handed over, decoded and on disk) and to "installed".

Isolation headers on the first page would cost start-up a second web process
(about 200 ms here), so the first page goes without them.
"""
from __future__ import annotations

import json

PAGE_PATH = "/bench/page"
CALLS_PATH = "/bench/calls"
GO_PATH = "/bench/go"
STREAM_PATH = "/app/talvex-desktop/bench"
STREAM_FILE_PATH = "/bench/files/Bench-Stream-1.0.0-x86_64.AppImage"
STREAM_KEY = "bench-stream"
ISOLATION_HEADERS = [("Cross-Origin-Opener-Policy", "same-origin"),
                     ("Cross-Origin-Embedder-Policy", "require-corp")]

# The shell answers this from its own page with null.
ROUND_TRIP_COMMAND = "morva_app_ready"
# A command taking a text argument: the shell converts {data} before it answers.
BIG_ARG_COMMAND = "morva_update_chunk"

PAGE_JS = r"""
(function () {
  'use strict';
  var cfg = __BENCH_CONFIG__;
  var run = Number(new URLSearchParams(location.search).get('run'));
  var first = window.__benchFirstScript;
  var bare = window.__BENCH_BARE__;
  var host = window.__WEBHOST__;
  var side = bare ? 'bare' : (host ? 'shell' : 'none');
  var invoke = bare ? bare.invoke
                    : (host && host.core && typeof host.core.invoke === 'function' ? host.core.invoke : null);
  var now = performance.now.bind(performance);

  function report(kind, data) {
    data.run = run;
    data.side = side;
    data.isolated = self.crossOriginIsolated === true;
    var body = JSON.stringify({ kind: kind, href: location.href, data: data });
    return fetch('/__report', { method: 'POST', body: body, headers: { 'Content-Type': 'text/plain' } })
      .then(function () { return true; }, function () { return false; });
  }

  function outcome(promise) {
    return promise.then(function (v) { return { ok: true, value: v === undefined ? null : v }; },
                        function (e) { return { ok: false, error: String(e).slice(0, 200) }; });
  }

  // base64 text of exactly `chars` characters (a multiple of 4), from random bytes.
  function base64Text(chars) {
    var bytes = new Uint8Array(chars / 4 * 3);
    for (var i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
    var parts = [];
    for (var j = 0; j < bytes.length; j += 0x8000)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(j, j + 0x8000)));
    return btoa(parts.join(''));
  }

  // Warm-up, then `calls` sequential awaited calls, each timed.
  async function roundTrips(out) {
    out.probe = await outcome(invoke(cfg.command, {}));
    for (var w = 0; w < cfg.warmup; w++) await outcome(invoke(cfg.command, {}));
    var times = new Array(cfg.calls);
    var failures = 0;
    var started = now();
    for (var i = 0; i < cfg.calls; i++) {
      var a = now();
      try { await invoke(cfg.command, {}); } catch (e) { failures++; }
      times[i] = now() - a;
    }
    out.totalMs = now() - started;
    out.times = times;
    out.failures = failures;
  }

  async function bigArgument(out) {
    var big = base64Text(cfg.bigChars);
    out.bigChars = big.length;
    await outcome(invoke(cfg.bigCommand, { data: big.slice(0, 16) }));
    var times = [];
    for (var k = 0; k < cfg.bigRepeat; k++) {
      var b = now();
      out.bigResult = await outcome(invoke(cfg.bigCommand, { data: big }));
      times.push(now() - b);
    }
    out.bigTimes = times;
  }

  async function guarded(kind, body) {
    var out = {};
    try {
      if (!invoke) throw new Error('no invoke function on this page');
      await body(out);
    } catch (e) {
      out.error = String(e) + (e && e.stack ? '\n' + e.stack : '');
    }
    await report(kind, out);
    return !out.error;
  }

  function settled(fn) {
    function frames() { requestAnimationFrame(function () { requestAnimationFrame(fn); }); }
    if (document.readyState === 'complete') frames(); else window.addEventListener('load', frames);
  }

  // The catalogue's side of the installer bridge: hello, then one install of
  // the stream file, timed from the request to the states that follow it.
  function installStream(out) {
    return new Promise(function (resolve, reject) {
      var started = null;
      var states = [];
      var timer = setTimeout(function () {
        reject(new Error('no answer in time from the installer bridge; states so far: ' + states.join(', ')));
      }, cfg.streamTimeoutMs);
      function end(error) {
        clearTimeout(timer);
        window.removeEventListener('message', onReply);
        out.states = states;
        if (error) reject(error); else resolve();
      }
      function onReply(event) {
        var d = event.data;
        if (event.source !== window || !d || d.morvaTalvexReply !== 1) return;
        var at = now();
        if (d.op === 'hello') {
          if (started !== null) return;
          out.encoder = typeof Uint8Array.prototype.toBase64 === 'function' ? 'toBase64' : 'fromCharCode+btoa';
          started = now();
          window.postMessage({ morvaTalvex: 1, op: 'install', key: cfg.streamKey,
                               url: location.origin + cfg.streamFile, size: cfg.streamBytes, kind: null },
                             location.origin);
          return;
        }
        if (d.key !== cfg.streamKey) return;
        if (d.op === 'progress') {
          out.progressReplies = (out.progressReplies || 0) + 1;
          out.received = d.received;
          return;
        }
        if (d.op !== 'state') return;
        states.push(d.state);
        if (d.state === 'installing') {
          out.toInstallingMs = at - started;
        } else if (d.state === 'installed') {
          out.toInstalledMs = at - started;
          out.path = d.path;
          end(null);
        } else if (d.state === 'failed' || d.state === 'cancelled') {
          end(new Error('install ' + d.state + ': ' + d.reason));
        }
      }
      window.addEventListener('message', onReply);
      // Answered by the bridge when it runs on this page; nothing else starts the install.
      window.postMessage({ morvaTalvex: 1, op: 'hello' }, location.origin);
    });
  }

  if (location.pathname === cfg.streamPath) {
    settled(function () {
      guarded('stream', installStream);
    });
    return;
  }
  if (location.pathname === cfg.callsPath) {
    settled(async function () {
      var ok = await guarded('calls', async function (out) {
        await roundTrips(out);
        await bigArgument(out);
      });
      if (ok && cfg.streamBytes > 0) location.replace(cfg.streamPath + '?run=' + run);
    });
    return;
  }
  settled(async function () {
    await report('loaded', { firstScript: first, docStart: bare ? bare.docStart : null });
    var ok = await guarded('plain', async function (out) {
      await fetch(cfg.goPath + '?run=' + run, { cache: 'no-store' }).then(function (r) { return r.text(); });
      await roundTrips(out);
      delete out.times;
    });
    if (ok) location.replace(cfg.callsPath + '?run=' + run);
  });
})();
"""


def page_html(*, calls: int, warmup: int, big_chars: int, big_repeat: int, stream_bytes: int = 0,
              stream_timeout_s: float = 120.0) -> str:
    """The page served at PAGE_PATH, CALLS_PATH and STREAM_PATH (it acts on its
    path). With stream_bytes 0 the launch ends on the calls page."""
    config = {"command": ROUND_TRIP_COMMAND, "calls": calls, "warmup": warmup,
              "bigCommand": BIG_ARG_COMMAND, "bigChars": big_chars, "bigRepeat": big_repeat,
              "goPath": GO_PATH, "callsPath": CALLS_PATH, "streamPath": STREAM_PATH,
              "streamFile": STREAM_FILE_PATH, "streamKey": STREAM_KEY, "streamBytes": stream_bytes,
              "streamTimeoutMs": int(stream_timeout_s * 1000)}
    script = PAGE_JS.replace("__BENCH_CONFIG__", json.dumps(config).replace("</", "<\\/"))
    # The first script of the page stamps the time: it runs right after the
    # document-start scripts of either program.
    return ("<!doctype html>\n<html><head>"
            "<script>window.__benchFirstScript = Date.now();</script>"
            "<meta charset=\"utf-8\"><title>bench</title>"
            "<style>html,body{margin:0;background:#1e6b52;color:#fff;font-family:sans-serif}"
            "h1{font-size:48px;padding:60px}</style>"
            f"<script>{script}</script></head>"
            "<body><h1>bench page</h1></body></html>")
