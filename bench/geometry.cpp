// Geometry kernels: the bond search of the connectivity table (cell grid
// over the symmetry-extended atom list, 2,000 and 20,000 entries, half of
// them EQUIV copies); the contact and hydrogen-bond searches over every
// symmetry code of a 1,000-atom P2(1)/c model (codes screened by bounding
// box); distance uncertainties from a full covariance matrix; the bond
// table of the properties program's cluster of copies (14,000 atoms, as
// a crystal's critical-point search builds it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/graph.h"
#include "core/errors.h"
#include "geometry/connectivity.h"
#include "geometry/contacts.h"
#include "geometry/covariance.h"
#include "geometry/hbonds.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace {

// Carbon atoms at the density of an organic crystal, in a cell of two
// operators; EQUIV 55502 doubles the list.
std::string crowded_model(int natom) {
  const double edge = std::cbrt(natom / 0.045) ;
  std::ostringstream s;
  s << "CELL " << edge << " " << edge << " " << edge << " 90.0 90.0 90.0 0.71073\n"
    << "SYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\n"
    << "EQUIV 55502\nATOMS " << natom << "\n";
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < natom; ++i)
    s << "ATOM " << i + 1 << " C" << i % 9999 + 1 << " MOL " << i / 9999 + 1 << " " << u(rng) << " " << u(rng)
      << " " << u(rng) << " 1.0 1 C\nZX C1 C2 MON K1\nUISO 0.02\n4.0 0.0\n";
  s << "STOP\n";
  return s.str();
}

void BM_BondSearch(benchmark::State& state) {
  const int natom = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / "zerna_bench_geometry";
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "crowd.par");
    f << crowded_model(natom);
  }
  std::ostringstream console;
  zerna::ZernaState st;
  st.io.console = &console;
  st.filenames.DIR = dir.string() + "/";
  st.io.check.open(dir / "zerna.check");
  st.io.listing.open(dir / "zerna.out");
  zerna::file_para(st, "crowd.par");
  for (auto _ : state) {
    zerna::bonds(st);
    benchmark::DoNotOptimize(st.bondsmol.molec.nbonds.data());
  }
  state.counters["entries"] = st.bondsmol.molec.natoms_ext;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BondSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A molecular crystal in P2(1)/c: 1,000 atoms (C, O, H) at organic density.
std::string p21c_model(int natom) {
  const double edge = std::cbrt(4.0 * natom * 18.0);
  std::ostringstream s;
  s << "CELL " << edge << " " << edge << " " << edge << " 90.0 100.0 90.0 0.71073\n"
    << "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\n"
    << "ATOMS " << natom << "\n";
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const char* chem[5] = {"C", "C", "O", "H", "H"};
  for (int i = 0; i < natom; ++i)
    s << "ATOM " << i + 1 << " X" << i + 1 << " MOL 1 " << u(rng) << " " << u(rng) << " " << u(rng) << " 1.0 1 "
      << chem[i % 5] << "\nZX X1 X2 MON K1\nUISO 0.02\n4.0 0.0\n";
  s << "STOP\n";
  return s.str();
}

struct BenchState {
  zerna::ZernaState st;
  std::ostringstream console;
  std::filesystem::path dir;
  BenchState(const std::string& name, const std::string& model) {
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "m.par") << model;
    st.io.console = &console;
    st.filenames.DIR = dir.string() + "/";
    st.io.check.open(dir / "zerna.check");
    st.io.listing.open(dir / "zerna.out");
    zerna::file_para(st, "m.par");
  }
  ~BenchState() { std::filesystem::remove_all(dir); }
};

void BM_Contacts(benchmark::State& state) {
  BenchState b("zerna_bench_contacts", p21c_model(static_cast<int>(state.range(0))));
  for (auto _ : state) zerna::showcontact(b.st, "WRIT CONT");
}
BENCHMARK(BM_Contacts)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_HydrogenBonds(benchmark::State& state) {
  BenchState b("zerna_bench_hbonds", p21c_model(static_cast<int>(state.range(0))));
  for (auto _ : state) zerna::writehbon(b.st, 7, "WRIT HBON");
}
BENCHMARK(BM_HydrogenBonds)->Arg(1000)->Unit(benchmark::kMillisecond);

