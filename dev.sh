#!/usr/bin/env bash
# Sets up this machine (Debian packages, only those missing), builds into
# build/, and runs the shell or the tests.
#
#   ./dev.sh run [ARGS...]   build and start the shell
#   ./dev.sh test            build and run every test (unit, URL conformance,
#                            page script, end to end)
#   ./dev.sh build           build only
#   ./dev.sh package         build, then the Debian package build/package/morva-market_*.deb
#   ./dev.sh fuzz [SECONDS] [TARGET...]
#                            build the fuzz targets with clang into build-fuzz/
#                            and run each for SECONDS (default 10)
set -euo pipefail

cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev
  nlohmann-json3-dev libicu-dev libbrotli-dev brotli libgtest-dev libgmock-dev zlib1g-dev
  # icons rendered from their drawing; the package and its dependencies
  librsvg2-bin dpkg-dev file
  # tests: display, bus, secret store, fake platform, screenshots
  xvfb dbus gnome-keyring libsecret-tools imagemagick openssl python3 nodejs
  iproute2 util-linux x11-utils xdotool ca-certificates desktop-file-utils
  # fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

install_missing_packages() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  # dbus-x11 is kept out on purpose: it makes GLib programs start stray buses.
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C build
}

command=${1:-run}
[ $# -gt 0 ] && shift
case "$command" in
  run)
    install_missing_packages
    build
    exec ./build/morva-market "$@"
    ;;
  test)
    install_missing_packages
    build
    ctest --test-dir build --output-on-failure --timeout 900 "$@"
    ;;
  build)
    install_missing_packages
    build
    ;;
  package)
    install_missing_packages
    build
    rm -f build/package/*.deb
    cpack --config build/CPackConfig.cmake -B build/package
    ls build/package/*.deb
    ;;
  fuzz)
    install_missing_packages
    seconds=10
    if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
      seconds=$1
      shift
    fi
    exec tests/fuzz/run.sh "$seconds" "$@"
    ;;
  *)
    echo "usage: $0 run [ARGS...] | test | build | package | fuzz [SECONDS] [TARGET...]" >&2
    exit 64
    ;;
esac
