"""Hostile files and full disks, met by the real program: the sign-in folder,
its marker and its lock replaced by links, FIFOs, folders, huge or
misdated files; download folders planted by another user or holding links;
a download chunk and a sign-out on a full file system. Each is refused or
repaired, in bounded time."""
from __future__ import annotations

import concurrent.futures
import errno
import os
import shutil
import stat
import subprocess
import time

from e2ecase import ShellTestCase, page
from signin_fixture import SigninCase
from test_signin_watch import RESET_LINE
from test_bridge import CONSOLE, RemoteControl, refused

OTHER_UID = 65534   # nobody
BUSY = (2, "", "shared sign-in: sign-out failed (busy)")
DONE = (0, "shared sign-in: signed out (no record)", "")
REMOVED = (0, "shared sign-in: signed out (record removed)", "")
LOCK_WAIT = 3.0     # what every sign-in caller waits for the device lock


def io_error(number: int) -> dict:
    return refused(f"{os.strerror(number)} (os error {number})")


def ok(value) -> dict:
    return {"ok": True, "value": value}


def write(path: str, text: str) -> None:
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def read(path: str) -> str:
    with open(path, encoding="ascii") as f:
        return f.read()


def age(path: str, seconds: float) -> None:
    """Dates the entry itself (a link is not followed) `seconds` into the past."""
    when = time.time() - seconds
    os.utime(path, (when, when), follow_symlinks=False)


def stamp(folder: str) -> int:
    """The signed-out marker's value; it must be a regular file."""
    path = os.path.join(folder, "signed-out-at")
    if not stat.S_ISREG(os.lstat(path).st_mode):
        raise AssertionError(f"{path} is not a regular file")
    return int(read(path).strip())


