#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, against libpng and libmpg123 built the same way
# from Debian's own source packages, then runs each target from its corpus.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]   run each target (all four by default) for
#                                           SECONDS (60) from its corpus; any finding
#                                           fails the script and is left in
#                                           build-fuzz/findings/TARGET/
#                                           (FUZZ_CPU_SECONDS=N also stops each once it
#                                           has had N seconds of processor time)
#   scripts/fuzz.sh --build                 only fetch, build and configure
#   scripts/fuzz.sh --merge [TARGET...]     minimise what the runs found, with the kept
#                                           corpus, into tests/fuzz/corpus/TARGET
#
# Needs clang-14, libclang-rt-14-dev and dpkg-dev (scripts/setup.sh installs them) and a
# deb-src entry for the archive the system's packages come from, which it adds when there
# is none (as root or through sudo, like setup.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
deps="$build/deps"
prefix="$deps/install"
targets_all=(fuzz_picture fuzz_effect fuzz_soundtrack fuzz_replay_script)

export CC=clang-14 CXX=clang++-14
# The same instrumentation for the decoders as for the game: coverage steers the search
# inside them, and their faults are reported where they happen. Their own optimisation,
# kept low so that reports read well.
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

# ---- The decoders' sources --------------------------------------------------------------

have_sources() { [ -n "$(apt-cache showsrc "$1" 2>/dev/null)" ]; }

