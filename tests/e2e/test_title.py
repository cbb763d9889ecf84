"""The window title by locale, as the X server reports it (_NET_WM_NAME)."""
import time

from e2ecase import TITLE_EN, TITLE_FA, ShellTestCase
from fakeplatform import PANEL_PATH
from shell import window_geometry


class WindowTitleTest(ShellTestCase):
    def title_after_load(self, shell) -> str:
        # After the page has loaded: the page's own <title> must not replace it.
        rep = self.wait_load(shell)
        self.assertNotIn(rep.data["title"], (TITLE_EN, TITLE_FA))
        self.wait_painted(shell, PANEL_PATH)
        win = shell.wait_window()
        deadline = time.monotonic() + 5
        title = shell.title(win)
        while not title and time.monotonic() < deadline:
            time.sleep(0.1)
            title = shell.title(win)
        return title

    def test_title_by_locale(self):
        cases = [
            ({"LANG": "fa_IR.UTF-8"}, TITLE_FA),
            ({"LC_ALL": "", "LANG": "fa_IR.UTF-8"}, TITLE_FA),
            ({"LC_ALL": "C", "LANGUAGE": "fa"}, TITLE_EN),
            ({"LC_ALL": "C.UTF-8", "LANG": "fa_IR.UTF-8"}, TITLE_EN),
            ({"LANG": "en_US.UTF-8", "LANGUAGE": ":fa"}, TITLE_FA),
            ({"LANG": "de_DE", "LANGUAGE": ":::"}, TITLE_EN),
            ({"LANG": "en_US.UTF-8"}, TITLE_EN),
            ({"LC_MESSAGES": "prs@latin"}, TITLE_FA),
            ({"LANG": "POSIX", "LANGUAGE": "fa"}, TITLE_EN),
            ({}, TITLE_EN),
        ]
        for env, title in cases:
            with self.subTest(env=env):
                self.platform.reset()
                shell = self.launch(env={"LANG": None, **env})
                self.assertEqual(self.title_after_load(shell), title)
                self.stop(shell)

    def test_window_covers_the_screen_at_the_origin(self):
        shell = self.launch()
        self.wait_painted(shell, PANEL_PATH)
        geo = window_geometry(shell.wait_window())
        # No window manager here: the 1280 x 800 window sits at 0,0 on the 1280 x 800 screen.
        self.assertEqual(geo, {"x": 0, "y": 0, "width": 1280, "height": 800})
