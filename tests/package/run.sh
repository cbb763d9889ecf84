#!/usr/bin/env bash
# The Debian package, from build to purge, on this machine:
#   1. build it with CPack from the build folder's CPackConfig.cmake;
#   2. check its control fields, its file list, its icons and desktop entry;
#   3. install it with apt-get, run the installed binary's sign-in state mode;
#   4. start the installed shell under Xvfb and compare the window's class and
#      titles with the desktop entry (window_class.sh);
#   5. purge it and check that nothing is left.
#
#   run.sh CPACK CPACK_CONFIG OUTDIR RGBA_FROM_PNG WINDOW_ICON_RGBA
#
# Needs root (it installs a system package). Exit 77: cannot run here (CTest
# shows a skip). The package is purged on every way out; one run at a time on
# the machine (a lock), whatever the build folder.
set -u

skip() { echo "package: SKIP: $*" >&2; exit 77; }
fail() { echo "package: FAIL: $*" >&2; exit 1; }
log() { echo "package: $*" >&2; }

[ $# -eq 5 ] || { echo "usage: $0 CPACK CPACK_CONFIG OUTDIR RGBA_FROM_PNG WINDOW_ICON_RGBA" >&2; exit 2; }
cpack=$1
cpack_config=$2
out=$(realpath -m "$3")
rgba_from_png=$4
window_icon_rgba=$5
here=$(cd "$(dirname "$0")" && pwd)

[ "$(id -u)" = 0 ] || skip "needs root (installs the package with apt-get)"
for tool in dpkg dpkg-deb dpkg-query dpkg-shlibdeps apt-get desktop-file-validate flock timeout \
            unshare Xvfb xprop xdotool; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found"
done
unshare --mount --net --pid --fork --kill-child --mount-proc -- true >/dev/null 2>&1 \
  || skip "unshare of mount, network and PID namespaces is not permitted here"
[ -f "$cpack_config" ] || fail "no $cpack_config (configure the build first)"

package=morva-market
identifier=io.morva.desktop.market
expected_files=(
  /usr/bin/morva-market
  /usr/share/applications/$identifier.desktop
  /usr/share/icons/hicolor/32x32/apps/$identifier.png
  /usr/share/icons/hicolor/128x128/apps/$identifier.png
  /usr/share/icons/hicolor/128x128@2/apps/$identifier.png
  /usr/share/icons/hicolor/512x512/apps/$identifier.png
)
# Pixel size of each icon, by its folder in the theme.
declare -A icon_pixels=([32x32]=32 [128x128]=128 [128x128@2]=256 [512x512]=512)

# ---- one run at a time on this machine ---------------------------------------
lock=/run/lock/morva-market-package-test.lock
marker=/run/lock/morva-market-package-test.installed
exec 9>"$lock" || fail "cannot open $lock"
flock -w 120 9 || fail "another package test holds $lock"

installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) || return 1
  [ -n "$status" ] && [ "$status" != not-installed ]
}
purge() {
  DEBIAN_FRONTEND=noninteractive timeout 180 apt-get purge -y -q -o DPkg::Lock::Timeout=60 "$package" \
    >"$out/purge.log" 2>&1 9>&-
}

if installed; then
  if [ -e "$marker" ]; then
    log "purging what an interrupted run left installed"
    purge || fail "cannot purge the package an interrupted run left (see $out/purge.log)"
    rm -f "$marker"
  else
    skip "$package is installed on this machine and was not installed by this test: left alone"
  fi
fi

