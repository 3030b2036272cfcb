#!/usr/bin/env bash
# Installs what is missing, builds Wrenly with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitizers/ and runs the whole test suite there (what CI runs). Arguments go to ctest.
# WRENLY_SANITIZERS=0 builds and runs it without the sanitizers instead, in build/ (the build
# tools/run_app.sh starts).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WRENLY_SANITIZERS="${WRENLY_SANITIZERS:-1}"
bash "$root/tools/build.sh"
if [ "$WRENLY_SANITIZERS" = 1 ]; then
  cd "${WRENLY_BUILD_DIR:-$root/build-sanitizers}"
else
  cd "${WRENLY_BUILD_DIR:-$root/build}"
fi
started=$SECONDS
status=0
ctest --output-on-failure --parallel "${WRENLY_JOBS:-$(nproc)}" "$@" || status=$?
echo "tests: ran in $((SECONDS - started)) s"
exit "$status"
