#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets in fuzz/corpus/<target>/ from the
# shipped example, the suite's data files and the published source data of
# data/sources, kept small so that each run mutates fast.
# The reproducers of fixed faults (fuzz/reproducers/<target>/) are read by
# fuzz/run.sh beside these.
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
echo "seed corpora in $out: $(find "$out" -type f | wc -l) files"
