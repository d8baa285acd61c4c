// The normalised radial densities of every species: core and spherical
// valence as sums of r^n exp(-zeta r) product terms of the wave functions'
// Slater bases, prepared once per set-up so that the density loops only sum
// them; the P00 function of a MONO ... WAVE species; and the library set-up
// that reads everything a calculation needs for the loaded model.
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/model/library.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// n! in double precision: bases with n >= 7 need (2n)! = 14! and more,
// beyond 32-bit integers.
double factorial(int n) {
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// 4 pi as the density tables have always used it (seven decimals).
constexpr double kFourPi7 = 12.5663706;

}  // namespace

void rhowavef(VZernaState& st, int nsto, const std::vector<int>& n, std::vector<double>& zeta,
              std::vector<double>& coef, double p, std::vector<double>& expo, std::vector<int>& power,
              std::vector<double>& cterm, const std::string& kind) {
  for (int k = 0; k < nsto; ++k)
    if (n[static_cast<size_t>(k)] < 1) return;
  const std::string kd = vt::pad(kind, 4);
  // "STAT": density (4 pi r^2 dr integrates to p); "NORM": a radial function
  // with integral R r^2 dr = p; anything else a radial distribution.
  const double knorm = kd == "STAT" ? kFourPi7 : 1.0;
  const bool lower = kd == "STAT" || kd == "NORM";
  for (int k = 0; k < nsto; ++k) {
    const size_t K = static_cast<size_t>(k);
    zeta[K] *= constantes::bohr_inv;
    const int nk = n[K];
    coef[K] *= std::sqrt(std::pow(2.0 * zeta[K], 2 * nk + 1) / factorial(2 * nk));
  }
  const int M = nsto * (nsto + 1) / 2;
  expo.assign(static_cast<size_t>(M), 0.0);
  power.assign(static_cast<size_t>(M), 0);
  cterm.assign(static_cast<size_t>(M), 0.0);
  int m = 0;
  for (int k = 0; k < nsto; ++k)
    for (int q = k; q < nsto; ++q, ++m) {
      const size_t K = static_cast<size_t>(k), Q = static_cast<size_t>(q), Mi = static_cast<size_t>(m);
      expo[Mi] = zeta[K] + zeta[Q];
      power[Mi] = n[K] + n[Q];
      cterm[Mi] = coef[K] * coef[Q] * (k == q ? 1.0 : 2.0);
    }
  double S = 0.0;
  for (int t = 0; t < M; ++t) {
    const size_t T = static_cast<size_t>(t);
    const double div = std::pow(expo[T], power[T] + 1) / factorial(power[T]);
    if (div != 0.0) S += cterm[T] / div;
  }
  if (S == 0.0) errorw(st, 0, " error in fnorm definition in statsub in rho subroutine");
  for (double& c : cterm) c *= p / (S * knorm);
  if (lower)
    for (int& pw : power) pw -= 2;
}

void rho_normalized(VZernaState& st, const std::vector<int>& n, int norb, int nsto, const std::vector<double>& zeta,
                    const std::vector<double>& coef, const std::vector<double>& fraction,
                    const std::vector<double>& population, RadialTerms& terms, const std::string& kind) {
  const int M = nsto * (nsto + 1) / 2;
  if (terms.count < M) {
    terms.power.resize(static_cast<size_t>(M), 0);
    terms.expo.resize(static_cast<size_t>(M), 0.0);
    terms.core.resize(static_cast<size_t>(M), 0.0);
    terms.vale.resize(static_cast<size_t>(M), 0.0);
    terms.count = M;
  }
  for (int i = 0; i < norb; ++i) {
    const double o = fraction[static_cast<size_t>(i)];
    const double count = o >= 0.0 ? o : std::fabs(o) * population[static_cast<size_t>(i)];
    std::vector<double> z = zeta;
    std::vector<double> c(static_cast<size_t>(nsto));
    for (int k = 0; k < nsto; ++k) c[static_cast<size_t>(k)] = coef[static_cast<size_t>(i * nsto + k)];
    std::vector<double> expo, cterm;
    std::vector<int> power;
    rhowavef(st, nsto, n, z, c, count, expo, power, cterm, kind);
    if (expo.empty()) continue;
    auto& target = o < 0.0 ? terms.core : terms.vale;
    for (int t = 0; t < M; ++t) {
      const size_t T = static_cast<size_t>(t);
      terms.expo[T] = expo[T];
      terms.power[T] = power[T];
      target[T] += cterm[T];
    }
  }
}

void allochem(VZernaState& st) {
  chk(st, " start allochem ");
  chk_free(st, {st.atomtypemodule.nchemlist});
  st.atomchem.shells.assign(static_cast<size_t>(std::max(st.atomtypemodule.nchemlist, 0)), {});
  chk(st, " done allochem ");
}

