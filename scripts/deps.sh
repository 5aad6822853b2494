#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, through sudo when not root.
# Usage: scripts/deps.sh [run|test|web]   (run: enough to build and start the programs; web: enough
# to build the page)
set -euo pipefail

run_packages=(g++ cmake make pkgconf libsdl2-dev libpng-dev libgif-dev libwebp-dev libx11-dev
    libx11-xcb-dev libxcb-shm0-dev libwayland-dev)
test_packages=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick python3 clang libclang-rt-14-dev
    desktop-file-utils build-essential dpkg-dev debhelper file groff-base lintian appstream openbox emscripten chromium python3-websocket
    weston xscreensaver)
# axe-core for the page's tests comes from the npm registry through the npm on PATH (Node ships
# one); Debian's npm only where there is none.
command -v npm >/dev/null || test_packages+=(npm)
# The reference for the sine and cosine tests, and the aarch64 cross build run under qemu: its
# libraries come from Debian's arm64 archive beside the native ones. "Multi-Arch: same" packages
# must match the native versions, so each arm64 package installed takes its native twin along
# on the same command line, to be upgraded with it (below).
reference_packages=(libmpfr-dev)
cross_packages=(g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgif-dev:arm64 libwebp-dev:arm64
    libgtest-dev:arm64)
web_packages=(cmake make emscripten)

packages=("${run_packages[@]}")
[[ ${1:-test} == test ]] && packages+=("${test_packages[@]}" "${reference_packages[@]}"
    "${cross_packages[@]}")
[[ ${1:-test} == web ]] && packages=("${web_packages[@]}")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# Each package once, though several lists name it.
declare -A listed=()
missing=()
for p in "${packages[@]}"; do
    [[ -n ${listed[$p]:-} ]] && continue
    listed[$p]=1
    installed "$p" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
# The native twins of the arm64 packages to install that are installed already: upgraded with
# them, not counted as installed.
twins=()
for p in "${missing[@]}"; do
    [[ $p == *:arm64 ]] || continue
    native=${p%:arm64}
    if installed "$native" && [[ " ${twins[*]} " != *" $native "* ]]; then twins+=("$native"); fi
done

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "deps.sh: ${#missing[@]} packages are missing and there is no sudo; install them as root with: su -c 'apt-get update && apt-get install ${missing[*]}'" >&2
        exit 1
    fi
    sudo=(sudo)
fi
echo "Installing ${#missing[@]} packages with apt-get: ${missing[*]}"
[[ ${#twins[@]} -eq 0 ]] || echo "upgrading with them their native twins: ${twins[*]}"
echo "reading the package lists"
if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -qq
total=$(apt-get -s install --no-install-recommends "${missing[@]}" "${twins[@]}" | grep -c '^Inst ') || true
# apt's lines counted as they come: "Get:" per download, dpkg's "Unpacking" and "Setting up".
tty=0
[[ -t 1 ]] && tty=1
# debconf's note that apt-utils is missing says nothing to act on.
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}" "${twins[@]}" 2> >(grep -v '^debconf: delaying package configuration' >&2) | awk -v total="$total" -v tty="$tty" '
        function show(what, n) {
            if (tty) printf "\r%s: %d of %d packages\033[K", what, n, total
            else if (!(what in said)) print what " " total " packages"
            said[what] = last = what
            fflush()
        }
        /^Get:[0-9]/ { show("downloading", ++got) }
        /^Unpacking / { show("unpacking", ++unpacked) }
        /^Setting up / { show("setting up", ++set) }
        END { if (tty && last != "") printf "\n" }'
