#!/usr/bin/env bash
# Installs every Debian package that building and testing need. Safe to run again:
# when everything is present it changes nothing and asks no package server.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  openjdk-17-jdk-headless
  zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libecj-java
  libicu-dev
  jasmin-sable
  libpng-dev libturbojpeg0-dev libjpeg62-turbo-dev libgif-dev
  libfreetype-dev fonts-quicksand
  libfluidsynth-dev timgm6mb-soundfont csound-soundfont
  libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei
  libssl-dev openssl ca-certificates libgmp-dev
  # the runner and the application (Qt 6 Widgets) and their tests
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libqt6opengl6-dev qt6-multimedia-dev
  qt6-websockets-dev qt6-svg-dev nlohmann-json3-dev qtkeychain-qt6-dev
  # Qt's readers of further picture formats (WebP avatars)
  qt6-image-formats-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # a null sink for the tests that play real sound
  pulseaudio
  dbus dbus-x11 gnome-keyring libsecret-tools
  # a desktop notification service whose clicks a test can make
  python3-dbusmock
  xvfb xauth imagemagick xdotool openbox
  # the remote screen's tests: real VNC servers behind a WebSocket bridge, and X tools that
  # resize the screen and watch input
  tigervnc-standalone-server x11vnc websockify x11-xserver-utils x11-utils x11-apps
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
