// Folding constrained variables into the normal equations, as one
// refinement cycle does: 200 riding pairs, 200 riding hydrogens and 200
// OPPVAL pairs on a 3,000-variable full matrix (each fold visits its rows
// through the storage formula or the O(1) pair look-up, not every stored
// element).
#include <benchmark/benchmark.h>

#include "constraints/cons_fold.h"
#include "constraints/cons_oppval.h"
#include "constraints/cons_points.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace {

// A diagonally dominant full matrix of nvar variables.
void full_matrix(zerna::ZernaState& st, int nvar) {
  st.refinement.NVAR = nvar;
  zerna::sparse_all(st);
  zerna::NormalMatrix& nm = st.normal_matrix;
  nm.CGAM.assign(static_cast<size_t>(nm.NSPA), 0.01f);
  for (int v = 1; v <= nvar; ++v) nm.CGAM[static_cast<size_t>(zerna::ngetpos(st, v, v) - 1)] = 10.0f;
  nm.VDFOC.assign(static_cast<size_t>(nvar), 1.0f);
  nm.DIAG.assign(static_cast<size_t>(nvar), 0.0f);
}

void BM_FoldPairsFullMatrix(benchmark::State& state) {
  const int nvar = static_cast<int>(state.range(0));
  const int npairs = static_cast<int>(state.range(1));
  zerna::ZernaState st;
  full_matrix(st, nvar);
  for (auto _ : state) {
    for (int k = 0; k < npairs; ++k) zerna::fold_variable(st, 1 + 10 * k, 2 + 10 * k, 0.5f);
    benchmark::ClobberMemory();
  }
  state.counters["pairs"] = npairs;
}
BENCHMARK(BM_FoldPairsFullMatrix)->Args({3000, 200})->Unit(benchmark::kMillisecond);

// OPPVAL pairs: atom 2k+1 kept, atom 2k+2 opposite, their Pval variables
// spread over the matrix.
void BM_OppositePairsFullMatrix(benchmark::State& state) {
  const int nvar = static_cast<int>(state.range(0));
  const int npairs = static_cast<int>(state.range(1));
  zerna::ZernaState st;
  full_matrix(st, nvar);
  const int natom = 2 * npairs;
  st.params.NATOM = natom;
  st.params.ATOME.resize(static_cast<size_t>(natom));
  st.refinement.PARM.assign(static_cast<size_t>(nvar), 1.0f);
  st.refinement.KIREF.resize(static_cast<size_t>(nvar));
  for (int v = 1; v <= nvar; ++v) st.refinement.KIREF[static_cast<size_t>(v - 1)] = v;
  for (int a = 1; a <= natom; ++a) st.indices.ind_pval.push_back(5 * a);
  st.cycle.NRIDEVAR.assign(static_cast<size_t>(nvar), 0);
  st.cycle.RRIDEVAR.assign(static_cast<size_t>(nvar), 0.0f);
  for (auto _ : state) {
    int nopp = 0;
    for (int k = 0; k < npairs; ++k) zerna::con_opp_val(st, 2 * k + 1, 2 * k + 2, nopp);
    benchmark::ClobberMemory();
  }
  state.counters["pairs"] = npairs;
}
BENCHMARK(BM_OppositePairsFullMatrix)->Args({3000, 200})->Unit(benchmark::kMillisecond);

// One cycle's distance folds of riding hydrogens: per hydrogen three shears
// onto its carrier and the bond-direction fold into its two other
// coordinates, 200 hydrogens on a 3,000-variable full matrix.
void BM_RidingHydrogensFullMatrix(benchmark::State& state) {
  const int nvar = static_cast<int>(state.range(0));
  const int nh = static_cast<int>(state.range(1));
  zerna::ZernaState st;
  full_matrix(st, nvar);
  for (auto _ : state) {
    for (int k = 0; k < nh; ++k) {
      const int c = 1 + 12 * k, h = c + 3;  // carrier x, y, z then hydrogen x, y, z
      for (int a = 0; a < 3; ++a) zerna::shear_variable(st, c + a, h + a);
      zerna::fold_variable2(st, h, h + 1, -0.3f, h + 2, 0.2f, 10000.0f);
    }
    benchmark::ClobberMemory();
  }
  state.counters["hydrogens"] = nh;
}
BENCHMARK(BM_RidingHydrogensFullMatrix)->Args({3000, 200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
