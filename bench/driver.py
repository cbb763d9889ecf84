"""Runs the shell and the bare window pair by pair inside the environment that
tests/e2e/inner.sh prepares (run through bench/run.sh), and prints medians and
the ratios shell/bare.

    driver.py --binary SHELL --out DIR --ca CA --cert CERT --key KEY
              --bare BARE --base64 BENCH --page-script FILE [--rounds N] [--cpus LIST]
              [--calls N] [--warmup N] [--stream-mib N]

Each launch loads the bench page (benchpage.py) from the fake platform on
https://console.morva.io, pinned with taskset to the same CPUs. Per launch:
start-up (process start to the page's first script, which runs right after
the document-start scripts), resident memory once the page is loaded and
painted, then round trips and big-argument calls timed by the page, then the
installer stream: a catalogue page has the installer bridge of the shell's
page script (FILE, given to the bare window as a document-start script)
install a generated file of N MiB from the platform. Before the pairs, the
native chunk decoder alone (bench-base64) runs on the same CPUs.
"""
from __future__ import annotations

import argparse
import hashlib
import json
import os
import random
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(os.path.dirname(HERE), "tests", "e2e")
sys.path.insert(0, HERE)
sys.path.insert(0, E2E)

import benchpage  # noqa: E402
import fakeplatform  # noqa: E402
from fakeplatform import Response  # noqa: E402
from shell import Shell, descendants  # noqa: E402
from stats import clock_step, grouped_quantile, median, ratio  # noqa: E402

ORIGIN = "https://console.morva.io"
SIDES = ("shell", "bare")
# The shell's environment as the e2e tests give it (no shared sign-in).
SHELL_ENV = {"MORVA_SHARED_SIGNIN": "0", "LANG": "en_US.UTF-8"}
LOCALE_VARS = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")
MIB = 1024 * 1024
# The shell's share of the bare window's stream throughput that is the goal.
STREAM_GOAL_RATIO = 0.80


class GoGate:
    """GET /bench/go?run=N answers once the harness has read the memory of run N."""

    def __init__(self):
        self._cond = threading.Condition()
        self._open: set[int] = set()

    def open(self, run: int) -> None:
        with self._cond:
            self._open.add(run)
            self._cond.notify_all()

    def handler(self, req) -> Response:
        run = int(urllib.parse.parse_qs(req.query).get("run", ["-1"])[0])
        with self._cond:
            self._cond.wait_for(lambda: run in self._open, timeout=60)
        return Response(200, "go", "text/plain")


