"""The main window's permission policy on real requests: location is granted
on the start address's host (the engine then finds no position, which is not
a refusal), refused on any other host; notifications are always refused."""
from e2ecase import ShellTestCase, page
from test_bridge import CONSOLE

ASK_JS = """
__e2e.ready(function () {
  var out = {};
  function done() { if ('geo' in out && 'notify' in out) __e2e.report('asked', out); }
  try {
    navigator.geolocation.getCurrentPosition(function () { out.geo = 'position'; done(); },
      function (e) { out.geo = e.code === 1 ? 'denied' : 'allowed'; done(); }, {timeout: 5000});
  } catch (e) { out.geo = 'threw'; done(); }
  try {
    Notification.requestPermission().then(function (p) { out.notify = p; done(); },
                                          function () { out.notify = 'threw'; done(); });
  } catch (e) { out.notify = 'threw'; done(); }
});
"""


class MediaPolicyTest(ShellTestCase):
    def ask(self, url: str, path: str) -> dict:
        self.platform.add_page(path, page("ask", "<p>ask</p>", ASK_JS))
        shell = self.open_url(url)
        return self.platform.wait_report("asked", path, alive=shell.alive, timeout=30).data

    def test_the_start_host_gets_location_but_never_notifications(self):
        self.assertEqual(self.ask(CONSOLE + "/e2e/ask", "/e2e/ask"), {"geo": "allowed", "notify": "denied"})

    def test_another_host_is_refused_everything(self):
        got = self.ask("https://a.morva.io/e2e/ask-sub", "/e2e/ask-sub")
        self.assertEqual(got, {"geo": "denied", "notify": "denied"})
