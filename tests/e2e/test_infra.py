"""The run's own environment: fake DNS, the test CA, the fake platform, the X
server, the session bus with its secret service and the recording stand-ins.
These need no shell binary; when one fails, the shell's tests cannot mean much."""
import os
import socket
import ssl
import subprocess
import urllib.error
import urllib.request

from e2ecase import PANEL_URL, ShellTestCase
from fakeplatform import PANEL_HEADING


class InfraTest(ShellTestCase):
    def test_hosts_resolve_to_loopback_with_addrconfig(self):
        for name in ("morva.io", "console.morva.io", "play.morva.io", "a.morva.io",
                     "x.y.morva.io", "evil.example", "other.test"):
            with self.subTest(name=name):
                infos = socket.getaddrinfo(name, 443, socket.AF_INET, socket.SOCK_STREAM,
                                           0, socket.AI_ADDRCONFIG)
                self.assertEqual({i[4][0] for i in infos}, {"127.0.0.1"})

    def test_platform_serves_https_trusted_by_the_system_bundle(self):
        ctx = ssl.create_default_context(cafile="/etc/ssl/certs/ca-certificates.crt")
        with urllib.request.urlopen(PANEL_URL, context=ctx, timeout=10) as resp:
            body = resp.read().decode()
        self.assertIn(PANEL_HEADING, body)
        self.assertEqual(self.platform.requests("/app/market")[0].query, "standalone=1&sv=1.0.0.12")
        # Second port and a deeper subdomain, same certificate.
        with urllib.request.urlopen("https://x.y.morva.io:8443/app/market", context=ctx,
                                    timeout=10) as resp:
            self.assertEqual(resp.status, 200)
        # Trusting only an unrelated CA, the certificate is refused (negative control).
        other_ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        other_ctx.load_verify_locations(cafile=self._unrelated_ca())
        with self.assertRaises(ssl.SSLCertVerificationError):
            try:
                urllib.request.urlopen(PANEL_URL, context=other_ctx, timeout=10).read()
            except urllib.error.URLError as e:
                raise e.reason

    def _unrelated_ca(self) -> str:
        path = os.path.join(self.case_dir(), "unrelated-ca.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                        "-keyout", "/dev/null", "-subj", "/CN=unrelated", "-days", "1",
                        "-out", path], capture_output=True, check=True, timeout=30)
        return path

    def test_x_server_answers(self):
        res = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, timeout=10)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertIn("Width: 1280", res.stdout)
        self.assertIn("Height: 800", res.stdout)

    def test_session_bus_has_unlocked_secret_service(self):
        res = subprocess.run(["dbus-send", "--session", "--print-reply",
                              "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                              "org.freedesktop.DBus.Properties.Get",
                              "string:org.freedesktop.Secret.Service", "string:Collections"],
                             capture_output=True, text=True, timeout=10)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertIn("/org/freedesktop/secrets/collection/login", res.stdout)
        locked = subprocess.run(["dbus-send", "--session", "--print-reply",
                                 "--dest=org.freedesktop.secrets",
                                 "/org/freedesktop/secrets/collection/login",
                                 "org.freedesktop.DBus.Properties.Get",
                                 "string:org.freedesktop.Secret.Collection", "string:Locked"],
                                capture_output=True, text=True, timeout=10)
        self.assertIn("boolean false", locked.stdout, locked.stderr)

    def test_stand_ins_record_their_arguments(self):
        for tool in ("spd-say", "pkexec", "xdg-open"):
            with self.subTest(tool=tool):
                arg = 'a "quoted" $HOME; `x`'
                res = subprocess.run([tool, "-l", "fa", arg], timeout=10)
                self.assertEqual(res.returncode, 0)
                calls = self.calls(tool)
                self.assertEqual([c["argv"] for c in calls], [["-l", "fa", arg]])
