// Benchmarks of the normal-matrix solvers: symmetric eigen-decomposition,
// filtered inverse, distance-storage pattern, element product of the
// conjugate gradients, pair look-up and restraint store.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "Lib/thread_team.h"
#include "solvers/solvers.h"
#include "solvers/tridiagonal_dc.h"
#include "state/zerna_state.h"

namespace {

// Times the solvers on generated problems with fixed seeds, so repeated runs work on the same
// input. The dense benchmarks start from a random matrix whose lower triangle is drawn and
// mirrored, which makes it exactly symmetric. The sparse ones start from a synthetic atom model:
// sparse() must run on it first, because the element product and the pair look-up work from the
// pattern it leaves in the state. The full product gets its pattern from sparse_all() instead, and
// the restraint store needs only the atom and variable counts.
std::vector<float> random_symmetric(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> nd;
  std::vector<float> a(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      a[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)] =
          a[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)] = nd(rng);
  return a;
}

// Second argument: threads (0: every core; the result is the same).
void BM_SymEigen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const std::vector<float> a = random_symmetric(n, 1);
  std::vector<float> w(static_cast<size_t>(n)), v(static_cast<size_t>(n) * static_cast<size_t>(n));
  // The team is created before the timed loop, so starting its threads is not part of the result.
  zlib::ThreadTeam team(threads > 0 ? threads : zlib::hardware_threads());
  for (auto _ : state) {
    zerna::sym_eigen(n, a.data(), w.data(), v.data(), nullptr, nullptr, &team);
    benchmark::DoNotOptimize(v.data());
  }
  // Reports the argument as given: a run on every core shows 0, not the number of cores.
  state.counters["threads"] = threads;
}
// Wall time is used because CPU time is by default that of the main thread, which would miss the
// work of the helpers. With one iteration each figure is a single sample, not a mean.
BENCHMARK(BM_SymEigen)
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Args({3000, 0})
    ->Args({3000, 1})
    ->Args({3000, 4})
    ->Args({3000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The tridiagonal step alone (divide and conquer over the team) on a random
// tridiagonal. Second argument: threads.
void BM_TridiagonalEigen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  std::mt19937 rng(6);
  std::normal_distribution<float> nd;
  std::vector<float> d0(static_cast<size_t>(n)), e0(static_cast<size_t>(n));
  for (float& x : d0) x = nd(rng);
  for (float& x : e0) x = nd(rng);
  std::vector<float> d, e, z(static_cast<size_t>(n) * static_cast<size_t>(n));
  zlib::ThreadTeam team(threads > 0 ? threads : zlib::hardware_threads());
  for (auto _ : state) {
    // The solver gets writable pointers to d and e, so both are restored for each iteration. The
    // copy is timed, but grows only with n while z alone has n x n elements.
    d = d0;
    e = e0;
    benchmark::DoNotOptimize(zerna::tridiagonal_eigen(n, d.data(), e.data(), z.data(), &team));
  }
  state.counters["threads"] = threads;
}
BENCHMARK(BM_TridiagonalEigen)
    ->Args({3000, 1})
    ->Args({3000, 4})
    ->Args({3000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_EigenInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> a = random_symmetric(n, 2);
  std::vector<float> w(static_cast<size_t>(n)), v(static_cast<size_t>(n) * static_cast<size_t>(n));
  zerna::sym_eigen(n, a.data(), w.data(), v.data());
  // The inverse has the same eigenvectors and reciprocal eigenvalues: 0.5 becomes 2. No threshold
  // is applied here, so the input must have no zero eigenvalue.
  for (float& x : w) x = 1.0f / x;
  std::vector<float> m(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (auto _ : state) {
    zerna::eigen_inverse(n, v.data(), w.data(), m.data());
    benchmark::DoNotOptimize(m.data());
  }
}
BENCHMARK(BM_EigenInverse)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A model of `natom` atoms spread over a primitive cubic cell of 60 A, each
// with nine refined variables (x, y, z and six Uij), plus five variables of
// no atom.
std::unique_ptr<zerna::ZernaState> big_model(int natom) {
  auto st = std::make_unique<zerna::ZernaState>();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  st->params.NATOM = natom;
  st->params.ATOME.resize(static_cast<size_t>(natom));
  for (auto& a : st->params.ATOME) a.XYZ = {u(rng), u(rng), u(rng)};
  // The metric tensor of the cell, 60² = 3600 on the diagonal, turns fractional differences into
  // squared distances: 0.1 along one axis gives 0.01 x 3600 = 36, or 6 A.
  st->cellmodule.GDIRECT = {{{3600.0f, 0.0f, 0.0f}, {0.0f, 3600.0f, 0.0f}, {0.0f, 0.0f, 3600.0f}}};
  st->symmmodule.NSYM = 1;
  st->symmmodule.NLAT = 1;
  st->symmmodule.NCENT = 1;
  st->symmmodule.ROT_SYM[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const int nvar = 5 + 9 * natom;
  st->refinement.NVAR = nvar;
  st->refvars.IKREF.resize(static_cast<size_t>(nvar));
  st->refvars.KIATO.resize(static_cast<size_t>(nvar));
  for (int v = 0; v < nvar; ++v) {
    st->refvars.IKREF[static_cast<size_t>(v)] = v + 1;
    // Atom numbers start at 1, and 0 marks a variable of no atom. Indices 0 to 4 give 0, 5 to 13
    // give atom 1, and 14 gives (14 - 5) / 9 + 1 = 2.
    st->refvars.KIATO[static_cast<size_t>(v)] = v < 5 ? 0 : (v - 5) / 9 + 1;
  }
  // The cell size is fixed, so 4,000 atoms are packed four times as densely as 1,000 and each has
  // about four times as many neighbours within the cutoff. The pattern therefore grows faster than
  // the number of atoms.
  st->refi_options.sparse_cutoff = 4.0f;
  return st;
}

void BM_SparsePattern(benchmark::State& state) {
  auto st = big_model(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zerna::sparse(*st);
    benchmark::DoNotOptimize(st->normal_matrix.NSPA);
  }
  state.counters["elements"] = static_cast<double>(st->normal_matrix.NSPA);
}
BENCHMARK(BM_SparsePattern)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ElementProduct(benchmark::State& state) {
  auto st = big_model(static_cast<int>(state.range(0)));
  zerna::sparse(*st);
  const zerna::NormalMatrix& nm = st->normal_matrix;
  std::vector<float> values(static_cast<size_t>(nm.NSPA), 0.5f), p(static_cast<size_t>(st->refinement.NVAR), 1.0f),
      q(p.size());
  zerna::ElementMatrix m;
  m.n = st->refinement.NVAR;
  m.nelem = nm.NSPA;
  // The matrix is given raw pointers into the state and into values, so the pattern must not be
  // rebuilt while m is in use.
  m.col = nm.COL.data();
  m.lin = nm.LIN.data();
  m.value = values.data();
  for (auto _ : state) {
    zerna::element_product(m, p.data(), q.data());
    benchmark::DoNotOptimize(q.data());
  }
}
BENCHMARK(BM_ElementProduct)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_FullProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  zerna::ZernaState st;
  st.refinement.NVAR = n;
  zerna::sparse_all(st);
  std::vector<float> values(static_cast<size_t>(st.normal_matrix.NSPA), 0.5f), p(static_cast<size_t>(n), 1.0f),
      q(p.size());
  zerna::ElementMatrix m;
  m.n = n;
  m.nelem = st.normal_matrix.NSPA;
  m.col = st.normal_matrix.COL.data();
  m.lin = st.normal_matrix.LIN.data();
  m.value = values.data();
  // Set only here, where the pattern comes from sparse_all(); BM_ElementProduct leaves the default
  // for its distance pattern.
  m.full_columns = true;
  for (auto _ : state) {
    zerna::element_product(m, p.data(), q.data());
    benchmark::DoNotOptimize(q.data());
  }
}
BENCHMARK(BM_FullProduct)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_PairLookup(benchmark::State& state) {
  auto st = big_model(4000);
  zerna::sparse(*st);
  const int nvar = st->refinement.NVAR;
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> pick(1, nvar);
  std::vector<std::pair<int, int>> pairs(4096);
  // Variable numbers start at 1 and come in either order. Two random atoms are rarely within 4 A
  // in a 60 A cell, roughly one pair in a thousand, so this times mostly pairs outside the
  // distance pattern.
  for (auto& pr : pairs) pr = {pick(rng), pick(rng)};
  size_t k = 0;
  for (auto _ : state) {
    // The mask wraps the index because 4096 is a power of two: k = 4096 gives 0 again.
    const auto& pr = pairs[k++ & 4095];
    benchmark::DoNotOptimize(zerna::ngetpos(*st, pr.first, pr.second));
  }
}
BENCHMARK(BM_PairLookup);

void BM_RestraintStore(benchmark::State& state) {
  zerna::ZernaState st;
  st.params.NATOM = 2000;
  st.refinement.NVAR = 20000;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(1, 20000);
  std::vector<std::pair<int, int>> pairs(50000);
  for (auto& pr : pairs) pr = {pick(rng), pick(rng)};
  for (auto _ : state) {
    // Without the reset, later iterations would meet pairs that are already stored. Among about
    // 200 million possible pairs, 50,000 draws repeat only about six times, so nearly every call
    // brings a new pair.
    zerna::restraint_store_reset(st);
    for (const auto& pr : pairs) zerna::spmat(st, pr.first, pr.second, 1.0f);
    benchmark::DoNotOptimize(st.normal_matrix.Nsupl);
  }
}
BENCHMARK(BM_RestraintStore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
