#!/bin/bash
# Runs a test binary that opens real windows: a private Xvfb, no session bus,
# a throw-away HOME. Exits 77 (skip) when Xvfb is missing.
set -u
binary=${1:?usage: with-xvfb.sh TEST-BINARY [gtest args]}
shift

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "skip: Xvfb is missing" >&2
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/host-xvfb.XXXXXX") || exit 1
xvfb_pid=""

cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
  echo "Xvfb did not report a display" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

mkdir -m 700 -p "$work/home" "$work/run" "$work/data" "$work/config" "$work/cache"
export DISPLAY=":$(head -n 1 "$work/display")"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GIO_USE_VFS=local
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# Under LeakSanitizer: what fontconfig and the script engine keep is theirs.
suppressions=$(cd "$(dirname "$0")/../../support" && pwd)/lsan-toolkit.supp
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$suppressions"

timeout --kill-after=5 240 "$binary" "$@"
