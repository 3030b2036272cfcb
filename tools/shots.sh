#!/usr/bin/env bash
# Screenshots of every screen that exists, one PNG per screen named after it,
# in build/shots/. Builds first when needed, then starts the app under a
# virtual X server on a fresh data folder (temporary HOME and XDG folders)
# with a generated demo library; the app takes the shots and quits.
#
#   bash tools/shots.sh                      every screen
#   bash tools/shots.sh edit-sheet note-dialog
#
# A new screen is one line in ShotDirector::shots() (reader_wren/shot_director.cpp).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${WRENLY_BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/wrenly-shots-XXXXXX")"
trap 'rm -rf "$work"' EXIT
for variable in XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do
  folder="$work/$(echo "$variable" | tr '[:upper:]' '[:lower:]')"
  mkdir -p "$folder"
  chmod 700 "$folder"
  export "$variable=$folder"
done
export HOME="$work/home"
mkdir -p "$HOME"

# The demo library: the two built-in books and two generated ones.
demo="$work/demo"
mkdir -p "$demo"
python3 "$root/tools/make_builtin_books.py" "$demo"
python3 "$root/testing/fixtures/make_epub.py" "$demo/pingfan.epub" 3 4 "平凡的世界"
python3 "$root/testing/fixtures/make_epub.py" "$demo/renjian.epub" 3 4 "人间词话"
# A technical book with tables, code, pictures and nested contents, for the reader's shots.
python3 "$root/reader_wren/tests/reader/make_reader_book.py" "$demo/zz-reader.epub" test
# A long Chinese PDF for the PDF reader's shots.
QT_QPA_PLATFORM=offscreen "$build/reader_wren/wrenly_make_pdf_book" "$demo/zz-pdf-book.pdf" 120

# A WebDAV server on this machine (rclone, which the install script adds) as
# the cloud drive of the sync screens' shots.
webdav_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
mkdir -p "$work/webdav"
rclone serve webdav "$work/webdav" --addr "127.0.0.1:$webdav_port" --user shots --pass shots --config /dev/null \
  >"$work/webdav.log" 2>&1 &
webdav_pid=$!
trap 'kill "$webdav_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$webdav_port") 2>/dev/null && break
  sleep 0.1
done

# The maker's server (tools/shots_maker_server.py), so the account pages show a signed-in reader.
python3 "$root/tools/shots_maker_server.py" >"$work/maker.port" 2>"$work/maker.log" &
maker_pid=$!
trap 'kill "$webdav_pid" "$maker_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  [ -s "$work/maker.port" ] && break
  sleep 0.1
done

out="$build/shots"
mkdir -p "$out"
# All screens: start from an empty folder, so no picture of a screen that is gone stays behind.
if [ $# -eq 0 ]; then
  rm -f "$out"/*.png
fi
names="$(IFS=,; echo "$*")"
WRENLY_SHOTS_DIR="$out" WRENLY_SHOTS="$names" WRENLY_SHOTS_LIBRARY="$demo" \
  WRENLY_SHOTS_WEBDAV="http://127.0.0.1:$webdav_port/" \
  WRENLY_MAKER_API="http://127.0.0.1:$(cat "$work/maker.port")/api/" \
  QTWEBENGINE_DISABLE_SANDBOX="${QTWEBENGINE_DISABLE_SANDBOX:-$([ "$(id -u)" = 0 ] && echo 1)}" \
  timeout 600 bash "$root/testing/run_with_keyring.sh" \
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$build/runner/reader_wren"
ls -1 "$out"
