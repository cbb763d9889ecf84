"""Streaming a download from a platform page: the self-update pipeline's begin
and chunks with the progress event a page listener hears, and the catalogue
pipeline's begin, chunk and cancel, checked on disk."""
from __future__ import annotations

import os
import stat

from e2ecase import ShellTestCase, page

PATH = "/e2e/slots"
BIG = 2 * 1024 * 1024  # bytes of the second chunk, as large as the page script sends

SCRIPT = r"""
__e2e.ready(async function () {
  var events = [];
  var out = {};
  await window.__WEBHOST__.event.listen("morva://update-progress", function (e) { events.push(e.payload); });
  var big = btoa("DE" + "z".repeat(%(big)d - 2));
  out.begin = await __e2e.invoke("morva_update_begin", { filename: "../Shell-2.0.AppImage", total: 3 + %(big)d });
  out.chunks = [await __e2e.invoke("morva_update_chunk", { data: "QUJD" }),
                await __e2e.invoke("morva_update_chunk", { data: big })];
  for (var i = 0; i < 50 && events.length < 2; i++) await new Promise(function (r) { setTimeout(r, 100); });
  out.events = events;
  out.keys = events.map(function (p) { return Object.keys(p); });
  out.talvex = [await __e2e.invoke("morva_talvex_begin", { filename: "tool.deb" }),
                await __e2e.invoke("morva_talvex_chunk", { data: "QQ" }),
                await __e2e.invoke("morva_talvex_cancel", {}),
                await __e2e.invoke("morva_talvex_chunk", { data: "QQ" })];
  __e2e.report("slots", out);
});
""" % {"big": BIG}


def ok(value) -> dict:
    return {"ok": True, "value": value}


class DownloadSlotsTest(ShellTestCase):
    def test_update_progress_and_catalogue_cancel(self):
        tmp = self.case_dir("tmp")
        self.platform.add_page(PATH, page("slots", "<h1>slots</h1>", SCRIPT))
        shell = self.launch("https://console.morva.io" + PATH, env={"TMPDIR": tmp})
        out = self.platform.wait_report("slots", PATH, alive=shell.alive, timeout=60).data

        update = os.path.join(tmp, "morva-update", "Shell-2.0.AppImage")
        talvex = os.path.join(tmp, "morva-talvex", "tool.deb")
        total = 3 + BIG
        self.assertEqual(out["begin"], ok(update))
        self.assertEqual(out["chunks"], [ok(3), ok(total)])
        self.assertEqual(out["events"], [{"received": 3, "total": total, "percent": 0},
                                         {"received": total, "total": total, "percent": 100}])
        self.assertEqual(out["keys"], [["received", "total", "percent"]] * 2)
        self.assertEqual(out["talvex"], [ok(talvex), ok(1), ok(None),
                                         {"ok": False, "error": "no download in progress",
                                          "errorType": "string"}])

        with open(update, "rb") as f:
            data = f.read()
        self.assertEqual((len(data), data[:6], data[-1:]), (total, b"ABCDEz", b"z"))
        self.assertFalse(os.path.exists(talvex), "cancel deletes the download")
        for folder in ("morva-update", "morva-talvex"):
            mode = os.stat(os.path.join(tmp, folder)).st_mode
            self.assertEqual(stat.S_IMODE(mode), 0o700, folder)
