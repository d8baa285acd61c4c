#!/usr/bin/env bash
# Builds the three console programs once more with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-san/ (no benchmarks, no viewer,
# -O1), runs every test against that build (the tests that start Zerna start
# the sanitized one), then runs each fuzz target for its share of the fuzzing time
# (below). Any sanitizer report, in a test or in a Zerna it started, fails the
# script. The viewer, whose build is as long as the rest together, is left
# out to keep a two-core CI run within its time; ZERNA_SANITIZE_VIEWER=1
# puts it back.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
build=${SAN_BUILD:-build-san}
jobs=${JOBS:-$(nproc)}
# Fuzzing takes the same CPU time on any machine: the targets share
# FUZZ_BUDGET core-seconds (default 300), each at least 10 s and at most
# 30 s, so that it takes two and a half minutes on two cores and less where
# there are more. FUZZ_SECONDS sets the time of each target instead.
targets=$(ls fuzz/fuzz_*.cpp | wc -l)
share=$(( ${FUZZ_BUDGET:-300} / targets ))
seconds=${FUZZ_SECONDS:-$(( share < 10 ? 10 : share > 30 ? 30 : share ))}

t0=$(date +%s)
# Line tables only: enough for the reports' stacks, far cheaper to build.
# (The libraries get the fuzzers' coverage flags in fuzz/CMakeLists.txt.)
flags="-O1 -gline-tables-only -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
gen=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then gen=(-G Ninja); fi
cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DZERNA_BUILD_BENCH=OFF -DZERNA_BUILD_FUZZ=ON \
  -DZERNA_BUILD_VIEWER="$([ "${ZERNA_SANITIZE_VIEWER:-0}" = 1 ] && echo ON || echo OFF)" >/dev/null
stage "sanitized build (clang)" cmake --build "$build" -j"$jobs"
t1=$(date +%s)

# Reports go to files, so that one written by a child Zerna whose exit
# status a test does not look at is still seen.
logs="$PWD/$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"
status=0
# The longest whole-program cases repeat, at many times the cost, code that
# smaller tests already run under the sanitizers, or spend their time in
# Python and gemmi; the plain build runs them. (The salt's thread counts and
# the coarse synthesis search what CritMeasured.OneFileForAnyThreadCount and
# FourCommand.CriticalPointsOfTheFcalSynthesis search here. The triclinic
# crystal's three boxes, 290 s of this stage's 770 on two cores, run the
# crystal's path tracing and cut-basin check that
# DensityBasins.IonOnAnInversionCentreOwnsItsBasin runs here on one box. The
# molecule's four margins, 211 s on four cores, run the molecule's box check
# that DensityBasins.HydrogenThatIsNoDensityMaximumIsNamed runs here on its
# 3 A margin. The diamond cells on coarse
# grids and the salt's site shares, minutes here against seconds plain, run
# the refinement round nuclei and the electron-count check that
# DensityBasins.HeavyAtomCoresStayInTheirBasinsAtCoarseSteps runs here.)
heavy='^(DensityBasins|PotentialBasins)\.AlanineMoleculeThroughTheBuiltProgram$|^SymEigen\.LargeOrdersAgreeWithNumpyEigh$|^DensityTransform\.EachMultipoleFunctionAlone$|^Symmetry\.OperatorsOfTheWrittenFileAreGemmisGroup$|^DensityBasins\.UreaInP1GivesSymmetryEqualAtomsEqualCharges$|^CritAlanine\.NumpyEvaluatorAndScipyRoots$|^DensityBasins\.PromoleculeCrystalAgreesWithAnIndependentPartition$|^DensityBasins\.AlanineCrystalMoleculeIsNeutralAndFillsItsShareOfTheCell$|^InteCommand\.MoleculePromoleculeHoldsItsElectrons$|^WorkedExample\.LAlanineStudyGivesItsFigures$|^CritMeasured\.(Crystals|Molecules)AgreeWithAnIndependentSearch$|^CritModels\.Salt(Crystal|Molecule)AgreesWithAnIndependentSearch$|^CritHydrogenBonds\.KindsAHAndFOnAMetalWaterSalt$|^CritModels\.OneFileForAnyThreadCount$|^FourCommand\.ASynthesisTooCoarseForItsMaximaIsSaid$|^DensityBasins\.TriclinicCrystalBasinsCutByTheBoxAreNamed$|^DensityBasins\.MoleculeBasinsCutByTheBoxAreNamed$|^DensityBasins\.DiamondCellsHoldTheirElectronsOnCoarseGrids$|^DensityBasins\.CrystalWithAnAtomOnAnInversionCentreComparesItsShare$'
stage "sanitized tests" ctest --test-dir "$build" --output-on-failure -j"$jobs" -E "$heavy" || status=1
t2=$(date +%s)
if compgen -G "$logs/*" >/dev/null; then
  echo "Sanitizer reports:"
  for f in "$logs"/*; do echo "--- $f"; head -n 40 "$f"; done
  status=1
fi

# The fuzzers run whatever the tests gave: their findings are news too.
unset ASAN_OPTIONS UBSAN_OPTIONS
stage "fuzzing" bash fuzz/run.sh "$seconds" "$build" || status=1
t3=$(date +%s)
echo "sanitized build $((t1 - t0)) s, tests $((t2 - t1)) s, fuzzing $((t3 - t2)) s"
exit $status
