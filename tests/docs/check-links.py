#!/usr/bin/env python3
"""Checks that every relative link and picture in README.md and docs/*.md
names an existing file and, after a '#', a heading of that file.

Usage: check-links.py SOURCE_DIR. Exit code 0 when all resolve, 1 otherwise
(each broken link printed as file:line: target)."""
import pathlib
import re
import sys
import unicodedata

LINK = re.compile(r'!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+"[^"]*")?\)')


def slug(heading):
    # The anchors a Markdown renderer such as GitHub's gives a heading.
    text = heading.strip().lower()
    text = ''.join(c for c in text
                   if c in ' -_' or unicodedata.category(c)[0] in 'LN')
    return text.replace(' ', '-')


def prose_lines(path):
    """The lines outside code blocks: number, the line, the line without its inline code."""
    fence = None
    for number, line in enumerate(path.read_text(encoding='utf-8').split('\n'), 1):
        stripped = line.lstrip()
        if fence is None and stripped.startswith(('```', '~~~')):
            fence = stripped[:3]
            continue
        if fence is not None:
            if stripped.startswith(fence):
                fence = None
            continue
        if line.startswith('    ') and not stripped.startswith(('-', '|', '*')):
            continue  # an indented code block (a command line)
        yield number, line, re.sub(r'`[^`]*`', '', line)


def anchors(path, cache={}):
    if path not in cache:
        seen = {}
        for _, line, _ in prose_lines(path):
            m = re.match(r'#{1,6}\s+(.*?)\s*#*\s*$', line)
            if m:
                base = slug(m.group(1).replace('`', ''))
                n = seen.get(base, 0)
                seen[base] = n + 1
                cache.setdefault(path, set()).add(base if n == 0 else f'{base}-{n}')
        cache.setdefault(path, set())
    return cache[path]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    pages = [root / 'README.md'] + sorted((root / 'docs').glob('*.md'))
    broken = []
    for page in pages:
        for number, _, line in prose_lines(page):
            for target in LINK.findall(line):
                if re.match(r'[a-z][a-z0-9+.-]*:', target):
                    continue  # an address outside the tree
                file_part, _, anchor = target.partition('#')
                where = (page.parent / file_part).resolve() if file_part else page
                if not where.exists():
                    broken.append(f'{page.relative_to(root)}:{number}: {target}: no such file')
                elif anchor and where.suffix == '.md' and anchor not in anchors(where):
                    broken.append(f'{page.relative_to(root)}:{number}: {target}: no such heading')
    for line in broken:
        print(line)
    if not broken:
        print(f'{len(pages)} pages, every relative link resolves')
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main())
