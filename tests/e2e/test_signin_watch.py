"""The signed-out watch: one shell (or the command line) signs out everywhere,
and every other shell of the same user loses its website data and goes back
to its start address."""
import os
import subprocess
import time

from fakeplatform import PANEL_PATH, Response, invoke_page, page
from signin_fixture import COOKIE_ATTRS, SigninCase

# As many shells as the machine carries well; never fewer than four.
SHELLS = 8 if (os.cpu_count() or 1) >= 8 else 4
# The watch checks every 1.5 s; a reset may take a little longer than that.
RESET_WITHIN = 1.6
RESET_LINE = "[morva-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall"


def focus(win: int) -> None:
    """Gives the X input focus to a window (no window manager runs here)."""
    subprocess.run(["xdotool", "windowfocus", str(win)], check=True, timeout=10)


class SignedOutWatchTest(SigninCase):
    def start_page(self, path: str, cookie: str) -> None:
        """A start page that sets `cookie` with its first answer only."""
        served = []

        def handler(_req):
            headers = [] if served else [("Set-Cookie", f"{cookie}=1{COOKIE_ATTRS}")]
            served.append(1)
            return Response(body=page(path, path), headers=headers)
        self.platform.add_page(path, handler=handler)

    def own_profile(self, name: str) -> dict:
        """The same user (HOME, sign-in directory), a web data folder of its own."""
        home = self.case_dir("web", name)
        return {"XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CACHE_HOME": os.path.join(home, "cache")}

    def launch_shells(self, count: int) -> list:
        shells = []
        for i in range(count):
            self.start_page(f"/e2e/w{i}", f"mv_w{i}")
            shells.append((f"/e2e/w{i}", self.launch_signin(f"https://console.morva.io/e2e/w{i}",
                                                            env=self.own_profile(f"w{i}"))))
        for i, (path, shell) in enumerate(shells):
            rep = self.wait_load(shell, path, timeout=60)
            self.assertIn(f"mv_w{i}=1", rep.data["cookie"])
        return shells

    def assert_all_reset(self, shells: list) -> None:
        stamp = self.marker()
        self.assertIsNotNone(stamp, "the sign-out wrote the marker")
        for path, shell in shells:
            with self.subTest(path):
                first = self.platform.reports("load", path)[0]
                rep = self.wait_load(shell, path, timeout=10, after_seq=first.seq)
                self.assertEqual(rep.data["cookie"], "", "every cookie is gone")
                again = self.webview_requests(path)[1]
                self.assertIsNone(again.header("cookie"), "the start address is loaded after the clearing")
                self.assertLessEqual(again.time - stamp / 1000, RESET_WITHIN)
                self.assertEqual(self.signin_lines(shell).count(RESET_LINE), 1)

    def test_a_sign_out_on_the_command_line_resets_every_shell(self):
        shells = self.launch_shells(SHELLS)
        out = self.run_binary("--morva-signout")
        self.assertEqual(out.stdout, "shared sign-in: signed out (no record)\n", out.stderr)
        self.assert_all_reset(shells)

        # A shell started after that sign-out takes it as handled.
        self.start_page("/e2e/late", "mv_late")
        late = self.launch_signin("https://console.morva.io/e2e/late", env=self.own_profile("late"))
        self.wait_load(late, "/e2e/late")
        self.wait_line(late, "[morva-signin] start: own sign-in (no-record)")
        seen = self.platform.reports("load", "/e2e/late")[-1].seq
        # Two watch periods and more: no reset.
        with self.assertRaises(AssertionError):
            self.platform.wait_report("load", "/e2e/late", after_seq=seen, timeout=3.5)
        self.assertEqual(len(self.webview_requests("/e2e/late")), 1)
        self.assertNotIn(RESET_LINE, self.signin_lines(late))

    def test_a_sign_out_through_the_command_resets_every_shell_its_own_too(self):
        shells = self.launch_shells(SHELLS - 1)
        calls = [["morva_signin_forget", {}]]
        served = []

        def forget_once(_req):
            body = page("after", "after") if served else invoke_page(calls)
            served.append(1)
            return Response(body=body)
        self.platform.add_page("/e2e/forget", handler=forget_once)
        caller = self.launch_signin("https://console.morva.io/e2e/forget", env=self.own_profile("caller"))
        rep = self.platform.wait_report("invoke", "/e2e/forget", alive=caller.alive, timeout=30)
        self.assertEqual(rep.data[0]["result"], {"ok": True, "value": False})
        self.wait_line(caller, "[morva-signin] forget: no record")
        # Its own watch resets the calling shell as well.
        self.assert_all_reset(shells + [("/e2e/forget", caller)])

    def test_forget_here_resets_the_calling_page_and_its_own_watch_keeps_still(self):
        shells = self.launch_shells(2)
        served = []

        def forget_once(_req):
            body = page("after", "after") if served else invoke_page([["morva_signin_forget_here", {}]])
            served.append(1)
            return Response(body=body, headers=[] if len(served) > 1 else [("Set-Cookie", f"mv_c=1{COOKIE_ATTRS}")])
        self.platform.add_page("/e2e/forget-here", handler=forget_once)
        caller = self.launch_signin("https://console.morva.io/e2e/forget-here", env=self.own_profile("caller"))
        rep = self.platform.wait_report("invoke", "/e2e/forget-here", alive=caller.alive, timeout=30)
        self.assertEqual(rep.data[0]["result"], {"ok": True, "value": False})

        # The calling page is cleared and sent to the panel address.
        panel = self.wait_load(caller, PANEL_PATH, timeout=10)
        self.assertEqual(panel.data["cookie"], "")
        self.assertIsNone(self.webview_requests(PANEL_PATH)[0].header("cookie"))
        self.assertEqual(self.signin_lines(caller)[-2:], ["[morva-signin] forget: no record",
                                                         "[morva-signin] forget: this app clears its cookies now"])
        self.assert_all_reset(shells)
        # Its own watch took that sign-out as handled: it never goes to its start address again.
        with self.assertRaises(AssertionError):
            self.platform.wait_report("load", "/e2e/forget-here", after_seq=rep.seq, timeout=3.2)
        self.assertNotIn(RESET_LINE, self.signin_lines(caller))

    def test_a_window_that_gains_the_focus_checks_at_once(self):
        (path_a, a), (path_b, b) = self.launch_shells(2)
        win_a, win_b = a.wait_window(), b.wait_window()
        # A first sign-out, noticed by both watches: B's reset shows when its watch has just checked.
        self.run_binary("--morva-signout")
        self.assert_all_reset([(path_a, a), (path_b, b)])
        checked = self.webview_requests(path_b)[1].time
        focus(win_a)
        while time.time() < checked + 0.1:
            time.sleep(0.01)

        self.run_binary("--morva-signout")
        stamp = self.marker() / 1000
        focus(win_b)
        deadline = time.monotonic() + 5
        while len(self.webview_requests(path_b)) < 3 and time.monotonic() < deadline:
            time.sleep(0.01)
        reset = self.webview_requests(path_b)[2]
        # Well before the watch's next check, a period after the last one.
        self.assertLess(reset.time, checked + 1.3, f"sign-out {stamp - checked:.3f} s after the last check")
        self.assertIsNone(reset.header("cookie"))
        self.assertEqual(self.signin_lines(b).count(RESET_LINE), 2)
