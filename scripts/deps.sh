#!/usr/bin/env bash
# Builds the libraries the Windows and the browser builds link, from Debian's own source
# packages of the versions Debian 12 ships, into a prefix kept outside the clone.
#
#   scripts/deps.sh windows [--check]   DLLs with import libraries, for mingw-w64 (x86-64)
#   scripts/deps.sh web [--check]       static libraries, for Debian's Emscripten
#
# Prints the prefix as the only line on stdout; says what it does on stderr. A finished
# prefix is reused as it is, so a second run takes seconds. The prefix lives in
#   ${MURKWANE_DEPS_CACHE:-$HOME/.cache/murkwane-deps}/<target>-<key>
# where the key is a hash of what builds that target's libraries: this script but for its
# table of libraries, that target's own lines of the table, the helper files, the toolchain
# (Windows' file, or Debian's Emscripten) and stb's version. Changing any of them builds a new
# prefix beside the old one; a change to one target's libraries leaves the other's prefix.
#
# --check (scripts/deps/check.sh) builds scripts/deps/check against the prefix, as the game is built against it,
# and runs it: under Wine in a private Xvfb for windows, under node for web.
set -euo pipefail
# Read whole before it runs: bash reads a script as it goes, and a checkout that changes
# this file during a long build would otherwise run a mix of old and new lines.
{

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
helpers="$root/scripts/deps"
toolchain="$root/cmake/toolchains/windows-x64.cmake"

say() { echo "deps: $*" >&2; }
die() { say "error: $*"; exit 1; }

target="${1:-}"
check=0
case "${2:-}" in
  --check) check=1 ;;
  "") ;;
  *) target="" ;;
esac
case "$target" in
  windows|web) ;;
  *) echo "usage: $0 windows|web [--check]" >&2; exit 2 ;;
esac

# name, Debian source package, Debian version, upstream version, the targets that build it;
# in the order they build, each after what it links. Versions the archive serves (its
# security updates of zlib and libpng are listed but not all are served, and one missing
# file fails a whole download).
#
# HarfBuzz shapes SDL2_ttf's text, as Debian's own SDL2_ttf does on Linux: with it, letters
# are kerned and set to the same pixels as there. SDL2_ttf is built with it for every
# target whose name its line lists.
libraries=(
  "zlib        zlib          1:1.2.13.dfsg-1        1.2.13  windows,web"
  "libpng      libpng1.6     1.6.39-2+deb12u5       1.6.39  windows,web"
  "freetype    freetype      2.12.1+dfsg-5+deb12u4  2.12.1  windows,web"
  "harfbuzz    harfbuzz      6.0.0+dfsg-3           6.0.0   windows,web"
  "SDL2        libsdl2       2.26.5+dfsg-1          2.26.5  windows,web"
  "SDL2_ttf    libsdl2-ttf   2.20.1+dfsg-2          2.20.1  windows,web"
  "mpg123      mpg123        1.31.2-1+deb12u1       1.31.2  windows,web"
  "SDL2_mixer  libsdl2-mixer 2.6.2+dfsg-2           2.6.2   windows,web"
)

# Only this target's libraries, from here on.
mine=()
for entry in "${libraries[@]}"; do
  read -r _ _ _ _ targets <<<"$entry"
  case ",$targets," in *",$target,"*) mine+=("$entry") ;; esac
done
libraries=("${mine[@]}")
builds() { # name: whether this target builds that library
  local entry
  for entry in "${libraries[@]}"; do [ "${entry%% *}" = "$1" ] && return 0; done
  return 1
}

# --- What the build needs from Debian -----------------------------------------------------

packages=(cmake pkg-config dpkg-dev libstb-dev)
case "$target" in
  windows)
    packages+=(mingw-w64)
    if ((check)); then packages+=(wine wine64 xvfb xauth fonts-dejavu-core); fi
    ;;
  web)
    packages+=(emscripten)
    if ((check)); then packages+=(fonts-dejavu-core); fi
    ;;
esac

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
# Other builds may be installing at the same time: wait for dpkg's lock rather than fail.
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=1200 "$@"; }

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# apt-get source needs a deb-src entry: the same archives as the binary packages.
has_deb_src() {
  grep -Eqs '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}
updated=0
if ! has_deb_src; then
  say "adding Debian's source archives (deb-src) to apt"
  src_list=/etc/apt/sources.list.d/debian-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo[@]}" tee "$src_list" >/dev/null
  else
    "${sudo[@]}" tee "$src_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
  apt_get update -qq >&2
  updated=1
