#!/usr/bin/env bash
# Installs whatever is missing, then configures and builds.
#
#   scripts/setup.sh          everything: the game, its tools, the bench and the test suite
#   scripts/setup.sh --game   only what building and running the game needs, and only the
#                             game with its pictures and sounds
#
# Quick when everything is already there: it only asks dpkg, and cmake rebuilds what changed.
# Both share one build directory: --game leaves the choice of tests as it finds it and only
# builds fewer targets, so neither undoes the other's work.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Building and running the game. CPack's Debian generator needs `file` to pick out the
# executables whose libraries the package depends on.
game_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libmpg123-dev libpng-dev libstb-dev
  fonts-dejavu-core
  file
)
# The tests: GoogleTest and zlib (which builds the hostile-file test's pictures); a private
# X server and the X libraries that drive the window and ask about its screensaver;
# valgrind's memcheck; Debian's own checks of the package, its menu entry and its metainfo,
# and of the executable's hardening (hardening-check, in devscripts; installed, as
# everything here, without the long list of packages it recommends). A private sound
# server with its command-line clients and a window manager, for the tests and the bench
# to run the game among them as on a player's desktop. Clang with libFuzzer for the fuzz
# targets, and dpkg-source to unpack the decoders they build from Debian's sources. Python 3
# checks that the documents hold together.
test_packages=(
  libgtest-dev zlib1g-dev
  xvfb libx11-dev libxtst-dev libxss-dev
  pulseaudio pulseaudio-utils openbox
  valgrind
  lintian appstream desktop-file-utils devscripts
  clang-14 libclang-rt-14-dev dpkg-dev
  python3
)

case "${1:-}" in
  --game) game_only=1 ;;
  "") game_only=0 ;;
  *) echo "usage: $0 [--game]" >&2; exit 2 ;;
esac

packages=("${game_packages[@]}")
((game_only)) || packages+=("${test_packages[@]}")

. "$root/scripts/install-missing.sh"
install_missing "${packages[@]}"

build_dir="${BUILD_DIR:-$root/build}"
if ((game_only)); then
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_EXTRA_ARGS:-} >/dev/null
  cmake --build "$build_dir" --target murkwane -j"$(nproc)"
else
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DMURKWANE_TESTS=ON \
    ${CMAKE_EXTRA_ARGS:-} >/dev/null
  cmake --build "$build_dir" -j"$(nproc)"
fi
