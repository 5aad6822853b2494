#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, through sudo when not root.
# Usage: scripts/deps.sh [run|test]   (run: enough to build and start the programs)
set -euo pipefail

run_packages=(g++ cmake make libsdl2-dev libpng-dev libgif-dev libx11-dev)
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick python3 clang libclang-rt-14-dev
    desktop-file-utils dpkg-dev file groff-base)

packages=("${run_packages[@]}")
[[ ${1:-test} == test ]] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