class HostileSigninFilesTest(SigninCase):
    """The sign-out of the command line against a sign-in folder of its own
    per row, all rows at once. A refused folder or a lock that is not
    judged stale gives "busy" (at once, or after the lock wait); a repaired
    one a marker written with a new stamp."""

    @staticmethod
    def entry(kind: str, name: str, old: bool = False, ahead: float = 0.0):
        """A setup that puts an entry of `kind` at `name` in a private folder;
        a link points at `e`/keep."""
        def setup(d, e):
            os.mkdir(d, 0o700)
            path = os.path.join(d, name)
            if kind == "fifo":
                os.mkfifo(path, 0o600)
            elif kind == "link":
                os.symlink(os.path.join(e, "keep"), path)
            elif kind == "folder":
                os.mkdir(path)
            elif kind == "huge":
                with open(path, "wb") as f:
                    f.truncate(2 << 30)   # 2 GiB, sparse
            else:
                write(path, "999999\n")
            if old:
                age(path, 60)
            if ahead:
                age(path, -ahead)
        return setup

    def rows(self):
        """(attack, setup(folder, elsewhere), (code, stdout, stderr), waits for the lock,
        check(folder, elsewhere)); `elsewhere` holds the file "keep"."""
        entry = self.entry

        def linked_folder(d, e):
            os.mkdir(os.path.join(e, "real"), 0o700)
            os.symlink(os.path.join(e, "real"), d)

        def other_users(d, _e):
            os.mkdir(d, 0o700)
            os.chown(d, OTHER_UID, OTHER_UID)

        def world_writable(d, _e):
            os.mkdir(d)
            os.chmod(d, 0o777)

        def kind(d, name):
            return stat.S_IFMT(os.lstat(os.path.join(d, name)).st_mode)

        def lock(d):
            return os.path.join(d, "device.lock")

        return [
            ("the folder is a link", linked_folder, BUSY, False,
             lambda d, e: self.assertEqual(os.listdir(os.path.join(e, "real")), [])),
            ("the folder is another user's", other_users, BUSY, False,
             lambda d, e: self.assertEqual((os.listdir(d), os.stat(d).st_uid), ([], OTHER_UID))),
            ("the folder is world-writable", world_writable, DONE, False,
             lambda d, e: self.assertEqual((stat.S_IMODE(os.stat(d).st_mode), stamp(d) > 0), (0o700, True))),
            ("the marker is a FIFO", entry("fifo", "signed-out-at"), DONE, False,
             lambda d, e: self.assertGreater(stamp(d), 0)),
            ("the marker is a link", entry("link", "signed-out-at"), DONE, False,
             lambda d, e: self.assertEqual((kind(d, "signed-out-at"), read(os.path.join(e, "keep"))),
                                           (stat.S_IFLNK, "42\n"))),
            ("the marker is a 2 GiB file", entry("huge", "signed-out-at"), DONE, False,
             lambda d, e: self.assertEqual((stamp(d) > 0, os.stat(os.path.join(d, "signed-out-at")).st_size < 32),
                                           (True, True))),
            ("the lock is a link", entry("link", "device.lock"), BUSY, True,
             lambda d, e: self.assertEqual((kind(d, "device.lock"), read(os.path.join(e, "keep"))),
                                           (stat.S_IFLNK, "42\n"))),
            ("the lock is an old link", entry("link", "device.lock", old=True), DONE, False,
             lambda d, e: self.assertEqual((os.path.lexists(lock(d)), read(os.path.join(e, "keep")), stamp(d) > 0),
                                           (False, "42\n", True))),
            ("the lock is a FIFO", entry("fifo", "device.lock"), BUSY, True,
             lambda d, e: self.assertEqual(kind(d, "device.lock"), stat.S_IFIFO)),
            ("the lock is an old FIFO", entry("fifo", "device.lock", old=True), DONE, False,
             lambda d, e: self.assertEqual((os.path.lexists(lock(d)), stamp(d) > 0), (False, True))),
            ("the lock is a folder, however old", entry("folder", "device.lock", old=True), BUSY, True,
             lambda d, e: self.assertEqual((os.path.isdir(lock(d)), os.path.lexists(os.path.join(d, "signed-out-at"))),
                                           (True, False))),
            ("the lock is dated 10 s ahead", entry("file", "device.lock", ahead=10), BUSY, True,
             lambda d, e: self.assertEqual(read(lock(d)), "999999\n")),
            # A clock set back by more than the stale time: taken over (the lock code's choice).
            ("the lock is dated an hour ahead", entry("file", "device.lock", ahead=3600), DONE, False,
             lambda d, e: self.assertEqual((os.path.lexists(lock(d)), stamp(d) > 0), (False, True))),
        ]

    def sign_out(self, env: dict):
        """Runs the sign-out of the command line: (code or None when it hangs, stdout, stderr, seconds)."""
        t0 = time.monotonic()
        proc = subprocess.Popen([self.ctx.binary, "--morva-signout"], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        try:
            out, err = proc.communicate(timeout=LOCK_WAIT + 7)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            return None, out, err, time.monotonic() - t0
        return proc.returncode, out, err, time.monotonic() - t0

    def test_each_is_refused_or_repaired_without_a_hang(self):
        base = self.case_dir("rows")
        started = []
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=len(self.rows()))
        self.addCleanup(pool.shutdown)
        for i, row in enumerate(self.rows()):
            folder, elsewhere = os.path.join(base, str(i)), self.case_dir("elsewhere", str(i))
            if os.path.islink(folder):
                os.unlink(folder)
            elif os.path.isdir(folder):
                shutil.rmtree(folder)
            shutil.rmtree(elsewhere)
            os.makedirs(elsewhere, 0o700)
            write(os.path.join(elsewhere, "keep"), "42\n")
            row[1](folder, elsewhere)
            env = self.shell_env(self.signin_env({"MORVA_SIGNIN_DIR": folder}))
            started.append((row, folder, elsewhere, pool.submit(self.sign_out, env)))
        for (attack, _, want, waits, check), folder, elsewhere, outcome in started:
            with self.subTest(attack=attack):
                code, out, err, took = outcome.result()
                self.assertIsNotNone(code, "the sign-out hangs")
                lines = err.strip().splitlines()
                self.assertEqual((code, out.strip(), lines[-1] if lines else ""), want, err)
                if waits:
                    self.assertGreaterEqual(took, LOCK_WAIT - 0.1)
                self.assertLess(took, LOCK_WAIT + 3 if waits else 2.5)
                check(folder, elsewhere)

    def test_the_shell_starts_on_its_own_sign_in_when_the_folder_is_a_link(self):
        real = self.case_dir("real")
        link = os.path.join(self.case_dir(), "linked")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(real, link)
        t0 = time.monotonic()
        shell = self.launch_signin(env={"MORVA_SIGNIN_DIR": link})
        self.wait_line(shell, "[morva-signin] start: own sign-in (busy)")
        self.assertLess(time.monotonic() - t0, LOCK_WAIT, "refused at once, without the lock wait")
        self.wait_load(shell)
        self.assertEqual(os.listdir(real), [])


    def test_a_running_shell_watches_past_a_fifo_marker(self):
        # Read by the watch thread every 1.5 s and by the focus handler on the
        # main thread: neither may block on it; the sign-out replaces it.
        self.platform.add_page("/e2e/fifo", page("fifo", "fifo"))
        shell = self.launch_signin(CONSOLE + "/e2e/fifo")
        first = self.wait_load(shell, "/e2e/fifo")
        os.mkfifo(os.path.join(self.signin_dir, "signed-out-at"), 0o600)
        time.sleep(2)
        subprocess.run(["xdotool", "windowfocus", str(shell.wait_window())], check=True, timeout=10)
        out = self.run_binary("--morva-signout")
        self.assertEqual(out.stdout, DONE[1] + "\n", out.stderr)
        self.wait_load(shell, "/e2e/fifo", timeout=5, after_seq=first.seq)
        self.assertEqual(self.signin_lines(shell).count(RESET_LINE), 1)


