#!/usr/bin/env bash
# Builds the Debian package from a build tree, as `cpack -G DEB` does, and puts it through
# Debian's own checks: lintian on the package, appstreamcli on its metainfo and menu entry
# together, desktop-file-validate on the menu entry. Fails on any error or warning, and on
# anything desktop-file-validate prints.
#
#   tests/package_check.sh BUILD_DIR
#
# Exits with 77 (CTest's "skipped") when a checker is not installed.
set -euo pipefail

build="$1"
missing=()
for tool in lintian:lintian appstreamcli:appstream desktop-file-validate:desktop-file-utils file:file; do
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

echo "== lintian $(basename "$deb")"
lintian --fail-on error,warning "$deb" || failed=1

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

exit "$failed"
