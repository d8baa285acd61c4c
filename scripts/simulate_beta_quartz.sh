#!/usr/bin/env bash
# Makes the test structures of tests/data/beta-quartz: beta-quartz in
# P 62 2 2 and its mirror image in P 64 2 2 (silicon on the 222 site 3c,
# oxygen on a two-fold axis), their "true" parameter files (the CIF
# imported by Import2Zerna, with an invented deformation density of the
# silicon that its site allows) and the reflections simulated from them by
# the suite's own structure-factor code with counting noise
# (scripts/simulate_reflections.cpp). Needs the built programs and library
# (bash scripts/build.sh, or the build folder named by ZERNA_BUILD).
# Deterministic.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(cd "${ZERNA_BUILD:-build}" && pwd)
out=$root/tests/data/beta-quartz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -Irefine -I. scripts/simulate_reflections.cpp \
    -Wl,--start-group "$build/refine/libzerna_refine.a" "$build/refine/libzerna_axes.a" "$build/Lib/libzerna_lib.a" \
    -Wl,--end-group -lopenblas -pthread -o "$work/simulate"
cp data/zerna.tab data/WAVEF data/asf_Kissel.dat "$work"/
# Close to Wright & Lehmann (1981), J. Solid State Chem. 36, 371 (beta-quartz
# at 848 K); the mirror image by x -> -x.
cif() {
  cat <<CIF
data_beta_quartz
_cell_length_a 4.9977
_cell_length_b 4.9977
_cell_length_c 5.4601
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 120
_symmetry_space_group_name_H-M '$1'
_diffrn_radiation_wavelength 0.71073
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
Si1 Si 0.5 0 0 0.02
O1 O $2 0.05
CIF
}
seed=31
for hand in "p6222|P 62 2 2|0.2072 0.4144 0.5" "p6422|P 64 2 2|0.7928 0.5856 0.5"; do
  IFS='|' read -r name group o <<< "$hand"
  cif "$group" "$o" > "$out/$name.cif"
  cp "$out/$name.cif" "$work"/
  (cd "$work" && HOME="$work" "$build/import/Import2Zerna" "$work/$name.cif" C "${name}_00.par" > /dev/null)
  # Silicon's populations the 222 site allows in its frame along the
  # two-fold axes: P20, P22+ (quadrupole line), P32- (octupoles), P40,
  # P42+, P44+ (hexadecapoles).
  /usr/bin/python3 - "$work/${name}_00.par" "$out/${name}_true.par" <<'PY'
import sys
lines = open(sys.argv[1]).read().split('\n')
i = next(k for k, l in enumerate(lines) if l.split()[:3] == ['ATOM', '1', 'Si1'])
assert lines[i + 1].split()[0] == 'ZX', lines[i + 1]
for k, v in ((3, [3.8, 0, 0, 0, 0, 0.06, 0, 0, -0.05, 0]), (4, [0, 0, 0, 0, 0.18, 0, 0]),
             (5, [-0.04, 0, 0, 0.06, 0, 0, 0, 0.05, 0])):
    lines[i + k] = ' ' + ' '.join('%9.5f' % x for x in v)
open(sys.argv[2], 'w').write('\n'.join(lines))
PY
  cp "$out/${name}_true.par" "$work/true.par"
  "$work/simulate" "$work" true.par 1.2 $((seed++)) > "$out/$name.hkl"
  echo "$out/$name.hkl: $(wc -l < "$out/$name.hkl") reflections"
done
