#!/usr/bin/env bash
# Installs what is missing, builds Wrenly and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/build.sh"
cd "${WRENLY_BUILD_DIR:-$root/build}"
ctest --output-on-failure --parallel "${WRENLY_JOBS:-$(nproc)}" "$@"
