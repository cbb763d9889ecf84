#!/usr/bin/env bash
# Benchmarks of the shell against a bare WebKitGTK window, in the private
# environment of the end-to-end tests (namespaces, fake platform on
# console.morva.io:443, test CA, Xvfb, private bus).
#
#   bench/run.sh [--rounds N] [--cpus LIST] [BUILD_DIR]      # as root
#
# BUILD_DIR (default: build) must hold morva-market, bench/bench-bare-window and
# bench/bench-base64 (the native chunk decoder alone).
# Prints a table of medians and the ratios shell/bare; the raw figures go to
# BUILD_DIR/bench-out/results.json.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

usage() { echo "usage: $0 [--rounds N] [--cpus LIST] [BUILD_DIR]" >&2; exit 2; }

rounds=10
extra=()
build=
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) [ $# -ge 2 ] || usage; rounds=$2; shift 2 ;;
    --rounds=*) rounds=${1#*=}; shift ;;
    --cpus) [ $# -ge 2 ] || usage; extra+=(--cpus "$2"); shift 2 ;;
    --cpus=*) extra+=(--cpus "${1#*=}"); shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) [ -z "$build" ] || usage; build=$1; shift ;;
  esac
done
case $rounds in ''|*[!0-9]*) usage ;; esac
[ "$rounds" -ge 1 ] || usage
build=${build:-$root/build}

shell_bin=$build/morva-market
bare_bin=$build/bench/bench-bare-window
base64_bin=$build/bench/bench-base64
for f in "$shell_bin" "$bare_bin" "$base64_bin"; do
  if [ ! -x "$f" ]; then
    echo "bench: $f is missing; build it first:" >&2
    echo "  cmake -S $root -B $build -G Ninja && ninja -C $build -j6 morva-market bench-bare-window bench-base64" >&2
    exit 2
  fi
done
command -v taskset >/dev/null 2>&1 || { echo "bench: taskset not found (util-linux)" >&2; exit 2; }

# About 8 s per pair here; the limit leaves room for a slow machine.
export E2E_TIME_LIMIT=$(( 120 + (rounds + 1) * 40 ))
export E2E_DRIVER=$here/driver.py
exec "$root/tests/e2e/run.sh" "$shell_bin" "$build/bench-out" \
  --bare "$(realpath "$bare_bin")" --base64 "$(realpath "$base64_bin")" --rounds "$rounds" "${extra[@]}"
