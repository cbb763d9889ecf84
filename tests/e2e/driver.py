"""Runs the end-to-end tests (test_*.py in this folder) inside the environment
that inner.sh prepared; prints a summary and exits non-zero on any failure.

    driver.py --binary B --out DIR --ca CA --cert CERT --key KEY [PATTERN ...]

PATTERNs select tests as `python -m unittest -k` does (substring or glob of the
test id, e.g. "test_start" or "*cookie*").
"""
from __future__ import annotations

import argparse
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import e2ecase  # noqa: E402
import fakeplatform  # noqa: E402


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--ca", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("patterns", nargs="*")
    opts = ap.parse_args()

    platform = fakeplatform.FakePlatform(opts.cert, opts.key,
                                         os.path.join(opts.out, "logs", "platform.log"))
    platform.start()
    e2ecase.CTX = e2ecase.RunContext(opts.binary, opts.out, platform, opts.ca)
    try:
        loader = unittest.TestLoader()
        if opts.patterns:
            loader.testNamePatterns = [p if "*" in p else f"*{p}*" for p in opts.patterns]
        suite = loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)
        started = time.monotonic()
        result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
        took = time.monotonic() - started
    finally:
        platform.stop()

    lines = ["", "==== e2e summary ====",
             f"binary: {opts.binary}", f"output: {opts.out}",
             f"ran {result.testsRun} tests in {took:.1f}s: "
             f"{len(result.failures)} failed, {len(result.errors)} errors, "
             f"{len(result.skipped)} skipped"]
    for test, _ in result.failures:
        lines.append(f"FAIL  {test.id()}")
    for test, _ in result.errors:
        lines.append(f"ERROR {test.id()}")
    for test, why in result.skipped:
        lines.append(f"SKIP  {test.id()}: {why}")
    ok = result.wasSuccessful() and result.testsRun > 0
    lines.append("RESULT: " + ("PASS" if ok else "FAIL"))
    text = "\n".join(lines)
    print(text)
    with open(os.path.join(opts.out, "summary.txt"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
