// Export writers: the search for missing reflections (WRIT MISS) and one
// iteration of the completeness search of the CIF, on 10^5 unique
// reflections of a P21/c cell whose observed list lacks one reflection in a
// hundred and holds the others at a random symmetry image. Both hash the
// observed indices instead of comparing every pair.
#include <benchmark/benchmark.h>

#include <random>

#include "exports/exports.h"
#include "model/cell.h"
#include "model/symmetry.h"
#include "reflections/reflections.h"
#include "state/zerna_state.h"

namespace {

struct Prepared {
  zerna::ZernaState st;
  std::vector<zerna::GenRefl> kept;
  Prepared() {
    zerna::readcell(st, "CELL 17.0 21.0 23.0 90.0 104.0 90.0 0.71073");
    zerna::SymmModule& sy = st.symmmodule;
    sy.LATTICE = "P";
    sy.CENTRO = 1;
    sy.NSYM = 2;
    sy.SYMLIN = {"X,Y,Z", "-X,1/2+Y,1/2-Z"};
    zerna::readsymm(st);
    st.currentstatus.IPARREAD = 1;
    st.runstatus.NDATAFILE = 1;
    // About 10^5 unique reflections of the cell.
    zerna::hklgen(st, 0.0001f, 1.14f);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, 3);
    auto& d = st.data;
    for (zerna::GenRefl& g : d.gen_refl) {
      g.gen_a3 = 1.0f;  // no reflection taken for a systematic absence
      kept.push_back(g);
    }
    d.refl.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
      if (i % 100 == 7) continue;
      const zerna::GenRefl& g = kept[i];
      zerna::Reflection r;
      const int s = pick(rng);  // images: (h k l), (-h k -l), and their opposites
      const float two = (s & 1) ? -1.0f : 1.0f, inv = (s & 2) ? -1.0f : 1.0f;
      r.h = inv * two * static_cast<float>(g.gen_h);
      r.k = inv * static_cast<float>(g.gen_k);
      r.l = inv * two * static_cast<float>(g.gen_l);
      r.sint = g.gen_sint;
      d.refl.push_back(r);
    }
    d.nobs = static_cast<int>(d.refl.size());
  }
};

void BM_MissingReflections(benchmark::State& state) {
  static Prepared p;
  size_t n = 0;
  for (auto _ : state) {
    n = zerna::missing_reflections(p.st, p.kept, nullptr).size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["generated"] = static_cast<double>(p.kept.size());
  state.counters["missing"] = static_cast<double>(n);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.kept.size()));
}
BENCHMARK(BM_MissingReflections)->Unit(benchmark::kMillisecond);

void BM_CompletenessIteration(benchmark::State& state) {
  static Prepared p;
  int nobs = 0, ncalc = 0;
  for (auto _ : state) {
    int nf = 0;
    zerna::hkl_sint_count(p.st, 0.0001f, 1.1f, nf, nobs, 0);
    zerna::fcal_sint_count(p.st, 0.0001f, 1.1f, ncalc);
    benchmark::DoNotOptimize(nobs + ncalc);
  }
  state.counters["observed"] = nobs;
  state.counters["calculated"] = ncalc;
}
BENCHMARK(BM_CompletenessIteration)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
