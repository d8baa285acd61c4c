// The restraint run of one refinement cycle: 2,000 mixed restraint lines
// (DISTAN, ANGLER, RIGIDB, SIMDIS and 30-atom PLANAR) read from the file
// and added to the normal equations of about 3,000 variables, in full
// storage and in sparse storage (couplings between distant atoms in the
// restraint store). Reading and parsing are part of every iteration.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "cycle/cycle.h"
#include "model/param_reader.h"
#include "restraints/restraints.h"
#include "solvers/matrix_storage.h"
#include "solvers/sele_command.h"
#include "solvers/variables.h"
#include "state/zerna_state.h"

namespace {

namespace fs = std::filesystem;

constexpr int kResidues = 34, kPerResidue = 10;  // 340 anisotropic atoms: 3,061 variables

// A model of chains of atoms 1.5 A apart in a large P1 cell.
std::string model() {
  std::ostringstream o;
  o << "CELL 60.0 60.0 60.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n"
       "KAPPA 1\n 1.0 1.0\nDUMMY 0\nATOMS "
    << kResidues * kPerResidue << "\n";
  int n = 0;
  for (int r = 1; r <= kResidues; ++r)
    for (int k = 1; k <= kPerResidue; ++k) {
      ++n;
      const double x = 0.1 + 0.025 * ((n - 1) % 30), y = 0.1 + 0.025 * ((n - 1) / 30 % 30), z = 0.3 + 0.01 * (n % 3);
      o << "ATOM " << n << " C" << k << " RES " << r << " " << x << " " << y << " " << z << " 1.0 1 C\n"
        << "ZX " << r << "_C" << (k % kPerResidue) + 1 << " " << r << "_C" << ((k + 1) % kPerResidue) + 1
        << " MON K1\nUANI 0.010 0.012 0.011 0.001 0.000 0.001\n4.0 0.0\n";
    }
  o << "STOP\n";
  return o.str();
}

std::string atom(int n) {
  return "C" + std::to_string((n - 1) % kPerResidue + 1) + " " + std::to_string((n - 1) / kPerResidue + 1);
}

// 800 DISTAN, 600 ANGLER, 400 RIGIDB, 150 SIMDIS of three pairs, 50 PLANAR of 30 atoms.
std::string restraints() {
  std::ostringstream o;
  const int natom = kResidues * kPerResidue;
  for (int k = 0; k < 800; ++k) o << "DISTAN " << atom(k % (natom - 1) + 1) << " " << atom(k % (natom - 1) + 2) << " 1.50 0.01\n";
  for (int k = 0; k < 600; ++k) {
    const int a = k % (natom - 2) + 1;
    o << "ANGLER " << atom(a) << " " << atom(a + 1) << " " << atom(a + 2) << " 109.5 1.0\n";
  }
  for (int k = 0; k < 400; ++k) o << "RIGIDB " << atom(k % (natom - 1) + 1) << " " << atom(k % (natom - 1) + 2) << " 0.001\n";
  for (int k = 0; k < 150; ++k) {
    const int a = (3 * k) % (natom - 7) + 1;
    o << "SIMDIS " << atom(a) << " " << atom(a + 1) << " " << atom(a + 3) << " " << atom(a + 4) << " " << atom(a + 6)
      << " " << atom(a + 7) << " 0.01\n";
  }
  for (int k = 0; k < 50; ++k) {
    o << "PLANAR 30";
    const int a = (7 * k) % (natom - 30) + 1;
    for (int j = 0; j < 30; ++j) o << " " << atom(a + j);
    o << " 0.01\n";
  }
  return o.str();
}

struct Job {
  fs::path dir;
  std::ostringstream console;
  std::unique_ptr<zerna::ZernaState> st;

  explicit Job(float sparse_cutoff) {
    dir = fs::temp_directory_path() / ("zerna_bench_restraints_" + std::to_string(static_cast<int>(sparse_cutoff * 10)));
    fs::create_directories(dir);
    std::ofstream(dir / "model.par") << model();
    std::ofstream(dir / "RESTRAIN.txt") << restraints();
    st = std::make_unique<zerna::ZernaState>();
    zerna::ZernaState& s = *st;
    s.io.console = &console;
    s.io.listing.open(dir / "zerna.out");
    s.io.check.open(dir / "zerna.check");
    s.filenames.DIR = dir.string() + "/";
    zerna::file_para(s, "model.par");
    zerna::selevar_command(s, "SELE SCA XYZ UIJ");
    zerna::kidefinit(s);
    s.options.SPARSEPOS = sparse_cutoff > 0.0f ? 1 : 0;
    s.refi_options.sparse_cutoff = sparse_cutoff;
    if (sparse_cutoff > 0.0f)
      zerna::sparse(s);
    else
      zerna::sparse_all(s);
    zerna::alloc_normal_matrix(s);
    s.filenames.RESTFILE = (dir / "RESTRAIN.txt").string();
    s.restr.rest_run = 1;  // not the first run: no check-file echo
  }
  ~Job() {
    st.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void run(benchmark::State& state, float sparse_cutoff) {
  Job job(sparse_cutoff);
  zerna::ZernaState& st = *job.st;
  for (auto _ : state) {
    zerna::restrain(st, 1);
    benchmark::DoNotOptimize(st.normal_matrix.CGAM.data());
  }
  state.counters["variables"] = st.refinement.NVAR;
  state.counters["restraints"] = st.restr.nrest_total;
  state.counters["store"] = static_cast<double>(st.normal_matrix.Nsupl - 1);
}

void BM_RestraintRunFullMatrix(benchmark::State& state) { run(state, 0.0f); }
void BM_RestraintRunSparse(benchmark::State& state) { run(state, 2.0f); }

}  // namespace

BENCHMARK(BM_RestraintRunFullMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestraintRunSparse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
