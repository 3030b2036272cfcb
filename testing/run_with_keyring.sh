#!/usr/bin/env bash
# Runs a command against a throwaway, unlocked gnome-keyring on a private session
# bus. HOME and the XDG folders point into a fresh temporary folder, so the
# user's own keyring and bus are never reached.
#
#   run_with_keyring.sh <command> [args...]
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi

# The mount points inside folder $1, deepest first, as /proc/self/mounts
# spells them (a blank, a tab and a backslash escaped in octal).
mounts_under() {
  local mount
  awk '{ print $2 }' /proc/self/mounts | sed -e 's/\\040/ /g' -e 's/\\011/\t/g' -e 's/\\134/\\/g' |
    while IFS= read -r mount; do
      case "$mount" in "$1"/*) printf '%s\n' "$mount" ;; esac
    done | sort -r
}

# A desktop portal that the command started on the private bus mounts its
# document store (FUSE) at runtime/doc, and may still hold it when the bus is
# gone: the folder can only be removed once nothing is mounted inside it.
remove_root() {
  local mount
  while IFS= read -r mount; do
    fusermount3 -u -z "$mount" 2>/dev/null || fusermount -u -z "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null ||
      echo "could not unmount $mount" >&2
  done < <(mounts_under "$root")
  rm -rf "$root"
}

if [ "$1" != "--inside-private-bus" ]; then
  root="$(mktemp -d "${TMPDIR:-/tmp}/wrenly-keyring.XXXXXX")"
  trap remove_root EXIT
  mkdir -m 700 "$root/home" "$root/data" "$root/config" "$root/cache" "$root/runtime"
  export HOME="$root/home"
  export XDG_DATA_HOME="$root/data"
  export XDG_CONFIG_HOME="$root/config"
  export XDG_CACHE_HOME="$root/cache"
  export XDG_RUNTIME_DIR="$root/runtime"
  # Tests check this before they touch a keyring.
  export WRENLY_PRIVATE_KEYRING=1
  # The trap has to run after the command, so this shell waits instead of exec'ing.
  status=0
  dbus-run-session -- bash "$0" --inside-private-bus "$@" || status=$?
  exit "$status"
fi

shift
# Inside the private bus: unlocking with a password on stdin creates the login
# keyring, which then serves as the default collection; --start brings up the
# Secret Service in that daemon. The daemon exits when the bus goes away.
# Their chatter goes to the terminal only when something failed.
if ! output="$(echo -n wrenly-test | gnome-keyring-daemon --unlock --components=secrets 2>&1)" ||
   ! output="$(gnome-keyring-daemon --start --components=secrets 2>&1)"; then
  echo "could not start gnome-keyring-daemon: $output" >&2
  exit 1
fi
exec "$@"
