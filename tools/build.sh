#!/usr/bin/env bash
# Installs what is missing, then configures and builds Wrenly in build/.
# WRENLY_BUILD_DIR chooses another build folder, WRENLY_JOBS the number of parallel jobs.
# WRENLY_SANITIZERS=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer, by default
# in build-sanitizers/. WRENLY_TIMING=1 ends with the slowest steps of the build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitizers="${WRENLY_SANITIZERS:-0}"
if [ "$sanitizers" = 1 ]; then
  build="${WRENLY_BUILD_DIR:-$root/build-sanitizers}"
else
  build="${WRENLY_BUILD_DIR:-$root/build}"
fi

step() { echo "build: $1 in $((SECONDS - step_started)) s"; step_started=$SECONDS; }
step_started=$SECONDS
bash "$root/tools/install_deps.sh"
step "dependencies checked"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWRENLY_SANITIZERS="$([ "$sanitizers" = 1 ] && echo ON || echo OFF)"
  step "configured"
fi
log="$build/.ninja_log"
logged=$( [ -f "$log" ] && wc -l <"$log" || echo 1)
cmake --build "$build" --parallel "${WRENLY_JOBS:-$(nproc)}"
step "built $build"
if [ "${WRENLY_TIMING:-0}" = 1 ]; then
  # Ninja's log: start and end in ms, then the output; the lines past the old end are this build's.
  # sed, not head, reads to the end: sort must not meet a closed pipe under pipefail.
  echo "build: $(tail -n +$((logged + 1)) "$log" | wc -l) outputs made, the slowest:"
  tail -n +$((logged + 1)) "$log" | awk '{ printf "%7.1f s  %s\n", ($2 - $1) / 1000, $4 }' | sort -rn | sed -n 1,15p
fi
