#!/usr/bin/env bash
# Builds the Debian package from a build tree, as `cpack -G DEB` does, and puts it through
# Debian's own checks: hardening-check on the executable, lintian --pedantic on the package,
# appstreamcli on its metainfo and menu entry together, desktop-file-validate on the menu
# entry; then checks that the game, unpacked, finds every file of the pack beside its
# executable. Fails on any tag lintian shows (pedantic and experimental ones included; an
# override in the package, with its reason, silences one), on any check hardening-check
# fails, and on anything desktop-file-validate prints.
#
#   tests/package_check.sh BUILD_DIR
#
# Exits with 77 (CTest's "skipped") when a checker is not installed.
set -euo pipefail

build="$1"
tree="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
missing=()
for tool in lintian:lintian hardening-check:devscripts appstreamcli:appstream \
            desktop-file-validate:desktop-file-utils file:file readelf:binutils; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
done
if ((${#missing[@]})); then
  echo "the package checks need the Debian packages ${missing[*]}: scripts/test.sh installs them"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb="$(echo "$work"/out/*.deb)"
dpkg-deb -x "$deb" "$work/root"
failed=0

home="$work/root/usr/lib/games/murkwane"
data="$work/root/usr/share/games/murkwane"

# Control flow integrity is marked on an executable only when every object linked into it
# carries the marking, the C library's start files included. Where a program built here
# with -fcf-protection goes without it (Debian 12's C library is built without), no
# executable linked here can have it, and the check says nothing about this one.
echo "== hardening-check"
compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
skip=()
if ! { echo 'int main() { return 0; }' |
       "${compiler:-c++}" -x c++ -fcf-protection -o "$work/probe" - 2>/dev/null &&
       readelf -n "$work/probe" | grep -q 'x86 feature: IBT, SHSTK'; }; then
  echo "(control flow integrity left out: no program linked here carries the marking)"
  skip=(--nocfprotection)
fi
hardening-check "${skip[@]}" "$home/murkwane" || failed=1

echo "== lintian --pedantic --display-experimental $(basename "$deb")"
lintian --pedantic --display-experimental --fail-on error,warning,info,pedantic,experimental "$deb" || failed=1

echo "== appstreamcli validate-tree"
appstreamcli validate-tree --no-net "$work/root" || failed=1

echo "== desktop-file-validate"
for entry in "$work"/root/usr/share/applications/*.desktop; do
  said="$(desktop-file-validate "$entry" 2>&1)" || failed=1
  if [ -n "$said" ]; then
    echo "$said"
    failed=1
  fi
done

# The game reads its pack by bare name from the directory of its executable, links
# resolved: each file shipped under /usr/share must be reached by a relative link there
# (an absolute one would lead out of this unpacked tree), and nothing else may sit there.
echo "== installed layout"
wrong=()
if [ "$(readlink -f "$work/root/usr/games/murkwane")" != "$(readlink -f "$home/murkwane")" ] ||
   [ ! -x "$home/murkwane" ] || [ -L "$home/murkwane" ]; then
  wrong+=("/usr/games/murkwane does not link to the executable in /usr/lib/games/murkwane")
fi
expected=()
for file in "$tree"/assets/*; do
  name="$(basename "$file")"
  [ "$name" = LICENSE ] && continue
  expected+=("$name")
  if ! cmp -s "$file" "$data/$name" || [ -L "$data/$name" ]; then
    wrong+=("/usr/share/games/murkwane/$name is not the pack's file")
  elif [ ! -L "$home/$name" ] || [[ "$(readlink "$home/$name")" == /* ]] ||
       [ "$(readlink -f "$home/$name")" != "$(readlink -f "$data/$name")" ]; then
    wrong+=("/usr/lib/games/murkwane/$name is not a relative link to /usr/share/games/murkwane/$name")
  fi
done
listed() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | sort); }
if [ "$(listed "$data")" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
  wrong+=("/usr/share/games/murkwane holds other files than the pack's: $(listed "$data" | tr '\n' ' ')")
fi
if [ "$(listed "$home")" != "$(printf '%s\n' murkwane "${expected[@]}" | sort)" ]; then
  wrong+=("/usr/lib/games/murkwane holds other files than the executable and the pack's links: $(listed "$home" | tr '\n' ' ')")
fi
if ((${#wrong[@]})); then
  printf '%s\n' "${wrong[@]}"
  failed=1
else
  echo "the executable and ${#expected[@]} links to the pack's files"
fi

exit "$failed"