def rss_kib(pid: int) -> int:
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_name(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return "?"


class Bench:
    def __init__(self, opts, platform: fakeplatform.FakePlatform):
        self.opts = opts
        self.platform = platform
        self.gate = GoGate()
        self.run_no = 0
        self.programs = {"shell": [opts.binary], "bare": [opts.bare]}
        self.stream_bytes = opts.stream_mib * MIB
        html = benchpage.page_html(calls=opts.calls, warmup=opts.warmup,
                                   big_chars=opts.big_kib * 1024, big_repeat=opts.big_repeat,
                                   stream_bytes=self.stream_bytes)
        platform.add_page(benchpage.PAGE_PATH, html)
        platform.add_page(benchpage.CALLS_PATH, html, headers=benchpage.ISOLATION_HEADERS)
        platform.add_page(benchpage.GO_PATH, handler=self.gate.handler)
        if self.stream_bytes:
            # The bare window runs the shell's page script, as the shell does.
            self.programs["bare"].append(opts.page_script)
            # Random bytes from a fixed seed, made at start and never stored.
            package = random.Random(20240611).randbytes(self.stream_bytes)
            self.stream_sha256 = hashlib.sha256(package).hexdigest()
            platform.add_page(benchpage.STREAM_PATH, html)
            platform.add_page(benchpage.STREAM_FILE_PATH, package, content_type="application/octet-stream")

    def env(self, home: str) -> dict[str, str]:
        env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARS}
        env.update(SHELL_ENV)
        os.makedirs(home, mode=0o700, exist_ok=True)
        env.update({"HOME": home,
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                    "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                    "XDG_STATE_HOME": os.path.join(home, ".local", "state")})
        return env

    def one(self, side: str) -> dict:
        """Launches one program on the bench page, returns its figures."""
        self.run_no += 1
        run = self.run_no
        url = f"{ORIGIN}{benchpage.PAGE_PATH}?run={run}"
        home = os.path.join(self.opts.out, "profiles", f"r{run}")
        log = os.path.join(self.opts.out, "logs", f"{side}-{run}.log")
        env = self.env(home)
        where = lambda r: isinstance(r.data, dict) and r.data.get("run") == run  # noqa: E731
        started = time.time()
        proc = Shell("taskset", ["-c", self.opts.cpus] + self.programs[side][:1] + [url]
                     + self.programs[side][1:], env, log)
        try:
            loaded = self.platform.wait_report("loaded", benchpage.PAGE_PATH, where=where,
                                               timeout=60, alive=proc.alive)
            time.sleep(self.opts.settle)
            pids = [proc.pid] + descendants(proc.pid)
            memory = {p: rss_kib(p) for p in pids}
            names = {p: process_name(p) for p in pids}
            self.gate.open(run)
            plain = self.platform.wait_report("plain", benchpage.PAGE_PATH, where=where,
                                              timeout=120, alive=proc.alive)
            calls = self.platform.wait_report("calls", benchpage.CALLS_PATH, where=where,
                                              timeout=120, alive=proc.alive)
            stream = None
            if self.stream_bytes:
                stream = self.platform.wait_report("stream", benchpage.STREAM_PATH, where=where,
                                                   timeout=180, alive=proc.alive).data
                if not stream.get("error"):
                    stream["file_error"] = self.check_streamed(stream.get("path"))
        except AssertionError as e:
            raise SystemExit(f"bench: {side} run {run} failed: {e}\n--- output ({log}) ---\n"
                             f"{proc.output()[-3000:]}") from None
        finally:
            proc.stop()
        ld, pd, cd = loaded.data, plain.data, calls.data
        for rep in (pd, cd) + ((stream,) if stream else ()):
            if rep.get("error"):
                raise SystemExit(f"bench: {side} run {run}: the page failed: {rep['error']}")
        if ld.get("side") != side:
            raise SystemExit(f"bench: {side} run {run}: the page found itself in '{ld.get('side')}'")
        if stream and stream.get("file_error"):
            raise SystemExit(f"bench: {side} run {run}: the streamed file: {stream['file_error']}")
        times = cd["times"]
        step = clock_step(times, 1.0)
        big_ms = median(cd["bigTimes"])
        return {
            "run": run, "side": side,
            "startup_ms": ld["firstScript"] - started * 1000.0,
            "doc_start_gap_ms": (ld["firstScript"] - ld["docStart"]) if ld.get("docStart") else None,
            "rss_ui_kib": memory[proc.pid],
            "rss_all_kib": sum(memory.values()),
            "processes": [[names[p], kib] for p, kib in memory.items()],
            "isolated": bool(cd.get("isolated")) and not ld.get("isolated"),
            "clock_step_us": step * 1000.0,
            "rt_median_us": grouped_quantile(times, 0.5, step) * 1000.0,
            "rt_p99_us": grouped_quantile(times, 0.99, step) * 1000.0,
            "rt_mean_us": cd["totalMs"] / len(times) * 1000.0,
            "rt_plain_mean_us": pd["totalMs"] / self.opts.calls * 1000.0,
            "rt_failures": cd["failures"] + pd["failures"],
            "probe": cd["probe"],
            "big_mib_s": (cd["bigChars"] / (1024 * 1024)) / (big_ms / 1000.0) if big_ms > 0 else float("nan"),
            "big_result": cd.get("bigResult"),
            **self.stream_figures(stream),
        }

    def check_streamed(self, path) -> str | None:
        """Whether the file the install answered with holds exactly the package;
        it is removed afterwards (the shell's copy in the profile would stay)."""
        if not isinstance(path, str) or not path:
            return f"the install answered no path ({path!r})"
        try:
            with open(path, "rb") as f:
                digest = hashlib.file_digest(f, "sha256").hexdigest()
            os.remove(path)
        except OSError as e:
            return f"cannot read {path}: {e}"
        return None if digest == self.stream_sha256 else f"{path} differs from the package"

    def stream_figures(self, stream: dict | None) -> dict:
        if not stream:
            return {}
        to_installing = stream.get("toInstallingMs") or 0
        to_installed = stream.get("toInstalledMs")
        return {
            "stream_mib_s": (self.stream_bytes / MIB) / (to_installing / 1000.0) if to_installing > 0 else float("nan"),
            "stream_ms": to_installing,
            "stream_install_ms": (to_installed - to_installing) if to_installed is not None else None,
            "stream_encoder": stream.get("encoder"),
            "stream_states": stream.get("states"),
        }


METRICS = [  # key, label, unit, format
    ("startup_ms", "start-up to document start", "ms", "{:.0f}"),
    ("rss_ui_kib", "RSS after load, UI process", "MiB", "{:.1f}"),
    ("rss_all_kib", "RSS after load, UI + WebKit processes", "MiB", "{:.1f}"),
    ("rt_median_us", "round trip, median per call", "us", "{:.0f}"),
    ("rt_p99_us", "round trip, p99 per call", "us", "{:.0f}"),
    ("rt_mean_us", "round trip, mean over the batch", "us", "{:.0f}"),
    ("rt_plain_mean_us", "round trip, mean, plain page", "us", "{:.0f}"),
    ("big_mib_s", "2 MiB base64 argument", "MiB/s", "{:.1f}"),
]
# With the installer stream.
STREAM_METRICS = [
    ("stream_mib_s", "installer stream, request to \"installing\"", "MiB/s", "{:.1f}"),
]


# The native decoder's goal, in MiB of decoded bytes per second.
BASE64_GOAL_MIB_S = 1024.0


def native_base64(opts) -> dict:
    """Runs bench-base64 pinned like the pairs; its JSON figures (bench/base64_decode.cc)."""
    done = subprocess.run(["taskset", "-c", opts.cpus, opts.base64, "--mib", "64"],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"bench: bench-base64 failed ({done.returncode}): {done.stderr.strip()}")
    return json.loads(done.stdout)


def table(results: list[dict], native: dict | None = None) -> str:
    rows = [("metric", "unit", "shell", "bare", "shell/bare")]
    streamed = any("stream_mib_s" in r for r in results)
    for key, label, unit, fmt in METRICS + (STREAM_METRICS if streamed else []):
        med = {}
        for side in SIDES:
            vals = [r[key] for r in results if r["side"] == side]
            if key.endswith("_kib"):
                vals = [v / 1024.0 for v in vals]
            med[side] = median(vals)
        rows.append((label, unit, fmt.format(med["shell"]), fmt.format(med["bare"]),
                     "{:.2f}x".format(ratio(med["shell"], med["bare"]))))
    if native is not None:
        rows.append((f"native base64 decode, {native['decoded_mib']} MiB in one text", "MiB/s",
                     "{:.0f}".format(native["mib_per_s"]), "-", "-"))
        rows.append((f"native base64 decode, {native['decoded_mib']} MiB in 2 MiB chunks", "MiB/s",
                     "{:.0f}".format(native["chunked_mib_per_s"]), "-", "-"))
    widths = [max(len(r[i]) for r in rows) for i in range(5)]
    lines = []
    for n, r in enumerate(rows):
        lines.append("  ".join([r[0].ljust(widths[0]), r[1].ljust(widths[1])]
                               + [c.rjust(w) for c, w in zip(r[2:], widths[2:])]))
        if n == 0:
            lines.append("-" * len(lines[0]))
    return "\n".join(lines)


def notes(results: list[dict], opts, native: dict | None = None) -> list[str]:
    out = []
    if native is not None:
        met = "met" if min(native["mib_per_s"], native["chunked_mib_per_s"]) >= BASE64_GOAL_MIB_S else "NOT met"
        out.append(f"native base64 decode (src/talvex, bench-base64): MiB of decoded bytes per second, median of "
                   f"{native['rounds']} rounds (one text {native['median_ms']:.1f} ms, "
                   f"{native['chunks']} chunks {native['chunked_median_ms']:.1f} ms); "
                   f"goal {BASE64_GOAL_MIB_S:.0f} MiB/s: {met}")
    streamed = [r for r in results if "stream_mib_s" in r]
    if streamed:
        med = {side: median([r["stream_mib_s"] for r in streamed if r["side"] == side]) for side in SIDES}
        share = ratio(med["shell"], med["bare"])
        met = "met" if share >= STREAM_GOAL_RATIO else "NOT met"
        encoders = sorted({str(r["stream_encoder"]) for r in streamed})
        times = {side: median([r["stream_ms"] for r in streamed if r["side"] == side]) for side in SIDES}
        out.append(f"installer stream: {opts.stream_mib} MiB fetched over HTTPS by the page script's installer "
                   f"bridge in 2 MiB chunks, base64 by {', '.join(encoders)}, decoded and written natively; "
                   f"from the install request to the \"installing\" reply (every byte on disk): shell "
                   f"{times['shell']:.0f} ms, bare {times['bare']:.0f} ms; shell/bare {share:.2f}x, "
                   f"goal {STREAM_GOAL_RATIO:.2f}x: {met}")
        installs = [r["stream_install_ms"] for r in streamed if r["side"] == "shell"
                    and r["stream_install_ms"] is not None]
        if installs:
            out.append(f"shell: \"installing\" to \"installed\" (the copy into ~/Applications): "
                       f"median {median(installs):.0f} ms (the bare window only closes its file)")
    shell_probe = next((r["probe"] for r in results if r["side"] == "shell"), None)
    if shell_probe is not None and shell_probe != {"ok": True, "value": None}:
        out.append(f"note: the shell answered {benchpage.ROUND_TRIP_COMMAND} with {shell_probe} "
                   "(not null: not its own page?)")
    if any(r["rt_failures"] for r in results):
        out.append("note: some round trips were rejected: "
                   + ", ".join(f"{r['side']}#{r['run']}: {r['rt_failures']}" for r in results if r["rt_failures"]))
    if not all(r["isolated"] for r in results):
        out.append("note: the calls page was not cross-origin isolated (or the first page was): "
                   "per-call times have a 1 ms resolution (the batch means stay exact)")
    big = next((r["big_result"] for r in results if r["side"] == "shell"), None)
    if big is not None:
        out.append(f"shell's answer to {benchpage.BIG_ARG_COMMAND}: {json.dumps(big)[:160]}")
    gaps = [r["doc_start_gap_ms"] for r in results if r["doc_start_gap_ms"] is not None]
    if gaps:
        out.append(f"bare: document-start script to the page's first script: median {median(gaps):.0f} ms")
    return out


def main() -> int:
    ap = argparse.ArgumentParser()
    for name in ("--binary", "--out", "--ca", "--cert", "--key", "--bare", "--base64"):
        ap.add_argument(name, required=True)
    ap.add_argument("--page-script", default="")
    ap.add_argument("--stream-mib", type=int, default=64)
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--cpus", default="")
    ap.add_argument("--calls", type=int, default=2000)
    ap.add_argument("--warmup", type=int, default=200)
    ap.add_argument("--big-kib", type=int, default=2048)
    ap.add_argument("--big-repeat", type=int, default=5)
    ap.add_argument("--settle", type=float, default=1.0)
    opts = ap.parse_args()
    if opts.stream_mib and not opts.page_script:
        ap.error("--page-script is needed for the installer stream (or --stream-mib 0)")
    if not opts.cpus:
        opts.cpus = str(max(os.sched_getaffinity(0)))

    platform = fakeplatform.FakePlatform(opts.cert, opts.key,
                                         os.path.join(opts.out, "logs", "platform.log"))
    platform.start()
    bench = Bench(opts, platform)
    results: list[dict] = []
    try:
        native = native_base64(opts)
        print(f"bench: native base64 decode: {native['mib_per_s']:.0f} MiB/s", flush=True)
        print(f"bench: shell {opts.binary}\nbench: bare  {opts.bare}\n"
              f"bench: pinned to CPU(s) {opts.cpus}; 1 warm-up pair + {opts.rounds} pairs; "
              f"{opts.calls} calls per launch after {opts.warmup}", flush=True)
        for n in range(opts.rounds + 1):
            # Alternate which side goes first so drift favours neither.
            order = SIDES if n % 2 == 0 else SIDES[::-1]
            pair = [bench.one(side) for side in order]
            if n == 0:
                continue
            results.extend(pair)
            print(f"bench: pair {n}/{opts.rounds}: " + "; ".join(
                f"{r['side']} {r['startup_ms']:.0f} ms, {r['rt_median_us']:.0f} us"
                + (f", stream {r['stream_mib_s']:.1f} MiB/s" if "stream_mib_s" in r else "") for r in pair),
                flush=True)
    finally:
        platform.stop()

    text = "\n".join(["", table(results, native), ""] + notes(results, opts, native))
    print(text)
    with open(os.path.join(opts.out, "results.json"), "w", encoding="utf-8") as f:
        json.dump({"cpus": opts.cpus, "rounds": opts.rounds, "calls": opts.calls, "native_base64": native,
                   "stream_mib": opts.stream_mib, "runs": results}, f, indent=1)
    with open(os.path.join(opts.out, "summary.txt"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
