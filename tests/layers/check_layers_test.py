#!/usr/bin/env python3
"""The layer check on small trees: what it must pass and what it must flag."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers.py')
LAYERS = 'low\nmid\n# a comment\ntop\n'

# (case, {file: text}, expected exit code, text the report must contain)
CASES = [
    ('downward and own folder', {'mid/B.cpp': '#include "B.h"\n#include "A.h"\n', 'mid/B.h': '',
                                 'low/A.h': '#include <QWidget>\n#include "missing.h"\n'}, 0, ''),
    ('upward from a source', {'low/A.cpp': '#include "A.h"\n  #  include "B.h"\n', 'low/A.h': '',
                              'mid/B.h': ''}, 1, 'low/A.cpp:2: includes "B.h" of mid'),
    ('upward from a header to the top', {'mid/B.h': '#include "T.h"\n', 'top/T.h': '#include "B.h"\n'},
     1, 'mid/B.h:1: includes "T.h" of top'),
    ('relative path upward', {'low/A.cpp': '#include "../top/T.h"\n', 'top/T.h': ''}, 1, 'of top'),
    ('one name in two layers', {'low/X.h': '', 'top/X.h': ''}, 1, 'X.h: in more than one layer'),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'library'))
        with open(os.path.join(root, 'library', 'layers.txt'), 'w') as f:
            f.write(LAYERS)
        for folder in ('low', 'mid', 'top'):
            os.makedirs(os.path.join(root, folder))
        for name, text in files.items():
            with open(os.path.join(root, name), 'w') as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stderr


def main():
    failed = 0
    for case, files, code, text in CASES:
        got, report = run(files)
        if got != code or text not in report:
            failed += 1
            print(f'FAIL {case}: exit {got} (want {code}), report:\n{report}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
