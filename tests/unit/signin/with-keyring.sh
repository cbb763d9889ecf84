#!/bin/bash
# Runs the keyring test binary against a real Secret Service: gnome-keyring on
# a private session bus without service directories, in a throw-away HOME.
# Exits 77 (skip) when the daemons are missing.
set -u
binary=${1:?usage: with-keyring.sh TEST-BINARY [gtest args]}
shift

for program in dbus-daemon gnome-keyring-daemon dbus-send; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "skip: $program is missing" >&2
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/signin-kr.XXXXXX") || exit 1
bus_pid=""
keyring_pid=""

stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
}

cleanup() {
  stop_pid "$keyring_pid"
  stop_pid "$bus_pid"
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mkdir -m 700 -p "$work/home" "$work/run" "$work/data" "$work/config" "$work/cache"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export TMPDIR="$work"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

sed "s#@LISTEN@#unix:dir=$work#" "$(dirname "$0")/../../support/session-bus.conf" >"$work/bus.conf"

dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 \
  3>"$work/bus.address" >"$work/bus.log" 2>&1 &
bus_pid=$!

for _ in $(seq 100); do
  [ -s "$work/bus.address" ] && break
  sleep 0.1
done
if [ ! -s "$work/bus.address" ]; then
  echo "the private bus did not start" >&2
  cat "$work/bus.log" >&2
  exit 1
fi
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# First, a bus without any Secret Service.
status=0
SIGNIN_NO_SECRET_SERVICE=1 timeout --kill-after=5 60 "$binary" \
  --gtest_filter='NoSecretService.*' "$@" || status=1

printf '%s' test-password | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$work/keyring.log" 2>&1 &
keyring_pid=$!

ready=""
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true"; then
    ready=yes
    break
  fi
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "gnome-keyring did not take org.freedesktop.secrets" >&2
  cat "$work/keyring.log" >&2
  exit 1
fi

export SIGNIN_KEYRING_BUS=1
# The locking test runs last and alone: nothing unlocks the collection again.
timeout --kill-after=5 120 "$binary" --gtest_filter='-KeyringLocked.*:NoSecretService.*' "$@" || status=1
timeout --kill-after=5 60 "$binary" --gtest_filter='KeyringLocked.*' "$@" || status=1
exit $status
