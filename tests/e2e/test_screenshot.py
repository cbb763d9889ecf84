"""The panel page as the X server shows it."""
import os
import time

from e2ecase import ShellTestCase
from fakeplatform import PANEL_PATH
from shell import image_stddev, pixel, screenshot

PANEL_BACKGROUND = (0x1e, 0x6b, 0x52)   # PANEL_STYLE in fakeplatform.py


def near(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class ScreenshotTest(ShellTestCase):
    def test_panel_is_rendered_in_the_window(self):
        shell = self.launch()
        self.wait_painted(shell, PANEL_PATH)
        shell.wait_window()
        path = os.path.join(self.ctx.out, "screenshots", "panel.png")
        # The frame reaches the X server a little after the page's own paint.
        deadline = time.monotonic() + 10
        while True:
            screenshot(path)
            corner = pixel(path, 1200, 760)
            if near(corner, PANEL_BACKGROUND) or time.monotonic() > deadline:
                break
            time.sleep(0.3)
        self.assertTrue(near(corner, PANEL_BACKGROUND),
                        f"page background at (1200,760): {corner}, expected {PANEL_BACKGROUND}")
        # The heading, white on the background, makes the picture far from uniform.
        self.assertGreater(image_stddev(path), 0.05, "the screenshot is not uniform")
