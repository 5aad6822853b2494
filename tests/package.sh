#!/usr/bin/env bash
# The installation: a staged `cmake --install` and the Debian package that cpack builds hold the
# programs under their slova- names, their compressed man pages, the copyright file and the
# changelog, the desktop entries, the AppStream file and the icon, and nothing else; the package
# depends on the shared libraries the programs use and lintian finds no error in it, and its
# viewer, unpacked into a scratch root, gives the graphics error and status 255 with no display.
# Nothing is installed on the system itself.
# Usage: package.sh BUILD_DIR WITH_RENDER(0|1)
set -u

if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_DIR WITH_RENDER" >&2
    exit 2
fi
build=$(realpath "$1")
with_render=$2

# shellcheck source=e2e/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e/checks.sh"
require_tools cpack dpkg-deb dpkg-shlibdeps file desktop-file-validate groff lintian appstreamcli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

programs=(editor viewer)
[[ $with_render == 1 ]] && programs+=(render)
programs+=(saver)
expected=()
for program in "${programs[@]}"; do
    expected+=("bin/slova-$program" "share/man/man6/slova-$program.6.gz")
done
expected+=(share/applications/slova-editor.desktop share/applications/slova-viewer.desktop
    share/doc/slova/copyright share/doc/slova/changelog.gz
    share/metainfo/org.example.slova.metainfo.xml share/icons/hicolor/scalable/apps/slova.svg)
expected+=(share/slova/slova.dat share/xscreensaver/config/slova-saver.xml)
printf '%s\n' "${expected[@]}" | sort >"$work/expected"

# holds WHAT ROOT: the files under ROOT are exactly the expected ones; the programs can run, the
# desktop entries and the AppStream file are valid, the man pages format cleanly and the
# copyright file names the licence.
holds() {
    local what=$1 root=$2 file
    (cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/found"
    if cmp -s "$work/expected" "$work/found"; then
        ok "$what holds exactly the expected files"
    else
        bad "$what: files differ from the expected ones (< expected, > found):"
        diff "$work/expected" "$work/found" | grep '^[<>]' | sed 's/^/  /'
    fi
    for file in "$root"/bin/*; do
        [[ -x $file ]] || bad "$what: $file is not executable"
    done
    for file in "$root"/share/applications/*.desktop; do
        if out=$(desktop-file-validate "$file" 2>&1) && [[ -z $out ]]; then
            ok "$what: $(basename "$file") passes desktop-file-validate"
        else
            bad "$what: $(basename "$file") fails desktop-file-validate: $out"
        fi
    done
    for file in "$root"/share/metainfo/*.xml; do
        out=$(appstreamcli validate --no-net "$file" 2>&1)
        if [[ $out == *"Validation was successful"* ]] && ! grep -q '^[EW]:' <<<"$out"; then
            ok "$what: $(basename "$file") passes appstreamcli validate"
        else
            bad "$what: $(basename "$file") fails appstreamcli validate: $out"
        fi
    done
    check_licence "$what" "$root/share/doc/slova/copyright"
    for file in "$root"/share/man/man6/*.6.gz; do
        if out=$(gzip -dc "$file" | groff -man -ww -z 2>&1) && [[ -z $out ]]; then
            ok "$what: $(basename "$file") formats without warnings"
        else
            bad "$what: $(basename "$file"): $out"
        fi
    done
}

# check_licence WHAT FILE: the copyright file gives the licence of LICENSE, word for word.
check_licence() {
    local licence
    licence=$(dirname "${BASH_SOURCE[0]}")/../LICENSE
    if grep -q '^License: Expat' "$2" && grep -q 'MIT licence' "$2" &&
        diff <(sed -n '/^ Permission/,$p' "$2" | sed 's/^ //; s/^\.$//') \
            <(sed -n '/^Permission/,$p' "$licence") >/dev/null; then
        ok "$1: the copyright file gives the MIT licence of LICENSE"
    else
        bad "$1: the copyright file does not give LICENSE's licence"
    fi
}

# --- A staged install -----------------------------------------------------------------------

if cmake --install "$build" --prefix "$work/stage" >"$work/install.log" 2>&1; then
    holds "staged install" "$work/stage"
else
    bad "cmake --install failed:"
    sed 's/^/  /' "$work/install.log"
fi

# --- The Debian package ---------------------------------------------------------------------

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    bad "cpack -G DEB failed:"
    tail -n 20 "$work/cpack.log" | sed 's/^/  /'
    echo "$passed passed, $failed failed"
    exit 1
fi
deb=$(ls "$work"/package/*.deb)
ok "cpack builds $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libpng libc6; do
    if [[ $depends == *"$library"* ]]; then
        ok "package depends on $library"
    else
        bad "package Depends lacks $library: $depends"
    fi
done
section=$(dpkg-deb -f "$deb" Section)
if [[ $section == games || $section == graphics ]]; then
    ok "package section is $section"
else
    bad "package section is '$section'"
fi
for field in Maintainer Description; do
    if [[ -n $(dpkg-deb -f "$deb" "$field") ]]; then ok "package has a $field"; else bad "package has no $field"; fi
done

# Errors fail the test; warnings are shown.
lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1
if grep -q '^E:' "$work/lintian.log"; then
    bad "lintian finds errors in the package:"
    grep '^[EW]:' "$work/lintian.log" | sed 's/^/  /'
else
    ok "lintian finds no error in the package"
    grep '^W:' "$work/lintian.log" | sed 's/^/  /'
fi

dpkg-deb -x "$deb" "$work/root"
holds "unpacked package (/usr)" "$work/root/usr"

# The unpacked programs with no display to be had: the graphics error and status 255, checked
# by the same suite that checks the built ones.
if "$(dirname "${BASH_SOURCE[0]}")/e2e/no_display.py" "$work/root/usr/bin/slova-viewer" \
    "$work/root/usr/bin/slova-editor" >"$work/no_display.log" 2>&1; then
    ok "the unpacked programs give the graphics error with no display"
else
    bad "the unpacked programs with no display:"
    sed 's/^/  /' "$work/no_display.log"
fi

checks_done