cleanup() {
  if [ -e "$marker" ]; then
    installed && { purge || log "cleanup: purge failed (see $out/purge.log)"; }
    rm -f "$marker"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

rm -rf "${out:?}"
mkdir -p "$out/tree" "$out/home" || fail "cannot create $out"

# ---- 1. build ------------------------------------------------------------------
timeout 300 "$cpack" --config "$cpack_config" -G DEB -B "$out" >"$out/cpack.log" 2>&1 \
  || fail "cpack failed (see $out/cpack.log)"
debs=("$out"/${package}_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one ${package}_*.deb in $out"
deb=${debs[0]}
log "built $(basename "$deb")"

# ---- 2. control fields ---------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() { # NAME VALUE
  local got
  got=$(field "$1")
  [ "$got" = "$2" ] || fail "control field $1 is \"$got\", expected \"$2\""
}
expect_field Package "$package"
expect_field Version 1.0.0
expect_field Maintainer Morva
expect_field Description "Morva desktop standalone — market"
expect_field Architecture "$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "${package}_1.0.0_$(dpkg --print-architecture).deb" ] \
  || fail "the package file is named $(basename "$deb")"
# What dpkg-shlibdeps found in the libraries the binary links.
depends=$(field Depends)
for library in libc6 libstdc++6 libglib2.0-0 libgtk-3-0 libwebkit2gtk-4.1-0 libjavascriptcoregtk-4.1-0 \
               libsecret-1-0 libcurl4 libicu72 libbrotli1; do
  printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx -- "$library" \
    || fail "Depends lacks $library: $depends"
done

# ---- 2. file list, icons, desktop entry ---------------------------------------
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
want=$(printf '%s\n' "${expected_files[@]}" | sort)
[ "$files" = "$want" ] || fail "the package holds:
$files
expected:
$want"
dpkg-deb -x "$deb" "$out/tree" || fail "cannot unpack the package"
[ -x "$out/tree/usr/bin/morva-market" ] || fail "/usr/bin/morva-market is not executable"

png_size() { # FILE: WIDTHxHEIGHT from the PNG header
  local bytes
  bytes=($(od -An -v -tu1 -j16 -N8 "$1"))
  [ ${#bytes[@]} -eq 8 ] || return 1
  echo "$(( (bytes[0]<<24) + (bytes[1]<<16) + (bytes[2]<<8) + bytes[3] ))x$(( (bytes[4]<<24) + (bytes[5]<<16) + (bytes[6]<<8) + bytes[7] ))"
}
for folder in "${!icon_pixels[@]}"; do
  icon=$out/tree/usr/share/icons/hicolor/$folder/apps/$identifier.png
  n=${icon_pixels[$folder]}
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$folder icon is no PNG"
  [ "$(png_size "$icon")" = "${n}x${n}" ] || fail "$folder icon is $(png_size "$icon"), expected ${n}x${n}"
done
# The window icon the binary carries is the packaged 32x32 icon, pixel for pixel.
ASAN_OPTIONS=detect_leaks=0 "$rgba_from_png" "$out/tree/usr/share/icons/hicolor/32x32/apps/$identifier.png" 32 32 \
  "$out/icon-32.rgba" || fail "cannot read the packaged 32x32 icon"
cmp -s "$out/icon-32.rgba" "$window_icon_rgba" || fail "the window icon is not the packaged 32x32 icon"

entry=$out/tree/usr/share/applications/$identifier.desktop
desktop-file-validate "$entry" >"$out/desktop-file-validate.log" 2>&1 \
  || fail "desktop-file-validate: $(cat "$out/desktop-file-validate.log")"
[ ! -s "$out/desktop-file-validate.log" ] || fail "desktop-file-validate: $(cat "$out/desktop-file-validate.log")"
entry_value() { sed -n "s/^$1=//p" "$entry"; }
expect_entry() { # KEY VALUE
  local got
  got=$(entry_value "$1")
  [ "$got" = "$2" ] || fail "desktop entry: $1 is \"$got\", expected \"$2\""
}
expect_entry Type Application
expect_entry 'Name' "Mirror Market"
expect_entry 'Name\[fa\]' "بازار آینه"
expect_entry Exec morva-market
expect_entry Icon "$identifier"
wm_class=$(entry_value StartupWMClass)
[ -n "$wm_class" ] || fail "desktop entry: no StartupWMClass"

# ---- 3. install, run the installed binary --------------------------------------
touch "$marker"
DEBIAN_FRONTEND=noninteractive timeout 300 apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=60 "$deb" >"$out/install.log" 2>&1 9>&- || fail "apt-get install failed (see $out/install.log)"
installed || fail "apt-get install did not install $package"
[ "$(dpkg-query -W -f='${Status}' "$package")" = "install ok installed" ] || fail "dpkg reports $package not fully installed"
for file in "${expected_files[@]}"; do
  [ -f "$file" ] || fail "after install: $file is missing"
done
[ "$(PATH=/usr/local/bin:/usr/bin:/bin command -v morva-market)" = /usr/bin/morva-market ] \
  || fail "morva-market is not found on the search path as /usr/bin/morva-market"

# No bus, no display, an empty home: the secret store cannot be reached, which
# reads as signed out.
state=$(env -i PATH=/usr/bin:/bin HOME="$out/home" MORVA_SHARED_SIGNIN=0 \
        timeout 30 morva-market --morva-signin-state 2>"$out/signin-state.err")
rc=$?
[ $rc -eq 0 ] || fail "morva-market --morva-signin-state exited with $rc: $(cat "$out/signin-state.err")"
[ "$state" = "shared sign-in: signed out" ] || fail "morva-market --morva-signin-state said \"$state\""

# ---- 4. the window's class and titles ----------------------------------------
timeout --kill-after=10 120 unshare --mount --net --pid --fork --kill-child --mount-proc -- \
  bash "$here/window_class.sh" "$entry" "$out" 9>&- || fail "window check failed"

# ---- 5. purge ------------------------------------------------------------------
purge || fail "apt-get purge failed (see $out/purge.log)"
rm -f "$marker"
! installed || fail "$package is still known to dpkg after the purge: $(dpkg-query -W -f='${Status}' "$package")"
for file in "${expected_files[@]}"; do
  [ ! -e "$file" ] || fail "after purge: $file is left"
done
left=$(ls /usr/share/icons/hicolor/*/apps/$identifier.png 2>/dev/null)
[ -z "$left" ] || fail "after purge: icons left: $left"

log "PASS"
exit 0
