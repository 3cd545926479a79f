#!/usr/bin/env bash
# Installs what zentor needs on Debian 12 (when something is missing) and
# builds it into ./build. Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ pkg-config openssl
          qtbase5-dev libqt5sql5-sqlite libquazip1-qt5-dev
          libssl-dev zlib1g-dev googletest libgtest-dev libgmock-dev
          sqlite3 libsqlite3-dev libidn2-dev acl)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"
