#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets in fuzz/corpus/<target>/ from the
# shipped example, the suite's data files and the published source data of
# data/sources, kept small so that each run mutates fast.
# The reproducers of fixed faults (fuzz/reproducers/<target>/) are read by
# fuzz/run.sh beside these. With the build folder of the fuzz targets as
# argument, the files its VZerna and Zerna write seed the properties
# program's targets too.
#   bash fuzz/make_corpus.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
shared=${ZERNA_SOURCE_DATA:-data/sources}
out=fuzz/corpus
rm -rf "$out"
mkdir -p "$out"/{param_file,reflections,atomic_table,wave_functions,command_file}

ex=examples/first-run
cp "$ex"/*.par "$out"/param_file/

# Reflections: the first byte chooses the HKLI form (0 free I, 2 fixed I
# (3I4,2F8.2)), the rest is the file; 150 lines are enough for every path.
hkl_seed() {  # source, form byte, name
  { printf "\\x$(printf %02x "$2")"; head -n 150 "$1"; } > "$out/reflections/$3"
}
hkl_seed "$ex/alanine.hkl" 0 example-free
hkl_seed "$ex/alanine.hkl" 1 example-as-F
for f in "$shared"/diffraction/*/*.hkl; do
  [ -f "$f" ] || continue
  b=$(basename "$f" .hkl)
  hkl_seed "$f" 0 "$b-free"
  hkl_seed "$f" 2 "$b-fixed"
done

# Atomic table and wave functions: the blocks of the example's types (and a
# charged one), plus the public source tables of the same elements.
awk '/^CHEM /{keep = ($2 == "H" || $2 == "C" || $2 == "N" || $2 == "O" || $2 == "O-")} keep' \
  data/zerna.tab > "$out"/atomic_table/hcno.tab
awk '/^ATOM /{keep = ($2 == "H" || $2 == "C" || $2 == "N" || $2 == "O")} /^!/{next} keep' \
  data/WAVEF > "$out"/wave_functions/hcno.wave
for e in h c n o; do
  for f in "$shared"/wavefunctions/neutral/"$e".*; do
    [ -f "$f" ] && cp "$f" "$out"/wave_functions/source-"$(basename "$f")"
  done
done

cp "$ex"/zerna.inp "$out"/command_file/example.inp

