#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets in fuzz/corpus/<target>/ from the
# shipped example, the suite's data files, the published source data of
# data/sources and, when a built Zerna is at hand, the files Zerna writes
# from the example (structure files for the import readers, generated
# constraints and restraints, a databank entry); kept small so that each run
# mutates fast. The reproducers of fixed faults (fuzz/reproducers/<target>/)
# are read by fuzz/run.sh beside these.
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

# Constraints and restraints: one line of every keyword on the atoms of the
# targets' model, the example fragment (O1 O2 N1 H1 C1 H4 C3 of L-alanine).
cat > "$out"/constraints/every-keyword.txt <<'CONS'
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
END
CONDIS   N1 1 H1 1 1.0
CONS
cat > "$out"/restraints/every-keyword.txt <<'REST'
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
REMARK   end
FINISH
REST
# The databank: its first three entries (every record kind), transferred
# (first byte 0 or 8) or only read.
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
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp "$ex"/alanine_01.par "$ex"/alanine.hkl data/zerna.tab data/WAVEF "$work"/
  cat > "$work"/zerna.inp <<'INP'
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
  if "$zerna" "$work"/zerna.inp > /dev/null 2>&1; then
    cp "$work"/cons.txt "$out"/constraints/generated.txt
    cp "$work"/rest.txt "$out"/restraints/generated.txt
    cp "$work"/out.pdb "$out"/import_pdb/zerna.pdb
    cp "$work"/out.xyz "$out"/import_xyz/zerna.xyz
    cp "$work"/out.ins "$out"/import_shelx/zerna.ins
    cp "$work"/out.cif "$out"/import_cif/zerna.cif
    cp "$work"/molly.par "$out"/import_molly/zerna-molly.par
    { cat "$work"/xd.mas; printf '\n\f\n'; cat "$work"/xd.inp; } > "$out"/import_xd/zerna-xd
    { printf '\x00'; head -n 60 "$work"/bank.txt; } > "$out"/databank/written-entries.txt
  else
    echo "make_corpus: the example run of $zerna failed; seeds of its files left out"
  fi
fi
echo "seed corpora in $out: $(find "$out" -type f | wc -l) files"
