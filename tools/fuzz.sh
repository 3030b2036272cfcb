#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/, runs each for SECONDS (60 by
# default) and prints executions, coverage and what was found per target.
#
#   tools/fuzz.sh [TARGET] [SECONDS]        e.g. tools/fuzz.sh pdf_locator 300
#
# A single input taking over one second counts as a time-out. Inputs that crash
# or hang are kept in build-fuzz/fuzz/artifacts/<target>/; the corpus each run
# grows is kept in build-fuzz/fuzz/corpus/<target>/ for the next run.
# WRENLY_FUZZ_BUILD_DIR chooses another build folder, WRENLY_JOBS the build jobs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

only=""
seconds=60
if [ $# -ge 1 ] && [[ ! "$1" =~ ^[0-9]+$ ]]; then
  only="$1"
  shift
fi
if [ $# -ge 1 ]; then
  seconds="$1"
fi

bash "$root/tools/install_deps.sh" fuzz
build="${WRENLY_FUZZ_BUILD_DIR:-$root/build-fuzz}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# clang 14 cannot emit the function-type checks for coroutines, so that one check is off.
sanitizers="-fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DWRENLY_FUZZ_ENGINE=libfuzzer \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link $sanitizers" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers" \
  "-DCMAKE_SHARED_LINKER_FLAGS=$sanitizers" >/dev/null

targets=$(sed -n 's/^wrenly_add_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$root/fuzz/CMakeLists.txt")
if [ -n "$only" ]; then
  if ! grep -qx "$only" <<<"$targets"; then
    echo "unknown fuzz target '$only'; targets:" $targets >&2
    exit 2
  fi
  targets="$only"
  cmake --build "$build" --parallel "${WRENLY_JOBS:-$(nproc)}" --target "fuzz_$only" wrenly_fuzz_seeds
else
  cmake --build "$build" --parallel "${WRENLY_JOBS:-$(nproc)}" --target wrenly_fuzz_targets
fi

work="$build/fuzz"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:symbolize=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=Asia/Shanghai

# The targets' scratch folders, in memory where possible, removed at the end even after a crash.
WRENLY_FUZZ_SCRATCH=$(mktemp -d /dev/shm/wrenly-fuzz-run-XXXXXX 2>/dev/null || mktemp -d)
export WRENLY_FUZZ_SCRATCH
trap 'rm -rf "$WRENLY_FUZZ_SCRATCH"' EXIT

rows=()
found=0
for target in $targets; do
  corpus="$work/corpus/$target"
  artifacts="$work/artifacts/$target"
  log="$work/logs/$target.log"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -timeout=1 -print_final_stats=1 -close_fd_mask=2
           -artifact_prefix="$artifacts/")
  if [ -f "$build/fuzz/fuzz_$target.options" ]; then
    mapfile -t extra < <(grep -v '^$' "$build/fuzz/fuzz_$target.options")
    options+=("${extra[@]}")
  fi
  dict="$root/fuzz/dictionaries/$target.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")
  inputs=("$corpus" "$work/seeds/$target")
  [ -d "$root/fuzz/regressions/$target" ] && inputs+=("$root/fuzz/regressions/$target")
  echo "fuzzing $target for $seconds s"
  "$build/fuzz/fuzz_$target" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || true

  # A run that stopped before its first status line has none of these: "?" in the table.
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  status=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' <<<"$status" | awk '{print $2 " / " $4}' || true)
  speed=$(grep -o 'exec/s: [0-9]*' <<<"$status" | awk '{print $2}' || true)
  corpus_size=$(grep -o 'corp: [0-9]*' <<<"$status" | awk '{print $2}' || true)
  count() { find "$artifacts" -maxdepth 1 -name "$1-*" | wc -l; }
  crashes=$(( $(count crash) + $(count leak) + $(count oom) + $(count deadly) ))
  timeouts=$(count timeout)
  # A run that ends without its final statistics died outside the engine's care.
  if [ -z "$executions" ]; then
    crashes=$(( crashes > 0 ? crashes : 1 ))
  fi
  if [ $(( crashes + timeouts )) -gt 0 ]; then
    found=1
  fi
  rows+=("$(printf '%-20s %11s %7s %15s %7s %8s %10s' "$target" "${executions:-?}" "${speed:-?}" \
    "${coverage:-?}" "${corpus_size:-?}" "$crashes" "$timeouts")")
done

echo
printf '%-20s %11s %7s %15s %7s %8s %10s\n' target executions exec/s "cov / features" corpus crashes time-outs
for row in "${rows[@]}"; do
  echo "$row"
done
if [ "$found" -ne 0 ]; then
  echo
  echo "Inputs that crashed or hung (logs in $work/logs/):"
  find "$work/artifacts" -type f | sort
  exit 1
fi
