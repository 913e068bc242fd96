#!/usr/bin/env bash
# Makes the pictures of docs/: each of the seven lessons at a typical step with
# its sample data, on an offscreen screen of 1280 x 1024 (no display needed),
# and the class report of the class test in headless Chromium, stored as
# palette PNGs to keep them small.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
build=${QUOL_BUILD_DIR:-$here/build}
QUOL_BUILD_DIR=$build "$here/scripts/build.sh"
screen=$(mktemp)
trap 'rm -f "$screen"' EXIT
echo '{"screens": [{"name": "Quol", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96}]}' > "$screen"
mkdir -p "$here/docs"
QT_QPA_PLATFORM="offscreen:configfile=$screen" QUOL_SCREENSHOT_DIR="$here/docs" \
  "$build/tests/tests_lessons" --gtest_filter='LessonPictures.*'
(cd "$build" && QUOL_SCREENSHOT_DIR="$here/docs" ctest -R '^sdk\.ClassCheck$' --output-on-failure)
# Debian's Pillow belongs to the system's Python, which may not be first on the PATH.
python=python3
/usr/bin/python3 -c 'import PIL' 2>/dev/null && python=/usr/bin/python3
"$python" - "$here/docs" <<'PY'
import pathlib, sys
from PIL import Image
docs = pathlib.Path(sys.argv[1])
for path in sorted(docs.glob("*_demo.png")) + [docs / "quol-check-class.png"]:
    Image.open(path).convert("RGB").quantize(256, dither=Image.Dither.NONE).save(path, optimize=True)
    print(path.name, path.stat().st_size, "bytes")
PY
