#!/usr/bin/env bash
# Draws and synthesises the game's art and sound pack again: every file in assets/ and
# the package icon packaging/murkwane.png. The pack is committed, so building or playing
# the game never needs this; run it after changing the generator under tools/assetgen/.
# Needs the `lame` MP3 encoder, which it installs when it is missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if ! command -v lame >/dev/null 2>&1; then
  echo "Installing: lame"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends lame
fi

build_dir="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build_dir" --target murkwane_assetgen -j"$(nproc)"
"$build_dir/tools/assetgen/murkwane_assetgen" "$root/assets" "$root/packaging/murkwane.png"
