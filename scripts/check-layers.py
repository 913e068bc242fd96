#!/usr/bin/env python3
"""Fails on an #include that runs upward through the library's layers.

The layers are listed bottom-up in library/layers.txt (relative to the source
root). A quoted include resolves as the compiler does: the including file's
own folder first, then the one layer folder that holds a file of that name.
Usage: check-layers.py [source-root]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.h', '.hpp', '.cpp', '.cc')


def read_layers(root):
    layers = []
    with open(os.path.join(root, 'library', 'layers.txt'), encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                layers.append(os.path.normpath(line))
    return layers


def files_of(root, folder):
    path = os.path.join(root, folder)
    return sorted(n for n in os.listdir(path)
                  if n.endswith(SOURCES) and os.path.isfile(os.path.join(path, n)))


def check(root):
    layers = read_layers(root)
    rank = {folder: i for i, folder in enumerate(layers)}
    holders = {}
    for folder in layers:
        for name in files_of(root, folder):
            holders.setdefault(name, []).append(folder)
    faults = []
    for name, folders in sorted(holders.items()):
        if len(folders) > 1 and name.endswith(('.h', '.hpp')):
            faults.append(f'{name}: in more than one layer ({", ".join(folders)}), so an include of it is ambiguous')
    for folder in layers:
        for name in files_of(root, folder):
            rel = os.path.join(folder, name)
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    own = os.path.normpath(os.path.join(folder, target))
                    if os.path.isfile(os.path.join(root, own)):
                        where = os.path.dirname(own)
                    elif '/' not in target and target in holders:
                        where = holders[target][0]
                    else:
                        continue  # outside the library (Qt, the system, generated files)
                    if where in rank and rank[where] > rank[folder]:
                        faults.append(f'{rel}:{number}: includes "{target}" of {where}, '
                                      f'a layer above {folder}')
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f'{len(faults)} include(s) against the order of library/layers.txt', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
