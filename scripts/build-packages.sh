#!/usr/bin/env bash
# Builds the Debian packages libquol1, libquol-dev and quol from this tree
# with dpkg-buildpackage (debhelper and CMake, all cores, no tests) into
# build/packages/ (or $QUOL_BUILD_DIR/packages) and checks them with lintian.
#
# The version is the project's CMake version with +git<date>.<time>.<commit>:
# the commit's time (UTC) for a checkout without changes, the build's time for
# a tree with changes or without git. So a package built later, from a later
# commit or a changed tree, has a higher version and apt installs it over the
# old one.
#
# Usage: build-packages.sh [--version]   (--version: print the version, build nothing)
# QUOL_PACKAGE_REUSE=1 builds on the previous run's build folder (only when no
# source file was removed since); the package test uses it for its rebuild.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${QUOL_BUILD_DIR:-$here/build}/packages

fail() { echo "build-packages: $*" >&2; exit 1; }

cmake_version=$(sed -n 's/^project(Quol VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$cmake_version" ] || fail "no 'project(Quol VERSION ...)' in CMakeLists.txt"
changelog_version=$(sed -n '1s/^quol (\([^)]*\)).*/\1/p' "$here/debian/changelog")
[ "$changelog_version" = "$cmake_version" ] ||
    fail "debian/changelog starts with version '$changelog_version', CMakeLists.txt says $cmake_version: add an entry for $cmake_version"

in_git=0
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
   [ "$(git -C "$here" rev-parse --show-toplevel)" = "$here" ]; then
    in_git=1
fi
if [ $in_git = 1 ] && [ -z "$(git -C "$here" status --porcelain)" ]; then
    stamp=$(TZ=UTC git -C "$here" log -1 --format=%cd --date=format-local:%Y%m%d.%H%M%S)
else
    stamp=$(date -u +%Y%m%d.%H%M%S)
fi
version=$cmake_version+git$stamp
if [ $in_git = 1 ]; then
    version=$version.$(git -C "$here" rev-parse --short=7 HEAD)
fi
if [ "${1:-}" = --version ]; then
    echo "$version"
    exit 0
fi
[ $# -eq 0 ] || fail "usage: build-packages.sh [--version]"

"$here/scripts/install-deps.sh"

# dpkg-buildpackage builds inside the source folder and writes the packages
# beside it: a copy in the output folder keeps this tree clean.
src=$out/src
if [ "${QUOL_PACKAGE_REUSE:-0}" != 1 ]; then
    rm -rf "$src"
fi
mkdir -p "$src"
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.changes "$out"/*.buildinfo
if [ $in_git = 1 ]; then
    # What git tracks and what it would track, as the working tree has it.
    (cd "$here" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -xf - -C "$src"
else
    (cd "$here" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -xf - -C "$src"
fi

# The changelog's first entry carries the version of this build.
sed -i "1s/^quol ([^)]*)/quol ($version)/" "$src/debian/changelog"
# Its date is the packages' timestamp (SOURCE_DATE_EPOCH): the build's time.
sed -i "0,/^ -- /s/^\( -- .*>  \).*/\1$(LC_ALL=C date -u -R)/" "$src/debian/changelog"

jobs=$(nproc 2>/dev/null || echo 2)
export DEB_BUILD_OPTIONS="nocheck parallel=$jobs ${DEB_BUILD_OPTIONS:-}"
clean=()
[ "${QUOL_PACKAGE_REUSE:-0}" = 1 ] && clean=(--no-pre-clean)
echo "Building the packages of Quol $version in $out"
(cd "$src" && dpkg-buildpackage -b --no-sign "${clean[@]}") >"$out/build.log" 2>&1 ||
    { tail -n 40 "$out/build.log"; fail "dpkg-buildpackage failed (whole log: $out/build.log)"; }

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 "$out"/*.changes ||
        fail "lintian found errors or warnings in the packages"
fi
ls "$out"/*.deb
