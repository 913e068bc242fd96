"""Checks the class report of class-check.sh as a browser shows it.

Usage: report-page.py RESULT_DIR SHOT_DIR NAME=VERDICT_CLASS...

Each page (the class's and each comparison's) must parse as HTML without a
single error and refer only to files inside the result folder. The difference
picture of each differing picture must mark exactly the pixels in which the
two records' pictures differ, and a screenshot by headless Chromium must show
that mark and every verdict's colour. Needs html5lib and Pillow.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

import html5lib
from PIL import Image

MARK = (255, 0, 0)
COLOURS = {  # the verdicts' backgrounds
    "v-agrees": (0xC6, 0xEF, 0xC6),
    "v-differs": (0xFF, 0xD9, 0xA0),
    "v-build": (0xD8, 0xD8, 0xD8),
    "v-crashed": (0xFF, 0xC4, 0xC4),
    "v-timeout": (0xE2, 0xD4, 0xFF),
    "v-answers": (0xC8, 0xE2, 0xFF),
}
failures = []


def fail(text):
    failures.append(text)
    print("FAILED:", text, file=sys.stderr)


def parse(page):
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        return parser.parse(page.read_bytes())
    except html5lib.html5parser.ParseError as error:
        fail(f"{page}: not valid HTML: {error} (errors: {parser.errors})")
        return None


def check_references(page, tree, root):
    """Every link and picture is a file under root; nothing loads from outside."""
    for tag in ("script", "link", "iframe", "object", "embed", "base", "video", "audio", "source"):
        if tree.find(f".//{tag}") is not None:
            fail(f"{page}: has a <{tag}>")
    style = "".join(s.text or "" for s in tree.iter("style"))
    if re.search(r"url\(|@import|@font-face", style):
        fail(f"{page}: its style loads something")
    ids = {e.get("id") for e in tree.iter() if e.get("id")}
    for element in tree.iter():
        for attribute in ("src", "href", "srcset", "poster", "style"):
            value = element.get(attribute)
            if value is None:
                continue
            if attribute == "style":
                if "url(" in value:
                    fail(f"{page}: a style attribute loads something")
                continue
            parts = urllib.parse.urlsplit(value)
            if parts.scheme or parts.netloc or value.startswith("/"):
                fail(f"{page}: refers outside: {value}")
                continue
            if not parts.path:
                if parts.fragment not in ids:
                    fail(f"{page}: no anchor {value}")
                continue
            target = (page.parent / urllib.parse.unquote(parts.path)).resolve()
            if root.resolve() not in target.parents or not target.exists():
                fail(f"{page}: {value} is no file of the result folder")


def check_difference(page, tree, solution, student):
    """Each difference picture marks where the pictures differ, and only there."""
    shown = 0
    for heading in tree.iter("h3"):
        name = heading.text or ""
        if not name.endswith((".png", ".bmp")):
            continue
        # The pictures follow their heading: heading, note, the figures.
        parent = next(p for p in tree.iter() if heading in list(p))
        children = list(parent)
        at = children.index(heading)
        note, figures = children[at + 1], children[at + 2]
        images = {img.get("alt"): img.get("src") for img in figures.iter("img")}
        difference = next((src for alt, src in images.items() if alt.startswith("Unterschied")), None)
        if difference is None:
            continue
        a = Image.open(solution / name).convert("RGB")
        b = Image.open(student / name).convert("RGB")
        marked = Image.open(page.parent / urllib.parse.unquote(difference)).convert("RGB")
        if marked.size != a.size:
            fail(f"{name}: the difference picture is {marked.size}, the picture {a.size}")
            continue
        differ = [p != q for p, q in zip(a.getdata(), b.getdata())]
        red = [m == MARK for m in marked.getdata()]
        if differ != red:
            fail(f"{name}: the difference picture marks {sum(red)} pixels, {sum(differ)} differ")
        if any(not r and not (m[0] == m[1] == m[2]) for r, m in zip(red, marked.getdata())):
            fail(f"{name}: the faded copy is not grey")
        count = re.match(r"(\d+) Pixel", note.text or "")
        if not count or int(count.group(1)) != sum(differ):
            fail(f"{name}: the note '{note.text}' does not say {sum(differ)} pixels")
        shown += 1
    return shown


def screenshot(page, shot, width, height):
    profile = tempfile.mkdtemp(prefix="quol-chromium.")
    command = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
               "--force-device-scale-factor=1", "--force-color-profile=srgb", "--hide-scrollbars",
               f"--window-size={width},{height}", f"--screenshot={shot}"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    try:
        subprocess.run(command + [page.resolve().as_uri()], check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return Image.open(shot).convert("RGB")


def main():
    root = pathlib.Path(sys.argv[1])
    shots = pathlib.Path(sys.argv[2])
    expected = dict(arg.split("=", 1) for arg in sys.argv[3:])
    index = root / "index.html"
    tree = parse(index)
    if tree is None:
        return 1
    check_references(index, tree, root)

    rows = {}
    for row in tree.iter("tr"):
        cells = list(row.iter("td"))
        if cells:
            rows[cells[0].text] = row
    differing = 0
    for name, verdict in expected.items():
        row = rows.get(name)
        if row is None:
            fail(f"no row for {name}")
            continue
        span = next((s for s in row.iter("span") if "verdict" in (s.get("class") or "")), None)
        if span is None or verdict not in span.get("class").split():
            fail(f"{name}: verdict {span.get('class') if span is not None else None}, expected {verdict}")
        if verdict == "v-agrees":
            thumb = next(row.iter("img"), None)
            transcript = (root / "students" / name / "record" / "transcript.txt").read_text(encoding="utf-8")
            last = re.findall(r"^    image (.*)$", transcript, re.M)[-1]
            if thumb is None or urllib.parse.unquote(thumb.get("src")).split("/")[-1] != last:
                fail(f"{name}: the thumbnail is not the run's last picture {last}")
        if verdict == "v-differs":
            page = root / "students" / name / "check" / "index.html"
            alone = parse(page)
            if alone is not None:
                check_references(page, alone, root)
                shown = check_difference(page, alone, root / "solution" / "record",
                                         root / "students" / name / "record")
                # quol-check's own page, at the size of a teacher's screen.
                if shown and MARK not in set(screenshot(page, shots / f"{name}.png", 1280, 1024).getdata()):
                    fail(f"{page}: the screenshot shows no marked pixel")
                differing += shown
    if not differing:
        fail("no differing picture on the page")

    # Tall enough for the whole page: the marks of the differences are shown in their colour.
    tall = screenshot(index, shots / "tall.png", 1280, 6000)
    colours = set(tall.getdata())
    if MARK not in colours:
        fail("the screenshot shows no marked pixel")
    for verdict in set(expected.values()):
        if COLOURS[verdict] not in colours:
            fail(f"the screenshot shows no {verdict} colour")
    phone = screenshot(index, shots / "phone.png", 390, 6000)
    if MARK not in set(phone.getdata()):
        fail("on a phone's width the screenshot shows no marked pixel")
    # For the teachers' page: the table and the first differing pictures.
    screenshot(index, shots / "quol-check-class.png", 1280, 1500)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