class HostileDownloadFoldersTest(ShellTestCase):
    """Download folders planted before the shell uses them. One shell; each
    row plants, begins a download from the panel's page and looks."""

    def test_each_planted_folder_is_refused_and_left_as_it_was(self):
        tmp = self.case_dir("tmp")
        elsewhere = self.case_dir("elsewhere")
        precious = os.path.join(elsewhere, "precious")
        not_private = refused("the download folder is not private to this user")

        def others(mode):
            def setup(folder):
                os.mkdir(folder)
                os.chmod(folder, mode)
                os.chown(folder, OTHER_UID, OTHER_UID)
            return setup

        def linked(folder):
            os.symlink(elsewhere, folder)

        def holding(kind):
            def setup(folder):
                os.mkdir(folder, 0o700)
                name = os.path.join(folder, "tool.deb")
                if kind == "soft":
                    os.symlink(precious, name)
                else:
                    os.link(precious, name)
            return setup

        update, talvex = "morva_update_begin", "morva_talvex_begin"
        rows = [
            # attack, slot folder, setup, the answer, what holds afterwards
            ("another user's private folder", "morva-talvex", talvex, others(0o700), not_private,
             lambda f: self.assertEqual((os.listdir(f), os.stat(f).st_uid), ([], OTHER_UID))),
            ("another user's folder open to all", "morva-update", update, others(0o1777), not_private,
             lambda f: self.assertEqual(os.listdir(f), [])),
            ("a link to a folder of ours", "morva-talvex", talvex, linked, io_error(errno.ENOTDIR),
             lambda f: self.assertEqual(sorted(os.listdir(elsewhere)), ["precious"])),
            ("a link at the download's name", "morva-update", update, holding("soft"), io_error(errno.ELOOP),
             lambda f: self.assertEqual((read(precious), os.path.islink(os.path.join(f, "tool.deb"))),
                                        ("keep me", True))),
            # A hard link is only a name: it is replaced, the file it names is kept.
            ("a hard link at the download's name", "morva-talvex", talvex, holding("hard"), None,
             lambda f: self.assertEqual((read(precious), os.path.getsize(os.path.join(f, "tool.deb")),
                                         os.stat(precious).st_nlink), ("keep me", 0, 1))),
        ]
        rc = RemoteControl(self)
        self.platform.add_page("/e2e/dl", rc.page("dl"))
        shell = self.launch(CONSOLE + "/e2e/dl", env={"TMPDIR": tmp})
        self.wait_load(shell, "/e2e/dl")
        for attack, name, command, setup, answer, check in rows:
            with self.subTest(attack=attack):
                folder = os.path.join(tmp, name)
                if os.path.islink(folder):
                    os.unlink(folder)
                elif os.path.isdir(folder):
                    shutil.rmtree(folder)
                write(precious, "keep me")
                setup(folder)
                got = rc.call("/e2e/dl", command, {"filename": "tool.deb"}, alive=shell.alive)
                self.assertEqual(got, answer or ok(os.path.join(folder, "tool.deb")))
                check(folder)
        # The slots hold nothing of the refused begins.
        self.assertEqual(rc.call("/e2e/dl", "morva_update_chunk", {"data": "QQ"}, alive=shell.alive),
                         refused("no download in progress"))


