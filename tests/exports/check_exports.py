#!/usr/bin/env python3
"""Fails when a shared library exports a name of the inner namespace quol::
that the list does not allow, or when a program that links the internals
statically still loads the shared library (two copies of its state).

Usage: check_exports.py NM LIBRARY ALLOWED-LIST [--not-loaded-by PROGRAM...]
"""
import re
import subprocess
import sys

PREFIXES = ('vtable for ', 'typeinfo for ', 'typeinfo name for ', 'VTT for ',
            'construction vtable for ', 'guard variable for ', 'non-virtual thunk to ',
            'virtual thunk to ')


def owner(symbol):
    """The qualified name a demangled symbol belongs to, without its signature."""
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            symbol = symbol[len(prefix):]
    return re.split(r'[\[(<]', symbol, 1)[0].strip()


def allowed(name, allow):
    return any(name == a or name.startswith(a + '::') for a in allow)


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    nm, library, listing = argv[1:4]
    programs = argv[5:] if len(argv) > 4 and argv[4] == '--not-loaded-by' else []
    with open(listing, encoding='utf-8') as f:
        allow = [l.strip() for l in f if l.strip() and not l.startswith('#')]
    out = subprocess.run([nm, '-D', '--defined-only', '-C', library], check=True,
                         capture_output=True, text=True).stdout
    faults = []
    seen = set()
    for line in out.splitlines():
        parts = line.split(' ', 2)
        if len(parts) < 3:
            continue
        name = owner(parts[2])
        if name.startswith('quol::'):
            seen.add(name)
            if not allowed(name, allow):
                faults.append(f'{library}: exports the internal {parts[2]}')
    for a in allow:
        if not any(allowed(n, [a]) for n in seen):
            faults.append(f'{listing}: {a} is listed but not exported')
    soname = library.rsplit('/', 1)[-1].split('.so')[0] + '.so'
    for program in programs:
        dynamic = subprocess.run(['readelf', '-d', program], check=True,
                                 capture_output=True, text=True).stdout
        if soname in dynamic:
            faults.append(f'{program}: links the internals and loads {soname} as well')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