# ---- the properties program's targets ----
build=${1:-build-san}
bindir=$(cd "$build" 2>/dev/null && pwd || echo /nonexistent)
vz=(vz_param_file vz_atomic_table vz_wave_functions vz_answers vz_cube vz_xplor vz_plane_grid vz_reflections)
for t in "${vz[@]}"; do mkdir -p "$out/$t"; done
cp "$ex"/*.par "$out"/vz_param_file/
cp "$out"/atomic_table/hcno.tab "$out"/vz_atomic_table/
# Wave functions: the first byte chooses the kind (0 plain, 1 relativistic).
{ printf '\x00'; cat "$out"/wave_functions/hcno.wave; } > "$out"/vz_wave_functions/hcno.wave
for f in "$out"/wave_functions/source-*; do
  [ -f "$f" ] && { printf '\x00'; cat "$f"; } > "$out/vz_wave_functions/$(basename "$f")"
done
# Answers: the worked example's VZerna command files (their parameter-file
# line off) and one of every question the target asks.
for f in examples/l-alanine/{charges,crit,deformation,dipole}.inp; do
  [ -f "$f" ] && tail -n +2 "$f" > "$out/vz_answers/$(basename "$f")"
done
printf 'CU\na title\n0.1\n0.2\n0 0 0 1 1 1\n0.3 0.7\n5 5 5\nin.dat\nout.cube\n+ATOM C1\nZONE 1\n-CHEM H\nEND\nAUTO\n' \
  > "$out"/vz_answers/every-question.inp
# Grids and reflections as the programs write them: VZerna's cube, XPLOR
# and plane grid of the example's density and a saved selection, Zerna's FOUR, FCAL and FDEF of
# its data (when the build holds the programs).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ex"/alanine_01.par "$ex"/alanine.hkl data/zerna.tab data/WAVEF "$work"/
cp "$ex"/true.par "$work"/mol_01.par
mkdir -p "$work/home/.config/zerna"
printf 'FILE  TABL  %s\nFILE  WAVE  %s\n' "$work/zerna.tab" "$work/WAVEF" > "$work/home/.config/zerna/zerna.ini"
plane='XY\nC3\n\nO1\n\nO2\n\n-1 1\n-1 1\n\n\n0.25\n'
cube='AUTO\nY\n\nF\n0.4 0.1 0.4\nX\n0.6 0.2 0.6\n\n4 4 4\n'
xplor='AUTO\nY\n\nA\n2 1 2 3 2 3\n4 4 4\n\n'
printf "alanine_01.par\nSTAT\nTOT\nPL\n55501\n${plane}plane.grd\n\nN\nSTAT\nTOT\nCU\n${cube}map.cube\nSTAT\nTOT\nXP\n${xplor}map.xplor\nSELE\n+ALL\n-CHEM H\nSAVE\nN\nsaved.par\nEND\nEND\n" \
  > "$work/maps.inp"
if [ -x "$bindir/properties/VZerna" ]; then
  (cd "$work" && HOME="$work/home" ASAN_OPTIONS=detect_leaks=0 "$bindir/properties/VZerna" "$work/maps.inp" \
     < /dev/null > vzerna.console 2>&1) || true
fi
[ -f "$work/saved.par" ] && cp "$work/saved.par" "$out"/vz_param_file/written-selection.par
[ -f "$work/map.cube" ] && cp "$work/map.cube" "$out"/vz_cube/written.cube
[ -f "$work/map.xplor" ] && cp "$work/map.xplor" "$out"/vz_xplor/written.xplor
[ -f "$work/plane.grd" ] && { printf '\x01'; cat "$work/plane.grd"; } > "$out"/vz_plane_grid/written-plot.grd
[ -f "$work/plane.grd" ] && { printf '\x00'; cat "$work/plane.grd"; } > "$out"/vz_plane_grid/written-grid.grd
# Small hand-made forms of each, so that a build without the programs still
# seeds every target.
printf 'cube\nseed\n    1    0.0 0.0 0.0\n    2    0.2 0.0 0.0\n    2    0.0 0.2 0.0\n    2    0.0 0.0 0.2\n    8    8.0 0.1 0.1 0.1\n 1 2 3 4 5 6 7 8\n' \
  > "$out"/vz_cube/small.cube
printf '\n       1\nREMARK seed\n       2       0       1       2       0       1       2       0       1\n 0.60000E+01 0.70000E+01 0.80000E+01 0.90000E+02 0.90000E+02 0.90000E+02\nZYX\n       0\n 0.10000E+01 0.20000E+01 0.30000E+01 0.40000E+01\n       1\n 0.50000E+01 0.60000E+01 0.70000E+01 0.80000E+01\n   -9999\n' \
  > "$out"/vz_xplor/small.xplor
printf '\x01title\n    1    1.0000    1.0000    0.0000\n O1     0.5000    0.5000    0.0000\n    3    3    1\n 1.0 2.0 3.0 4.0 5.0\n 6.0 7.0 8.0 9.0\n' \
  > "$out"/vz_plane_grid/small.grd
printf 'FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA mol_01.par\nHKLI I\nFILE DATA alanine.hkl\nSINT 0.0 1.0\nWRIT FOUR\nWRIT FCAL STAT\nWRIT FDEF STAT\nEXIT\n' \
  > "$work/zerna.inp"
if [ -x "$bindir/refine/Zerna" ]; then
  (cd "$work" && HOME="$work/home" ASAN_OPTIONS=detect_leaks=0 "$bindir/refine/Zerna" zerna.inp \
     < /dev/null > zerna.console 2>&1) || true
fi
# The first byte chooses the reader: 0 FOUR, 1 FCAL, 4 FDEF.
refl_seed() {  # file, form byte, name
  [ -f "$1" ] && { printf "\\x$(printf %02x "$2")"; head -n 60 "$1"; } > "$out/vz_reflections/$3"
  return 0
}
refl_seed "$work/mol_02.FOUR" 0 zerna-four
refl_seed "$work/mol_02_STAT.FCAL" 1 zerna-fcal
refl_seed "$work/mol_02_STAT.FDEF" 4 zerna-fdef
printf '\x00   1   2   3  0.2500   10.000    9.500    45.00    0.100\n   0   0   2  0.1700   20.000   19.000   180.00    0.200\n' \
  > "$out"/vz_reflections/small-four

echo "seed corpora in $out: $(find "$out" -type f | wc -l) files"