void p00_wave_terms(VZernaState& st, ChemicalType& c) {
  c.p00 = RadialTerms();
  if (!c.mono_wave) return;
  double total = 0.0;
  for (const MonoOrbital& o : c.mono_orbitals) total += o.pop;
  if (total <= 0.0) return;
  for (const MonoOrbital& o : c.mono_orbitals) {
    const size_t l = static_cast<size_t>(o.l);
    const int j = o.n - o.l - 1;  // radial orbital of the shell: 1s 2s ..., 2p 3p ...
    const int nsto = c.nsto[l];
    if (j < 0 || j >= c.norb[l] || nsto < 1) continue;
    std::vector<double> z = c.zeta_l[l];
    std::vector<double> cf(static_cast<size_t>(nsto));
    for (int k = 0; k < nsto; ++k) cf[static_cast<size_t>(k)] = c.coef_l[l][static_cast<size_t>(j * nsto + k)];
    std::vector<double> expo, cterm;
    std::vector<int> power;
    rhowavef(st, nsto, c.n_l[l], z, cf, o.pop / total, expo, power, cterm, "NORM");
    for (size_t t = 0; t < expo.size(); ++t) {
      c.p00.expo.push_back(expo[t]);
      c.p00.power.push_back(power[t]);
      c.p00.vale.push_back(cterm[t]);
      c.p00.core.push_back(0.0);
    }
  }
  c.p00.count = static_cast<int>(c.p00.expo.size());
}

void chempops(VZernaState& st) {
  auto& chem = st.atomtypemodule.chemicallist;
  const int nchem = static_cast<int>(chem.size());
  st.atomtypemodule.nchemlist = nchem;
  chk(st, fio::fmt("(A,I4)", {" start chempops : nchemlist = ", nchem}));
  allochem(st);
  if (nchem < 1) errorw(st, nchem, "Pb in chempops the number of chemical species is invalid!", "", "");
  for (int i = 0; i < nchem; ++i) {
    ChemicalType& c = chem[static_cast<size_t>(i)];
    double nval = 0.0;
    for (int l = 0; l < 4; ++l)
      for (int n = 0; n < 7; ++n)
        if (c.pop_val[static_cast<size_t>(l)][static_cast<size_t>(n)]) nval += c.pop[static_cast<size_t>(l)][static_cast<size_t>(n)];
    auto& shells = st.atomchem.shells[static_cast<size_t>(i)];
    for (int l = 0; l < 4; ++l) {
      const size_t L = static_cast<size_t>(l);
      const int nsto = c.nsto[L], norb = c.norb[L];
      shells[L] = RadialTerms();
      if (norb < 1 || nsto < 1) continue;
      // Orbital j of the shell is principal number l + 1 + j.
      std::vector<double> fraction(static_cast<size_t>(norb), 0.0), population(static_cast<size_t>(norb), 0.0);
      for (int j = 0; j < norb; ++j) {
        const int n = l + 1 + j;
        if (n > 7) break;
        const size_t N = static_cast<size_t>(n - 1);
        const double pop = c.pop[L][N];
        population[static_cast<size_t>(j)] = pop;
        if (c.pop_cor[L][N])
          fraction[static_cast<size_t>(j)] = -1.0;
        else if (c.pop_val[L][N] && nval != 0.0)
          fraction[static_cast<size_t>(j)] = pop / nval;
        // An orbital of neither the core nor the valence (the monopole
        // term's) adds nothing here: the valence table is the density of
        // the VALE orbitals normalised to one electron, as the refinement
        // program's valence function is.
      }
      rho_normalized(st, c.n_l[L], norb, nsto, c.zeta_l[L], c.coef_l[L], fraction, population, shells[L], "STAT");
    }
    p00_wave_terms(st, c);
  }
  chk(st, " done chempops ");
  chk(st, "");
}

double radial_sum(const RadialTerms& t, const std::vector<double>& coef, double r) {
  double s = 0.0;
  for (int k = 0; k < t.count; ++k) {
    const size_t K = static_cast<size_t>(k);
    if (coef[K] == 0.0) continue;
    s += coef[K] * std::pow(r, t.power[K]) * std::exp(-t.expo[K] * r);
  }
  return s;
}

void set_library(VZernaState& st) {
  auto& chem = st.atomtypemodule.chemicallist;
  if (chem.empty()) errorw(st, 0, " There is no atom in the array chemicallist", " Pb with nchemlist in set_library.f");
  readatomtype(st);
  set_slater_coef_2(st, chem);
  chk_free(st, {"tabl file :  " + vt::trim(st.filemodule.tablfil)});
  set_zernatab_parameter_2(st, chem, stream_of(st, Stream::check));
  set_wavef_parameter_2(st, chem, stream_of(st, Stream::check));
}

}  // namespace vzerna
