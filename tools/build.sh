#!/usr/bin/env bash
# Installs what is missing, then configures and builds Wrenly in build/.
# WRENLY_BUILD_DIR chooses another build folder, WRENLY_JOBS the number of parallel jobs.
# WRENLY_SANITIZERS=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer, by default
# in build-sanitizers/.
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
cmake --build "$build" --parallel "${WRENLY_JOBS:-$(nproc)}"
step "built $build"
