#!/usr/bin/env bash
# Installs what building (and, with "test", testing) needs on Debian, when it is missing.
# As root it runs apt-get; otherwise it prints the line to run and fails.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev libsodium-dev nlohmann-json3-dev)
if [ "${1:-}" = test ]; then
  packages+=(googletest libgtest-dev tmux faketime lintian clang-format clang-tidy git)
  packages+=(dpkg-dev)  # dpkg-shlibdeps, which the package's dependencies come from
  packages+=(xvfb xterm rxvt-unicode stterm alacritty xfonts-base xdotool imagemagick)  # real X terminals
  packages+=(libgl1-mesa-dri libegl-mesa0)          # alacritty's software rendering
  packages+=(ncurses-term kitty-terminfo screen fonts-dejavu-core)  # more terminal descriptions, GNU screen, a font for st
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# apt-get, waiting while another package installation holds the package manager's lock (then
# apt-get ends at once with status 100): up to PENWICK_LOCK_WAIT seconds (600), said once.
apt_get() {
  local err status start=$SECONDS limit=${PENWICK_LOCK_WAIT:-600} told=
  err=$(mktemp)
  while :; do
    status=0
    apt-get "$@" 2> "$err" || status=$?
    if [ "$status" -ne 0 ] && [ $((SECONDS - start)) -lt "$limit" ] &&
      grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$err"; then
      if [ -z "$told" ]; then
        echo "penwick: another package installation holds the package manager's lock; waiting for it (up to $((limit / 60)) minutes) ..." >&2
        told=1
      fi
      sleep 2
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$status"
  done
}

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
