"""The fake platform: HTTPS on 127.0.0.1 (ports 443 and 8443) for every host
name the run's hosts file maps there (console.morva.io, a.morva.io, other.test...).

Tests register pages per path (optionally per host); pages built with `page()`
carry a small script (`window.__e2e`) that posts what the page sees to
POST /__report. Every request is logged (method, host, path, headers).
"""
from __future__ import annotations

import dataclasses
import http.server
import json
import ssl
import threading
import time
import urllib.parse
from typing import Callable, Iterable

PANEL_PATH = "/app/market"
REPORT_PATH = "/__report"
PANEL_HEADING = "Market panel (fake platform)"

# The script every page built by page() carries, inline, before anything else.
# window.__e2e:
#   snapshot()            -> what the page sees (href, referrer, panelUrl, bootLang, cookie, ...)
#   report(kind, data)    -> POST {kind, href, data} to /__report (returns a promise)
#   invoke(cmd, args)     -> promise of {ok: true, value} | {ok: false, error, errorType}
#                            through window.__WEBHOST__.core.invoke
#   ready(fn)             -> fn after DOMContentLoaded
#   painted(fn)           -> fn after load and two animation frames
E2E_JS = r"""
(function () {
  'use strict';
  var E = {};
  function typeOf(name) { try { return typeof window[name]; } catch (e) { return 'throws'; } }
  E.snapshot = function () {
    var host = window.__WEBHOST__;
    return {
      href: location.href,
      origin: location.origin,
      referrer: document.referrer,
      title: document.title,
      cookie: document.cookie,
      topFrame: window.top === window,
      hasPanelUrl: Object.prototype.hasOwnProperty.call(window, '__MV_PANEL_URL'),
      panelUrl: window.__MV_PANEL_URL,
      hasBootLang: Object.prototype.hasOwnProperty.call(window, '__MV_BOOT_LANG'),
      bootLang: window.__MV_BOOT_LANG,
      types: {
        __MV_PANEL_URL: typeOf('__MV_PANEL_URL'),
        __MV_BOOT_LANG: typeOf('__MV_BOOT_LANG'),
        __WEBHOST__: typeOf('__WEBHOST__'),
        __WEBHOST_invoke: (host && host.core) ? typeof host.core.invoke : 'undefined',
        __MORVA_DESKTOP__: typeOf('__MORVA_DESKTOP__'),
        __MORVA_DESKTOP_BRIDGE_INSTALLED__: typeOf('__MORVA_DESKTOP_BRIDGE_INSTALLED__'),
        __MV_SCOPE_GUARD__: typeOf('__MV_SCOPE_GUARD__'),
        __mvScopeTarget: typeOf('__mvScopeTarget')
      },
      userAgent: navigator.userAgent
    };
  };
  E.report = function (kind, data) {
    var body = JSON.stringify({ kind: kind, href: location.href, data: data === undefined ? null : data });
    try {
      return fetch('/__report', { method: 'POST', body: body, keepalive: true,
                                  headers: { 'Content-Type': 'text/plain' } })
        .then(function () { return true; }, function () { return false; });
    } catch (e) { return Promise.resolve(false); }
  };
  E.invoke = function (cmd, args) {
    try {
      var host = window.__WEBHOST__;
      if (!host || !host.core || typeof host.core.invoke !== 'function')
        return Promise.resolve({ ok: false, error: 'no __WEBHOST__.core.invoke', errorType: 'missing' });
      return Promise.resolve(host.core.invoke(cmd, args)).then(
        function (v) { return { ok: true, value: v === undefined ? null : v }; },
        function (e) {
          return { ok: false, errorType: typeof e,
                   error: typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e) };
        });
    } catch (e) {
      return Promise.resolve({ ok: false, error: String(e), errorType: 'throw' });
    }
  };
  E.ready = function (fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn);
    else fn();
  };
  E.painted = function (fn) {
    function frames() { requestAnimationFrame(function () { requestAnimationFrame(fn); }); }
    if (document.readyState === 'complete') frames(); else window.addEventListener('load', frames);
  };
  window.__e2e = E;
})();
"""

