#!/usr/bin/env bash
# Inside private mount, network and PID namespaces (run.sh starts it as PID 1,
# so everything started here dies with it): starts the installed shell the way
# the desktop entry says, on a private Xvfb, once with no locale and once in
# Persian, and compares what X reports about its window with the entry:
# the class part of WM_CLASS with StartupWMClass, the title with Name and
# Name[fa]. There is no network: the start address fails to load, which does
# not matter for the window.
#
#   window_class.sh DESKTOP_ENTRY OUTDIR
set -u

entry=$1
out=$2

fail() { echo "package: window: $*" >&2; exit 1; }
log() { echo "package: window: $*" >&2; }

[ "$$" = 1 ] || fail "must run as PID 1 of its own PID namespace (use run.sh)"

pids=()
stop_all() {
  local i pid
  for (( i=${#pids[@]}-1; i>=0; i-- )); do
    pid=${pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  pids=()
}
trap stop_all EXIT
trap 'exit 143' TERM INT

# A private /tmp, so this Xvfb cannot take a display of the machine's.
mount -t tmpfs -o mode=1777 tmpfs /tmp || fail "cannot mount a private /tmp"

entry_value() { sed -n "s/^$1=//p" "$entry"; }
wm_class=$(entry_value StartupWMClass)
exec_line=$(entry_value Exec)
name_en=$(entry_value Name)
name_fa=$(entry_value 'Name\[fa\]')
[ -n "$wm_class" ] && [ -n "$exec_line" ] || fail "the entry has no StartupWMClass or Exec"
case "$exec_line" in
  *%*|*\"*|*\'*) fail "Exec \"$exec_line\" has field codes or quoting this check does not expand" ;;
esac
read -r -a command <<<"$exec_line"

# ---- display -------------------------------------------------------------------
display_file=/tmp/display
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$display_file" >"$out/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || fail "Xvfb did not start (see $out/xvfb.log)"
display=:$(tr -dc '0-9' <"$display_file")

# ---- one start of the shell ----------------------------------------------------
check_start() { # LABEL EXPECTED_TITLE [VAR=VALUE...]
  local label=$1 title=$2 home=/tmp/home-$1 window="" class_line got_class got_title pid
  shift 2
  mkdir -p "$home"
  env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" XDG_RUNTIME_DIR="$home/run" \
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory MORVA_SHARED_SIGNIN=0 "$@" \
    "${command[@]}" >"$out/shell-$label.log" 2>&1 &
  pid=$!
  pids+=($pid)
  for _ in $(seq 300); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "$label: the shell ended before it showed a window (see $out/shell-$label.log)"
    sleep 0.1
  done
  [ -n "$window" ] || fail "$label: no window of the shell within 30 s (see $out/shell-$label.log)"

  class_line=$(DISPLAY=$display xprop -id "$window" WM_CLASS)
  log "$label: $class_line"
  # WM_CLASS(STRING) = "instance", "class"
  got_class=$(printf '%s\n' "$class_line" | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
  [ "$got_class" = "$wm_class" ] \
    || fail "$label: the window's class is \"$got_class\" ($class_line), the entry's StartupWMClass \"$wm_class\""
  got_title=$(DISPLAY=$display xdotool getwindowname "$window")
  [ "$got_title" = "$title" ] || fail "$label: the window's title is \"$got_title\", the entry's name \"$title\""
  stop_all_but_display
}
stop_all_but_display() {
  local xvfb=${pids[0]}
  pids=("${pids[@]:1}")
  stop_all
  pids=("$xvfb")
}

check_start plain "$name_en"
check_start persian "$name_fa" LANG=fa_IR.UTF-8
exit 0
