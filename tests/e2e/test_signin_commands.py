"""The five sign-in commands from pages: mint and share deposit the page's
session as the shared record, state reports it, forget and forget_here sign
out everywhere; against the fake platform and the real Secret Service."""
import json
import os
import time

from fakeplatform import PANEL_PATH, Response, invoke_page, page, script_json
from signin_fixture import FakeSigninApi, SigninCase

CONSOLE = "https://console.morva.io"


def ok(value):
    return {"ok": True, "value": value}


def err(text):
    return {"ok": False, "error": text, "errorType": "string"}


class SigninCommandsTest(SigninCase):
    def run_calls(self, calls: list, url: str = CONSOLE + "/e2e/invoke", env: dict | None = None):
        """Opens a page at `url` that makes the calls in order; their results and the shell."""
        self.platform.add_page(url.split("morva.io", 1)[1], invoke_page(calls))
        results = self.invoke(calls, url=url, env=self.signin_env(env))
        return [r["result"] for r in results], self.last_shell

    def assert_next_start_uses(self, refresh_token: str) -> None:
        self.fresh_platform()
        self.api.refresh_mode = "ok"
        shell = self.launch_signin()
        self.wait_load(shell)
        refresh, = self.signin_requests("/api/auth/refresh")
        self.assertEqual(json.loads(refresh.body), {"refreshToken": refresh_token})
        self.assertEqual(self.webview_requests()[0].path, "/api/sso/session")
        self.assert_no_secret_in(shell.output())

    def test_mint_writes_the_record_that_the_next_start_uses(self):
        access = self.api.page_access_token("u-7")
        results, shell = self.run_calls([["morva_signin_state", {}], ["morva_signin_mint", {"access": access}],
                                         ["morva_signin_state", {}]])
        self.assertEqual(results, [ok({"signed_in": False}), ok(True), ok({"signed_in": True})])
        ticket, = self.signin_requests("/api/sso/ticket")
        self.assertEqual(ticket.header("authorization"), "Bearer " + access)
        session, = self.signin_requests("/api/sso/client-session")
        record = self.stored_record()
        self.assertEqual(record["user_id"], "u-7")
        self.assertEqual(self.api.accounts[record["refresh_token"]].user_id, "u-7")
        self.assertEqual(json.loads(session.body)["ticket"][:3], "tk-")
        self.assertIn("[morva-signin] mint: shared record written", self.signin_lines(shell))
        self.assert_no_secret_in(shell.output())
        self.stop(shell)
        self.assert_next_start_uses(record["refresh_token"])

    def test_share_writes_the_record_that_the_next_start_uses(self):
        # The start cannot refresh this record and leaves it as it is.
        self.store_record(self.api.account("u-old"))
        self.api.refresh_mode = "500"
        ticket = self.api.page_ticket("u-9")
        results, shell = self.run_calls([["morva_signin_share", {"ticket": ticket}]])
        self.assertEqual(results, [ok(True)])
        self.assertEqual(self.signin_requests("/api/sso/ticket"), [])
        record = self.stored_record()
        self.assertEqual(record["user_id"], "u-9", "the last writer wins")
        self.assertIn("[morva-signin] adopt: shared record written", self.signin_lines(shell))
        self.assert_no_secret_in(shell.output())
        self.stop(shell)
        self.assert_next_start_uses(record["refresh_token"])

    def test_a_failed_mint_or_share_leaves_the_old_record(self):
        api = FakeSigninApi
        text = self.store_record(self.api.account())
        self.api.refresh_mode = "500"   # the start leaves the record as it is
        calls = [["morva_signin_mint", {"access": " \t "}],
                 ["morva_signin_mint", {"access": "at-unknown-0123456789"}],
                 ["morva_signin_mint", {"access": api.DOWN_ACCESS}],
                 ["morva_signin_mint", {"access": api.SHORT_ACCESS}],
                 ["morva_signin_share", {"ticket": ""}],
                 ["morva_signin_share", {"ticket": "tk-unknown-0123456789"}],
                 ["morva_signin_share", {"ticket": api.DOWN_TICKET}],
                 ["morva_signin_share", {"ticket": api.USERLESS_TICKET}],
                 ["morva_signin_mint", {}],
                 ["morva_signin_state", {}]]
        results, shell = self.run_calls(calls)
        self.assertEqual(results[:8], [err("bad-token"), err("refused"), err("unavailable"), err("bad-reply"),
                                       err("bad-ticket"), err("refused"), err("unavailable"), err("bad-reply")])
        self.assertEqual(results[8]["ok"], False)
        self.assertIn("access", results[8]["error"], "the framework's own decoding error")
        self.assertEqual(results[9], ok({"signed_in": True}))
        self.assertEqual(self.stored_text(), text)
        self.assertEqual(len(self.signin_requests("/api/sso/ticket")), 3, "nothing sent for a blank token")
        self.assertEqual(len(self.signin_requests("/api/sso/client-session")), 3)
        self.assertEqual([line for line in self.signin_lines(shell) if not line.startswith("[morva-signin] start")],
                         ["[morva-signin] mint: bad-token", "[morva-signin] mint: refused",
                          "[morva-signin] mint: unavailable", "[morva-signin] mint: bad-reply",
                          "[morva-signin] adopt: bad-ticket", "[morva-signin] adopt: refused",
                          "[morva-signin] adopt: unavailable", "[morva-signin] adopt: bad-reply"])
        self.assert_no_secret_in(shell.output(), json.dumps(results))

    def test_without_a_secret_service_the_record_cannot_be_written(self):
        access = self.api.page_access_token()
        results, shell = self.run_calls([["morva_signin_mint", {"access": access}], ["morva_signin_state", {}]],
                                        env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
        self.assertEqual(results, [err("no-vault"), ok({"signed_in": False})])
        self.assertEqual(len(self.signin_requests("/api/sso/client-session")), 1)
        self.assertIn("[morva-signin] mint: no-vault", self.signin_lines(shell))
        self.assert_no_secret_in(shell.output())

    def test_forget_removes_the_record_and_tells_the_platform(self):
        refresh = self.api.account()
        # The shell starts without a record; the record is stored once its page is up.
        go = self.gate("/e2e/go")
        self.platform.add_page("/e2e/hold", page("hold", "hold", script=(
            "__e2e.ready(async function () { await __e2e.report('up', null);"
            " await (await fetch('/e2e/go')).text();"
            " var out = [await __e2e.invoke('morva_signin_forget', {}),"
            "            await __e2e.invoke('morva_signin_forget', {})];"
            " __e2e.report('forgot', out); });")))
        shell = self.launch_signin(CONSOLE + "/e2e/hold")
        self.platform.wait_report("up", "/e2e/hold", alive=shell.alive, timeout=30)
        self.store_record(refresh)
        go.set()
        rep = self.platform.wait_report("forgot", "/e2e/hold", alive=shell.alive, timeout=30)
        self.assertEqual(rep.data, [ok(True), ok(False)])
        logout, = self.signin_requests("/api/auth/logout")
        self.assertEqual(logout.body, b'{"everywhere":true,"refreshToken":"' + refresh.encode() + b'"}')
        self.assertIsNone(self.stored_text())
        self.assertGreater(self.marker(), 0)
        lines = self.signin_lines(shell)
        self.assertIn("[morva-signin] forget: record removed", lines)
        self.assertIn("[morva-signin] forget: no record", lines)
        self.assert_no_secret_in(shell.output())

    def test_pages_other_than_the_own_page_get_no(self):
        calls = [["morva_signin_state", {}], ["morva_signin_mint", {"access": self.api.page_access_token()}],
                 ["morva_signin_share", {"ticket": self.api.page_ticket()}], ["morva_signin_forget_here", {}]]
        results, _shell = self.run_calls(calls, url="https://a.morva.io/e2e/other")
        self.assertEqual(results, [err("no")] * 4)
        self.assertEqual(self.signin_requests(), [])
        self.assertIsNone(self.marker())

    def test_switched_off_the_commands_answer_false_and_forget_here_still_resets(self):
        text = self.store_record(self.api.account())
        served = []

        def once(_req):
            body = page("after", "after") if served else invoke_page([
                ["morva_signin_mint", {"access": self.api.page_access_token()}],
                ["morva_signin_share", {"ticket": self.api.page_ticket()}],
                ["morva_signin_state", {}], ["morva_signin_forget", {}], ["morva_signin_forget_here", {}]])
            served.append(1)
            return Response(body=body, headers=[("Set-Cookie", "mv_off=1; Secure; Path=/; Max-Age=600")])
        self.platform.add_page("/e2e/off", handler=once)
        shell = self.launch_signin(CONSOLE + "/e2e/off", env={"MORVA_SHARED_SIGNIN": "0"})
        rep = self.platform.wait_report("invoke", "/e2e/off", alive=shell.alive, timeout=30)
        self.assertEqual([r["result"] for r in rep.data],
                         [ok(False), ok(False), ok({"signed_in": False}), ok(False), ok(False)])
        panel = self.wait_load(shell, PANEL_PATH, timeout=10)
        self.assertEqual(panel.data["cookie"], "", "forget_here cleared the page's data")
        self.assertEqual(self.signin_requests(), [])
        self.assertEqual(self.stored_text(), text)
        self.assertIsNone(self.marker())

    def test_twenty_mints_waiting_for_the_lock_hold_up_no_other_command(self):
        access = self.api.page_access_token()
        go = self.gate("/e2e/go")
        script = ("__e2e.ready(async function () { await __e2e.report('up', null);"
                  " await (await fetch('/e2e/go')).text();"
                  " var t0 = performance.now(); function since() { return performance.now() - t0; }"
                  " var mints = [];"
                  " for (var i = 0; i < 20; i++) mints.push(__e2e.invoke('morva_signin_mint', {access: "
                  + script_json(access) + "}).then(function (r) { return {r: r, at: since()}; }));"
                  " var forget = __e2e.invoke('morva_signin_forget_here', {});"
                  " await new Promise(function (done) { setTimeout(done, 300); });"
                  " var ctl = await __e2e.invoke('morva_window_ctl', {op: 'front'}); var ctlAt = since();"
                  " var ready = await __e2e.invoke('morva_app_ready', {}); var readyAt = since();"
                  " var done = await Promise.all(mints);"
                  " __e2e.report('lock', {ctl: ctl, ctlAt: ctlAt, ready: ready, readyAt: readyAt, mints: done,"
                  "                       forget: await forget}); });")
        self.platform.add_page("/e2e/lock", page("lock", "lock", script=script))
        shell = self.launch_signin(CONSOLE + "/e2e/lock")
        self.platform.wait_report("up", "/e2e/lock", alive=shell.alive, timeout=30)
        self.hold_device_lock(5.0)
        go.set()
        rep = self.platform.wait_report("lock", "/e2e/lock", alive=shell.alive, timeout=30).data

        self.assertEqual((rep["ctl"], rep["ready"]), (ok(None), ok(None)))
        first_mint = min(m["at"] for m in rep["mints"])
        self.assertLess(rep["readyAt"], first_mint, "both answered while every mint still waited")
        self.assertGreaterEqual(first_mint, 2900, "the mints waited for the lock")
        self.assertEqual([m["r"] for m in rep["mints"]], [err("busy")] * 20)
        self.assertEqual(rep["forget"], err("busy"))
        self.assertEqual(self.signin_requests(), [])
        self.assertEqual(self.signin_lines(shell).count("[morva-signin] mint: busy"), 20)
        self.assertIn("[morva-signin] forget: busy", self.signin_lines(shell))
        self.assertEqual(len(self.platform.reports("load", "/e2e/lock")), 1, "a failed forget_here resets nothing")
