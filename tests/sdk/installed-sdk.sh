#!/usr/bin/env bash
# A student's own lesson against an installed Quol: `cmake --install` into a
# scratch prefix, the lesson template built outside the source tree with
# find_package(Quol) and with pkg-config and a plain compiler call, each run
# headless.
# Usage: installed-sdk.sh BUILD_DIR SOURCE_DIR CXX "LESSON..."
set -euo pipefail
build=$1 source=$2 cxx=$3 lessons=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
need cmake

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"

echo "-- the installed tree"
for f in lib/libquol.so.1 lib/libquolshell.a lib/libquolanswers.a include/quol/quol.h include/quol/LessonApplication.h \
         lib/cmake/Quol/QuolConfig.cmake lib/cmake/Quol/QuolConfigVersion.cmake lib/cmake/Quol/QuolTargets.cmake \
         lib/cmake/Quol/QuolLesson.cmake lib/pkgconfig/quol.pc share/quol/tyx.hlp share/quol/DATEN/BUS128.BMP \
         bin/quol bin/aibo_sim bin/quol-check share/applications/quol.desktop share/icons/hicolor/scalable/apps/quol.svg; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
for name in $lessons; do
    [ -x "$prefix/libexec/quol/$name" ] || fail "missing program $name"
    [ -e "$prefix/share/applications/quol-$name.desktop" ] || fail "missing desktop entry of $name"
    [ -e "$prefix/share/icons/hicolor/scalable/apps/quol-$name.svg" ] || fail "missing icon of $name"
done
readelf -d "$prefix/lib/libquol.so.1" | grep -q 'SONAME.*\[libquol.so.1\]' || fail "SONAME of the library is not libquol.so.1"
readelf -d "$prefix/libexec/quol/binarisierung_demo" | grep -q 'RUNPATH.*\$ORIGIN' || fail "a lesson program has no RUNPATH from \$ORIGIN"
# Nothing installed may point back into the source or build tree.
if grep -rlF -e "$source/" -e "$build/" "$prefix/include" "$prefix/lib/cmake" "$prefix/lib/pkgconfig" "$prefix/share/applications"; then
    fail "installed files name the source or build tree"
