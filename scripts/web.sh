#!/usr/bin/env bash
# Builds the browser version with Debian's Emscripten:
#   build-web/murkwane-<version>-web.zip   index.html at its top (no folder around it, as web
#                                          game portals take it), murkwane.js, murkwane.wasm,
#                                          the pictures and sounds as one preloaded package
#                                          (murkwane.data), the web app manifest with its
#                                          icons, the service worker that keeps the game
#                                          for play with no network (sw.js), and every licence
# and, for the tests, build-web/murkwane-replay.js, the replay tool for node.
# The libraries come from scripts/deps.sh web (Debian's sources, built once into a cache
# outside the clone). Served by any static web server, the unzipped files play, as does the
# folder they were zipped from:
#   cd build-web/murkwane-<version>-web && python3 -m http.server
#
#   scripts/web.sh          builds the zip
#   scripts/web.sh --test   builds it, then tests it: the unzipped build in Debian's headless
#                           Chromium (tests/web/test_browser.py), and the replay tool under
#                           node against the desktop's hashes
#   scripts/web.sh --bench  builds it, then measures it (bench/web/web_bench.py)
set -euo pipefail
mode="${1:-}"
case "$mode" in
  ""|--test|--bench) ;;
  *) echo "usage: $0 [--test | --bench]" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
say() { echo "web: $*" >&2; }

# Pillow (python3-pil) scales the game's icon to the sizes a home screen asks for.
packages=(emscripten cmake pkg-config zip unzip fonts-dejavu-core libstb-dev python3-pil)
# The browser and its driver (Debian's python3, which finds Debian's python3-websocket).
[ -z "$mode" ] || packages+=(chromium python3-websocket)
. "$root/scripts/install-missing.sh"
install_missing "${packages[@]}"

# MURKWANE_WEB_PREFIX names a prefix of those libraries built before, to skip the check.
prefix="${MURKWANE_WEB_PREFIX:-$("$root/scripts/deps.sh" web)}"
say "libraries: $prefix"
# Debian's node modules (acorn) for Emscripten's JavaScript tools; the machine's own node may
# not look there.
export NODE_PATH=/usr/share/nodejs
export EM_PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
build="$root/build-web"
# Built against other libraries (the cache's key changed), the build starts afresh.
if [ -f "$build/CMakeCache.txt" ] &&
   ! grep -qx "CMAKE_FIND_ROOT_PATH:UNINITIALIZED=$prefix" "$build/CMakeCache.txt"; then
  say "the libraries changed: building afresh"
  rm -rf "$build"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring in $build"
  mkdir -p "$build"
  nice -n 10 emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DMURKWANE_TESTS=OFF -DMURKWANE_HARDEN=OFF \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >"$build/configure.log" 2>&1 ||
    { tail -n 30 "$build/configure.log" >&2; exit 1; }
fi
say "building the game and the replay tool"
nice -n 10 cmake --build "$build" -j"${MURKWANE_JOBS:-2}" --target murkwane murkwane_replay_tool

version="$(sed -n 's/^project(murkwane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="murkwane-$version-web"
stage="$build/$name"
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/licences"
cp "$root/web/index.html" "$root/web/manifest.webmanifest" "$build/murkwane.js" \
   "$build/murkwane.wasm" "$build/murkwane.data" "$stage/"
# The home screen's icons, from the one the desktop packages install.
/usr/bin/python3 - "$root/packaging/murkwane.png" "$stage" <<'PY'
import sys
from PIL import Image
icon = Image.open(sys.argv[1]).convert("RGBA")
for size in (192, 512):
    icon.resize((size, size), Image.LANCZOS).save(f"{sys.argv[2]}/icon-{size}.png", optimize=True)
PY
# The service worker keeps the files under the release's name: the version, and a digest of
# what it keeps, so that a build of the same version with other files replaces them too.
digest="$(cd "$stage" && cat index.html manifest.webmanifest murkwane.js murkwane.wasm \
          murkwane.data icon-192.png icon-512.png | sha256sum | cut -c1-12)"
sed "s/@MURKWANE_RELEASE@/$version-$digest/" "$root/web/sw.js" >"$stage/sw.js"
cp "$root/LICENSE" "$stage/licences/murkwane.txt"
cp "$root/assets/LICENSE" "$stage/licences/pictures-and-sounds.txt"
cp "$root/src/platform/DejaVu-font.LICENSE" "$stage/licences/dejavu-font.txt"
# The libraries linked into murkwane.wasm, each with Debian's copyright file for its source.
for doc in libsdl2-2.0-0:sdl2 libsdl2-ttf-2.0-0:sdl2-ttf libsdl2-mixer-2.0-0:sdl2-mixer \
           libfreetype6:freetype libharfbuzz0b:harfbuzz libmpg123-0:mpg123 libpng16-16:libpng \
           zlib1g:zlib; do
  copyright="/usr/share/doc/${doc%%:*}/copyright"
  if [ -f "$copyright" ]; then
    cp "$copyright" "$stage/licences/${doc##*:}.txt"
  else
    say "no $copyright (install ${doc%%:*} for it); left out"
  fi
done
# mpg123 is linked in statically: the LGPL's text, and how to build the game against another.
cp /usr/share/common-licenses/LGPL-2.1 "$stage/licences/LGPL-2.1.txt"
cp "$root/packaging/web/mpg123-relinking.txt" "$stage/licences/"
(cd "$stage" && zip -qr9 "$build/$name.zip" .)
say "built $build/$name.zip ($(stat -c %s "$build/$name.zip") bytes)"

[ -n "$mode" ] || exit 0

# What a player gets: the zip, unpacked afresh.
played="$(mktemp -d)"
trap 'rm -rf "$played"' EXIT
unzip -q "$build/$name.zip" -d "$played"
if [ "$mode" = --bench ]; then
  /usr/bin/python3 "$root/bench/web/web_bench.py" "$played" "$root/build/murkwane-bench"
  exit 0
fi
failed=0
say "the replay tool under node: the stored winning run, against the desktop's hashes"
if (cd "$build" && node murkwane-replay.js "$root/tests/data/winning-run.txt") |
     grep -Ev '^(Loaded|Audio Error): ' | diff - <(grep -v '^#' "$root/tests/data/winning-run.expected"); then
  echo "ok   the winning run replays to the desktop's hashes under node"
else
  echo "FAIL the winning run replays to the desktop's hashes under node"
  failed=1
fi
# The page's story screen is held against the Linux game's where it is built (scripts/test.sh
# builds it first), and against the node replay tool's otherwise.
story_tool="$root/build/murkwane-replay"
if [ ! -x "$story_tool" ]; then
  say "no $story_tool: the story screen is held against the node replay tool's"
  story_tool="$build/murkwane-replay.js"
fi
/usr/bin/python3 "$root/tests/web/test_browser.py" "$played" "$story_tool" || failed=1
exit "$failed"
