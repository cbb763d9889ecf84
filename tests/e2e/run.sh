#!/usr/bin/env bash
# End-to-end run of the real shell binary against a fake platform.
#
#   run.sh BINARY OUTDIR [unittest name patterns...]
#
# Runs inner.sh as PID 1 of private mount, network and PID namespaces, so the
# fake platform can own console.morva.io:443 and everything started inside dies
# with the run. Exit 77 means "cannot run here" (CTest shows it as skipped).
set -u

skip() { echo "e2e: SKIP: $*" >&2; exit 77; }

if [ $# -lt 2 ]; then
  echo "usage: $0 BINARY OUTDIR [test name patterns...]" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
binary=$1
outdir=$2
shift 2

[ "$(id -u)" = 0 ] || skip "needs root (private network namespace, port 443, bind mounts)"
for tool in unshare timeout ip openssl Xvfb dbus-daemon dbus-send gnome-keyring-daemon \
            xprop xdotool import identify; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found"
done
[ -x "$binary" ] || { echo "e2e: binary $binary is not an executable file" >&2; exit 2; }

# A real interpreter path: a wrapper such as a pyenv shim may depend on a HOME
# that the run replaces.
if [ -x /usr/bin/python3 ]; then
  python=/usr/bin/python3
else
  python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) || skip "python3 not found"
fi

unshare --mount --net --pid --fork --kill-child --mount-proc -- true >/dev/null 2>&1 \
  || skip "unshare of mount, network and PID namespaces is not permitted here"

outdir=$(realpath -m "$outdir")
binary=$(realpath "$binary")
case "$outdir/" in
  /tmp/*) echo "e2e: OUTDIR must not be under /tmp (the run mounts a private /tmp)" >&2; exit 2 ;;
esac
mkdir -p "$outdir" || exit 2

limit=${E2E_TIME_LIMIT:-420}
timeout --kill-after=10 "$limit" \
  unshare --mount --net --pid --fork --kill-child --mount-proc -- \
  env E2E_PYTHON="$python" bash "$here/inner.sh" "$binary" "$outdir" "$@"
rc=$?
case $rc in
  124|137) echo "e2e: FAIL: the run exceeded its time limit of ${limit}s" >&2 ;;
esac
exit $rc