fi
# Every header a public header includes is installed beside it.
for h in "$prefix"/include/quol/*.h; do
    for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$h"); do
        [ -e "$prefix/include/quol/$inc" ] || fail "$(basename "$h") includes $inc, which is not installed"
    done
done
grep -q "^Exec=$prefix/bin/quol binarisierung_demo\$" "$prefix/share/applications/quol-binarisierung_demo.desktop" ||
    fail "the desktop entry does not start the lesson through the installed launcher"
"$prefix/bin/quol" --list | grep -q '^binarisierung_demo ' || fail "quol --list"
rc=0
"$prefix/bin/quol" keine_lektion >/dev/null 2>&1 || rc=$?
[ $rc -eq 2 ] || fail "quol with an unknown lesson ended with $rc, not 2"

echo "-- the template with find_package(Quol)"
# A student's folder, with a space and umlauts in its path.
student="$scratch/Übungen/Mein Programm"
mkdir -p "$scratch/Übungen"
cp -r "$source/templates/lesson" "$student"
[ "$(wc -l <"$student/CMakeLists.txt")" -eq 4 ] || fail "the template's CMakeLists.txt is not four lines"
(cd "$student" && cmake -S . -B build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/configure.log" 2>&1) ||
    { cat "$scratch/configure.log"; fail "configuring the template"; }
grep -q "^Quol_DIR:PATH=$prefix/lib/cmake/Quol\$" "$student/build/CMakeCache.txt" || fail "find_package found another Quol"
(cd "$student" && cmake --build build >"$scratch/build.log" 2>&1) || { cat "$scratch/build.log"; fail "building the template"; }
run_template() {
    local program=$1 home=$2
    local rc=0
    run_lesson "$home" "$program" --answers "$here/MeineLektion.answers" || rc=$?
    [ $rc -eq 0 ] || { cat "$scratch/run.log"; fail "$program ended with exit code $rc"; }
    [ -s "$home/.local/share/quol/DATEN/meine_erg.bmp" ] || { cat "$scratch/run.log"; fail "$program wrote no result into the student's DATEN"; }
    [ -s "$home/.local/share/quol/tyx.hlp" ] || fail "no help file in the student's folder"
}
run_template "$student/build/MeineLektion" "$scratch/home-cmake"
# Where the student's folder cannot be made, a run nobody watches ends at once
# and says why (a message box would wait for ever).
: >"$scratch/a-file"
rc=0
(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$scratch/home-cmake" \
    XDG_DATA_HOME="$scratch/a-file/data" timeout 60 "$student/build/MeineLektion" \
    --answers "$here/MeineLektion.answers") >"$scratch/run.log" 2>&1 || rc=$?
[ $rc -eq 2 ] && grep -q '^the work folder with the samples cannot be made: .*a-file' "$scratch/run.log" ||
    { cat "$scratch/run.log"; fail "a run without a work folder ended with $rc"; }

# With clang the package converts the lesson's texts itself (a lesson compiled
# without the conversion would stop at the library's own check).
if command -v clang++ >/dev/null; then
    (cd "$student" && cmake -S . -B build-clang -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/clang.log" 2>&1 &&
        cmake --build build-clang >>"$scratch/clang.log" 2>&1) ||
        { cat "$scratch/clang.log"; fail "the template does not build with clang++ against the package"; }
    run_template "$student/build-clang/MeineLektion" "$scratch/home-clang"
fi

# A program name with umlauts is not fine, and configuring says so in the
# package's words.
named="$scratch/Übungen/Übung1"
cp -r "$source/templates/lesson" "$named"
sed -i 's/quol_add_lesson(MeineLektion/quol_add_lesson(Übung1/' "$named/CMakeLists.txt"
if (cd "$named" && cmake -S . -B build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/named.log" 2>&1); then
    fail "a program named Übung1 was configured"
fi
grep -q 'quol_add_lesson(Übung1): a program.s name may hold only' "$scratch/named.log" ||
    { cat "$scratch/named.log"; fail "configuring a program named Übung1 does not say what is wrong"; }

echo "-- the template with pkg-config and a plain compiler call"
need pkg-config "for quol.pc"
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
        pkg-config --cflags --libs quol) || fail "pkg-config --cflags --libs quol"
# shellcheck disable=SC2086
# quol.pc carries g++'s flags, whichever compiler built Quol.
gxx=$(command -v g++) || fail "pkg-config's flags are g++'s, and there is no g++"
"$gxx" "$student/MeineLektion.cpp" $flags -Wl,-rpath,"$prefix/lib" -o "$scratch/MeineLektion" || fail "compiling with pkg-config's flags"
run_template "$scratch/MeineLektion" "$scratch/home-pc"

echo "-- the lesson page's example, unchanged"
awk '/^## Writing your own lesson program/ {on = 1} on && /^```cpp/ {code = 1; next} code && /^```/ {exit} code' \
    "$source/docs/lessons.md" >"$scratch/Beispiel.cpp"
grep -q 'LessonApplication' "$scratch/Beispiel.cpp" || fail "no example found in docs/lessons.md"
# shellcheck disable=SC2086
"$gxx" "$scratch/Beispiel.cpp" $flags -Wl,-rpath,"$prefix/lib" -o "$scratch/Beispiel" || fail "compiling the lesson page's example"
printf 'value 130\nstep\nbeenden\n' >"$scratch/Beispiel.answers"
rc=0
run_lesson "$scratch/home-example" "$scratch/Beispiel" --answers "$scratch/Beispiel.answers" || rc=$?
[ $rc -eq 0 ] || { cat "$scratch/run.log"; fail "the lesson page's example ended with exit code $rc"; }
echo "PASSED"
