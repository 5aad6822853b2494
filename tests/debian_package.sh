#!/usr/bin/env bash
# The Debian source package: dpkg-source makes it from a copy of the tree and dpkg-buildpackage
# builds the binary package there (its unit tests run in the build); lintian finds neither an
# error nor a warning in the source package or the .changes; the package holds exactly what
# `cmake --install` installs under /usr; and the autopkgtest smoke test passes on the package's
# programs unpacked into a scratch root. Nothing is installed on the system and the tree itself
# is left as it was.
# Usage: debian_package.sh SOURCE_DIR [JOBS]
set -u

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 SOURCE_DIR [JOBS]" >&2
    exit 2
fi
source_dir=$(realpath "$1")
jobs=${2:-1}

# shellcheck source=e2e/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e/checks.sh"
require_tools dpkg-buildpackage dh lintian dpkg-deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package is built from the tree's files alone (no build folders), in a folder whose parent
# takes the .deb, .buildinfo and .changes.
mkdir "$work/slova"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -co --exclude-standard -z |
        xargs -0 cp --parents -t "$work/slova")
else
    tar -C "$source_dir" --exclude='./build*' --exclude=./tests/web/node_modules -cf - . |
        tar -C "$work/slova" -xf -
fi

# The source package first, while the copy holds nothing built.
if (cd "$work/slova" && dpkg-source -b .) >"$work/source.log" 2>&1; then
    if lintian --fail-on error,warning "$work"/slova_*.dsc >"$work/lintian-source.log" 2>&1 &&
        ! grep -q '^[EW]:' "$work/lintian-source.log"; then
        ok "lintian finds no error and no warning in the source package"
    else
        bad "lintian on the source package:"
        grep -v 'root privileges' "$work/lintian-source.log" | sed 's/^/  /'
    fi
else
    bad "dpkg-source -b failed:"
    tail -n 20 "$work/source.log" | sed 's/^/  /'
fi

if (cd "$work/slova" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
    >"$work/build.log" 2>&1; then
    ok "dpkg-buildpackage -us -uc -b builds $(cd "$work" && echo *.deb)"
else
    bad "dpkg-buildpackage -us -uc -b failed:"
    tail -n 40 "$work/build.log" | sed 's/^/  /'
    checks_done
    exit 1
fi
if grep -q '100% tests passed' "$work/build.log"; then
    ok "the package build ran the unit tests: $(grep -o '100% tests passed.*' "$work/build.log")"
else
    bad "the package build ran no tests"
fi

if lintian --fail-on error,warning "$work"/slova_*.changes >"$work/lintian.log" 2>&1 &&
    ! grep -q '^[EW]:' "$work/lintian.log"; then
    ok "lintian finds no error and no warning in the .changes"
else
    bad "lintian on the .changes:"
    grep -v 'root privileges' "$work/lintian.log" | sed 's/^/  /'
fi

deb=$(ls "$work"/slova_*_*.deb)
dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/packaged"
DESTDIR="$work/stage" cmake --install "$work/slova/build-deb" >"$work/install.log" 2>&1
(cd "$work/stage" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
if cmp -s "$work/installed" "$work/packaged"; then
    ok "the package holds exactly what cmake --install installs ($(wc -l <"$work/packaged") files)"
else
    bad "the package's files differ from cmake --install's (< installed, > packaged):"
    diff "$work/installed" "$work/packaged" | grep '^[<>]' | sed 's/^/  /'
fi
for field in Depends Section Maintainer Description; do
    value=$(dpkg-deb -f "$deb" "$field")
    if [[ -n $value ]]; then
        ok "package has $field: ${value%%$'\n'*}"
    else
        bad "package has no $field"
    fi
done

# The smoke test takes the programs from PATH; the saver finds its sample beside its own bin/.
if PATH="$work/root/usr/bin:$PATH" sh "$work/slova/debian/tests/smoke" \
    "$work/root/usr/share/slova/slova.dat" >"$work/smoke.log" 2>&1; then
    ok "the autopkgtest smoke test passes on the unpacked programs"
else
    bad "the autopkgtest smoke test on the unpacked programs:"
    sed 's/^/  /' "$work/smoke.log"
fi

checks_done
