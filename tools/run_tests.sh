#!/usr/bin/env bash
# Installs what is missing, builds Wrenly and runs the whole test suite. Arguments go to ctest.
# WRENLY_SANITIZERS=1 builds and runs the suite with AddressSanitizer and UndefinedBehaviorSanitizer
# instead, in build-sanitizers/ (what CI runs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/build.sh"
if [ "${WRENLY_SANITIZERS:-0}" = 1 ]; then
  cd "${WRENLY_BUILD_DIR:-$root/build-sanitizers}"
else
  cd "${WRENLY_BUILD_DIR:-$root/build}"
fi
started=$SECONDS
status=0
ctest --output-on-failure --parallel "${WRENLY_JOBS:-$(nproc)}" "$@" || status=$?
echo "tests: ran in $((SECONDS - started)) s"
exit "$status"