AUTO_REPORT_JS = r"""
__e2e.ready(function () { __e2e.report('load', __e2e.snapshot()); });
__e2e.painted(function () { __e2e.report('painted', { href: location.href }); });
"""


def page(title: str, body_html: str = "", script: str = "", *, auto_report: bool = True,
         style: str = "") -> str:
    """An HTML page with the e2e script. With auto_report it posts a 'load' report
    (data = __e2e.snapshot()) at DOMContentLoaded and a 'painted' report after
    load plus two animation frames. `script` runs after that (inline, at parse time)."""
    auto = AUTO_REPORT_JS if auto_report else ""
    return ("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
            f"<title>{title}</title>"
            f"<style>{style}</style>"
            f"<script>{E2E_JS}\n{auto}\n{script}</script></head>"
            f"<body>{body_html}</body></html>")


def script_json(value) -> str:
    """A value as JSON text that is safe inside an inline <script>."""
    return (json.dumps(value, ensure_ascii=False).replace("</", "<\\/")
            .replace("\u2028", "\\u2028").replace("\u2029", "\\u2029"))


def invoke_page(calls: list, title: str = "invoke") -> str:
    """A page that, after DOMContentLoaded, calls each [command, args] in order through
    window.__WEBHOST__.core.invoke and posts one report of kind 'invoke' whose data is
    [{"cmd", "args", "result": {"ok": true, "value"} | {"ok": false, "error", "errorType"}}, ...]."""
    script = ("(function () { var calls = " + script_json([list(c) for c in calls]) + ";"
              "__e2e.ready(async function () { var out = [];"
              " for (var i = 0; i < calls.length; i++) {"
              "  var r = await __e2e.invoke(calls[i][0], calls[i][1]);"
              "  out.push({ cmd: calls[i][0], args: calls[i][1], result: r }); }"
              " __e2e.report('invoke', out); }); })();")
    return page(title, f"<h1>{title}</h1>", script)


PANEL_STYLE = ("html,body{margin:0;height:100%;background:#1e6b52;color:#fff;font-family:sans-serif}"
               "h1{font-size:72px;margin:0;padding:80px 60px}"
               "p{font-size:28px;margin:0 60px}")


def panel_page() -> str:
    return page("fake platform: market panel",
                f"<h1>{PANEL_HEADING}</h1><p>served by the e2e fake platform</p>",
                style=PANEL_STYLE)


@dataclasses.dataclass
class Request:
    """One request as the fake platform saw it."""
    method: str
    host: str            # Host header without the port, lower-case
    port: int            # the port the server listened on
    path: str            # path without the query
    query: str           # raw query text (after "?"), "" when none
    target: str          # the request target as sent
    headers: dict        # header name (lower-case) -> value (last one wins)
    body: bytes
    time: float

    def header(self, name: str, default: str | None = None) -> str | None:
        return self.headers.get(name.lower(), default)


@dataclasses.dataclass
class Response:
    status: int = 200
    body: bytes | str = b""
    content_type: str = "text/html; charset=utf-8"
    headers: list = dataclasses.field(default_factory=list)   # [(name, value), ...]
    drop: bool = False   # close the connection without any answer


@dataclasses.dataclass
class Report:
    """One POST /__report from a page."""
    kind: str
    href: str
    data: object
    path: str            # path of href
    host: str            # host of href
    request: Request
    seq: int


Handler = Callable[[Request], Response]


