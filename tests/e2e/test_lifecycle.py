"""How the shell's process lives: it ends when its window closes, and every
start is a process of its own."""
from e2ecase import ShellTestCase, page
from shell import wait_gone, descendants


class LifecycleTest(ShellTestCase):
    def test_closing_the_window_ends_the_program_with_code_0(self):
        shell = self.launch()
        self.wait_load(shell)
        helpers = descendants(shell.pid)
        shell.close_window()
        self.assertEqual(shell.wait_exit(15), 0, shell.output()[-3000:])
        self.assertEqual(wait_gone(helpers, 10), [], "the web engine's processes end too")

    def test_a_second_start_is_an_independent_process(self):
        self.platform.add_page("/e2e/second", page("second", "second"))
        first = self.launch()
        self.wait_load(first)
        second = self.launch("https://console.morva.io/e2e/second")
        rep = self.wait_load(second, "/e2e/second")
        self.assertEqual(rep.data["panelUrl"], "https://console.morva.io/e2e/second")
        self.assertTrue(first.alive() and second.alive())
        self.assertEqual(len(first.windows()), 1)
        self.assertEqual(len(second.windows()), 1)
        second.close_window()
        self.assertEqual(second.wait_exit(15), 0)
        self.assertTrue(first.alive(), "closing the second window leaves the first running")
        self.assertEqual(len(first.windows()), 1)