fi
if ((${#missing[@]})); then
  say "installing: ${missing[*]}"
  ((updated)) || apt_get update -qq >&2
  updated=1
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# --- Where it goes ------------------------------------------------------------------------

cache="${MURKWANE_DEPS_CACHE:-$HOME/.cache/murkwane-deps}"
key_input() {
  # The table is left out of the script's text: this target's own lines of it stand in for
  # it, without the column that names the targets.
  sed '/^libraries=($/,/^)$/d' "$0"
  find "$helpers" -type f ! -path '*/check/*' ! -name check.sh -print0 | sort -z | xargs -0 cat
  local entry name package version upstream
  for entry in "${libraries[@]}"; do
    read -r name package version upstream _ <<<"$entry"
    echo "$name $package $version $upstream"
  done
  dpkg-query -W -f='${Package} ${Version}\n' libstb-dev
  case "$target" in
    windows)
      cat "$toolchain"
      dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix
      ;;
    web) dpkg-query -W -f='${Package} ${Version}\n' emscripten ;;
  esac
}
key="$(key_input | sha256sum | cut -c1-12)"
prefix="$cache/$target-$key"
stamp="$prefix/.murkwane-deps-complete"

run_check() {
  ((check)) || return 0
  # Not holding the lock: Xvfb and wineserver would keep it after the check.
  "$helpers/check.sh" "$target" "$prefix" "$cache/check-$target" >&2 9>&-
}

# One run at a time builds a prefix; another waits for it and then reuses it.
mkdir -p "$cache"
exec 9>"$prefix.lock"
if ! flock -n 9; then
  say "another run is building $prefix: waiting for it"
  flock 9
fi

if [ -f "$stamp" ]; then
  say "$target libraries are built: $prefix"
  run_check
  echo "$prefix"
  exit 0
fi

# --- The sources, downloaded once ---------------------------------------------------------

sources="$cache/sources"
mkdir -p "$sources"
dsc_of() { # source package, Debian version (epoch dropped in file names)
  echo "$sources/${1}_${2#*:}.dsc"
}
# Every file a .dsc lists is there and matches, but for upstream signatures (.asc), which
# the archive does not serve for every version.
sources_complete() {
  local dsc="$1" sum size file
  [ -f "$dsc" ] || return 1
  while read -r sum size file; do
    case "$file" in *.asc) [ -f "$sources/$file" ] || continue ;; esac
    [ -f "$sources/$file" ] || return 1
    echo "$sum  $sources/$file" | sha256sum --quiet -c - >/dev/null 2>&1 || return 1
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
}
exec 8>"$sources/.lock"
flock 8
for entry in "${libraries[@]}"; do
  read -r name package version upstream _ <<<"$entry"
  dsc="$(dsc_of "$package" "$version")"
  sources_complete "$dsc" && continue
  say "downloading the source of $name $upstream ($package $version)"
  (cd "$sources" && apt-get source --download-only -qq "$package=$version" >&2) || true
  sources_complete "$dsc" || die "could not download $package $version (is it still in the archive?)"
done
exec 8>&-

# --- The build ----------------------------------------------------------------------------

work="$cache/build/$target-$key"
mkdir -p "$prefix" "$work"
say "building the $target libraries into $prefix"
jobs="$(nproc)"

common=(
  -G "Unix Makefiles"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_FIND_ROOT_PATH="$prefix"
  -Wno-dev
)
hardening="-fstack-protector-strong -D_FORTIFY_SOURCE=2"
case "$target" in
  windows)
    common+=(
      -DCMAKE_TOOLCHAIN_FILE="$toolchain"
      -DBUILD_SHARED_LIBS=ON
      -DCMAKE_C_FLAGS="$hardening"
      -DCMAKE_CXX_FLAGS="$hardening"
      # Every DLL carries its own copies of libgcc and of the stack protector's library,
      # so the download needs no compiler DLLs. (The linker marks them for ASLR with high
      # entropy and for DEP by itself.)
      -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -static"
    )
    configure=(cmake)
    ;;
  web)
    common+=(-DBUILD_SHARED_LIBS=OFF)
    configure=(emcmake cmake)
    # Debian's node modules (acorn, for one) for Emscripten's JavaScript tools.
    export NODE_PATH=/usr/share/nodejs
    # emcmake hands pkg-config this path in place of PKG_CONFIG_PATH.
    export EM_PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    ;;
esac

