#!/usr/bin/env bash
# The two-device sync simulation at length: for each seed given (three by default) and each
# drive (rclone's WebDAV, moto's S3, the Baidu Pan fake), one run of WRENLY_SIM_ROUNDS rounds
# (1,000 by default), printing the run's "simulation:" line. Ends with status 1 when a run lost,
# resurrected or diverged anything, or failed. Uses the test program of build/ (WRENLY_BUILD_DIR
# chooses another build folder).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="${WRENLY_BUILD_DIR:-$root/build}/reader_wren/reader_wren_sync_tests"
rounds="${WRENLY_SIM_ROUNDS:-1000}"
if [ "$#" -gt 0 ]; then seeds=("$@"); else seeds=(1 20250308 4242); fi
[ -x "$program" ] || { echo "build the tests first: $program is missing" >&2; exit 2; }

status=0
for seed in "${seeds[@]}"; do
  for drive in WebDav S3 Baidu; do
    started=$SECONDS
    output=$(WRENLY_SIM_SEED="$seed" WRENLY_SIM_ROUNDS="$rounds" QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai \
      QTEST_FUNCTION_TIMEOUT=7200000 "$program" TwoDeviceSyncTest "convergesOver$drive" 2>&1)
    code=$?
    line=$(grep -o 'simulation: .*' <<<"$output" | head -1)
    echo "${line:-simulation: drive=$drive seed=$seed: no result (exit $code)} ($((SECONDS - started)) s)"
    if [ "$code" -ne 0 ] || ! grep -q 'lost=0 resurrected=0 diverged=0' <<<"$line"; then
      status=1
      grep -E '^(FAIL|QWARN)|lost |resurrected |diverged ' <<<"$output" | head -20
    fi
  done
done
exit "$status"
