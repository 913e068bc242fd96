#!/usr/bin/env bash
# The Debian packages as a teacher builds and a lab installs them: built by
# scripts/build-packages.sh from a copy of this tree (its own git history),
# lintian without errors or warnings, each package's contents and fields,
# the manual pages, a lesson and the lesson template (find_package(Quol) and
# pkg-config) against the packages unpacked into a scratch root, and a
# rebuild from a later commit that has a higher version.
# QUOL_TEST_PACKAGES_INSTALL=1 (as root, on a machine without Quol's
# packages) also installs them with apt-get, upgrades them with the rebuild
# and purges them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/sdk/common.sh"
for tool in dpkg-buildpackage dh lintian help2man man cmake pkg-config g++ git; do
    need "$tool" "scripts/install-deps.sh installs it"
done
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lessons=$(sed -n 's/^set(QUOL_LESSONS \(.*\))$/\1/p' "$here/cmake/QuolLessonList.cmake")
[ -n "$lessons" ] || fail "no lessons found in cmake/QuolLessonList.cmake"

echo "-- a copy of the tree with a history of its own"
src=$scratch/src
mkdir -p "$src"
(cd "$here" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -xf - -C "$src"
commit_at() {
    (cd "$src" && GIT_AUTHOR_DATE=$1 GIT_COMMITTER_DATE=$1 git -c user.name=Test -c user.email=test@quol.invalid \
        commit -q --allow-empty -m "$2")
}
(cd "$src" && git init -q && git add -A)
commit_at 2026-09-01T08:00:00Z "first"

echo "-- building the packages"
build=$scratch/build
QUOL_BUILD_DIR=$build "$src/scripts/build-packages.sh" >"$scratch/packages.log" 2>&1 ||
    { cat "$scratch/packages.log"; fail "build-packages.sh"; }
out=$build/packages
version=$(dpkg-deb -f "$out/quol_"*"_$arch.deb" Version)
[ "$version" = "$("$src/scripts/build-packages.sh" --version)" ] || fail "the package's version $version is not the tree's"
[[ $version == 1.0+git20260901.080000.* ]] || fail "version $version is not the CMake version with the commit's time"
for p in libquol1 libquol-dev quol; do
    [ -f "$out/${p}_${version}_$arch.deb" ] || fail "no package ${p}_${version}_$arch.deb"
done
# build-packages.sh ran lintian on them and stops at any error or warning.

echo "-- what each package holds"
root=$scratch/root
listing() { dpkg-deb -c "$out/${1}_${version}_$arch.deb" | awk '{print $6}' | sed 's|^\./|/|; /\/$/d'; }
lib=/usr/lib/$triplet
# The library package holds the library alone; the development files and the
# programs lie in the other two.
diff <(listing libquol1 | sort) <(printf '%s\n' "$lib/libquol.so.1" "$lib/libquol.so.1.0" \
    /usr/share/doc/libquol1/changelog.gz /usr/share/doc/libquol1/copyright | sort) ||
    fail "libquol1 holds other files than the library"
expect_in() {
    local package=$1
    shift
    listing "$package" >"$scratch/listing"
    for f in "$@"; do
        grep -qxF "$f" "$scratch/listing" || fail "$package lacks $f"
    done
}
expect_in libquol-dev "$lib/libquol.so" "$lib/libquolshell.a" "$lib/libquolanswers.a" /usr/include/quol/quol.h /usr/include/quol/TyxWorkbench.h \
    "$lib/cmake/Quol/QuolConfig.cmake" "$lib/cmake/Quol/QuolConfigVersion.cmake" "$lib/cmake/Quol/QuolTargets.cmake" \
    "$lib/pkgconfig/quol.pc" /usr/share/quol/templates/lesson/CMakeLists.txt /usr/share/doc/libquol-dev/copyright
quol_files=(/usr/bin/quol /usr/bin/aibo_sim /usr/bin/quol-check /usr/bin/quol-check-class /usr/share/quol/tyx.hlp
    /usr/share/quol/DATEN/BUS128.BMP /usr/share/quol/DATEN/welle.bmp /usr/share/applications/quol.desktop
    /usr/share/icons/hicolor/scalable/apps/quol.svg /usr/share/doc/quol/html/index.html /usr/share/doc/quol/copyright)
for name in $lessons; do
    quol_files+=("/usr/libexec/quol/$name" "/usr/share/applications/quol-$name.desktop"
                 "/usr/share/icons/hicolor/scalable/apps/quol-$name.svg")
done
expect_in quol "${quol_files[@]}"
for p in libquol1 libquol-dev quol; do
    dpkg-deb -x "$out/${p}_${version}_$arch.deb" "$root"
done
grep -q '^License: Expat' "$root/usr/share/doc/quol/copyright" || fail "the copyright file names no licence"
zcat "$root/usr/share/doc/quol/changelog.gz" | head -n 1 | grep -qF "quol ($version)" || fail "the changelog does not carry $version"

echo "-- fields: dependencies, shlibs, ldconfig"
field() { dpkg-deb -f "$out/${1}_${version}_$arch.deb" "$2"; }
while IFS='|' read -r package expected; do
    depends=$(field "$package" Depends)
    [[ ", $depends," == *", $expected"[,\ ]* ]] || fail "$package does not depend on $expected: $depends"
done <<CASES
libquol1|libqt6widgets6
libquol1|libtbb12
libquol1|qt6-translations-l10n
libquol1|qt6-image-formats-plugins
libquol-dev|libquol1 (= $version)
libquol-dev|qt6-base-dev
quol|libquol1 (= $version)
quol|libqt6widgets6
CASES
dpkg-deb -e "$out/libquol1_${version}_$arch.deb" "$scratch/control"
grep -qx "libquol 1 libquol1 (>= $version)" "$scratch/control/shlibs" || fail "shlibs: $(cat "$scratch/control/shlibs")"
grep -qx 'activate-noawait ldconfig' "$scratch/control/triggers" || fail "libquol1 has no ldconfig trigger"
readelf -d "$root$lib/libquol.so.1.0" | grep -q 'SONAME.*\[libquol.so.1\]' || fail "the library's SONAME is not libquol.so.1"
readelf -d "$root/usr/libexec/quol/binarisierung_demo" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || fail "a lesson program is not linked with -z now"
# Nothing in the packages names the tree they were built in, not even debug
# info of the static entry shell, which every student's program takes along.
if grep -rlaF -e "$src/" -e "$build/" "$root"; then
    fail "packaged files name the source or build tree"
fi

echo "-- manual pages"
for command in "$root"/usr/bin/*; do
    name=$(basename "$command")
    page=$root/usr/share/man/man1/$name.1.gz
    [ -f "$page" ] || fail "no manual page for $name"
    LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" >"$scratch/page" 2>"$scratch/man.log" || fail "man -l $name.1.gz"
    [ ! -s "$scratch/man.log" ] || { cat "$scratch/man.log"; fail "man warns about $name.1.gz"; }
done
# Each page says the options and the exit codes the program's --help gives.
while IFS='|' read -r name texts; do
    LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man1/$name.1.gz" >"$scratch/page"
    IFS=';' read -ra wanted <<<"$texts"
    for text in "${wanted[@]}"; do
        grep -qF -- "$text" "$scratch/page" || { cat "$scratch/page"; fail "the manual page of $name lacks '$text'"; }
    done
done <<'CASES'
quol|quol --list;binarisierung_demo;Rückgabewert: der der Lektion;2 bei einer unbekannten Lektion
quol-check|--tolerance N;--max-differences N;Exit code 0 when the records agree, 1 when they differ, 2 when they cannot be compared
quol-check-class|--time-limit S;--out DIR;Exit code 0 when every student's run agrees
aibo_sim|--address;--fault;Rueckgabewert: 0 nach Strg-C, 1 bei falschen Optionen, 2
CASES

echo "-- desktop entries"
for name in $lessons; do
    entry=$root/usr/share/applications/quol-$name.desktop
    grep -qx "Exec=/usr/bin/quol $name" "$entry" || fail "the desktop entry of $name does not start it: $(grep ^Exec "$entry")"
    grep -q '^Categories=.*Education;' "$entry" || fail "the desktop entry of $name is not in Education"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -e "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the icon $icon of $name is not in the package"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
fi

echo "-- a lesson from the unpacked packages, started by the launcher"
"$root/usr/bin/quol" --list >"$scratch/list" || fail "quol --list from the package"
[ "$(wc -l <"$scratch/list")" -eq "$(wc -w <<<"$lessons")" ] || fail "quol --list does not list the lessons"
sdk=$here/tests/sdk
home=$scratch/home
rc=0
run_lesson "$home" "$root/usr/bin/quol" binarisierung_demo --answers "$sdk/binarisierung_demo.answers" || rc=$?
[ $rc -eq 0 ] || { cat "$scratch/run.log"; fail "binarisierung_demo from the package ended with exit code $rc"; }
[ -s "$home/.local/share/quol/DATEN/binarisier_erg.bmp" ] || { cat "$scratch/run.log"; fail "no result in the student's DATEN"; }
cmp -s "$root/usr/share/quol/DATEN/BUS128.BMP" "$home/.local/share/quol/DATEN/BUS128.BMP" || fail "the student's samples are not the package's"

echo "-- the packaged template with find_package(Quol) and with pkg-config"
student=$scratch/student
cp -r "$root/usr/share/quol/templates/lesson" "$student"
(cd "$student" && cmake -S . -B build -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
    cmake --build build) >"$scratch/student.log" 2>&1 || { cat "$scratch/student.log"; fail "the template does not build with find_package(Quol)"; }
grep -q "^Quol_DIR:PATH=$root$lib/cmake/Quol\$" "$student/build/CMakeCache.txt" || fail "find_package found another Quol"
flags=$(PKG_CONFIG_PATH="$root$lib/pkgconfig" pkg-config --cflags --libs quol) || fail "pkg-config --cflags --libs quol"
# shellcheck disable=SC2086
g++ "$student/MeineLektion.cpp" $flags -Wl,-rpath,"$root$lib" -o "$scratch/MeineLektion" || fail "compiling with pkg-config's flags"
for program in "$student/build/MeineLektion" "$scratch/MeineLektion"; do
    rc=0
    run_lesson "$scratch/home-$(basename "$(dirname "$program")")" "$program" --answers "$sdk/MeineLektion.answers" || rc=$?
    [ $rc -eq 0 ] || { cat "$scratch/run.log"; fail "$program ended with exit code $rc"; }
done

echo "-- quol-check-class from the packages builds a student's folder against them"
mkdir -p "$scratch/klasse"
cp -r "$root/usr/share/quol/templates/lesson" "$scratch/klasse/anna"
rc=0
(cd "$scratch/klasse" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME HOME="$scratch/home-class" \
    "$root/usr/bin/quol-check-class" "$sdk/MeineLektion.answers" "$student/build/MeineLektion" anna) >"$scratch/class.log" 2>&1 || rc=$?
[ $rc -eq 0 ] && grep -q '^anna  *agrees' "$scratch/class.log" ||
    { cat "$scratch/class.log" "$scratch/klasse/quol-class/students/anna/build.log" 2>/dev/null; fail "quol-check-class ended with $rc"; }

echo "-- a later commit, a later version"
first=$scratch/first
mkdir -p "$first"
cp "$out"/*.deb "$first/"
commit_at 2026-09-01T08:00:30Z "second, half a minute later"
QUOL_PACKAGE_REUSE=1 QUOL_BUILD_DIR=$build "$src/scripts/build-packages.sh" >"$scratch/packages2.log" 2>&1 ||
    { cat "$scratch/packages2.log"; fail "build-packages.sh after a later commit"; }
later=$(dpkg-deb -f "$out/quol_"*"_$arch.deb" Version)
dpkg --compare-versions "$later" gt "$version" || fail "the rebuild's version $later is not above $version"
# A change not yet committed is later still: it takes the build's time.
echo "# changed" >>"$src/README.md"
changed=$("$src/scripts/build-packages.sh" --version)
dpkg --compare-versions "$changed" gt "$later" || fail "a changed tree's version $changed is not above $later"

if [ "${QUOL_TEST_PACKAGES_INSTALL:-0}" = 1 ]; then
    echo "-- installed, upgraded and purged with apt-get"
    [ "$(id -u)" -eq 0 ] || fail "QUOL_TEST_PACKAGES_INSTALL needs root"
    if dpkg-query -W -f='${Status}\n' quol libquol1 libquol-dev 2>/dev/null | grep -q 'installed'; then
        fail "Quol's packages are installed already: this run would replace them"
    fi
    export DEBIAN_FRONTEND=noninteractive
    installed() { dpkg-query -W -f='${Version}' "$1"; }
    (cd "$first" && apt-get install -y -qq ./libquol1_*.deb ./libquol-dev_*.deb ./quol_*.deb) >"$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log"; fail "apt-get install"; }
    [ "$(installed quol)" = "$version" ] || fail "quol $version is not installed"
    man -w quol-check >/dev/null || fail "man finds no page for quol-check"
    /usr/bin/quol --list >/dev/null || fail "the installed quol --list"
    (cd "$out" && apt-get install -y -qq ./libquol1_*.deb ./libquol-dev_*.deb ./quol_*.deb) >"$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log"; fail "apt-get install of the rebuild"; }
    for p in libquol1 libquol-dev quol; do
        [ "$(installed $p)" = "$later" ] || fail "the rebuild did not replace $p $version: $(installed $p)"
    done
    apt-get purge -y -qq quol libquol-dev libquol1 >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt-get purge"; }
    [ ! -e /usr/share/quol ] && [ ! -e /usr/bin/quol ] && [ ! -e "$lib/libquol.so.1" ] || fail "purging left files behind"
fi
echo "PASSED"
