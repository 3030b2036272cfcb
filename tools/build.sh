#!/usr/bin/env bash
# Installs what is missing, then configures and builds Wrenly in build/.
# WRENLY_BUILD_DIR chooses another build folder, WRENLY_JOBS the number of parallel jobs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/install_deps.sh"
build="${WRENLY_BUILD_DIR:-$root/build}"
# Paths inside the compiler cache's keys are made relative to the clone, so a clone in another
# folder (a CI checkout, a second work tree) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --parallel "${WRENLY_JOBS:-$(nproc)}"
