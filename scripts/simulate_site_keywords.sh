#!/usr/bin/env bash
# Makes the simulated reflections of tests/data/site-keywords: Al on the 32
# site of P 3 2 1 amid six O (p321.cif, a test structure), its "true"
# parameter file (the CIF imported by Import2Zerna, with a deformation
# density of Al made of the four populations its site allows in the frame
# the import writes: P20, P40 and the octupole and hexadecapole of the
# two-fold the keywords name) and the reflections simulated from it by the
# suite's structure-factor code with counting noise
# (scripts/simulate_reflections.cpp). Needs the built programs and library
# (bash scripts/build.sh, or the build folder named by ZERNA_BUILD).
# Deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${ZERNA_BUILD:-build}" && pwd)
out=$root/tests/data/site-keywords
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -Irefine -I. scripts/simulate_reflections.cpp \
    -Wl,--start-group "$build/refine/libzerna_refine.a" "$build/refine/libzerna_axes.a" "$build/Lib/libzerna_lib.a" \
    -Wl,--end-group -lopenblas -pthread -o "$work/simulate"
cp data/zerna.tab data/WAVEF data/asf_Kissel.dat "$out/p321.cif" "$work"/
(cd "$work" && HOME="$work" "$build/import/Import2Zerna" "$work/p321.cif" C p321_00.par < /dev/null > /dev/null)
/usr/bin/python3 - "$work/p321_00.par" "$work/Import2Zerna.log" "$out/p321_true.par" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
keys = [l.split()[1] for l in open(sys.argv[2]) if l.split()[:1] == ['SYMPLM'] and l.split()[2] == 'Al1']
assert sorted(keys) in (['2x', '3z'], ['2y', '3z']), keys
# The import's head names its work folder and the date.
while lines and lines[0].startswith('!') and 'SPACE GROUP' not in lines[0]:
    lines.pop(0)
res = ['! Al on the 32 site of P 3 2 1: the true model of the simulated reflections'
       ' (scripts/simulate_site_keywords.sh)']
# Two-fold along y: P33- and P43+; along x: P33+ and P43-.
y = '2y' in keys
i = 0
while i < len(lines):
    l, w = lines[i], lines[i].split()
    if w[:1] == ['ATOM'] and w[2] == 'Al1':
        res += [l, lines[i + 1], lines[i + 2]]
        rows = [[1.5, 0, 0, 0, 0, 0.2, 0, 0, 0, 0],
                [0, 0, 0, 0, 0, 0, 0.3] if y else [0, 0, 0, 0, 0, 0.3, 0],
                [-0.2, 0, 0, 0, 0, 0.25 if y else 0, 0 if y else 0.25, 0, 0]]
        res += [' ' + ' '.join('%9.5f' % v for v in r) for r in rows]
        i += 6
        continue
    if w[:1] == ['ATOM'] and w[2] == 'O1':
        # Al+1.5 and O-0.25: the cell neutral (one Al, six O).
        res += [l, lines[i + 1], lines[i + 2]]
        row = lines[i + 3].split()
        row[0] = '6.25000'
        res.append(' ' + ' '.join(row))
        i += 4
        continue
    res.append(l)
    i += 1
open(sys.argv[3], 'w').write('\n'.join(res) + '\n')
PY
cp "$out/p321_true.par" "$work/true.par"
"$work/simulate" "$work" true.par 1.3 43 > "$out/p321.hkl"
echo "$out/p321.hkl: $(wc -l < "$out/p321.hkl") reflections"
