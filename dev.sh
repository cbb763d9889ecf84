#!/usr/bin/env bash
# Sets up this machine (Debian packages, only those missing), builds into
# build/, and runs the shell or the tests.
#
#   ./dev.sh run [ARGS...]   build and start the shell
#   ./dev.sh test            build and run every test (unit, URL conformance,
#                            page script, end to end, package), then the sanitizer
#                            run and a 10 s fuzzing smoke of every fuzz target
#   ./dev.sh build           build only
#   ./dev.sh package         build, then the Debian package build/package/morva-market_*.deb
#   ./dev.sh sanitize        build into build-asan/ with AddressSanitizer and
#                            UndefinedBehaviorSanitizer, run the unit and end-to-end
#                            tests against it; any sanitizer report fails the run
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

# Unit tests stop at the first report (leaks included); the end-to-end run
# writes every report of the shell and its children to files, which fail the
# run afterwards. Leaks are not checked there: the toolkit keeps its
# allocations until the process ends.
sanitize() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMV_SANITIZE=ON -DMV_BUILD_BENCH=OFF >/dev/null
  ninja -C build-asan
  local reports="$PWD/build-asan/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --timeout 900 -E '^(e2e|package)$' "$@"
  ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan" UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan" \
    ctest --test-dir build-asan --output-on-failure --timeout 900 -R '^e2e$'
  if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports from the end-to-end run:" >&2
    head -n 40 "$reports"/* >&2
    return 1
  fi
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
    sanitize
    tests/fuzz/run.sh 10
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
  sanitize)
    install_missing_packages
    sanitize "$@"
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
    echo "usage: $0 run [ARGS...] | test | build | package | sanitize | fuzz [SECONDS] [TARGET...]" >&2
    exit 64
    ;;
esac
