#!/usr/bin/env bash
# A teacher checking a class with the installed quol-check-class: one answer
# file, the teacher's solution and the students' programs (a correct one, one
# built from a folder whose name has a space and umlauts, one that does not
# build, and ones that crash, hang, ask for more than the answers give, write
# an extra line, or compute something else), each with its verdict, none
# stopping the others; and the report page of that class in a real browser.
# Usage: class-check.sh BUILD_DIR SOURCE_DIR
# With QUOL_SCREENSHOT_DIR set, the report's screenshot goes there.
set -euo pipefail
build=$1 source=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
need cmake
need pkg-config "for quol.pc"
need g++ "the students' programs are compiled with g++"
need timeout "package coreutils"
need chromium "the report page is looked at in a browser"
# Debian's html5lib and Pillow belong to the system's Python, which may not be first on the PATH.
python=python3
/usr/bin/python3 -c 'import html5lib, PIL' 2>/dev/null && python=/usr/bin/python3
"$python" -c 'import html5lib, PIL' 2>/dev/null || skip "html5lib or Pillow not found (packages python3-html5lib, python3-pil)"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
[ -x "$prefix/bin/quol-check-class" ] || fail "quol-check-class is not installed"

# Every student's copy of one program; the folder name says what it does.
class="$scratch/Klasse 5b"
mkdir -p "$class"
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs quol) || fail "pkg-config"
# shellcheck disable=SC2086
g++ "$here/class/Klassenarbeit.cpp" $flags -Wl,-rpath,"$prefix/lib" -o "$scratch/Klassenarbeit" ||
    fail "compiling the class's program"
for who in lehrer richtig absturz endlos nachfrage gespraechig daneben; do
    mkdir -p "$class/$who"
    cp "$scratch/Klassenarbeit" "$class/$who/"
done
mkdir -p "$class/Jürgen Müller"
cp "$here/class/CMakeLists.txt" "$here/class/Klassenarbeit.cpp" "$class/Jürgen Müller/"
mkdir -p "$class/kaputt"
cp "$here/class/CMakeLists.txt" "$class/kaputt/"
echo 'class Klassenarbeit {' >"$class/kaputt/Klassenarbeit.cpp"
cp "$here/class/antworten.txt" "$class/"

run_check() {
    local rc=0
    (cd "$class" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME HOME="$scratch/home" \
        "$prefix/bin/quol-check-class" "$@") >"$scratch/check.log" 2>&1 || rc=$?
    return $rc
}

echo "-- the whole class, from the class's folder"
rc=0
run_check --time-limit 2 --out Ergebnis antworten.txt lehrer/Klassenarbeit richtig/Klassenarbeit absturz/Klassenarbeit \
    endlos/Klassenarbeit nachfrage/Klassenarbeit gespraechig/Klassenarbeit daneben/Klassenarbeit "Jürgen Müller" kaputt || rc=$?
cat "$scratch/check.log"
[ $rc -eq 1 ] || fail "a class with failing programs ended with $rc, not 1"
verdict() { grep "^$1  *" "$scratch/check.log" | sed "s/^$1  *//"; }
while IFS='|' read -r who expected; do
    got=$(verdict "$who")
    [[ $got == $expected ]] || fail "$who: verdict '$got', expected '$expected'"
done <<'CASES'
richtig|agrees
Jürgen Müller|agrees
absturz|crashed (SEGV)
endlos|did not end within 2 s
nachfrage|answers do not fit: *antworten.txt:4: 'step': does not fit here; the program waits at: pad wait 'OK', text line 'Noch ein Wert?'
gespraechig|differs: files/klasse_liste.txt: differs from byte *
daneben|differs: *Binarisiertes_Bild.png: * pixels differ *
kaputt|does not build (see build.log)
CASES
grep -q '^2 of 8 agree with the solution' "$scratch/check.log" || fail "the summary line"
result="$class/Ergebnis"
[ -s "$result/summary.txt" ] || fail "no summary.txt"
[ -s "$result/students/richtig/record/files/klasse_erg.bmp" ] || fail "the record of a student's run lacks the result"
grep -q '^Zeile auf der Konsole$' "$result/students/gespraechig/run.log" || fail "the program's own output is not kept"
# Each run works with samples of its own: the results of one are not another's.
[ ! -e "$scratch/home/.local/share/quol" ] || fail "a run worked in the teacher's own folder"

echo "-- the class's report page, in headless Chromium"
mkdir -p "$scratch/shots"
HOME="$scratch/home" "$python" "$here/report-page.py" "$result" "$scratch/shots" richtig=v-agrees "Jürgen Müller=v-agrees" \
    daneben=v-differs gespraechig=v-differs kaputt=v-build absturz=v-crashed endlos=v-timeout nachfrage=v-answers ||
    fail "the report page"
grep -q '<code>files/klasse_liste.txt</code>: weicht ab Byte' "$result/index.html" || fail "the report lacks the differing result file"
[ -z "${QUOL_SCREENSHOT_DIR:-}" ] || cp "$scratch/shots/quol-check-class.png" "$QUOL_SCREENSHOT_DIR/"

echo "-- the solution as a record, a class that agrees"
rc=0
run_check --out "$scratch/Zweiter Lauf" antworten.txt "$result/solution/record" richtig/Klassenarbeit "Jürgen Müller" || rc=$?
[ $rc -eq 0 ] || { cat "$scratch/check.log"; fail "a class that agrees ended with $rc, not 0"; }

echo "-- what cannot be used"
while IFS='|' read -r expected args; do
    rc=0
    # shellcheck disable=SC2086
    run_check $args || rc=$?
    [ $rc -eq 2 ] || { cat "$scratch/check.log"; fail "'$args' ended with $rc, not 2"; }
    grep -qF -- "$expected" "$scratch/check.log" || { cat "$scratch/check.log"; fail "'$args' does not say '$expected'"; }
done <<'CASES'
the solution absturz/Klassenarbeit: crashed (SEGV)|--out aus antworten.txt absturz/Klassenarbeit richtig/Klassenarbeit
fehlt.txt: cannot be read|fehlt.txt lehrer/Klassenarbeit richtig/Klassenarbeit
holds files of something else|--out richtig antworten.txt lehrer/Klassenarbeit richtig/Klassenarbeit
--time-limit needs a number|--time-limit 0 antworten.txt lehrer/Klassenarbeit richtig/Klassenarbeit
--tolerance needs a number|--tolerance abc antworten.txt lehrer/Klassenarbeit richtig/Klassenarbeit
--tolerance needs a number|--tolerance 256 antworten.txt lehrer/Klassenarbeit richtig/Klassenarbeit
CASES
[ -x "$class/richtig/Klassenarbeit" ] || fail "a refused --out folder was touched"
echo "PASSED"
