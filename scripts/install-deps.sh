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
  # libraries
  nlohmann-json3-dev libtomlplusplus-dev libcurl4-openssl-dev libssl-dev
  libzip-dev libarchive-dev zlib1g-dev libzstd-dev liblzma-dev libfmt-dev
  libre2-dev libicu-dev libmimalloc-dev
  # run time
  ca-certificates
  # the Java that discovery finds and the tests run
  openjdk-17-jdk-headless
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}" >&2
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq >&2
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >&2