// Uncertainties of every bond of the 1,000-atom model from a full matrix of
// its 3,000 coordinates (each element found by the pair index).
void BM_DistanceUncertainties(benchmark::State& state) {
  BenchState b("zerna_bench_su", p21c_model(1000));
  zerna::ZernaState& st = b.st;
  const int n = 3 * st.params.NATOM;
  st.refinement.KIREF.assign(static_cast<size_t>(st.param_ref.NPAR), 0);
  int v = 0;
  for (int a = 1; a <= st.params.NATOM; ++a)
    for (const auto* t : {&st.indices.x_coord, &st.indices.y_coord, &st.indices.z_coord})
      st.refinement.KIREF[static_cast<size_t>((*t)[static_cast<size_t>(a - 1)] - 1)] = ++v;
  zerna::NormalMatrix& nm = st.normal_matrix;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) {
      nm.LIN.push_back(i);
      nm.COL.push_back(j);
      nm.CGAM.push_back(i == j ? 1e-8f : 1e-10f);
    }
  nm.NSPA = static_cast<int64_t>(nm.CGAM.size());
  nm.index.set_layout(zerna::PairIndex::Layout::full, n, nm.NSPA);
  st.refinement.NVAR = n;
  st.options.METHOD = "LS";
  st.stats.gof_shift = 1.0f;
  const zerna::Connectivity& c = zerna::molec(st);
  int bonds = 0;
  for (int i = 1; i <= st.params.NATOM; ++i) bonds += c.nbonds[static_cast<size_t>(i - 1)];
  state.counters["bonds"] = bonds;
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 1; i <= st.params.NATOM; ++i)
      for (int k = 0; k < c.nbonds[static_cast<size_t>(i - 1)]; ++k) {
        float d = 0.0f, sig = 0.0f;
        zerna::dist_sig(st, i, c.equiv[static_cast<size_t>(c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)] - 1)], d, sig);
        sum += sig;
      }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DistanceUncertainties)->Unit(benchmark::kMillisecond);

// Chains of carbon and hydrogen atoms at bonding steps (1.1 to 1.6 A) in
// a block of 14,000 atoms about 55 A wide, in fractions of a 10 A
// monoclinic cell: the cluster of a crystal's copies.
void BM_BondsCluster(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double a = 10.0, b = 10.0, c = 10.0, beta = 100.0 * M_PI / 180.0;
  zlib::Metric3 G{};
  G[0][0] = a * a;
  G[1][1] = b * b;
  G[2][2] = c * c;
  G[0][2] = G[2][0] = a * c * std::cos(beta);
  std::vector<std::string> types;
  std::vector<float> x, y, z;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0), cell(0.0, 5.5), step(1.1, 1.6);
  double p[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    if (i % 20 == 0)
      for (double& v : p) v = cell(rng) * a;  // a new chain somewhere in the block
    double d[3] = {u(rng), u(rng), u(rng)};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-9, s = step(rng);
    for (int k = 0; k < 3; ++k) p[k] += d[k] / len * s;
    // Cartesian to fractions of the monoclinic cell (b unique).
    const double fz = p[2] / (c * std::sin(beta)), fx = (p[0] - fz * c * std::cos(beta)) / a;
    types.push_back(i % 3 == 2 ? "H" : "C");
    x.push_back(static_cast<float>(fx));
    y.push_back(static_cast<float>(p[1] / b));
    z.push_back(static_cast<float>(fz));
  }
  zlib::BondClusters bc;
  int bonds = 0;
  for (auto _ : state) {
    std::ostringstream quiet;
    zlib::bonds_cluster(n, static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), G, types, x, y, z, bc,
                        quiet, zlib::kAllBonds);
    benchmark::DoNotOptimize(bc.bond_list.data());
  }
  for (int k : bc.nbonds) bonds += k;
  state.counters["atoms"] = n;
  state.counters["bonds"] = bonds / 2;
}
BENCHMARK(BM_BondsCluster)->Arg(14000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
