// Building blocks of one structure factor, as the innermost loops call them
// (reflection x atom x operator): the structural part with anisotropic
// displacement, the Gram-Charlier factor and its derivatives, the
// deformation part with and without population derivatives, the radial
// table interpolation and the extinction of one reflection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "scattering/deformation.h"
#include "scattering/extinction.h"
#include "scattering/gram_charlier.h"
#include "scattering/scafacts.h"
#include "scattering/structural.h"
#include "state/zerna_state.h"

namespace {

using namespace zerna;

// Times the inner kernels of a structure-factor calculation on made-up data, so no input file is
// needed. The structural and deformation loops read their arrays from Model, while the anharmonic,
// radial and extinction loops set up small inputs of their own. Arrays and tables are prepared
// before timing starts, and results go into a sum or buffer handed to DoNotOptimize so that the
// calls are not dropped. Rates count items rather than iterations: 64 x 8 = 512 for an atom x
// operator loop.
constexpr int kAtoms = 64;
constexpr int kOps = 8;

// Per-atom data lie flat with a fixed stride: 3 for x, 6 for b, 25 for anh, 37 for P and flags, 9
// for M, 8 for R and Kd. The benchmarks repeat these strides as literals, so both places must
// change together.
struct Model {
  std::vector<SymOp> ops;
  std::vector<float> x, b, anh;
  std::vector<float> P, M, R, Kd;
  std::vector<int32_t> flags;
  std::vector<float> angular = std::vector<float>(kAngularTableSize);
  Model() {
    ops.resize(kOps);
    for (int n = 0; n < kOps; ++n) {
      // The three low bits of n choose the axes that change sign, which makes the 8 matrices
      // distinct: n = 5 gives diag(-1, 1, -1) with translation (0.5, 0, 0.5).
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ops[n].S[i][j] = (i == j) ? ((n >> i) & 1 ? -1.0f : 1.0f) : 0.0f;
      for (int i = 0; i < 3; ++i) ops[n].t[i] = 0.5f * ((n + i) & 1);
    }
    for (int a = 0; a < kAtoms; ++a) {
      for (int i = 0; i < 3; ++i) x.push_back(0.013f * a + 0.1f * i);
      for (int i = 0; i < 6; ++i) b.push_back(i < 3 ? 0.004f + 0.0001f * a : 0.0003f);
      for (int i = 0; i < 25; ++i) anh.push_back(1e-5f * ((a + i) % 7 - 3));
      for (int j = 0; j < 37; ++j) P.push_back(j < 2 ? 4.0f : 0.03f * ((a * 3 + j) % 11 - 5));
      const float c = std::cos(0.1f * a), s = std::sin(0.1f * a);
      // A rotation about the third axis, so each atom gets its own orthonormal frame.
      const float m[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
      M.insert(M.end(), m, m + 9);
      for (int l = 0; l < 8; ++l) {
        R.push_back(1.0f / (1.0f + l + 0.01f * a));
        Kd.push_back(0.1f * l);
      }
      for (int j = 0; j < 37; ++j) flags.push_back(1);
    }
    build_angular_table(angular.data());
  }
};

const float kH[3] = {3, -2, 5};

void BM_Structural(benchmark::State& state) {
  const Model m;
  const int anh = static_cast<int>(state.range(0));
  float hr[3], q[6], A, B, A0, B0, w[74];
  float sum = 0;
  for (auto _ : state) {
    for (int a = 0; a < kAtoms; ++a)
      for (int n = 0; n < kOps; ++n) {
        fcalc_structural(m.ops[n], kH, &m.x[a * 3], &m.b[a * 6], hr, q, A, B, 2, anh, A0, B0, w, &m.anh[a * 25], 4);
        sum += A + B;
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kAtoms * kOps);
}
BENCHMARK(BM_Structural)->Arg(0)->Arg(1);

void BM_AnharmonicDerivatives(benchmark::State& state) {
  const Model m;
  const int nmax = static_cast<int>(state.range(0));
  // Symmetric tensors of orders 3 to 6 have 10 + 15 + 21 + 28 = 74 distinct components; orders 3
  // and 4 alone make the 25 of Model::anh.
  std::vector<float> dA(74 * kAtoms), dB(74 * kAtoms);
  float w[74], gr, gi;
  // Products of the components of kH in the order 11, 22, 33, 12, 13, 23, for example 3 x -2 = -6.
  // They are written out by hand and must follow a change of kH.
  const float q[6] = {9, 4, 25, -6, 15, -10};
  std::vector<float> C(74, 1e-5f);
  for (auto _ : state) {
    for (int a = 0; a < kAtoms; ++a)
      for (int n = 0; n < kOps; ++n) {
        gramcharlier(kH, q, gr, gi, w, C.data(), nmax);
        fcalc_dadb_anh(&dA[a * 74], &dB[a * 74], w, gr, gi, 2.0f, 0.1f, 1.0f, nmax);
      }
    benchmark::DoNotOptimize(dA.data());
  }
  state.SetItemsProcessed(state.iterations() * kAtoms * kOps);
}
BENCHMARK(BM_AnharmonicDerivatives)->Arg(3)->Arg(6);

void BM_Deformation(benchmark::State& state) {
  Model m;
  const bool der = state.range(0) != 0;
  std::vector<float> dA(37 * kAtoms), dB(37 * kAtoms);
  float Kr[7], Ki[7];
  DeformOut o;
  float sum = 0;
  DeformArgs args;
  args.L = 8;
  args.angular = m.angular.data();
  AngularSparse sp;
  // Built before the timed loop, so the sparse runs measure its use and not its construction.
  make_angular_sparse(m.angular.data(), sp);
  if (state.range(1) != 0) args.sparse = &sp;
  args.nkp = 1;
  const float v[3] = {0.3f, -0.2f, 0.5f};
  args.v = v;
  for (auto _ : state) {
    for (int a = 0; a < kAtoms; ++a) {
      args.P = &m.P[a * 37];
      args.M = &m.M[a * 9];
      args.R = &m.R[a * 8];
      args.Kd = &m.Kd[a * 8];
      args.flags = &m.flags[a * 37];
      args.dA = der ? &dA[a * 37] : nullptr;
      args.dB = der ? &dB[a * 37] : nullptr;
      for (int n = 0; n < kOps; ++n) {
        args.ar = 0.7f + 0.01f * n;
        args.ai = 0.2f;
        fcalc_deformation(args, o, Kr, Ki);
        sum += o.Dr + o.Di + o.Ssph;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kAtoms * kOps);
}
// Arguments: population derivatives (0/1), sparse angular rows (0/1).
BENCHMARK(BM_Deformation)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

void BM_RadialInterpolation(benchmark::State& state) {
  std::vector<float> T(90 * 7);
  for (int i = 0; i < 90 * 7; ++i) T[i] = 1.0f / (1.0f + 0.01f * i);
  float sum = 0;
  for (auto _ : state) {
    for (int a = 0; a < kAtoms; ++a) {
      const float x = 1.0f + 0.37f * a;
      for (int r = 0; r < 7; ++r) sum += radial_interp(&T[r * 90], x) + radial_interp_slope(&T[r * 90], x);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kAtoms * 7);
}
BENCHMARK(BM_RadialInterpolation);

void BM_Extinction(benchmark::State& state) {
  ZernaState st;
  st.cellmodule.VOLUME = 520.0f;
  st.cellmodule.WAVELENGTH = 0.71073f;
  st.neighbours.extinmodule.CODE = 4;
  st.params.EXTDIST = 1;
  const float Z[7] = {900, 800, 1000, 10, -5, 7, 20};
  for (int i = 0; i < 7; ++i) st.params.EXTINC[i] = Z[i];
  // Two unit vectors, one after the other: 0.48² + 0.6² + 0.64² = 1.
  const float dirs[6] = {0.48f, -0.6f, 0.64f, -0.8f, 0.36f, 0.48f};
  float sum = 0;
  for (auto _ : state) {
    for (int r = 0; r < 256; ++r) {
      // Declared inside the loop so that each call starts from the same values, whatever the
      // previous call left in them.
      float T = 0.015f, y, D1, dext[7], Fc = 100.0f + r, G = 1.0f;
      ext_philip(st, 0.05f + 0.004f * r, 1.3f, 2, T, dirs, y, D1, dext, Fc, G);
      sum += Fc + dext[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Extinction);

}  // namespace

BENCHMARK_MAIN();
