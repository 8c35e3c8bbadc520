#!/usr/bin/env bash
# Installs what this project needs beyond a fresh machine, and only what is
# missing; safe to run any number of times. With "bench", also what the
# benchmark report and the compression table need.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format clang-tidy libgtest-dev libbenchmark-dev
          zlib1g-dev liblz4-dev libdivsufsort-dev libclang-rt-14-dev llvm dosfstools)
if [[ "${1:-}" == "bench" ]]; then
  packages+=(gnuplot-nox time hyperfine python3 gzip xz-utils zstd)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
