"""What the shared sign-in tests share: a fake of the platform's sign-in API
with its state, the record in the run's real Secret Service, a sign-in
directory of the test's own, and a check that no secret reaches any output.

    class MyTest(SigninCase):
        def test_x(self):
            self.store_record("rt-0123456789abcdef")
            shell = self.launch_signin("https://console.morva.io/app/market")
"""
from __future__ import annotations

import dataclasses
import json
import os
import secrets
import subprocess
import threading
import time
import urllib.parse

from e2ecase import ShellTestCase
from fakeplatform import Request, Response

SERVICE = "io.morva.desktop.signin"
SIGNIN_UA = "MorvaDesktop-Signin/0.1.0"
API_PATHS = ("/api/sso/ticket", "/api/sso/client-session", "/api/auth/refresh", "/api/auth/logout")
HANDOFF_PATH = "/api/sso/session"
SESSION_COOKIE = "mv_web"
COOKIE_ATTRS = "; Secure; Path=/; Max-Age=86400; SameSite=Lax"


def json_reply(value, status: int = 200) -> Response:
    return Response(status, json.dumps(value), "application/json")


@dataclasses.dataclass
class Account:
    user_id: str
    refresh_token: str       # the one that is valid now; rotated by every refresh


class FakeSigninApi:
    """The four sign-in calls and the hand-off page. Tokens are random and
    remembered, so a test can tell which one went where; every secret handed
    out or accepted is in `secrets`.

    Modes a test may set: `refresh_mode` ("ok", "refuse", "drop", "500"),
    `ticket_mode` ("ok", "refuse", "500", "short"). Whatever the modes, the
    access token DOWN_ACCESS gets a 500 and SHORT_ACCESS a 3-byte ticket; the
    ticket DOWN_TICKET gets a 500 and USERLESS_TICKET a session without a user."""

    DOWN_ACCESS = "at-down-0123456789"
    SHORT_ACCESS = "at-short-0123456789"
    DOWN_TICKET = "tk-down-0123456789"
    USERLESS_TICKET = "tk-userless-0123456789"

    def __init__(self):
        self._lock = threading.Lock()
        self.refresh_mode = "ok"
        self.ticket_mode = "ok"
        self.accounts: dict[str, Account] = {}      # refresh token -> account
        self.access: dict[str, str] = {}            # access token -> user id
        self.tickets: dict[str, str] = {}           # unused ticket -> user id
        self.secrets: set[str] = {self.DOWN_ACCESS, self.SHORT_ACCESS, self.DOWN_TICKET, self.USERLESS_TICKET}
        self.logged_out: list[str] = []             # refresh tokens, in order

    def _new(self, prefix: str) -> str:
        value = prefix + secrets.token_urlsafe(18)
        self.secrets.add(value)
        return value

    # ---- what a test hands out ------------------------------------------------------
    def account(self, user_id: str = "u-42") -> str:
        """A fresh refresh token of `user_id` that the platform accepts."""
        with self._lock:
            token = self._new("rt-")
            self.accounts[token] = Account(user_id, token)
            return token

    def page_access_token(self, user_id: str = "u-42") -> str:
        """An access token as the page would have it after its own sign-in."""
        with self._lock:
            token = self._new("at-page-")
            self.access[token] = user_id
            return token

    def page_ticket(self, user_id: str = "u-42") -> str:
        """A one-time ticket as the page would have it."""
        with self._lock:
            ticket = self._new("tk-page-")
            self.tickets[ticket] = user_id
            return ticket

    # ---- handlers ----------------------------------------------------------------------
    def install(self, platform) -> None:
        platform.add_page("/api/auth/refresh", handler=self._refresh)
        platform.add_page("/api/sso/ticket", handler=self._ticket)
        platform.add_page("/api/sso/client-session", handler=self._client_session)
        platform.add_page("/api/auth/logout", handler=self._logout)
        platform.add_page(HANDOFF_PATH, handler=self._handoff)

    @staticmethod
    def _body(req: Request) -> dict:
        try:
            value = json.loads(req.body.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            return {}
        return value if isinstance(value, dict) else {}

    def _refresh(self, req: Request) -> Response:
        if self.refresh_mode == "drop":
            return Response(drop=True)
        if self.refresh_mode == "refuse":
            return json_reply({"error": "refresh token revoked"}, 403)
        if self.refresh_mode == "500":
            return json_reply({"error": "down"}, 500)
        with self._lock:
            account = self.accounts.pop(str(self._body(req).get("refreshToken")), None)
            if account is None:
                return json_reply({"error": "unknown refresh token"}, 401)
            account.refresh_token = self._new("rt-")
            self.accounts[account.refresh_token] = account
            access = self._new("at-")
            self.access[access] = account.user_id
            return json_reply({"token": access, "refreshToken": account.refresh_token})

    def _ticket(self, req: Request) -> Response:
        if self.ticket_mode == "refuse":
            return json_reply({"error": "no"}, 401)
        if self.ticket_mode == "500":
            return json_reply({"error": "down"}, 500)
        if self.ticket_mode == "short":
            return json_reply({"ticket": "abc"})
        auth = req.header("authorization") or ""
        if auth == "Bearer " + self.DOWN_ACCESS:
            return json_reply({"error": "down"}, 500)
        if auth == "Bearer " + self.SHORT_ACCESS:
            return json_reply({"ticket": "abc"})
        with self._lock:
            user = self.access.get(auth[len("Bearer "):]) if auth.startswith("Bearer ") else None
            if user is None or self._body(req) != {"panel": "kivo-desktop"}:
                return json_reply({"error": "unauthorized"}, 401)
            ticket = self._new("tk-")
            self.tickets[ticket] = user
            return json_reply({"ticket": ticket})

    def _client_session(self, req: Request) -> Response:
        ticket = str(self._body(req).get("ticket"))
        if ticket == self.DOWN_TICKET:
            return json_reply({"error": "down"}, 503)
        if ticket == self.USERLESS_TICKET:
            return json_reply({"token": "x", "refreshToken": "rt-0123456789abcdef"})
        with self._lock:
            user = self.tickets.pop(ticket, None)
            if user is None:
                return json_reply({"error": "bad ticket"}, 401)
            refresh = self._new("rt-")
            self.accounts[refresh] = Account(user, refresh)
            return json_reply({"user": {"id": user, "name": "E2E"}, "token": self._new("at-"),
                               "refreshToken": refresh})

    def _logout(self, req: Request) -> Response:
        with self._lock:
            token = str(self._body(req).get("refreshToken"))
            self.logged_out.append(token)
            self.accounts.pop(token, None)
        return Response(204, b"", "text/plain")

    def _handoff(self, req: Request) -> Response:
        query = urllib.parse.parse_qs(req.query)
        ticket = (query.get("ticket") or [""])[0]
        nxt = (query.get("next") or ["/"])[0]
        with self._lock:
            user = self.tickets.pop(ticket, None)
            if user is None:
                return Response(401, "<!doctype html><title>bad ticket</title>bad ticket")
            sid = self._new("sid-")
        return Response(302, b"", "text/plain", headers=[
            ("Location", nxt), ("Set-Cookie", f"{SESSION_COOKIE}={sid}{COOKIE_ATTRS}")])


class SigninCase(ShellTestCase):
    """Shared sign-in on, a sign-in directory of this test's own, the record
    cleared before and after, and the sign-in API of the fake platform."""

    def setUp(self):
        super().setUp()
        self.signin_dir = self.case_dir("signin")
        os.makedirs(self.signin_dir, mode=0o700, exist_ok=True)
        for name in os.listdir(self.signin_dir):
            os.unlink(os.path.join(self.signin_dir, name))
        self.api = FakeSigninApi()
        self.api.install(self.platform)
        self.clear_record()
        self.addCleanup(self.clear_record)

    def fresh_platform(self) -> None:
        """Forgets the requests, reports and pages so far; the sign-in API
        keeps its state."""
        self.platform.reset()
        self.api.install(self.platform)

    def gate(self, path: str) -> threading.Event:
        """A path whose answer waits until the returned event is set (at most 30 s)."""
        opened = threading.Event()

        def handler(_req):
            opened.wait(30)
            return Response(body="open", content_type="text/plain")
        self.platform.add_page(path, handler=handler)
        self.addCleanup(opened.set)
        return opened

    # ---- environment -------------------------------------------------------------------
    def signin_env(self, extra: dict | None = None) -> dict:
        env = {"MORVA_SHARED_SIGNIN": None, "MORVA_SIGNIN_DIR": self.signin_dir}
        env.update(extra or {})
        return env

    def launch_signin(self, *args: str, env: dict | None = None):
        return self.launch(*args, env=self.signin_env(env))

    def run_binary(self, *flags: str, env: dict | None = None) -> subprocess.CompletedProcess:
        return subprocess.run([self.ctx.binary, *flags], env=self.shell_env(self.signin_env(env)),
                              capture_output=True, text=True, timeout=30)

    # ---- the record in the Secret Service --------------------------------------------------
    def _secret_tool(self, *args: str, stdin: str | None = None) -> subprocess.CompletedProcess:
        return subprocess.run(["secret-tool", *args], input=stdin, text=True, timeout=20, check=False,
                              env=self.shell_env(self.signin_env()), capture_output=True)

    def clear_record(self) -> None:
        self._secret_tool("clear", "service", SERVICE, "username", "shared")

    def store_text(self, text: str) -> None:
        out = self._secret_tool("store", "--label=e2e", "service", SERVICE, "username", "shared", stdin=text)
        self.assertEqual(out.returncode, 0, out.stderr)

    def store_record(self, refresh_token: str, user_id: str = "u-42", updated_at: int = 1767225600000) -> str:
        text = json.dumps({"v": 1, "user_id": user_id, "refresh_token": refresh_token, "updated_at": updated_at},
                          separators=(",", ":"))
        self.store_text(text)
        return text

    def stored_text(self) -> str | None:
        out = self._secret_tool("lookup", "service", SERVICE, "username", "shared")
        return out.stdout if out.returncode == 0 and out.stdout else None

    def stored_record(self) -> dict | None:
        text = self.stored_text()
        return json.loads(text) if text else None

    # ---- the sign-in directory ----------------------------------------------------------------
    def marker(self) -> int | None:
        try:
            with open(os.path.join(self.signin_dir, "signed-out-at"), encoding="ascii") as f:
                return int(f.read().strip())
        except FileNotFoundError:
            return None

    def hold_device_lock(self, seconds: float) -> threading.Thread:
        """Another program holds the device lock for `seconds` (plain protocol:
        exclusive create, remove when done); the thread has taken it on return."""
        path = os.path.join(self.signin_dir, "device.lock")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, f"{os.getpid()}\n".encode())
        os.close(fd)

        def release():
            time.sleep(seconds)
            os.unlink(path)
        holder = threading.Thread(target=release, daemon=True)
        holder.start()
        self.addCleanup(holder.join)
        return holder

    # ---- what the platform saw ------------------------------------------------------------------
    def webview_requests(self, path: str | None = None) -> list[Request]:
        """Requests not made by the sign-in client (the pages, their reports excluded)."""
        return [r for r in self.platform.requests(path) if r.header("user-agent") != SIGNIN_UA]

    def signin_requests(self, path: str | None = None) -> list[Request]:
        return [r for r in self.platform.requests(path) if r.header("user-agent") == SIGNIN_UA]

    def assert_no_secret_in(self, *texts: str) -> None:
        """No token, ticket or refresh token the platform handed out or accepted."""
        for text in texts:
            for secret in self.api.secrets:
                self.assertNotIn(secret, text, "a secret appears in an output")

    def signin_lines(self, shell) -> list[str]:
        return [line for line in shell.output().splitlines() if line.startswith("[morva-signin] ")]

    def wait_line(self, shell, line: str, timeout: float = 20.0) -> None:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if line in self.signin_lines(shell):
                return
            if not shell.alive():
                break
            time.sleep(0.05)
        self.fail(f"no line {line!r} within {timeout} s; output:\n{shell.output()[-3000:]}")
