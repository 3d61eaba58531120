#!/usr/bin/env bash
# Installs what building, running, testing and fuzzing the client needs on Debian 12 (as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  zlib1g-dev libgtest-dev libgmock-dev
  clang-format
  clang libclang-rt-14-dev llvm
  fonts-noto-cjk locales libc-l10n qt6-translations-l10n
  xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The tests read the system's messages as a Chinese desktop gives them; localedef's status 1
# only reports warnings about the locale's sources.
if ! locale -a | grep -qix 'zh_CN\.utf-\?8'; then
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 || (($? == 1))
fi
