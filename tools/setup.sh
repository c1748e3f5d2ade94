#!/usr/bin/env bash
# Installs the Debian packages Vessa needs to build, test and benchmark, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev libcurl4-openssl-dev libsqlite3-dev sqlite3 libcpp-httplib-dev
  libssl-dev libgtest-dev libgmock-dev libbenchmark-dev libxext-dev
  xvfb xauth xdotool xclip x11-utils scrot fonts-wqy-microhei fonts-dejavu-core fonts-liberation2 aria2 dbus-daemon stress-ng
  nlohmann-json3-dev rapidjson-dev libsimdjson-dev locales hyperfine
  librsvg2-bin lintian appstream desktop-file-utils clang-format
  curl
  unicode-data  # CaseFolding.txt, for tools/gen-case-folding
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
