#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets in fuzz/corpus/<target>/ from the
# shipped example, the suite's data files, the published source data of
# data/sources and, when a built Zerna is at hand, the files Zerna writes
# from the example (structure files for the import readers, generated
# constraints and restraints, a databank entry); kept small so that each run
# mutates fast. The reproducers of fixed faults (fuzz/reproducers/<target>/)
# are read by fuzz/run.sh beside these. The files the build's VZerna writes
# seed the properties program's targets too.
#   bash fuzz/make_corpus.sh [build dir holding refine/Zerna]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-san}
shared=${ZERNA_SOURCE_DATA:-data/sources}
out=fuzz/corpus
rm -rf "$out"
for f in fuzz/fuzz_*.cpp; do
  t=${f#fuzz/fuzz_}
  mkdir -p "$out/${t%.cpp}"
done

ex=examples/first-run
ala=$shared/diffraction/l-alanine
cp "$ex"/*.par "$out"/param_file/
cp "$ex"/*.par "$out"/import_par/

# Reflections: the first byte chooses the HKLI form (0 free I, 2 fixed I
# (3I4,2F8.2); 6 and up also SINT), the rest is the file; 60 lines reach
# every path.
hkl_seed() {  # source, form byte, name
  { printf "\\x$(printf %02x "$2")"; head -n 60 "$1"; } > "$out/reflections/$3"
}
hkl_seed "$ex/alanine.hkl" 0 example-free
hkl_seed "$ex/alanine.hkl" 7 example-as-F-sint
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
printf 'CU\na title\n0.1\n0.2\n0 0 0 1 1 1\n0.3 0.7\n5 5 5\nin.dat\nout.cube\n+ATOM C1\nZONE 1\n-CHEM H\nEND\nAUTO\n-1 2\n0.1 0.2 0.3\n55502+C\n' \
  > "$out"/vz_answers/every-question.inp
# Grids and reflections as the programs write them: VZerna's cube, XPLOR
# and plane grid of the example's density and a saved selection, Zerna's FOUR, FCAL and FDEF of
# its data (when the build holds the programs).
work=$(mktemp -d)
trap 'rm -rf "$work" "${zwork:-}"' EXIT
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

# Constraints and restraints: one line of every keyword on the atoms of the
# targets' model, the example fragment (O1 O2 N1 H1 C1 H4 C3 of L-alanine).
cat > "$out"/constraints/every-keyword.txt <<'CONS'
! a comment line
CONDIS   N1 1 H1 1 1.033
CONDIS   1 C1 H4 1.099
CONDIS   ALA C1 H4 1.09
CONANG   AXYH C1 1 N1 1 C3 1 H4 1 109.5
CONANG   AXH N1 1 C1 1 H1 1
COLINR   C1 1 C3 1 O1 1
CONPLA   4 C3 1 O1 1 O2 1 C1 1
CONURA   N1 1 H1 1 1.5
MIDUIJ   O1 1 O2 1 C3 1
POINTS   55502 C1 1
CONOCC   O1 1 O2 1
SUMOCC   1.0 H1 1 H4 1
OPPVAL   N1 1 O1 1
FIXKAP   K1
FIXVAL   H1 1
FIXUIJ   H1 1
AVEPLM   O1 1 O2 1
CONVAL   H1 1 H4 1
CONKAP   ALL IDEN
SYMPLM   mm2 O1 1
SYMANH   C1 1
CONANH   C1 1 C3 1
AVEPVM   O1 1 O2 1
AVEVAL   O1 1 O2 1
CONPLM   H1 1 H4 1
CONPVM   H1 1 H4 1
CONNOC   O1 1 O2 1
SUMMOC   1.0 H1 1 H4 1
OPPOCC   O1 1 O2 1
FIXPLM   H1 1
FIXPVM   H1 1
END
CONDIS   N1 1 H1 1 1.0
CONS
cat > "$out"/restraints/every-keyword.txt <<'REST'
! a comment line
WEIGHT 1.0
WEIGHT DIS 2.0
WEIGHT DISTAN 3.0 2.0
WEIGHT RIGIDB B>2.0
DISTAN   N1 1 H1 1 1.033 0.01
DISTAN   C1 1 O1 1 2.4 0.02 SYM 55502
ANGLER   C1 1 N1 1 H1 1 109.5 1.0
LINEAR   C1 1 C3 1 O1 1 0.01 0.0
CHIVOL   C1 1 N1 1 C3 1 H4 1 2.5 0.1
PLANAR   4 C3 1 O1 1 O2 1 C1 1 0.01
XYZRES   N1 1 0.64 0.13 0.18 0.001
VALRES   H1 1 0.9 0.01
RSYMUL   mm2 O1 1 0.01
KAPPA1   N1 1 1.0 0.01
KAPPA2   N1 1 1.0 0.01
URATIO   N1 1 H1 1 1.5 0.01
UIJRAT   C1 1 C3 1 1.0 0.01
UIJPLU   N1 1 H1 1 0.01 0.005 0.002
ISOTRO   H1 1 0.01
RIGIDB   C1 1 C3 1 0.001
RIGIDB   ALL BON 0.001
RIGUIJ   C1 1 C3 1 0.001
BIJMIN   C1 1 0.5 0.01
UIJALL   0.01 0.1
UIJRES   C1 1 0.01 0.01 0.01 0.0 0.0 0.0 0.001
KAPVAL   C N O 0.02
VALKAP   C N O 0.02
RP0VAL   C 1.0 0.01
SIMUIJ   O1 1 O2 1 0.01
SIMPLM   O1 1 O2 1 0.01
SIMVAL   H1 1 H4 1 0.01
SIMKAP   N1 1 C1 1 0.01
SIMK12   N1 1 0.01
SIMDIS   C3 1 O1 1 C3 1 O2 1 0.01
SIMANG   C1 1 C3 1 O1 1 C1 1 C3 1 O2 1 0.5
RESXYZ   N1 1 0.64 0.13 0.18 0.001
RESVAL   H1 1 0.9 0.01
RSYPLM   mm2 O1 1 0.01
RESUIJ   C1 1 0.01 0.01 0.01 0.0 0.0 0.0 0.001
SIMPVM   H1 1 H4 1 0.01
REMARK   end
FINISH
REST
# The databank: its first three entries (every record kind) behind a first
# byte that is not read; whether an input is transferred is drawn from all
# its bytes.
bank3=$(awk '/^ATOM  / && ++n == 4 {exit} {print}' data/TORVA2.txt)
{ printf '\x00'; echo "$bank3"; } > "$out"/databank/bank-transferred.txt
{ printf '\x08'; echo "$bank3"; } > "$out"/databank/bank-tolerances.txt
{ printf '\x01'; echo "$bank3"; } > "$out"/databank/bank-read.txt

# Import readers: the published files, and small hand-written ones.
[ -f "$ala/l-alanine.cif" ] && cp "$ala/l-alanine.cif" "$out"/import_cif/
[ -f "$ala/l-alanine.res" ] && cp "$ala/l-alanine.res" "$out"/import_shelx/
for f in "$shared"/diffraction/*/*.cif; do
  [ -f "$f" ] && cp "$f" "$out"/import_cif/
done
cat > "$out"/import_sdf/methanol.sdf <<'SDF'
methanol
  hand-written seed

  6  5  0  0  0  0  0  0  0  0999 V2000
   -0.3700    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.0500    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0
   -0.7300    1.0300    0.0000 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.7300   -0.5100    0.8900 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.7300   -0.5100   -0.8900 H   0  0  0  0  0  0  0  0  0  0  0  0
    1.3700   -0.9100    0.0000 H   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  1  3  1  0
  1  4  1  0
  1  5  1  0
  2  6  1  0
M  END
$$$$
SDF
cat > "$out"/import_xyz/methanol.xyz <<'XYZ'
6
methanol, hand-written seed
C   -0.3700    0.0000    0.0000
O    1.0500    0.0000    0.0000
H   -0.7300    1.0300    0.0000
H   -0.7300   -0.5100    0.8900
H   -0.7300   -0.5100   -0.8900
H    1.3700   -0.9100    0.0000
XYZ
# The dialogue: first byte the form, then the answers.
printf '\x00out_00.par\n55502\n\n' > "$out"/import_dialogue/cif
printf '\x01out_00.par\nY\nnone\n\n' > "$out"/import_dialogue/par
printf '\x02C\nout_00.par\n\n\n' > "$out"/import_dialogue/unnamed
printf '\x03C\nout_00.par\n55502\n' > "$out"/import_dialogue/arguments

# The files Zerna writes from the example: structure files for the import
# readers, generated constraints and restraints, a databank entry.
zerna=$build/refine/Zerna
if [ -x "$zerna" ]; then
  zerna=$(cd "$(dirname "$zerna")" && pwd)/Zerna
  zwork=$(mktemp -d)
  cp "$ex"/alanine_01.par "$ex"/alanine.hkl data/zerna.tab data/WAVEF "$zwork"/
  cat > "$zwork"/zerna.inp <<'INP'
FILE TABL zerna.tab
FILE WAVE WAVEF
FILE PARA alanine_01.par
HKLI I
FILE DATA alanine.hkl
FILE CONS cons.txt
FILE REST rest.txt
PREP CONS DIST
PREP CONS ANGL
PREP CONS FIXY
PREP CONS SYMP
PREP CONS EQUI
PREP CONS KAPP
PREP REST DIST
PREP REST RIGB
PREP REST SIMD
PREP REST SIMA
PREP REST URAT
PREP REST UPLU
WRIT PDB out.pdb
WRIT XYZ out.xyz
WRIT SHEL out.ins
WRIT CIF out.cif
WRIT MOLL molly.par
WRIT XD
WRIT BANK bank.txt
EXIT
INP
  if "$zerna" "$zwork"/zerna.inp > /dev/null 2>&1; then
    # Without their comment and blank lines, which every pass skips alike:
    # half of each file, they doubled the length of the inputs mutated
    # from it (a comment line stays in the every-keyword seeds).
    grep -v -e '^ *!' -e '^ *$' "$zwork"/cons.txt > "$out"/constraints/generated.txt || true
    grep -v -e '^ *!' -e '^ *$' "$zwork"/rest.txt > "$out"/restraints/generated.txt || true
    cp "$zwork"/out.pdb "$out"/import_pdb/zerna.pdb
    cp "$zwork"/out.xyz "$out"/import_xyz/zerna.xyz
    cp "$zwork"/out.ins "$out"/import_shelx/zerna.ins
    cp "$zwork"/out.cif "$out"/import_cif/zerna.cif
    cp "$zwork"/molly.par "$out"/import_molly/zerna-molly.par
    { cat "$zwork"/xd.mas; printf '\n\f\n'; cat "$zwork"/xd.inp; } > "$out"/import_xd/zerna-xd
    { printf '\x00'; head -n 60 "$zwork"/bank.txt; } > "$out"/databank/written-entries.txt
  else
    echo "make_corpus: the example run of $zerna failed; seeds of its files left out"
  fi
fi
echo "seed corpora in $out: $(find "$out" -type f | wc -l) files"
