#!/usr/bin/env bash
# Benchmarks of the shell against a bare WebKitGTK window, in the private
# environment of the end-to-end tests (namespaces, fake platform on
# console.morva.io:443, test CA, Xvfb, private bus).
#
#   bench/run.sh [--rounds N] [--cpus LIST] [--stream-mib N] [BUILD_DIR]      # as root
#
# BUILD_DIR (default: build) must hold morva-market, bench/bench-bare-window,
# bench/bench-base64 (the native chunk decoder alone) and scripts/page-script.js
# (the shell's page script, which the bare window is given for the installer
# stream; --stream-mib 0 leaves the stream out).
# Prints a table of medians and the ratios shell/bare; the raw figures go to
# BUILD_DIR/bench-out/results.json.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

usage() { echo "usage: $0 [--rounds N] [--cpus LIST] [--stream-mib N] [BUILD_DIR]" >&2; exit 2; }

rounds=10
stream=64
extra=()
build=
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) [ $# -ge 2 ] || usage; rounds=$2; shift 2 ;;
    --rounds=*) rounds=${1#*=}; shift ;;
    --cpus) [ $# -ge 2 ] || usage; extra+=(--cpus "$2"); shift 2 ;;
    --cpus=*) extra+=(--cpus "${1#*=}"); shift ;;
    --stream-mib) [ $# -ge 2 ] || usage; stream=$2; shift 2 ;;
    --stream-mib=*) stream=${1#*=}; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) [ -z "$build" ] || usage; build=$1; shift ;;
  esac
done
case $rounds in ''|*[!0-9]*) usage ;; esac
case $stream in ''|*[!0-9]*) usage ;; esac
[ "$rounds" -ge 1 ] || usage
build=${build:-$root/build}

shell_bin=$build/morva-market
bare_bin=$build/bench/bench-bare-window
base64_bin=$build/bench/bench-base64
page_script=$build/scripts/page-script.js
for f in "$shell_bin" "$bare_bin" "$base64_bin"; do
  if [ ! -x "$f" ]; then
    echo "bench: $f is missing; build it first:" >&2
    echo "  cmake -S $root -B $build -G Ninja && ninja -C $build -j6 morva-market bench-bare-window bench-base64" >&2
    exit 2
  fi
done
if [ ! -f "$page_script" ]; then
  echo "bench: $page_script is missing; build morva-market first" >&2
  exit 2
fi
command -v taskset >/dev/null 2>&1 || { echo "bench: taskset not found (util-linux)" >&2; exit 2; }

# About 8 s per pair here, plus the stream; the limit leaves room for a slow machine.
export E2E_TIME_LIMIT=$(( 120 + (rounds + 1) * (40 + stream) ))
export E2E_DRIVER=$here/driver.py
exec "$root/tests/e2e/run.sh" "$shell_bin" "$build/bench-out" \
  --bare "$(realpath "$bare_bin")" --base64 "$(realpath "$base64_bin")" \
  --page-script "$(realpath "$page_script")" --stream-mib "$stream" --rounds "$rounds" "${extra[@]}"
