"""Started without any display, the shell takes its own fatal path: its
message on standard error, then an abort."""
import signal

from e2ecase import ShellTestCase


class NoDisplayTest(ShellTestCase):
    def test_without_a_display_the_shell_reports_and_aborts(self):
        # A locale the C library has, so that GTK has nothing to say about it.
        shell = self.launch(env={"DISPLAY": None, "WAYLAND_DISPLAY": None, "LANG": "C.UTF-8"})
        code = shell.wait_exit(30)
        # The log begins with the launch's argv and env, then a blank line.
        out = shell.output().split("\n\n", 1)[1]
        self.assertEqual(code, -signal.SIGABRT, out[-3000:])
        self.assertEqual(out.splitlines(), ["error while running morva desktop shell: cannot open the display"])