# Options per library and target; $src is the unpacked source.
options_for() {
  local name="$1"
  targets=()
  case "$name" in
    zlib)
      # Debian's tarball has no win32/ folder, and zlib's CMake build lists win32/zlib1.rc
      # on every system (for MinGW it compiles it into the DLL).
      mkdir -p "$src/win32"
      cp "$helpers/zlib1.rc" "$src/win32/"
      opts=(-S "$src")
      # The libraries alone: its example programs take long to link under Emscripten.
      targets=(zlib zlibstatic)
      ;;
    libpng)
      opts=(-S "$src" -DPNG_SHARED="$shared" -DPNG_STATIC="$static" -DPNG_TESTS=OFF
            -DPNG_EXECUTABLES=OFF)
      # Emscripten calls itself x86, but takes no SSE intrinsics without being asked.
      if [ "$target" = web ]; then opts+=(-DPNG_HARDWARE_OPTIMIZATIONS=OFF); fi
      ;;
    freetype)
      # Built against our zlib: FreeType's own copy of it clashes with libz in a static link.
      opts=(-S "$src" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
            -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON)
      # Its rasteriser flattens a letter's curves in even steps where the machine has SSE2
      # or 64 bits, and by halving them elsewhere, WebAssembly (32 bits) among them: the
      # page's text would differ from the desktop's by a few pixels. Emscripten carries SSE2
      # over to WebAssembly's SIMD when asked, and the page draws the desktop's letters.
      if [ "$target" = web ]; then opts+=(-DCMAKE_C_FLAGS="-msimd128 -msse2"); fi
      ;;
    harfbuzz)
      # The shaping library alone, reading fonts through FreeType (which SDL2_ttf hands it):
      # no GLib, ICU, Cairo or Graphite, no subsetting library, no tools. Its own Unicode
      # tables serve, which Debian's build prefers too over GLib's and ICU's.
      opts=(-S "$src" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF
            -DHB_HAVE_GRAPHITE2=OFF -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_INTROSPECTION=OFF
            -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF)
      # Built by mingw, it marks nothing for export, so the linker exports every name in the
      # DLL, those of the stack protector's and winpthread's (libpthread) static libraries too
      # (GCC's own it leaves out): SDL2_ttf would then find __stack_chk_fail both there and
      # in its own copy. Theirs stay inside.
      if [ "$target" = windows ]; then
        opts+=(-DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -static -Wl,--exclude-libs,libssp.a:libssp_nonshared.a:libwinpthread.a:libpthread.a")
      fi
      targets=(harfbuzz)
      ;;
    SDL2)
      opts=(-S "$src" -DSDL_SHARED="$shared" -DSDL_STATIC="$static" -DSDL_TEST=OFF
            -DSDL_TESTS=OFF)
      ;;
    SDL2_ttf)
      opts=(-S "$src" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF)
      if builds harfbuzz; then opts+=(-DSDL2TTF_HARFBUZZ=ON); else opts+=(-DSDL2TTF_HARFBUZZ=OFF); fi
      ;;
    mpg123)
      # Only the decoding library: no programs, no output modules.
      opts=(-S "$src/ports/cmake" -DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF
            -DCMAKE_PROJECT_INCLUDE="$helpers/mpg123-project.cmake")
      if [ "$target" = web ]; then
        # check_type_size answers nonsense under Emscripten (wasm32: long is 4, off_t 8).
        opts+=(-DHAVE_SIZEOF_LONG=TRUE -DSIZEOF_LONG=4 -DHAVE_SIZEOF_OFF_T=TRUE
               -DSIZEOF_OFF_T=8 -DMPG123_LARGE_FILE_SUPPORT=OFF)
      fi
      ;;
    SDL2_mixer)
      # MP3 through mpg123, linked rather than loaded at run time; wave for the effects;
      # nothing else the game does not read, and no copies of libraries of its own.
      opts=(-S "$src" -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF
            -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF
            -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF
            -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=ON -DSDL2MIXER_MP3=ON
            -DSDL2MIXER_MP3_DRMP3=OFF -DSDL2MIXER_MP3_MPG123=ON
            -DSDL2MIXER_MP3_MPG123_SHARED=OFF)
      # mingw's libmpg123 exports only its 64-bit-offset names (mpg123_open_64, ...).
      if [ "$target" = windows ]; then opts+=(-DCMAKE_C_FLAGS="$hardening -D_FILE_OFFSET_BITS=64"); fi
      ;;
  esac
}

