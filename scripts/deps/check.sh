#!/usr/bin/env bash
# Builds scripts/deps/check against a prefix from scripts/deps.sh and runs it: for windows
# under Wine (a fresh prefix) in a private Xvfb, for web under node. scripts/deps.sh runs
# it with --check:
#
#   scripts/deps/check.sh windows|web <prefix> <build folder>
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
target="$1" prefix="$2" build="$3"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
picture="$root/assets/char1.png"
sound="$root/assets/game_over.mp3"

say() { echo "deps check: $*" >&2; }

rm -rf "$build"
mkdir -p "$build"
run="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$run"
}
trap cleanup EXIT
cp "$font" "$run/font.ttf"
cp "$picture" "$run/picture.png"
cp "$sound" "$run/sound.mp3"

case "$target" in
  windows)
    say "building for windows against $prefix"
    cmake -S "$root/scripts/deps/check" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/windows-x64.cmake" \
      -DCMAKE_PREFIX_PATH="$prefix" >"$build/configure.log"
    nice -n 10 cmake --build "$build" >"$build/build.log"
    cp "$build/deps_check.exe" "$prefix"/bin/*.dll "$run/"
    say "deps_check.exe needs: $(x86_64-w64-mingw32-objdump -p "$run/deps_check.exe" |
      sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"

    exec 3>"$run/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x720x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
    exec 3>&-
    export DISPLAY=":$(cat "$run/display")"
    export WINEPREFIX="$run/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    say "a fresh Wine prefix on display $DISPLAY"
    wine wineboot -i >/dev/null 2>&1
    (cd "$run" && SDL_AUDIODRIVER=dummy wine deps_check.exe font.ttf picture.png sound.mp3)
    ;;
  web)
    say "building for the web against $prefix"
    export NODE_PATH=/usr/share/nodejs EM_PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    emcmake cmake -S "$root/scripts/deps/check" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >"$build/configure.log"
    nice -n 10 cmake --build "$build" >"$build/build.log"
    say "linked: $(cd "$build" && ls -l deps_check.js deps_check.wasm | awk '{print $9 " " $5}' | tr '\n' ' ')"
    (cd "$run" && node --no-experimental-fetch "$build/deps_check.js" font.ttf picture.png sound.mp3 --headless)

    # In a page, where it can play: Debian's headless Chromium, when it is installed, with
    # sound allowed before a gesture, reporting through the console.
    if ! command -v chromium >/dev/null; then
      say "no chromium: the page (build/page.html) was built but not run"
      exit 0
    fi
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$build" >"$run/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do grep -q "port" "$run/server.log" && break; sleep 0.1; done
    port="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$run/server.log" | head -n1)"
    say "the page, in headless Chromium, from 127.0.0.1:$port"
    chromium --headless=new --no-sandbox --disable-gpu --disable-quic --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync \
      --user-data-dir="$run/chromium" --enable-logging=stderr --v=0 \
      --autoplay-policy=no-user-gesture-required \
      "http://127.0.0.1:$port/page.html" >"$run/chromium.log" 2>&1 &
    chromium_pid=$!
    result=1
    for _ in $(seq 600); do
      if grep -q 'all libraries work\|checks failed\|aborted' "$run/chromium.log"; then break; fi
      sleep 0.1
    done
    sed -n 's/.*INFO:CONSOLE[^"]*"\(.*\)", source.*/\1/p' "$run/chromium.log"
    grep -q 'all libraries work' "$run/chromium.log" && result=0
    kill "$chromium_pid" "$server_pid" 2>/dev/null || true
    wait "$chromium_pid" "$server_pid" 2>/dev/null || true
    exit "$result"
    ;;
esac
