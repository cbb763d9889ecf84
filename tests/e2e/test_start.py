"""The shell starts and shows the panel: the start address it opens, and the
start-address rule for its first argument."""
import time

from e2ecase import PANEL_URL, ShellTestCase, page
from fakeplatform import PANEL_PATH


class StartAddressTest(ShellTestCase):
    def test_opens_the_panel_address_without_arguments(self):
        shell = self.launch()
        rep = self.wait_load(shell)
        self.assertEqual(rep.href, PANEL_URL)
        self.assertEqual(rep.data["href"], PANEL_URL)
        self.assertEqual(rep.data["panelUrl"], PANEL_URL)
        self.assertTrue(rep.data["topFrame"])
        req = self.platform.requests(PANEL_PATH)[0]
        self.assertEqual((req.host, req.port, req.query),
                         ("console.morva.io", 443, "standalone=1&sv=1.0.0.12"))
        self.assertTrue(shell.wait_window(), "the shell shows a window")

    def test_accepts_an_https_address_on_the_platform_host_as_typed(self):
        cases = [
            # (first argument, path served, location the page reports)
            ("https://CONSOLE.morva.io:443/e2e/start?q=1&r=%22", "/e2e/start",
             "https://console.morva.io/e2e/start?q=1&r=%22"),
            ("https://console.morva.io:8443/e2e/port?p=8443", "/e2e/port",
             "https://console.morva.io:8443/e2e/port?p=8443"),
            ("https://console.morva.io/e2e/deep/path/?a=1&b=&c#frag", "/e2e/deep/path/",
             "https://console.morva.io/e2e/deep/path/?a=1&b=&c#frag"),
        ]
        for arg, path, href in cases:
            with self.subTest(arg=arg):
                self.platform.reset()
                self.platform.add_page(path, page("start page", "<h1>start</h1>"))
                shell = self.launch(arg)
                rep = self.wait_load(shell, path)
                self.assertEqual(rep.data["href"], href)
                self.assertEqual(rep.data["panelUrl"], arg)
                self.assertEqual(self.platform.requests(PANEL_PATH), [],
                                 "the panel address is not loaded")
                self.stop(shell)

    def test_upper_case_scheme_passes_the_rule_but_opens_the_local_page(self):
        # The rule accepts it (the parser lower-cases the scheme), yet the window
        # loads an external address only for a start address beginning "http".
        self.platform.add_page("/e2e/upper", page("wrong", "wrong page"))
        shell = self.launch("HTTPS://console.morva.io/e2e/upper")
        shell.wait_window()
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and not self.platform.requests():
            time.sleep(0.1)
        self.assertTrue(shell.alive(), shell.output()[-3000:])
        self.assertEqual([r.host + r.target for r in self.platform.requests()], [],
                         "neither the argument nor the panel address is loaded")

    def test_other_first_arguments_fall_back_to_the_panel_address(self):
        cases = [
            ("http://console.morva.io/e2e/plain",),             # not https
            ("https://other.morva.io/e2e/other",),              # another host
            ("https://console.morva.io.evil.example/e2e/x",),   # host only begins the same
            ("https://evil.example/e2e/x?console.morva.io",),
            ("console.morva.io/e2e/noscheme",),
            ("--morva-signin-state=1",),                        # no flag, no address
            ("--no-such-flag", "https://console.morva.io/e2e/second"),  # second position
        ]
        for args in cases:
            with self.subTest(args=args):
                self.platform.reset()
                self.platform.add_page("/e2e/plain", page("wrong", "wrong page"))
                self.platform.add_page("/e2e/other", page("wrong", "wrong page"))
                self.platform.add_page("/e2e/x", page("wrong", "wrong page"))
                self.platform.add_page("/e2e/second", page("wrong", "wrong page"))
                shell = self.launch(*args)
                rep = self.wait_load(shell)
                self.assertEqual(rep.data["href"], PANEL_URL)
                self.assertEqual(rep.data["panelUrl"], PANEL_URL)
                loaded = [r.host + r.target for r in self.platform.requests()
                          if r.path.startswith("/e2e/")]
                self.assertEqual(loaded, [], "nothing but the panel is loaded")
                self.stop(shell)


class WebKitEnvironmentTest(ShellTestCase):
    """The renderer switches the shell sets when absent, as its web engine processes see them."""

    def test_renderer_defaults_are_set_only_when_absent(self):
        dmabuf, compositing = "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"
        cases = [
            ({dmabuf: None, compositing: None}, ("1", "1")),
            ({dmabuf: None, compositing: ""}, ("1", "")),
            ({dmabuf: "0", compositing: None}, ("0", "1")),
        ]
        for env, (want_dmabuf, want_compositing) in cases:
            with self.subTest(env=env):
                self.platform.reset()
                shell = self.launch(env=env)
                self.wait_load(shell)
                helpers = [p for p in shell.helper_processes()
                           if any("WebKit" in a for a in p["cmdline"][:1])]
                self.assertTrue(helpers, "the web engine runs helper processes")
                for proc in helpers:
                    self.assertEqual(proc["environ"].get(dmabuf), want_dmabuf, proc["cmdline"])
                    self.assertEqual(proc["environ"].get(compositing), want_compositing,
                                     proc["cmdline"])
                self.stop(shell)