if [ "$target" = windows ]; then shared=ON static=OFF; else shared=OFF static=ON; fi
total=$(( ${#libraries[@]} + 1 ))
step=0
started=$SECONDS
for entry in "${libraries[@]}"; do
  read -r name package version upstream _ <<<"$entry"
  step=$((step + 1))
  if [ -f "$prefix/.built-$name" ]; then
    say "[$step/$total] $name $upstream for $target: built before"
    continue
  fi
  say "[$step/$total] $name $upstream for $target ($((SECONDS - started)) s so far)"
  src="$work/$name-src"
  build="$work/$name-build"
  log="$work/$name.log"
  rm -rf "$src" "$build"
  dpkg-source --no-check -x "$(dsc_of "$package" "$version")" "$src" >"$log" 2>&1 ||
    die "unpacking $package failed: $log"
  options_for "$name"
  if ! { nice -n 10 "${configure[@]}" -B "$build" "${common[@]}" "${opts[@]}" &&
         nice -n 10 cmake --build "$build" -j"$jobs" ${targets[@]+--target "${targets[@]}"} &&
         cmake --install "$build"; } >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    die "building $name failed; the whole log: $log"
  fi
  touch "$prefix/.built-$name"
  rm -rf "$src" "$build"
done

# stb (Debian's libstb-dev) is a header library, but the game links the implementations
# from Debian's libstb, as on Linux. The same, for this target: the headers, and the one
# implementation the game uses compiled into a static libstb, found through stb.pc.
step=$((step + 1))
say "[$step/$total] stb $(dpkg-query -W -f='${Version}' libstb-dev) for $target"
mkdir -p "$prefix/include/stb" "$prefix/lib/pkgconfig"
cp /usr/include/stb/*.h "$prefix/include/stb/"
printf '#define STB_IMAGE_RESIZE_IMPLEMENTATION\n#include <stb_image_resize.h>\n' >"$work/stb.c"
case "$target" in
  windows)
    x86_64-w64-mingw32-gcc-posix -O2 -I"$prefix/include/stb" -c "$work/stb.c" -o "$work/stb.o"
    rm -f "$prefix/lib/libstb.a"
    x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libstb.a" "$work/stb.o"
    ;;
  web)
    emcc -O2 -I"$prefix/include/stb" -c "$work/stb.c" -o "$work/stb.o"
    rm -f "$prefix/lib/libstb.a"
    emar rcs "$prefix/lib/libstb.a" "$work/stb.o"
    ;;
esac
cat >"$prefix/lib/pkgconfig/stb.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include/stb

Name: stb
Description: single-file image and audio processing libraries for C/C++ (stb_image_resize)
Version: 0.0
Libs: -L\${libdir} -lstb
Cflags: -I\${includedir}
EOF

if [ "$target" = web ]; then
  # A static-only SDL2 answers to its plain target name (SDL2::SDL2) as well; SDL2_ttf and
  # SDL2_mixer 2.x name theirs only -static. Give them the plain names too, as SDL2 does,
  # so a project links the same targets on every system.
  # SDL2's web audio calls two JavaScript helpers that Emscripten adds by itself only for
  # its own SDL2 port: whatever links SDL2::SDL2 asks for them (a file, since CMake cannot
  # pass the '$' of their names through to the link line).
  printf '%s\n' '$autoResumeAudioContext' '$dynCall' >"$prefix/lib/SDL2-web-library-funcs.txt"
  cat >>"$prefix/lib/cmake/SDL2/SDL2Config.cmake" <<EOF

# Added by murkwane's scripts/deps.sh: the JavaScript helpers SDL2's web audio calls.
if(TARGET SDL2::SDL2-static)
  set_property(TARGET SDL2::SDL2-static APPEND PROPERTY INTERFACE_LINK_OPTIONS
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@$prefix/lib/SDL2-web-library-funcs.txt")
endif()
EOF
  for lib in SDL2_ttf SDL2_mixer; do
    cat >>"$prefix/lib/cmake/$lib/${lib}Config.cmake" <<EOF

# Added by murkwane's scripts/deps.sh: the plain name for this static-only build.
if(TARGET $lib::$lib-static AND NOT TARGET $lib::$lib)
  add_library($lib::$lib INTERFACE IMPORTED)
  set_target_properties($lib::$lib PROPERTIES INTERFACE_LINK_LIBRARIES $lib::$lib-static)
endif()
EOF
  done
fi

if [ "$target" = windows ]; then
  # SDL2main is a static library, built with the stack protector like the rest: whatever
  # links it needs the protector's library too (linked in, with -static).
  cat >>"$prefix/lib/cmake/SDL2/SDL2Config.cmake" <<'EOF'

# Added by murkwane's scripts/deps.sh: SDL2main calls the stack protector's library.
if(TARGET SDL2::SDL2main)
  set_property(TARGET SDL2::SDL2main APPEND PROPERTY INTERFACE_LINK_LIBRARIES ssp)
endif()
EOF
  # libmpg123's DLL has only the names for a 64-bit off_t (mpg123_open_64, ...), which
  # mpg123.h picks when _FILE_OFFSET_BITS is 64: whoever compiles against it through
  # pkg-config is told so.
  sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -D_FILE_OFFSET_BITS=64|' "$prefix/lib/pkgconfig/libmpg123.pc"
  # The DLLs ship in the download: without their symbols they are a third of the size.
  x86_64-w64-mingw32-strip --strip-unneeded "$prefix"/bin/*.dll
fi

rm -rf "$work"
touch "$stamp"
say "$target libraries built in $((SECONDS - started)) s: $prefix"
run_check
echo "$prefix"
exit 0
}
