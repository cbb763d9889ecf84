"""The shell's own update, driven by a platform page: an AppImage streamed
into the self-update slot is made executable and started with its output on
the null device, and the shell ends 0.9 s later with exit code 0."""
from __future__ import annotations

import os
import stat
import time

from e2ecase import ShellTestCase, page
from test_install_catalogue import STREAM_JS, ok, recording_program, wait_file


class SelfUpdateTest(ShellTestCase):
    def test_update_appimage_started_then_the_shell_exits_with_0(self):
        tmp = self.case_dir("tmp")
        marker = os.path.join(self.case_dir(), "installer-ran")
        installer = recording_program(marker, 2 * 1024 * 1024, seed=3)
        self.platform.add_page("/e2e/files/shell.bin", installer, content_type="application/octet-stream")
        self.platform.add_page("/e2e/update", page("update", "<h1>update</h1>", STREAM_JS + r"""
__e2e.ready(async function () {
  var out = await mvStream("morva_update_begin", "morva_update_chunk", "/e2e/files/shell.bin",
                           "Morva-Shell-2.0.APPIMAGE", "size");
  await __e2e.report("streamed", out);
  __e2e.report("installed", await __e2e.invoke("morva_update_install", {}));
});
"""))
        shell = self.launch("https://console.morva.io/e2e/update", env={"TMPDIR": tmp})
        streamed = self.platform.wait_report("streamed", "/e2e/update", alive=shell.alive, timeout=60).data
        path = os.path.join(tmp, "morva-update", "Morva-Shell-2.0.APPIMAGE")
        self.assertEqual(streamed["begin"], ok(path))
        self.assertEqual(streamed["chunks"][-1], ok(len(installer)))

        self.assertTrue(wait_file(marker, 20), "the installer ran")
        started = os.stat(marker).st_mtime
        code = shell.wait_exit(20)
        gone = time.time()
        self.assertEqual(code, 0, shell.output()[-3000:])
        self.assertGreaterEqual(gone - started, 0.85, "the shell waits 0.9 s before it ends")
        self.assertEqual(self.platform.wait_report("installed", "/e2e/update", timeout=10).data, ok(path))

        with open(marker, encoding="utf-8") as f:
            argc, stdout = f.read().split("\n")[:2]
        self.assertEqual((argc, stdout), ("0", "/dev/null"))
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755)
