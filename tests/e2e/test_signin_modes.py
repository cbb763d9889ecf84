"""The two command-line modes of the shared sign-in, against the real Secret
Service of the run and the fake platform's logout call."""
import json
import os
import subprocess

from e2ecase import ShellTestCase
from fakeplatform import Response

SERVICE = "io.morva.desktop.signin"
RECORD = {"v": 1, "user_id": "u-42", "refresh_token": "rt-secret-0123456789abcdef", "updated_at": 1767225600000}


class SigninModesTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.signin_dir = self.case_dir("signin")
        os.makedirs(self.signin_dir, mode=0o700, exist_ok=True)
        self.env = self.shell_env({"MORVA_SIGNIN_DIR": self.signin_dir})
        self.secret_tool("clear", "service", SERVICE, "username", "shared")
        self.platform.add_page("/api/auth/logout", handler=lambda _req: Response(204, b"", "text/plain"))

    def tearDown(self):
        self.secret_tool("clear", "service", SERVICE, "username", "shared")
        super().tearDown()

    def secret_tool(self, *args: str, stdin: str | None = None) -> None:
        subprocess.run(["secret-tool", *args], input=stdin, text=True, timeout=20, check=False,
                       env=self.env, capture_output=True)

    def store_record(self) -> None:
        self.secret_tool("store", "--label=e2e", "service", SERVICE, "username", "shared",
                         stdin=json.dumps(RECORD, separators=(",", ":")))

    def mode(self, *flags: str) -> subprocess.CompletedProcess:
        return subprocess.run([self.ctx.binary, *flags], env=self.env, capture_output=True, text=True, timeout=30)

    def test_state_query_reports_what_the_secret_store_holds(self):
        out = self.mode("--morva-signin-state")
        self.assertEqual((out.returncode, out.stdout), (0, "shared sign-in: signed out\n"), out.stderr)
        self.store_record()
        out = self.mode("--morva-signin-state")
        self.assertEqual((out.returncode, out.stdout), (0, "shared sign-in: signed in\n"), out.stderr)
        # Both flags: the state query wins and nobody is signed out.
        out = self.mode("--morva-signout", "--morva-signin-state")
        self.assertEqual(out.stdout, "shared sign-in: signed in\n")
        self.assertEqual(self.platform.requests("/api/auth/logout"), [])

    def test_sign_out_removes_the_record_tells_the_platform_and_stamps_the_marker(self):
        self.store_record()
        out = self.mode("--morva-signout")
        self.assertEqual((out.returncode, out.stdout), (0, "shared sign-in: signed out (record removed)\n"),
                         out.stderr)
        logouts = self.platform.requests("/api/auth/logout")
        self.assertEqual(len(logouts), 1)
        self.assertIn(b"rt-secret-0123456789abcdef", logouts[0].body)
        self.assertNotIn("rt-secret-0123456789abcdef", out.stdout + out.stderr, "no token in any output")
        with open(os.path.join(self.signin_dir, "signed-out-at"), encoding="ascii") as marker:
            first = int(marker.read().strip())
        self.assertGreater(first, 0)

        out = self.mode("--morva-signout")
        self.assertEqual((out.returncode, out.stdout), (0, "shared sign-in: signed out (no record)\n"))
        with open(os.path.join(self.signin_dir, "signed-out-at"), encoding="ascii") as marker:
            self.assertGreater(int(marker.read().strip()), first, "every sign-out stamps a larger time")
        out = self.mode("--morva-signin-state")
        self.assertEqual(out.stdout, "shared sign-in: signed out\n")

    def test_sign_out_without_a_secret_service_fails_with_code_2(self):
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
        out = subprocess.run([self.ctx.binary, "--morva-signout"], env=env, capture_output=True, text=True,
                             timeout=30)
        self.assertEqual(out.returncode, 2)
        self.assertEqual(out.stdout, "")
        self.assertEqual(out.stderr.splitlines()[-1], "shared sign-in: sign-out failed (no-vault)")
