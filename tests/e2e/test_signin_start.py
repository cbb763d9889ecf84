"""The sign-in start: a stored shared record becomes the main window's session
through the hand-off address, or the window opens on its start address and the
page signs in by itself; against the fake platform and the real Secret Service."""
import os
import time
import urllib.parse

from e2ecase import PANEL_URL
from fakeplatform import PANEL_PATH
from signin_fixture import HANDOFF_PATH, SESSION_COOKIE, SigninCase


class SigninStartTest(SigninCase):
    def test_a_stored_record_opens_the_window_on_the_hand_off_address(self):
        old = self.api.account("u-42")
        self.store_record(old)
        shell = self.launch_signin()
        rep = self.wait_load(shell)

        # The start's calls: refresh with the stored token, then a ticket with the new access token.
        refresh, = self.signin_requests("/api/auth/refresh")
        self.assertEqual(refresh.method, "POST")
        self.assertEqual(refresh.body, b'{"refreshToken":"' + old.encode() + b'"}')
        self.assertEqual(refresh.header("content-type"), "application/json")
        ticket, = self.signin_requests("/api/sso/ticket")
        self.assertEqual(ticket.body, b'{"panel":"kivo-desktop"}')
        access = ticket.header("authorization")[len("Bearer "):]
        self.assertEqual(self.api.access.get(access), "u-42")
        self.assertLess(refresh.time, ticket.time)

        # The rotated refresh token is stored, for the same user, stamped anew.
        record = self.stored_record()
        self.assertEqual(record["user_id"], "u-42")
        self.assertNotEqual(record["refresh_token"], old)
        self.assertEqual(self.api.accounts[record["refresh_token"]].user_id, "u-42")
        self.assertGreater(record["updated_at"], 1767225600000)
        self.assertEqual(list(record), ["v", "user_id", "refresh_token", "updated_at"])

        # The main window's very first request is the hand-off address.
        first = self.webview_requests()[0]
        self.assertEqual(first.path, HANDOFF_PATH)
        query = urllib.parse.parse_qs(first.query)
        self.assertEqual(query["next"], ["/app/market?standalone=1&sv=1.0.0.12"])
        self.assertNotIn(query["ticket"][0], self.api.tickets, "the ticket was used by the hand-off")
        self.assertIn(f"{SESSION_COOKIE}=sid-", rep.data["cookie"])
        self.assertEqual(rep.data["panelUrl"], PANEL_URL, "__MV_PANEL_URL is the start address")
        self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: shared session \u2192 ticket hand-off"])
        self.assertFalse(os.path.exists(os.path.join(self.signin_dir, "device.lock")), "the lock was released")
        self.assert_no_secret_in(shell.output())

    def test_a_refused_refresh_deletes_the_record(self):
        self.store_record(self.api.account())
        self.api.refresh_mode = "refuse"
        shell = self.launch_signin()
        self.wait_load(shell)
        self.assertEqual(self.webview_requests()[0].path, PANEL_PATH)
        self.assertIsNone(self.stored_text())
        self.assertEqual(self.signin_requests("/api/sso/ticket"), [])
        self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: own sign-in (refused)"])
        self.assertIsNone(self.marker(), "deleting a refused record is no sign-out")
        self.assert_no_secret_in(shell.output())

    def test_an_unreachable_or_failing_platform_keeps_the_record(self):
        text = self.store_record(self.api.account())
        for mode in ("drop", "500"):
            with self.subTest(mode):
                self.fresh_platform()
                self.api.refresh_mode = mode
                shell = self.launch_signin()
                self.wait_load(shell)
                self.assertEqual(len(self.signin_requests("/api/auth/refresh")), 1)
                self.assertEqual(self.webview_requests()[0].path, PANEL_PATH)
                self.assertEqual(self.stored_text(), text)
                self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: own sign-in (offline)"])
                self.stop(shell)

    def test_a_ticket_refused_after_the_rotation_deletes_the_rotated_record(self):
        self.store_record(self.api.account())
        self.api.ticket_mode = "refuse"
        shell = self.launch_signin()
        self.wait_load(shell)
        self.assertEqual(len(self.signin_requests("/api/auth/refresh")), 1)
        self.assertIsNone(self.stored_text())
        self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: own sign-in (refused)"])

    def test_a_lock_held_elsewhere_past_three_seconds_gives_busy(self):
        text = self.store_record(self.api.account())
        self.hold_device_lock(4.5)
        started = time.monotonic()
        shell = self.launch_signin()
        self.wait_load(shell)
        self.assertGreaterEqual(time.monotonic() - started, 3.0)
        self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: own sign-in (busy)"])
        self.assertEqual(self.signin_requests(), [])
        self.assertEqual(self.stored_text(), text)
        self.assertTrue(os.path.exists(os.path.join(self.signin_dir, "device.lock")),
                        "another program's lock is left alone")

    def test_no_record_and_no_secret_service(self):
        shell = self.launch_signin()
        self.wait_load(shell)
        self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: own sign-in (no-record)"])
        self.stop(shell)

        self.fresh_platform()
        self.store_text('{"v":2,"user_id":"u","refresh_token":"rt-0123456789abcdef"}')
        shell = self.launch_signin()
        self.wait_load(shell)
        self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: own sign-in (no-record)"])
        self.stop(shell)

        self.fresh_platform()
        shell = self.launch_signin(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
        self.wait_load(shell)
        self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: own sign-in (no-vault)"])
        self.assertEqual(self.signin_requests(), [])

    def test_switched_off_nothing_is_called(self):
        text = self.store_record(self.api.account())
        for value in ("0", " 0\n"):
            with self.subTest(value=value):
                self.fresh_platform()
                shell = self.launch_signin(env={"MORVA_SHARED_SIGNIN": value})
                self.wait_load(shell)
                self.assertEqual(self.signin_lines(shell), ["[morva-signin] start: off"])
                self.assertEqual(self.webview_requests()[0].path, PANEL_PATH)
                self.stop(shell)
        self.assertEqual(self.signin_requests(), [])
        self.assertEqual(self.stored_text(), text)
        self.assertEqual(os.listdir(self.signin_dir), [], "no lock taken, no marker read into being")
