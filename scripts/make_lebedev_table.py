#!/usr/bin/env python3
"""Writes properties/integration/lebedev_table.cpp from the published class
parameters of the 32 Lebedev-Laikov grids (data/sources/lebedev/lebedev-laikov.txt).

Usage: make_lebedev_table.py SOURCE.txt OUTPUT.cpp
The numbers are copied as printed in the source, so the table holds the
published values to the last digit."""
import sys


def main():
    src, out = sys.argv[1], sys.argv[2]
    rows = []
    for line in open(src):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        n, code, a, b, v = line.split()
        rows.append((int(n), int(code), a, b, v))
    lines = [
        '// Published class parameters of the 32 Lebedev-Laikov grids (6 to 5810',
        '// points): point count, class code, a, b, weight. Written by',
        '// scripts/make_lebedev_table.py from data/sources; do not edit.',
        '#include "properties/integration/lebedev.h"',
        '',
        'namespace vzerna {',
        '',
        'const LebedevClass kLebedevClasses[] = {',
    ]
    for n, code, a, b, v in rows:
        lines.append('    {%d, %d, %s, %s, %s},' % (n, code, a, b, v))
    lines += [
        '};',
        '',
        'const int kLebedevClassCount = %d;' % len(rows),
        '',
        '}  // namespace vzerna',
        '',
    ]
    with open(out, 'w') as f:
        f.write('\n'.join(lines))


if __name__ == '__main__':
    main()
