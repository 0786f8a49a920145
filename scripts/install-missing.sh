# Sourced by the build scripts. install_missing PACKAGE...: installs, from Debian, those of
# the packages that are not installed yet, asking dpkg first, so that a machine that has
# them all is left alone; says what it installs on standard error. Waits for another apt
# run to finish rather than failing.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=1200 install -y -qq \
    --no-install-recommends "${missing[@]}" >&2
}
