"""The page script on real pages: the desktop flag, and the launcher scope guard
sending the window back from the launcher root of the platform origin (three
times in a run, then it stays) while pages of other origins are left alone."""
import time

from e2ecase import PANEL_URL, ShellTestCase, page
from fakeplatform import PANEL_PATH

CONSOLE = "console.morva.io"

# A page that, 1.5 s after its content is ready, reports that it is still the
# page shown (a page the guard sent away is gone by then), with what the page
# script left in it.
SETTLED_JS = """
__e2e.ready(function () {
  setTimeout(function () {
    var record = null;
    try { record = sessionStorage.getItem('morva.scope.bounce'); } catch (e) { record = 'throws'; }
    __e2e.report('settled', {
      href: location.href,
      desktop: window.__MORVA_DESKTOP__,
      bridge: window.__MORVA_DESKTOP_BRIDGE_INSTALLED__,
      guard: window.__MV_SCOPE_GUARD__,
      target: typeof window.__mvScopeTarget === 'function'
        ? window.__mvScopeTarget(window.__MV_PANEL_URL, location.origin + '/', '') : null,
      record: record
    });
  }, 1500);
});
"""


def go_to(url: str) -> str:
    """Page script that leaves for `url` once the page is ready."""
    return "__e2e.ready(function () { setTimeout(function () { location.href = %r; }, 50); });" % url


class PageScriptTest(ShellTestCase):
    def test_desktop_flags_on_a_page(self):
        self.platform.add_page("/e2e/flags", page("flags", "<h1>flags</h1>", SETTLED_JS))
        shell = self.launch("https://console.morva.io/e2e/flags")
        rep = self.platform.wait_report("settled", "/e2e/flags", alive=shell.alive, timeout=30)
        self.assertIs(rep.data["desktop"], True)
        self.assertIs(rep.data["bridge"], True)
        self.assertIs(rep.data["guard"], True)
        # The start address is not under /app/, so the guard has no target here.
        self.assertEqual(rep.data["target"], "")

    def test_launcher_root_bounces_three_times_then_stays(self):
        self.platform.add_page(PANEL_PATH, page("panel", "<h1>panel</h1>", go_to("/")), host=CONSOLE)
        self.platform.add_page("/", page("launcher", "<h1>launcher</h1>", SETTLED_JS), host=CONSOLE)
        shell = self.launch()
        rep = self.platform.wait_report("settled", "/", alive=shell.alive, timeout=40)
        self.assertEqual(rep.data["href"], "https://console.morva.io/")
        self.assertIs(rep.data["desktop"], True)
        self.assertEqual(rep.data["target"], PANEL_URL)
        self.assertRegex(rep.data["record"], r'^\{"n":3,"t":\d+\}$')
        time.sleep(1.0)
        panels = self.platform.requests(PANEL_PATH, host=CONSOLE)
        self.assertEqual([r.query for r in panels], ["standalone=1&sv=1.0.0.12"] * 4,
                         "the first load and three bounces")
        self.assertEqual(len(self.platform.requests("/", host=CONSOLE)), 4)
        self.assertEqual(len(self.platform.reports("settled", "/")), 1,
                         "only the last landing stays")

    def test_a_page_on_a_subdomain_is_left_alone(self):
        self.platform.add_page(PANEL_PATH, page("panel", "<h1>panel</h1>", go_to("https://a.morva.io/")),
                               host=CONSOLE)
        self.platform.add_page("/", page("sub", "<h1>sub</h1>", SETTLED_JS), host="a.morva.io")
        shell = self.launch()
        rep = self.platform.wait_report("settled", "/", alive=shell.alive, timeout=30)
        self.assertEqual(rep.data["href"], "https://a.morva.io/")
        self.assertIs(rep.data["desktop"], True)
        self.assertIs(rep.data["guard"], True)
        self.assertIsNone(rep.data["record"])
        self.assertEqual(len(self.platform.requests(PANEL_PATH, host=CONSOLE)), 1)
