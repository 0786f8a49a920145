#!/usr/bin/env bash
# Builds the Windows download on Debian 12 with Debian's mingw-w64:
# build-windows/murkwane-VERSION-windows-x64.zip.
#
#   scripts/windows.sh          the libraries (once; scripts/deps.sh keeps them in a cache),
#                               the game, the zip
#   scripts/windows.sh --test   also the tests built for Windows, and runs them under Wine
#                               with a fresh Wine prefix (the game under Wine in a real
#                               window is tested by the Linux suite: test_windows_game)
#
# Says what it does as it goes, on standard error. MURKWANE_WINDOWS_PREFIX names a prefix of
# the libraries already built, and scripts/deps.sh is then not asked for one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build-windows}"
say() { echo "windows: $*" >&2; }

case "${1:-}" in
  --test) test=1 ;;
  "") test=0 ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

# The cross compilers (scripts/deps.sh installs them too), icotool for the icon, stb's
# header and GoogleTest's source as on Linux, the font the game embeds; for the tests Wine
# (64-bit).
packages=(mingw-w64 cmake pkg-config icoutils libstb-dev libgtest-dev fonts-dejavu-core xz-utils)
((test)) && packages+=(wine wine64)
. "$root/scripts/install-missing.sh"
install_missing "${packages[@]}"

started=$SECONDS
if [ -n "${MURKWANE_WINDOWS_PREFIX:-}" ]; then
  say "[1/4] the libraries: $MURKWANE_WINDOWS_PREFIX, as MURKWANE_WINDOWS_PREFIX says"
  prefix="$MURKWANE_WINDOWS_PREFIX"
else
  say "[1/4] the libraries: scripts/deps.sh windows (built once, then taken from the cache)"
  prefix="$("$root/scripts/deps.sh" windows)"
fi
say "      libraries in $prefix ($((SECONDS - started)) s)"

# Each library's licence as Debian states it (debian/copyright of its source package, which
# scripts/deps.sh keeps beside the cache), the LGPL that mpg123's names, and the licence of
# the mingw-w64 and GCC runtime linked into the executable.
licences="$build/licences"
rm -rf "$licences"
mkdir -p "$licences"
sources="${MURKWANE_DEPS_CACHE:-$HOME/.cache/murkwane-deps}/sources"
for lib in libsdl2:SDL2 libsdl2-ttf:SDL2_ttf freetype:FreeType harfbuzz:HarfBuzz \
           libsdl2-mixer:SDL2_mixer mpg123:mpg123 libpng1.6:libpng zlib:zlib; do
  package="${lib%%:*}"
  name="${lib#*:}"
  debian=("$sources/${package}"_*.debian.tar.xz)
  [ -f "${debian[0]}" ] || { say "no Debian source of $package in $sources"; exit 1; }
  tar -xJOf "${debian[-1]}" debian/copyright >"$licences/$name.txt"
done
cp /usr/share/common-licenses/LGPL-2.1 "$licences/LGPL-2.1.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licences/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licences/gcc-runtime.txt"

say "[2/4] configuring $build"
tests=OFF
((test)) && tests=ON
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/windows-x64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" -DMURKWANE_TESTS=$tests \
  -DMURKWANE_WINDOWS_LICENSES="$licences" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }

say "[3/4] building the game$( ((test)) && echo ", its tools and the tests")"
step=$SECONDS
nice -n 10 cmake --build "$build" -j"$(nproc)" >&2
say "      built in $((SECONDS - step)) s"

say "[4/4] packing the download"
cmake --build "$build" --target murkwane_zip >&2
zip="$(ls "$build"/murkwane-*-windows-x64.zip)"
say "done in $((SECONDS - started)) s: $zip ($(stat -c %s "$zip") bytes)"

if ((test)); then
  # The unit, simulation and replay tests, headless (SDL's dummy drivers), through CTest,
  # which runs each under Wine (the toolchain's emulator) in a Wine prefix made afresh for
  # this run and removed after it. No display: nothing here opens a window.
  work="$(mktemp -d)"
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
  step=$SECONDS
  say "testing under Wine: a fresh Wine prefix"
  env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i >/dev/null 2>&1
  say "testing under Wine: the tests built for Windows, through CTest"
  (cd "$build" && env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure -j"$(nproc)")
  say "tested under Wine in $((SECONDS - step)) s"
fi
