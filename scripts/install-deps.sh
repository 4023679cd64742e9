#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the program need.
# Installs only what is missing and says nothing when nothing is missing.
set -euo pipefail

packages=(
  # tool chain
  g++ cmake ninja-build ccache mold pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev openssl
  zsh fish
  # checks every .desktop file the tests write
  desktop-file-utils
  # libraries
  nlohmann-json3-dev libtomlplusplus-dev libcurl4-openssl-dev libssl-dev
  libzip-dev libarchive-dev zlib1g-dev libzstd-dev liblzma-dev libfmt-dev
  libre2-dev libicu-dev libmimalloc-dev libxml2-dev libcmark-dev
  # the keychain (Secret Service through libsecret), and a real one for the tests
  libsecret-1-dev gnome-keyring dbus-daemon dbus-x11 libsecret-tools
  # the window (libs/ui): Qt 6, its image plug-ins, fonts for every UI language, offscreen and GL
  qt6-base-dev qt6-svg-dev libqt6opengl6-dev qt6-image-formats-plugins fontconfig
  fonts-noto-core fonts-noto-cjk xvfb xauth libgl1-mesa-dri
  # turning the npm font packages into the embedded TrueType files (scripts/fetch-fonts.sh)
  woff2 python3-fonttools
  # run time
  ca-certificates
  # the Java that discovery finds and the tests run
  openjdk-17-jdk-headless
)

# npm may come with a Node.js of its own; Debian's package only when there is none.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
fonts() { bash "$(dirname "$0")/fetch-fonts.sh" >/dev/null; }
[[ ${#missing[@]} -eq 0 ]] && { fonts; exit 0; }

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
# sudo resets the environment, so the setting goes on apt's own command line.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -o Dpkg::Use-Pty=0 -q -y)
# Ask for a password before the output goes to the log, so its prompt shows.
[[ ${#as_root[@]} -eq 0 ]] || sudo -v
log=$(mktemp "${TMPDIR:-/tmp}/corvane-install-deps.XXXXXX")
printf 'Installing %d Debian packages (%s), log in %s ... ' "${#missing[@]}" "${missing[*]}" "$log" >&2
if ! { "${apt[@]}" update && "${apt[@]}" install --no-install-recommends "${missing[@]}"; } >"$log" 2>&1 </dev/null; then
  echo "failed. The end of the log:" >&2
  tail -n 25 "$log" >&2
  exit 1
fi
echo "done." >&2
fonts