class Tmpfs:
    """A small tmpfs mounted on `path` (the run has its own mount namespace)."""

    def __init__(self, path: str, options: str):
        self.path = path
        subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path], check=True, timeout=10)

    def fill(self, leave: int = 0) -> None:
        """Takes every free block but `leave` bytes."""
        with open(os.path.join(self.path, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
            f.truncate(max(0, f.tell() - leave))

    def free(self) -> None:
        os.unlink(os.path.join(self.path, "filler"))

    def unmount(self) -> None:
        subprocess.run(["umount", "-l", self.path], check=False, timeout=10)


class FullDiskTest(SigninCase):
    def mount(self, name: str, options: str) -> Tmpfs:
        fs = Tmpfs(self.case_dir(name), options)
        self.addCleanup(fs.unmount)
        return fs

    def test_a_chunk_on_a_full_disk_answers_the_error_and_keeps_what_was_stored(self):
        fs = self.mount("tmp", "size=8m,mode=0700")
        rc = RemoteControl(self)
        self.platform.add_page("/e2e/full", rc.page("full"))
        shell = self.launch(CONSOLE + "/e2e/full", env={"TMPDIR": fs.path})
        self.wait_load(shell, "/e2e/full")
        mib = 1 << 20

        def chunk(command: str, letter: str, size: int) -> dict:
            return rc.js("/e2e/full", f"var data = btoa('{letter}'.repeat({size}));"
                         f"try {{ return {{ok: true, value: await __WEBHOST__.core.invoke('{command}', {{data: data}})}}; }}"
                         " catch (e) { return {ok: false, error: e, errorType: typeof e}; }",
                         timeout=30, alive=shell.alive)

        for slot, begin, command in (("morva-talvex", "morva_talvex_begin", "morva_talvex_chunk"),
                                     ("morva-update", "morva_update_begin", "morva_update_chunk")):
            with self.subTest(slot=slot):
                path = os.path.join(fs.path, slot, "tool.deb")
                self.assertEqual(rc.call("/e2e/full", begin, {"filename": "tool.deb", "total": 5 * mib},
                                         alive=shell.alive), ok(path))
                self.assertEqual(chunk(command, "A", mib), ok(mib))
                fs.fill(leave=mib // 2)   # the chunk is written in part, then fails
                self.assertEqual(chunk(command, "B", 2 * mib), io_error(errno.ENOSPC))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"A" * mib, "what was stored before is whole, nothing more")
                fs.free()
                self.assertEqual(chunk(command, "B", 2 * mib), ok(3 * mib), "the page can send it again")
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"A" * mib + b"B" * 2 * mib)
        self.assertTrue(shell.alive())

    def test_a_sign_out_on_a_full_disk_still_removes_the_record(self):
        rows = [
            # how the disk is full, the answer, whether the record is removed
            ("no free block", "size=64k,mode=0700", REMOVED, True),
            ("no free inode", "nr_inodes=1,mode=0700", BUSY, False),
        ]
        for how, options, want, removed in rows:
            with self.subTest(disk=how):
                refresh = self.api.account()
                self.store_record(refresh)
                fs = self.mount(how.replace(" ", "-"), options)
                folder = os.path.join(fs.path, "signin")
                if how == "no free block":
                    os.mkdir(folder, 0o700)
                    fs.fill()
                out = self.run_binary("--morva-signout", env={"MORVA_SIGNIN_DIR": folder})
                lines = out.stderr.strip().splitlines()
                self.assertEqual((out.returncode, out.stdout.strip(), lines[-1] if lines else ""), want, out.stderr)
                self.assertEqual(self.stored_text() is None, removed)
                self.assertEqual(refresh in self.api.logged_out, removed)
                if removed:
                    # The marker could not be written; once there is room, the next sign-out writes it.
                    marker = os.path.join(folder, "signed-out-at")
                    self.assertFalse(os.path.exists(marker) and read(marker).strip(), "no stamp on a full disk")
                    fs.free()
                    self.assertEqual(self.run_binary("--morva-signout", env={"MORVA_SIGNIN_DIR": folder}).stdout,
                                     DONE[1] + "\n")
                    self.assertGreater(stamp(folder), 0)
                    self.assertFalse(os.path.exists(os.path.join(folder, "device.lock")))
                self.clear_record()
