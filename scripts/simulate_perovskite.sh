#!/usr/bin/env bash
# Makes tests/data/perovskite: the true model of cubic SrTiO3 (the CIF
# imported by Import2Zerna, with ionic valence populations Sr+1.5, Ti+1.5,
# O-1, a cubic hexadecapole on Ti (P44+ = P40 N40/N44, the x^4+y^4+z^4
# harmonic), a P20 quadrupole on O and an isotropic Gaussian extinction
# G = 0.5e-4) and the reflections simulated from it to sin(theta)/lambda =
# 1.3 A^-1 by the suite's structure-factor code with counting noise
# (scripts/simulate_reflections.cpp). Needs the built programs and library
# (bash scripts/build.sh, or the build folder named by ZERNA_BUILD).
# Deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${ZERNA_BUILD:-build}" && pwd)
out=$root/tests/data/perovskite
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -Irefine -I. scripts/simulate_reflections.cpp \
    -Wl,--start-group "$build/refine/libzerna_refine.a" "$build/refine/libzerna_axes.a" "$build/Lib/libzerna_lib.a" \
    -Wl,--end-group -lopenblas -pthread -o "$work/simulate"
cp data/zerna.tab data/WAVEF data/asf_Kissel.dat "$out/srtio3.cif" "$work"/
(cd "$work" && HOME="$work" "$build/import/Import2Zerna" "$work/srtio3.cif" C srtio3_00.par < /dev/null > /dev/null)
/usr/bin/python3 - "$work/srtio3_00.par" "$out/srtio3_true.par" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
# The import's head names its work folder and the date.
while lines and lines[0].startswith("!") and "SPACE GROUP" not in lines[0]:
    lines.pop(0)
res = ["! SrTiO3: the true model of the simulated reflections (scripts/simulate_perovskite.sh)"]
pval = {"Sr1": 0.5, "Ti1": 2.5, "O1": 7.0}
i = 0
while i < len(lines):
    l, w = lines[i], lines[i].split()
    if w and w[0] == "EXTIN":
        l = "EXTIN  0.50000   GAUSSIAN      ISOT   TYP1      !  G*10^4"
    if w and w[0] == "ATOM":
        res += [l, lines[i + 1], lines[i + 2]]
        j, rows = i + 3, []
        while j < len(lines) and lines[j].split() and not lines[j].split()[0].isalpha():
            rows.append([float(v) for v in lines[j].split()])
            j += 1
        rows[0][0] = pval[w[2]]
        if w[2] == "Ti1":
            rows[2][0] = 0.2
            rows[2][7] = 0.2 * 0.347086 / 0.46875
        if w[2] == "O1":
            rows[0][5] = 0.06
        res += [" ".join("%.5f" % v for v in r) for r in rows]
        i = j
        continue
    res.append(l)
    i += 1
open(sys.argv[2], "w").write("\n".join(res) + "\n")
PY
cp "$out/srtio3_true.par" "$work/true.par"
"$work/simulate" "$work" true.par 1.3 11 > "$out/srtio3.hkl"
echo "$out/srtio3.hkl: $(wc -l < "$out/srtio3.hkl") reflections"