add_deb_src() {
  # The Debian stanzas of the system's own sources, as deb-src: the same archive, suites
  # and keys.
  local list=/etc/apt/sources.list.d/murkwane-deb-src.sources
  echo "Adding deb-src entries for the system's Debian archive: $list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$list" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /URIs:[^\n]*debian/ && /Types:[ \t]*deb([ \t]|\n|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done | "${sudo[@]}" tee "$list" >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list |
      "${sudo[@]}" tee /etc/apt/sources.list.d/murkwane-deb-src.list >/dev/null
  fi
  "${sudo[@]}" apt-get update -qq
}

# Unpacks Debian's source package $1 (its patches applied) into $deps/src/$1.
fetch_source() {
  local package=$1
  local dir="$deps/src/$package"
  [ -d "$dir" ] && return
  have_sources "$package" || add_deb_src
  local work="$deps/src/$package.download"
  rm -rf "$work" && mkdir -p "$work"
  # apt checks every file it fetches against the signed index. A mirror may lack a file
  # the index names (an upstream signature, or the newest revision's Debian part): then
  # the next revision it offers is tried, and an upstream signature that cannot be
  # fetched is left unchecked as its tarball already was.
  local version
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -Vr | uniq); do
    (cd "$work" && apt-get source --download-only -qq "$package=$version" >/dev/null 2>&1) || true
    local dsc
    dsc=$(ls "$work"/*.dsc 2>/dev/null | head -n1 || true)
    if [ -n "$dsc" ] && (cd "$work" && dpkg-source --no-check -x "$dsc" unpacked >/dev/null); then
      mv "$work/unpacked" "$dir"
      echo "$package $version" >"$dir/.murkwane-version"
      rm -rf "$work"
      echo "Unpacked Debian's $package $version"
      return
    fi
    rm -rf "$work" && mkdir -p "$work"
  done
  echo "cannot fetch Debian's source package $package" >&2
  exit 1
}

# Builds one decoder into $prefix with clang and the flags above, once for these flags.
build_dep() {
  local package=$1
  shift
  local dir="$deps/src/$package"
  local stamp="$prefix/.built-$package"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$flags" ]; then return; fi
  echo "Building $package instrumented ($flags)"
  (cd "$dir" && make distclean >/dev/null 2>&1 || true)
  (cd "$dir" && CFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined" \
     ./configure --prefix="$prefix" --disable-static --enable-shared "$@" >"$deps/$package.configure.log" 2>&1 &&
     make -j"$(nproc)" >"$deps/$package.build.log" 2>&1 && make install >>"$deps/$package.build.log" 2>&1) || {
    echo "building $package failed: see $deps/$package.*.log" >&2
    exit 1
  }
  echo "$flags" >"$stamp"
}

build_all() {
  mkdir -p "$deps/src" "$prefix"
  fetch_source libpng1.6
  fetch_source mpg123
  build_dep libpng1.6
  # Only the library, and its portable C decoders: hand-written assembly would be neither
  # instrumented nor checked.
  build_dep mpg123 --disable-components --enable-libmpg123 --with-cpu=generic --disable-modules
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-}" CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-}"
  # The instrumented decoders come first: find_package and pkg-config both look there.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURKWANE_FUZZ=ON -DMURKWANE_TESTS=OFF \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$build" --target murkwane_fuzz -j"$(nproc)"
}

# ---- Running ------------------------------------------------------------------------------

# The inputs each target starts from besides its kept corpus: the repository's own files.
seeds_of() {
  case $1 in
    fuzz_picture) echo "$root/tests/corpus/pngsuite $root/assets/*.png" ;;
    fuzz_effect | fuzz_soundtrack) echo "$root/tests/corpus/mp3 $root/assets/*.mp3 $root/tests/data/*.mp3" ;;
    fuzz_replay_script) echo "$root/tests/data/*.txt" ;;
  esac
}

# The longest input each target is given: room for the largest picture of the pack, and
# for a few seconds of sound.
max_len_of() {
  case $1 in
    fuzz_picture) echo 65536 ;;
    fuzz_effect | fuzz_soundtrack) echo 32768 ;;
    fuzz_replay_script) echo 16384 ;;
  esac
}

# A directory holding the seed files, so that each is given to the fuzzer as it is.
seed_dir() {
  local target=$1
  local dir="$build/seeds/$1"
  rm -rf "$dir" && mkdir -p "$dir"
  local s
  for s in $(seeds_of "$target"); do
    if [ -d "$s" ]; then cp "$s"/* "$dir"/ 2>/dev/null || true; else cp "$s" "$dir"/ 2>/dev/null || true; fi
  done
  echo "$dir"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# CPU seconds of process $1 so far.
cpu_seconds() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  echo $(( (${12} + ${13}) / $(getconf CLK_TCK) ))
}

run_target() {
  local target=$1
  local seconds=$2
  local kept="$root/tests/fuzz/corpus/$target" grown="$build/corpus/$target" findings="$build/findings/$target"
  mkdir -p "$kept" "$grown" "$findings"
  local seeds
  seeds=$(seed_dir "$target")
  echo "== $target: ${seconds} s${FUZZ_CPU_SECONDS:+ or $FUZZ_CPU_SECONDS CPU seconds}"
  # New inputs go into the build directory's corpus only; --merge brings them home.
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$(max_len_of "$target")" \
    -timeout=25 -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$grown" "$kept" "$seeds" >"$build/$target.log" 2>&1 &
  local pid=$! cpu=0 now
  # A campaign on a shared machine counts the processor time the target had.
  while kill -0 "$pid" 2>/dev/null; do
    sleep 2
    now=$(cpu_seconds "$pid") || break
    cpu=$now
    if [ -n "${FUZZ_CPU_SECONDS:-}" ] && [ "$cpu" -ge "$FUZZ_CPU_SECONDS" ]; then kill -INT "$pid"; fi
  done
  local status=0
  wait "$pid" || status=$?
  grep -E '^(#[0-9]+ +(INITED|DONE)|Done [0-9]+ runs|stat::(number_of_executed_units|peak_rss_mb)|==[0-9]+==ERROR|SUMMARY|Test unit written)' \
    "$build/$target.log" || true
  echo "$target: $(grep -o 'cov: [0-9]* ft: [0-9]* corp: [^ ]*' "$build/$target.log" | tail -n1), about $cpu CPU seconds, status $status"
  # Stopped on request at its CPU time: libFuzzer leaves with the interrupt's status.
  if [ "$status" -ne 0 ] && ! { [ -n "${FUZZ_CPU_SECONDS:-}" ] && [ "$cpu" -ge "$FUZZ_CPU_SECONDS" ] &&
                                ! grep -q -E '==ERROR|Test unit written' "$build/$target.log"; }; then
    echo "$target found a fault (status $status): see $build/$target.log and $findings/" >&2
    return 1
  fi
}

merge_target() {
  local target=$1
  local kept="$root/tests/fuzz/corpus/$target" grown="$build/corpus/$target"
  local merged="$build/merged/$target" seeds
  seeds=$(seed_dir "$target")
  rm -rf "$merged" && mkdir -p "$merged" "$grown" "$kept"
  # Only what the repository's own files do not already cover is kept: the merge starts
  # from the seeds, adds the fewest inputs that reach all the rest reached, and the seeds
  # go again.
  cp "$seeds"/* "$merged"/
  "$build/tests/fuzz/$target" -set_cover_merge=1 -max_len="$(max_len_of "$target")" -timeout=25 \
    "$merged" "$kept" "$grown" >"$build/$target.merge.log" 2>&1
  (cd "$seeds" && for f in *; do rm -f "$merged/$f"; done)
  rm -rf "$kept" && mkdir -p "$kept" && cp "$merged"/* "$kept"/ 2>/dev/null || true
  echo "$target: $(ls "$kept" | wc -l) inputs, $(du -sh "$kept" | cut -f1) kept in tests/fuzz/corpus/$target"
}

case "${1:-}" in
  --build)
    build_all ;;
  --merge)
    shift
    build_all
    (($#)) || set -- "${targets_all[@]}"
    for t in "$@"; do merge_target "$t"; done ;;
  *)
    seconds="${1:-60}"
    [ $# -gt 0 ] && shift
    build_all
    failed=0
    (($#)) || set -- "${targets_all[@]}"
    for t in "$@"; do run_target "$t" "$seconds" || failed=1; done
    exit "$failed" ;;
esac
