"""Programs from the catalogue, driven by a platform page through
window.__WEBHOST__.core.invoke: a package fetched from the platform is
streamed into the catalogue slot in 2 MiB base64 chunks, then installed,
listed and launched. The Debian package is a real one, installed by the real
apt-get through a pkexec stand-in that runs its arguments (the run is root)."""
from __future__ import annotations

import hashlib
import os
import random
import shutil
import stat
import subprocess
import time

from e2ecase import ShellTestCase, page, script_json
from fakeplatform import Response

# Fetches `url`, begins a download with `filename` and `total` through the
# `begin` command and sends the bytes through `chunk` in pieces of 1.5 MiB
# (2 MiB of base64), the page script's own encoding. Answers
# {begin, chunks: [answers], size}.
STREAM_JS = r"""
async function mvStream(begin, chunk, url, filename, total) {
  var bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
  var args = { filename: filename };
  if (total !== undefined) args.total = total === "size" ? bytes.length : total;
  var out = { begin: await __e2e.invoke(begin, args), chunks: [], size: bytes.length };
  if (!out.begin.ok) return out;
  var piece = 3 * 512 * 1024;
  for (var at = 0; at < bytes.length; at += piece) {
    var part = bytes.subarray(at, at + piece);
    var text = "";
    for (var i = 0; i < part.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
    }
    out.chunks.push(await __e2e.invoke(chunk, { data: btoa(text) }));
  }
  return out;
}
"""

MIB = 1024 * 1024
DEB_PACKAGE = "morva-e2e-tiny"


def ok(value) -> dict:
    return {"ok": True, "value": value}


def refused(error: str) -> dict:
    return {"ok": False, "error": error, "errorType": "string"}


def recording_program(marker: str, size: int, seed: int) -> bytes:
    """A shell script that writes its argument count and where its standard
    output goes to `marker`, padded with random bytes after its exit to `size`."""
    head = ("#!/bin/sh\n"
            f"printf '%s\\n' \"$#\" \"$(readlink /proc/$$/fd/1)\" > '{marker}.part'\n"
            f"mv '{marker}.part' '{marker}'\n"
            "exit 0\n").encode()
    rest = random.Random(seed).randbytes(size - len(head))
    return head + rest