class _TLSServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, addr, platform: "FakePlatform", context: ssl.SSLContext):
        self.platform = platform
        self.tls_context = context
        super().__init__(addr, _RequestHandler)

    def handle_error(self, request, client_address):
        # A client that goes away mid-answer (a shell stopped by the test) is no failure.
        import traceback
        self.platform._log(f"connection from {client_address}: {traceback.format_exc().splitlines()[-1]}")

    def finish_request(self, request, client_address):
        # Runs on the handler thread: the TLS handshake never blocks the accept loop.
        request.settimeout(30)
        try:
            tls = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.platform._log(f"TLS handshake from {client_address} failed: {e}")
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            try:
                tls.close()
            except OSError:
                pass


class _RequestHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server: _TLSServer

    def log_message(self, fmt, *args):  # into the platform log, not stderr
        self.server.platform._log("%s %s" % (self.address_string(), fmt % args))

    def _handle(self):
        platform = self.server.platform
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        target = self.path
        path, _, query = target.partition("?")
        path = path.split("#", 1)[0]
        host = (self.headers.get("Host") or "").lower()
        if host.startswith("["):
            host = host.split("]", 1)[0] + "]"
        else:
            host = host.split(":", 1)[0]
        req = Request(self.command, host, self.server.server_address[1], path, query, target,
                      {k.lower(): v for k, v in self.headers.items()}, body, time.time())
        resp = platform._dispatch(req)
        if resp.drop:
            self.close_connection = True
            return
        payload = resp.body.encode("utf-8") if isinstance(resp.body, str) else resp.body
        self.send_response(resp.status)
        self.send_header("Content-Type", resp.content_type)
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Cache-Control", "no-store")
        names = {n.lower() for n, _ in resp.headers}
        if "access-control-allow-origin" not in names:
            self.send_header("Access-Control-Allow-Origin", "*")
        for name, value in resp.headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _handle


