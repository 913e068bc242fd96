#!/usr/bin/env bash
# The Debian package as a teacher gets it: `cpack -G DEB` in the build folder,
# its listing and control fields, and a lesson run headless from the package
# unpacked into a scratch root (dpkg -x).
# Usage: debian-package.sh BUILD_DIR SOURCE_DIR "LESSON..."
set -euo pipefail
build=$1 source=$2 lessons=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
need cpack
need dpkg-deb "package dpkg"
need dpkg-shlibdeps "package dpkg-dev"
need file "package file, for cpack's dependency search"

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack -G DEB"; }
arch=$(dpkg --print-architecture)
debs=("$scratch"/out/quol_*_"$arch".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no quol_<version>_$arch.deb"
deb=${debs[0]}
echo "-- $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/listing"
expect=(/usr/lib/libQUOLDLL.so.1 /usr/lib/libquolshell.a /usr/bin/quol-check /usr/share/quol/templates/lesson/CMakeLists.txt /usr/include/quol/quol.h /usr/include/quol/TyxWorkbench.h
        /usr/lib/cmake/Quol/QuolConfig.cmake /usr/lib/cmake/Quol/QuolConfigVersion.cmake /usr/lib/cmake/Quol/QuolTargets.cmake
        /usr/lib/pkgconfig/quol.pc /usr/share/quol/tyx.hlp /usr/share/quol/DATEN/BUS128.BMP /usr/share/quol/DATEN/welle.bmp
        /usr/bin/quol /usr/bin/aibo_sim /usr/share/applications/quol.desktop)
for name in $lessons; do
    expect+=("/usr/libexec/quol/$name" "/usr/share/applications/quol-$name.desktop"
             "/usr/share/icons/hicolor/scalable/apps/quol-$name.svg")
done
if command -v doxygen >/dev/null; then
    expect+=(/usr/share/doc/quol/html/index.html)
fi
for f in "${expect[@]}"; do
    grep -qxF "$f" "$scratch/listing" || fail "the package lacks $f"
done

depends=$(dpkg-deb -f "$deb" Depends)
# Qt's German texts and its TIFF reader are loaded at run time: no linker names them.
for dep in libqt6widgets6 libstdc++6 libc6 qt6-translations-l10n qt6-image-formats-plugins; do
    [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
# Nothing in the package names the tree it was built in, not even debug info
# of the static entry shell, which every student's program would take along.
if grep -rlaF -e "$source/" -e "$build/" "$root"; then
    fail "packaged files name the source or build tree"
fi
for name in $lessons; do
    entry=$root/usr/share/applications/quol-$name.desktop
    grep -qx "Exec=/usr/bin/quol $name" "$entry" || fail "the desktop entry of $name does not start it: $(grep ^Exec "$entry")"
    grep -q '^Categories=.*Education;' "$entry" || fail "the desktop entry of $name is not in Education"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -e "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the icon $icon of $name is not in the package"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
else
    echo "(desktop-file-validate not found: the entries' syntax is not checked)"
fi
"$root/usr/bin/quol" --list >"$scratch/list" || fail "quol --list from the package"
[ "$(wc -l <"$scratch/list")" -eq "$(wc -w <<<"$lessons")" ] || fail "quol --list does not list the lessons"
echo "-- the packaged template against the unpacked package"
need cmake
cp -r "$root/usr/share/quol/templates/lesson" "$scratch/student"
(cd "$scratch/student" && cmake -S . -B build -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
    cmake --build build) >"$scratch/student.log" 2>&1 || { cat "$scratch/student.log"; fail "the template does not build against the package"; }

echo "-- a lesson from the unpacked package, started by the launcher"
home=$scratch/home
rc=0
run_lesson "$home" "$root/usr/bin/quol" binarisierung_demo --answers "$here/binarisierung_demo.answers" \
    --record "$scratch/record" || rc=$?
[ $rc -eq 0 ] || { cat "$scratch/run.log"; fail "binarisierung_demo from the package ended with exit code $rc"; }
[ -s "$home/.local/share/quol/DATEN/binarisier_erg.bmp" ] || { cat "$scratch/run.log"; fail "no result in the student's DATEN"; }
# The record takes the result from the folder the program worked in.
cmp -s "$home/.local/share/quol/DATEN/binarisier_erg.bmp" "$scratch/record/files/binarisier_erg.bmp" ||
    fail "the record lacks the result the lesson wrote into the student's DATEN"
cmp -s "$root/usr/share/quol/DATEN/BUS128.BMP" "$home/.local/share/quol/DATEN/BUS128.BMP" || fail "the student's samples are not the package's"
[ ! -e "$root/usr/share/quol/DATEN/binarisier_erg.bmp" ] || fail "the lesson wrote into the installed tree"
echo "PASSED"
