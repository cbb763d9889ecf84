#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for
# SECONDS (all of them, or those named), several at a time.
#
#   tests/fuzz/run.sh SECONDS [TARGET...]
#
# Each target starts from its seeds (the unit tables, and the URL test data
# of ../shared/testdata/url/ when it is there) and from what earlier runs
# kept in build-fuzz/corpus/<target>/. A crash, a sanitizer report, a broken
# oracle, a hang (FUZZ_TIMEOUT seconds for one input) or running out of
# memory fails the run: the input is saved in build-fuzz/artifacts/<target>/
# and the exit code is 1. Logs: build-fuzz/logs/<target>.log.
#
# FUZZ_JOBS targets run at once (default: the number of CPUs, at most 6);
# FUZZ_BUILD_JOBS compile jobs (default 6).
set -euo pipefail

usage() {
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 64
}
[ $# -ge 1 ] || usage
seconds=$1
shift
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
testdata=$root/../shared/testdata/url
cpus=$(nproc)
jobs=${FUZZ_JOBS:-$((cpus < 6 ? cpus : 6))}
timeout=${FUZZ_TIMEOUT:-20}

# Build.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
ninja -C "$build" -j "${FUZZ_BUILD_JOBS:-6}" >"$build/build.log" 2>&1 || {
  tail -n 40 "$build/build.log" >&2
  echo "fuzz: the build failed" >&2
  exit 1
}

mapfile -t all_targets <"$build/fuzz-targets.txt"
if [ $# -eq 0 ]; then
  targets=("${all_targets[@]}")
else
  targets=()
  for name in "$@"; do
    printf '%s\n' "${all_targets[@]}" | grep -qx -- "$name" || {
      echo "fuzz: no target $name (there are: ${all_targets[*]})" >&2
      exit 64
    }
    targets+=("$name")
  done
fi

# Seeds, written anew each run.
rm -rf "$build/seeds"
if [ -d "$testdata" ]; then
  python3 "$root/tests/fuzz/make_seeds.py" "$build/seeds" "$testdata" >/dev/null
else
  echo "fuzz: $testdata is missing; the URL test data seeds are left out"
  python3 "$root/tests/fuzz/make_seeds.py" "$build/seeds" >/dev/null
fi

dictionary_of() {
  case "$1" in
    url_parse | url_host | acl_match | acl_decision) echo "$root/tests/fuzz/dicts/url.dict" ;;
    record_reader | args_decode | call_payload) echo "$root/tests/fuzz/dicts/json.dict" ;;
    quote_text | quote_text_jsc) echo "$root/tests/fuzz/dicts/literal.dict" ;;
  esac
}

run_target() {
  local name=$1
  local corpus=$build/corpus/$name artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts" "$build/seeds/$name"
  local options=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$artifacts/")
  local dictionary
  dictionary=$(dictionary_of "$name")
  [ -n "$dictionary" ] && options+=(-dict="$dictionary")
  # JavaScriptCore keeps what its collector has not freed yet past each run:
  # no leak of the code under test, so leaks are not looked for there.
  local leaks=1
  case "$name" in quote_text_jsc | call_payload) leaks=0 ;; esac
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=$leaks \
    "$build/$name" "${options[@]}" "$corpus" "$build/seeds/$name" >"$build/logs/$name.log" 2>&1
}

mkdir -p "$build/logs"
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $jobs at a time"
declare -A pids=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$name" &
  pids[$name]=$!
done

passed=0
failed=0
for name in "${targets[@]}"; do
  log=$build/logs/$name.log
  if wait "${pids[$name]}"; then
    status=ok
    passed=$((passed + 1))
  else
    status=FAILED
    failed=$((failed + 1))
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  printf '%-18s %-6s %12s runs %6s s\n' "$name" "$status" "${runs:-?}" "${time:-?}"
  if [ "$status" = FAILED ]; then
    grep -E -A6 '==fuzz oracle==|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log" | head -n 30 | sed 's/^/    /'
    grep -E '^(artifact_prefix|Test unit written to)' "$log" | sed 's/^/    /'
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