def wait_file(path: str, timeout: float = 15.0) -> bool:
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class CatalogueInstallTest(ShellTestCase):
    def stand_in(self, name: str, body: str) -> str:
        """A folder holding an executable `name` with this shell body, for the
        front of the shell's PATH."""
        folder = self.case_dir("bin")
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
        return folder

    def test_appimage_streamed_installed_listed_and_launched(self):
        tmp = self.case_dir("tmp")
        env = {**self.fresh_profile(), "TMPDIR": tmp}
        marker = os.path.join(self.case_dir(), "launched")
        program = recording_program(marker, 5 * MIB, seed=1)
        name = "Morva-Tool-1.2.3-x86_64.AppImage"
        self.platform.add_page("/e2e/files/tool.bin", program, content_type="application/octet-stream")
        self.platform.add_page("/e2e/catalogue", page("catalogue", "<h1>catalogue</h1>", STREAM_JS + r"""
__e2e.ready(async function () {
  var out = await mvStream("morva_talvex_begin", "morva_talvex_chunk", "/e2e/files/tool.bin",
                           %s, "size");
  out.install = await __e2e.invoke("morva_talvex_install", { kind: null });
  out.installed = await __e2e.invoke("morva_talvex_installed", {});
  if (out.install.ok) {
    out.launch = await __e2e.invoke("morva_talvex_launch", { path: '"' + out.install.value.path + '"' });
  }
  __e2e.report("catalogue", out);
});
""" % script_json(name)))
        shell = self.launch("https://console.morva.io/e2e/catalogue", env=env)
        out = self.platform.wait_report("catalogue", "/e2e/catalogue", alive=shell.alive, timeout=90).data

        download = os.path.join(tmp, "morva-talvex", name)
        installed = os.path.join(env["HOME"], "Applications", name)
        self.assertEqual(out["begin"], ok(download))
        self.assertEqual(out["size"], len(program))
        self.assertEqual(out["chunks"], [ok(min(n * 3 * 512 * 1024, len(program)))
                                         for n in range(1, 5)])
        self.assertEqual(out["install"], ok({"exit": 0, "path": installed}))
        self.assertEqual(out["installed"], ok([{"key": name, "location": installed,
                                                "name": "Morva-Tool-1.2.3-x86_64", "version": "1.2.3"}]))
        self.assertEqual(out["launch"], ok(None))

        with open(installed, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(), hashlib.sha256(program).hexdigest())
        self.assertEqual(stat.S_IMODE(os.stat(installed).st_mode), 0o755)
        self.assertEqual(os.listdir(os.path.join(tmp, "morva-talvex")), [], "the download is deleted")
        self.assertTrue(wait_file(marker), "the launched program ran")
        with open(marker, encoding="utf-8") as f:
            argc, stdout = f.read().split("\n")[:2]
        self.assertEqual(argc, "0")
        self.assertNotEqual(stdout, "/dev/null", "an installed program gets the shell's own output")

    def test_debian_package_installed_by_apt_get_through_pkexec(self):
        if os.geteuid() != 0 or not shutil.which("dpkg-deb") or not shutil.which("apt-get"):
            self.skipTest("needs root, dpkg-deb and apt-get")
        purge = ["dpkg", "--purge", DEB_PACKAGE]
        subprocess.run(purge, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        self.addCleanup(subprocess.run, purge, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        check=False)

        root = self.case_dir("deb")
        shutil.rmtree(root)
        os.makedirs(os.path.join(root, "DEBIAN"))
        os.makedirs(os.path.join(root, "usr", "share", DEB_PACKAGE))
        with open(os.path.join(root, "DEBIAN", "control"), "w", encoding="utf-8") as f:
            f.write(f"Package: {DEB_PACKAGE}\nVersion: 1.0\nArchitecture: all\n"
                    "Maintainer: e2e <e2e@morva.io>\nDescription: a tiny package of the e2e tests\n")
        with open(os.path.join(root, "usr", "share", DEB_PACKAGE, "hello.txt"), "w", encoding="utf-8") as f:
            f.write("hello\n")
        deb = os.path.join(self.case_dir(), "tiny.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, deb], check=True,
                       stdout=subprocess.DEVNULL)
        with open(deb, "rb") as f:
            package = f.read()

        argv_log = os.path.join(self.case_dir(), "pkexec.argv")
        folder = self.stand_in("pkexec", f"printf '%s\\n' \"$@\" > '{argv_log}'\nexec \"$@\"\n")
        tmp = self.case_dir("tmp")
        self.platform.add_page("/e2e/files/tiny.deb", package, content_type="application/octet-stream")
        self.platform.add_page("/e2e/catalogue", page("catalogue", "<h1>catalogue</h1>", STREAM_JS + r"""
__e2e.ready(async function () {
  var out = await mvStream("morva_talvex_begin", "morva_talvex_chunk", "/e2e/files/tiny.deb",
                           "morva-e2e-tiny_1.0_all.deb", "size");
  out.install = await __e2e.invoke("morva_talvex_install", {});
  __e2e.report("catalogue", out);
});
"""))
        shell = self.launch("https://console.morva.io/e2e/catalogue",
                            env={"TMPDIR": tmp, "PATH": folder + os.pathsep + os.environ["PATH"]})
        out = self.platform.wait_report("catalogue", "/e2e/catalogue", alive=shell.alive, timeout=180).data

        self.assertEqual(out["chunks"], [ok(len(package))])
        self.assertEqual(out["install"], ok({"exit": 0}), shell.output()[-3000:])
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", DEB_PACKAGE], capture_output=True,
                                text=True, check=False).stdout
        self.assertEqual(status, "install ok installed")
        self.assertTrue(os.path.exists(f"/usr/share/{DEB_PACKAGE}/hello.txt"))
        with open(argv_log, encoding="utf-8") as f:
            argv = f.read().splitlines()
        self.assertEqual(argv[:3], ["apt-get", "install", "-y"])
        self.assertEqual(os.path.dirname(argv[3]), os.path.join(tmp, "morva-talvex"))
        self.assertEqual(os.listdir(os.path.join(tmp, "morva-talvex")), [],
                         "the download and the copy handed to apt-get are deleted")

    def test_a_size_off_by_4097_bytes_is_not_installed(self):
        tmp = self.case_dir("tmp")
        data = random.Random(2).randbytes(3 * 512 * 1024 + 1000)
        self.platform.add_page("/e2e/files/short.bin", data, content_type="application/octet-stream")
        self.platform.add_page("/e2e/catalogue", page("catalogue", "<h1>catalogue</h1>", STREAM_JS + r"""
__e2e.ready(async function () {
  var size = %d;
  var out = {};
  out.talvex = await mvStream("morva_talvex_begin", "morva_talvex_chunk", "/e2e/files/short.bin",
                              "Morva-Short.AppImage", size + 4097);
  out.install = await __e2e.invoke("morva_talvex_install", {});
  out.update = await mvStream("morva_update_begin", "morva_update_chunk", "/e2e/files/short.bin",
                              "Morva-Shell.AppImage", size + 4097);
  out.updateInstall = await __e2e.invoke("morva_update_install", {});
  __e2e.report("catalogue", out);
});
""" % len(data)))
        shell = self.launch("https://console.morva.io/e2e/catalogue", env={**self.fresh_profile(), "TMPDIR": tmp})
        out = self.platform.wait_report("catalogue", "/e2e/catalogue", alive=shell.alive, timeout=60).data

        self.assertEqual(out["talvex"]["chunks"][-1], ok(len(data)))
        self.assertEqual(out["install"], refused("incomplete download"))
        self.assertEqual(os.listdir(os.path.join(tmp, "morva-talvex")), [], "the download is deleted")
        self.assertEqual(out["updateInstall"], refused("size mismatch"))
        self.assertEqual(os.path.getsize(os.path.join(tmp, "morva-update", "Morva-Shell.AppImage")), len(data),
                         "the update stays")
        self.assertFalse(os.path.exists(os.path.join(self.fresh_profile()["HOME"], "Applications")))
        time.sleep(1.2)
        self.assertTrue(shell.alive(), "no exit after a refused update")

    def test_other_commands_answer_while_pkexec_waits(self):
        started = os.path.join(self.case_dir(), "pkexec.started")
        release = os.path.join(self.case_dir(), "pkexec.release")
        folder = self.stand_in("pkexec", (
            f"printf '%s\\n' \"$@\" > '{started}'\n"
            f"n=0; while [ ! -e '{release}' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
            "exit 5\n"))

        def pkexec_started(_req) -> Response:
            found = wait_file(started, 30)
            return Response(200, "yes" if found else "no", "text/plain")

        tmp = self.case_dir("tmp")
        self.platform.add_page("/e2e/files/tool.deb", b"not really a package",
                               content_type="application/octet-stream")
        self.platform.add_page("/e2e/pkexec-started", handler=pkexec_started)
        self.platform.add_page("/e2e/catalogue", page("catalogue", "<h1>catalogue</h1>", STREAM_JS + r"""
__e2e.ready(async function () {
  var streamed = await mvStream("morva_talvex_begin", "morva_talvex_chunk", "/e2e/files/tool.deb",
                                "tool.deb", "size");
  var install = null;
  var pending = __e2e.invoke("morva_talvex_install", {}).then(function (r) { install = r; });
  var during = { streamed: streamed, started: await (await fetch("/e2e/pkexec-started")).text() };
  during.windowCtl = await __e2e.invoke("morva_window_ctl", { op: "front" });
  during.appReady = await __e2e.invoke("morva_app_ready", {});
  during.installAnswered = install !== null;
  await __e2e.report("during", during);
  await pending;
  __e2e.report("after", { install: install });
});
"""))
        shell = self.launch("https://console.morva.io/e2e/catalogue",
                            env={"TMPDIR": tmp, "PATH": folder + os.pathsep + os.environ["PATH"]})
        during = self.platform.wait_report("during", "/e2e/catalogue", alive=shell.alive, timeout=60).data
        self.assertEqual(during["started"], "yes")
        self.assertEqual(during["windowCtl"], ok(None))
        self.assertEqual(during["appReady"], ok(None))
        self.assertFalse(during["installAnswered"], "the install was still waiting in pkexec")
        self.assertFalse(os.path.exists(release))

        with open(release, "w", encoding="utf-8"):
            pass
        after = self.platform.wait_report("after", "/e2e/catalogue", alive=shell.alive, timeout=60).data
        self.assertEqual(after["install"], ok({"exit": 5}))
        self.assertEqual(os.listdir(os.path.join(tmp, "morva-talvex")), [],
                         "refused or not, the package is deleted")
