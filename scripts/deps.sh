#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, through sudo when not root.
# Usage: scripts/deps.sh [run|test]   (run: enough to build and start the programs)
set -euo pipefail

run_packages=(g++ cmake make libsdl2-dev libpng-dev libgif-dev)
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick python3 clang libclang-rt-14-dev
    desktop-file-utils dpkg-dev file groff-base)
# The reference for the sine and cosine tests, and the aarch64 cross build run under qemu: its
# libraries come from Debian's arm64 archive beside the native ones ("Multi-Arch: same" packages
# must match the native versions, so those are named again to be upgraded with them).
reference_packages=(libmpfr-dev)
cross_packages=(g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgif-dev:arm64
    libgtest-dev:arm64 libpng-dev libgif-dev libgtest-dev)

packages=("${run_packages[@]}")
[[ ${1:-test} == test ]] && packages+=("${test_packages[@]}" "${reference_packages[@]}"
    "${cross_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
