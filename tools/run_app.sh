#!/usr/bin/env bash
# Installs what is missing, builds Wrenly and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/build.sh"
exec "${WRENLY_BUILD_DIR:-$root/build}/runner/reader_wren" "$@"