class FakePlatform:
    def __init__(self, cert: str, key: str, log_path: str, ports: Iterable[int] = (443, 8443)):
        self._ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self._ctx.load_cert_chain(cert, key)
        self._ports = tuple(ports)
        self._servers: list[_TLSServer] = []
        self._threads: list[threading.Thread] = []
        self._lock = threading.Condition()
        self._pages: dict[tuple[str | None, str], Handler] = {}
        self._defaults: dict[tuple[str | None, str], Handler] = {}
        self._requests: list[Request] = []
        self._reports: list[Report] = []
        self._seq = 0
        self._log_file = open(log_path, "a", encoding="utf-8", buffering=1)
        self._defaults[(None, PANEL_PATH)] = self._static(Response(body=panel_page()))

    # ---- lifecycle ---------------------------------------------------------
    def start(self) -> None:
        for port in self._ports:
            srv = _TLSServer(("127.0.0.1", port), self, self._ctx)
            t = threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2},
                                 name=f"fake-platform-{port}", daemon=True)
            t.start()
            self._servers.append(srv)
            self._threads.append(t)

    def stop(self) -> None:
        for srv in self._servers:
            srv.shutdown()
            srv.server_close()
        for t in self._threads:
            t.join(timeout=5)
        self._servers.clear()
        self._threads.clear()
        self._log_file.close()

    def reset(self) -> None:
        """Forget the pages, requests and reports of the previous test (default pages stay)."""
        with self._lock:
            self._pages.clear()
            self._requests.clear()
            self._reports.clear()

    # ---- pages ---------------------------------------------------------------
    @staticmethod
    def _static(resp: Response) -> Handler:
        return lambda _req: resp

    def add_page(self, path: str, html: str | bytes | None = None, *, host: str | None = None,
                 status: int = 200, headers: list | None = None,
                 content_type: str = "text/html; charset=utf-8",
                 handler: Handler | None = None) -> None:
        """Serve `html` (or whatever `handler(Request) -> Response` returns) at `path`
        (the query is ignored), for every host or only for `host`."""
        if handler is None:
            handler = self._static(Response(status, html if html is not None else b"",
                                            content_type, list(headers or [])))
        with self._lock:
            self._pages[(host.lower() if host else None, path)] = handler

    def _dispatch(self, req: Request) -> Response:
        if req.path == REPORT_PATH and req.method == "POST":
            self._add_report(req)
            return Response(200, b"{}", "application/json")
        with self._lock:
            self._requests.append(req)
            self._lock.notify_all()
            handler = (self._pages.get((req.host, req.path)) or self._pages.get((None, req.path))
                       or self._defaults.get((req.host, req.path))
                       or self._defaults.get((None, req.path)))
        if handler is None:
            return Response(404, "<!doctype html><title>404</title>not found")
        try:
            return handler(req)
        except Exception as e:  # a broken test handler must not kill the server thread
            self._log(f"handler for {req.path} raised {e!r}")
            return Response(500, f"handler error: {e!r}", "text/plain; charset=utf-8")

    def _add_report(self, req: Request) -> None:
        try:
            msg = json.loads(req.body.decode("utf-8"))
            kind, href, data = str(msg.get("kind")), str(msg.get("href")), msg.get("data")
        except (ValueError, AttributeError, UnicodeDecodeError) as e:
            self._log(f"bad report body {req.body[:200]!r}: {e}")
            return
        parts = urllib.parse.urlsplit(href)
        with self._lock:
            self._seq += 1
            rep = Report(kind, href, data, parts.path, (parts.hostname or ""), req, self._seq)
            self._reports.append(rep)
            self._lock.notify_all()
        self._log(f"report #{rep.seq} {kind} from {href}: {json.dumps(data, ensure_ascii=False)[:2000]}")

    # ---- what was seen -------------------------------------------------------------
    def requests(self, path: str | None = None, host: str | None = None) -> list[Request]:
        with self._lock:
            return [r for r in self._requests
                    if (path is None or r.path == path) and (host is None or r.host == host)]

    def reports(self, kind: str | None = None, path: str | None = None) -> list[Report]:
        with self._lock:
            return [r for r in self._reports
                    if (kind is None or r.kind == kind) and (path is None or r.path == path)]

    def wait_report(self, kind: str | None = "load", path: str | None = None, *,
                    where: Callable[[Report], bool] | None = None, timeout: float = 20.0,
                    alive: Callable[[], bool] | None = None, after_seq: int = 0) -> Report:
        """First report (seq > after_seq) matching kind, path and `where`; waits at most
        `timeout` s. `alive` (e.g. shell.alive) is polled so a dead shell fails fast."""
        def match(r: Report) -> bool:
            return (r.seq > after_seq and (kind is None or r.kind == kind)
                    and (path is None or r.path == path) and (where is None or where(r)))
        return self._wait(lambda: next((r for r in self._reports if match(r)), None),
                          timeout, alive, f"report kind={kind!r} path={path!r}")

    def wait_request(self, path: str, *, host: str | None = None, timeout: float = 20.0,
                     alive: Callable[[], bool] | None = None) -> Request:
        return self._wait(lambda: next((r for r in self._requests if r.path == path
                                        and (host is None or r.host == host)), None),
                          timeout, alive, f"request for {path!r}")

    def _wait(self, find, timeout, alive, what):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = find()
                if found is not None:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [f"{r.kind} {r.href}" for r in self._reports][-10:]
                    raise AssertionError(f"timed out after {timeout:.0f}s waiting for {what}; "
                                         f"reports so far: {seen}; requests so far: "
                                         f"{[r.host + r.target for r in self._requests][-10:]}")
                if alive is not None and not alive():
                    self._lock.release()
                    try:  # the last report may still be on its way
                        time.sleep(0.3)
                    finally:
                        self._lock.acquire()
                    found = find()
                    if found is not None:
                        return found
                    raise AssertionError(f"the shell exited while waiting for {what}")
                self._lock.wait(min(left, 0.2))

    def _log(self, line: str) -> None:
        try:
            self._log_file.write(f"{time.strftime('%H:%M:%S')} {line}\n")
        except ValueError:
            pass
