"""The webview's data directory: where it lives and that cookies survive a restart."""
import os
import secrets
import time

from e2ecase import APP_ID, ShellTestCase, page
from fakeplatform import Response

COOKIE_ATTRS = "; Secure; Path=/; Max-Age=86400; SameSite=Lax"


def files_containing(folder: str, needles: list[bytes]) -> bool:
    """Whether every needle occurs in some file under folder (a database, its journal...)."""
    left = set(needles)
    for root, _dirs, files in os.walk(folder):
        for name in files:
            try:
                with open(os.path.join(root, name), "rb") as f:
                    data = f.read()
            except OSError:
                continue
            left = {n for n in left if n not in data}
            if not left:
                return True
    return False


class ProfileTest(ShellTestCase):
    def test_cookies_survive_a_restart(self):
        env = self.fresh_profile()
        data_dir = os.path.join(env["XDG_DATA_HOME"], APP_ID)
        srv_value, js_value = "s" + secrets.token_hex(8), "j" + secrets.token_hex(8)

        set_page = page("cookie set", "setting cookies", script=(
            f"document.cookie = 'mv_js={js_value}{COOKIE_ATTRS}';"
            "__e2e.ready(function () { __e2e.report('cookie-set', { cookie: document.cookie }); });"))
        self.platform.add_page("/e2e/cookie-set", handler=lambda _r: Response(
            body=set_page, headers=[("Set-Cookie", f"mv_srv={srv_value}{COOKIE_ATTRS}")]))
        self.platform.add_page("/e2e/cookie-get", page("cookie get", "reading cookies"))

        shell = self.launch("https://console.morva.io/e2e/cookie-set", env=env)
        rep = self.platform.wait_report("cookie-set", "/e2e/cookie-set", alive=shell.alive,
                                        timeout=30)
        self.assertIn(f"mv_srv={srv_value}", rep.data["cookie"])
        self.assertIn(f"mv_js={js_value}", rep.data["cookie"])
        self.assertTrue(os.path.isdir(data_dir), f"{data_dir} exists")

        # Stop only once the web engine has written both cookies under the data directory.
        needles = [srv_value.encode(), js_value.encode()]
        deadline = time.monotonic() + 15
        while not files_containing(data_dir, needles) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(files_containing(data_dir, needles),
                        f"both cookies were written under {data_dir} within 15 s")
        self.stop(shell)

        shell = self.launch("https://console.morva.io/e2e/cookie-get", env=env)
        rep = self.wait_load(shell, "/e2e/cookie-get")
        sent = self.platform.requests("/e2e/cookie-get")[0].header("cookie") or ""
        for text in (sent, rep.data["cookie"]):
            self.assertIn(f"mv_srv={srv_value}", text)
            self.assertIn(f"mv_js={js_value}", text)

    def test_data_directory_defaults_to_home_local_share(self):
        env = self.fresh_profile()
        env["XDG_DATA_HOME"] = None
        data_dir = os.path.join(env["HOME"], ".local", "share", APP_ID)
        self.platform.add_page("/e2e/store", page("store", "storing", script=(
            f"document.cookie = 'mv_home=1{COOKIE_ATTRS}';"
            "try { localStorage.setItem('mv', '1'); } catch (e) {}")))
        shell = self.launch("https://console.morva.io/e2e/store", env=env)
        self.wait_load(shell, "/e2e/store")
        deadline = time.monotonic() + 10
        while not os.path.isdir(data_dir) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(os.path.isdir(data_dir), f"{data_dir} exists")
