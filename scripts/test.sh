#!/usr/bin/env bash
# Installs what the game and the tests need; builds the Windows download (scripts/windows.sh)
# and runs its tests under Wine; builds everything and runs the whole test suite, the
# Windows download played under Wine among it; then builds it once more with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and runs it there too; runs each fuzz target for a minute from its corpus
# (scripts/fuzz.sh, in build-fuzz); then builds the browser version and tests it in headless
# Chromium (scripts/web.sh --test). Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/windows.sh" --test
windows_zip="$(ls "$root"/build-windows/murkwane-*-windows-x64.zip)"
CMAKE_EXTRA_ARGS="-DMURKWANE_WINDOWS_ZIP=$windows_zip" "$root/scripts/setup.sh"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)"

# The sanitized suite: optimised, so that it runs in minutes, with debug information for
# readable reports. Long tests shorten themselves in this build; none is left out.
BUILD_DIR="$root/build-asan" CMAKE_EXTRA_ARGS="-DMURKWANE_SANITIZE=ON" "$root/scripts/setup.sh"
# Every report ends the program with a failure, leaks included (checked at exit, in test
# binaries and in the game and tools they start); lsan.supp names the libraries' own
# leaks, each with the reason it is left alone.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$root/build-asan"
ctest --output-on-failure -j"$(nproc)"

# The fuzz targets, a minute each from their kept corpora: a finding fails the run.
"$root/scripts/fuzz.sh" 60

# The browser build (scripts/web.sh): Debian's Emscripten with the libraries from Debian's
# sources, cached outside the clone; its zip unpacked and played in Debian's headless
# Chromium, and its replay tool under node against the desktop's hashes.
"$root/scripts/web.sh" --test
