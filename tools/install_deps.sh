#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Wrenly needs;
# with the argument "fuzz" also the clang toolchain of tools/fuzz.sh.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache lld pkg-config git
  # Qt 6.4 and the QML modules the app loads
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtqml qml6-module-qt5compat-graphicaleffects libqt6svg6 qt6-svg-dev qml6-module-qttest
  qt6-qpa-plugins
  # Qt's own texts in Chinese (file dialogs) and the desktop portal's native file dialogs
  qt6-translations-l10n qt6-xdgdesktopportal-platformtheme
  # the embedded web view that shows the EPUB reader page
  qt6-webengine-dev qml6-module-qtwebengine qt6-webchannel-dev qml6-module-qtwebchannel
  # libraries
  qcoro-qt6-dev nlohmann-json3-dev qtkeychain-qt6-dev libcpp-httplib-dev
  libsqlite3-dev sqlite3
  # OpenSSL 3: PBKDF2 and AES of the encrypted cloud configuration
  libssl-dev
  # poppler itself with its own classes: the PDF engine draws through them
  libpoppler-private-dev poppler-data libfontconfig-dev
  # poppler's own pdftotext and pdftoppm, the yardstick of the PDF benchmark
  poppler-utils
  libquazip1-qt6-dev
  # the reader page is built with node and npm; its web fonts with fontTools
  nodejs python3-fonttools python3-brotli
  # fonts for the Chinese interface and the emoji of its labels (feedback kinds)
  fonts-noto-cjk fonts-lxgw-wenkai fonts-noto-color-emoji
  # test machinery: virtual X server, session bus and a real keyring
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  # real cloud-drive peers of the cloud sync tests: WebDAV servers, and openssl
  # for the certificate of the https peer that must be refused
  rclone apache2 openssl
)
if [ "${1:-}" = "fuzz" ]; then
  # libFuzzer and the sanitizer runtimes come with clang's runtime package; llvm
  # brings the symbolizer for readable crash reports.
  packages+=(clang-14 libclang-rt-14-dev llvm-14)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm ships inside some nodejs builds and as its own Debian package with others.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

# The S3 peer of the cloud sync tests is moto's server, which Debian 12 does not
# package: it comes with the machine's Python. Without it those tests skip.
if ! python3 -c "import moto.server" >/dev/null 2>&1; then
  echo "note: python3 has no moto; the S3 cloud tests will be skipped" >&2
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
