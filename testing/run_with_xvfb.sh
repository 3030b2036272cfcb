#!/usr/bin/env bash
# Runs a command inside its own virtual X server, for tests that need a real window.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
