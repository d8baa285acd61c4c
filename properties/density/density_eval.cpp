// The density evaluator: preparation of the radial terms, level functions
// and frame-turned multipole polynomials of a contributing list, and the
// kernel that sums them at a point with their first and second
// derivatives. Every radial function is cut where it falls below 1e-10 of
// its peak, so a point costs what the copies within reach of it cost; the
// copies are found through bins, in one fixed order, so that a point's sum
// never depends on where the previous point was. Every Slater basis
// function costs one exponential per copy and point; the product terms of
// the radial densities are formed from those.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/vtext.h"
#include "properties/density/density_model.h"
#include "properties/density/exp_array.h"
#include "properties/density/harmonics.h"
#include "properties/grids/grid_records.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

constexpr double kCut = AtomContribModule::lim_dist;  // 8 A
constexpr double kTaper = 7.5;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kInvFourPi = 0.07957747154594767;
// Distinct exponents of one atom's spherical terms that the kernel holds.
constexpr size_t kMaxExpo = 512;

// Exponent list of one atom with lookup of equal values.
struct ExpoList {
  std::vector<double>& e;
  int index(double a) {
    for (size_t k = 0; k < e.size(); ++k)
      if (std::fabs(e[k] - a) <= 1e-12 * std::max(1.0, std::fabs(a))) return static_cast<int>(k);
    e.push_back(a);
    return static_cast<int>(e.size()) - 1;
  }
};

// Adds the product terms of one radial table whose term m belongs to the
// basis pair (k, q), k <= q, of the basis exponents zeta (1/bohr), taken at
// `scale` d: coefficient f c_m scale^p, exponents zeta_k scale and zeta_q
// scale. A term that matches no pair keeps its own exponent.
void add_pairs(SphericalTerms& s, const RadialTerms& t, const std::vector<double>& coef, const std::vector<double>& zeta,
               double scale, double f) {
  if (f == 0.0 || t.count == 0) return;
  ExpoList el{s.expo};
  const int nsto = static_cast<int>(zeta.size());
  int m = 0;
  for (int k = 0; k < nsto && m < t.count; ++k)
    for (int q = k; q < nsto && m < t.count; ++q, ++m) {
      const size_t M = static_cast<size_t>(m);
      const double c = coef[M];
      if (c == 0.0) continue;
      const double zk = zeta[static_cast<size_t>(k)] * constantes::bohr_inv;
      const double zq = zeta[static_cast<size_t>(q)] * constantes::bohr_inv;
      const int p = t.power[M];
      const double cc = f * c * std::pow(scale, p);
      if (std::fabs(zk + zq - t.expo[M]) <= 1e-9 * t.expo[M]) {
        s.terms.push_back({el.index(zk * scale), el.index(zq * scale), p, cc});
      } else {
        s.terms.push_back({el.index(t.expo[M] * scale), 0, p, cc});
      }
      s.pmax = std::max(s.pmax, p);
    }
  for (; m < t.count; ++m) {
    const size_t M = static_cast<size_t>(m);
    if (coef[M] == 0.0) continue;
    s.terms.push_back({el.index(t.expo[M] * scale), 0, t.power[M], f * coef[M] * std::pow(scale, t.power[M])});
    s.pmax = std::max(s.pmax, t.power[M]);
  }
}

// The P00 terms of a MONO ... WAVE species: one block of pair terms per
// MONO orbital, in the order the radial set-up made them.
void add_p00_wave(SphericalTerms& s, const ChemicalType& c, double scale, double f) {
  size_t start = 0;
  for (const MonoOrbital& o : c.mono_orbitals) {
    const size_t l = static_cast<size_t>(o.l);
    const int j = o.n - o.l - 1;
    const int nsto = c.nsto[l];
    if (j < 0 || j >= c.norb[l] || nsto < 1) continue;
    const int M = nsto * (nsto + 1) / 2;
    RadialTerms block;
    block.resize(M);
    for (int m = 0; m < M && start + static_cast<size_t>(m) < static_cast<size_t>(c.p00.count); ++m) {
      const size_t src = start + static_cast<size_t>(m);
      block.power[static_cast<size_t>(m)] = c.p00.power[src];
      block.expo[static_cast<size_t>(m)] = c.p00.expo[src];
      block.vale[static_cast<size_t>(m)] = c.p00.vale[src];
    }
    add_pairs(s, block, block.vale, c.zeta_l[l], scale, f);
    start += static_cast<size_t>(M);
  }
}

// Merges the terms of one radial function (group) with one exponent pair
// and power.
void merge_terms(SphericalTerms& s, std::vector<int>& group) {
  std::map<std::tuple<int, int, int, int>, double> m;
  for (size_t k = 0; k < s.terms.size(); ++k) {
    const auto& t = s.terms[k];
    m[{group[k], std::min(t.i, t.j), std::max(t.i, t.j), t.p}] += t.c;
  }
  s.terms.clear();
  group.clear();
  for (const auto& [k, c] : m)
    if (c != 0.0) {
      s.terms.push_back({std::get<1>(k), std::get<2>(k), std::get<3>(k), c});
      group.push_back(std::get<0>(k));
    }
}

// Reach a copy keeps in the bins beyond its own: the margin within which
// the copies found for one point serve the next.
constexpr double kMarginBins = 0.3;

// Where each radial function stops: 1e-10 of its peak.
constexpr double kRelCut = 1.0e-10;

// Sum of the terms of group g at d.
double group_value(const SphericalTerms& s, const std::vector<int>& group, int g, double d) {
  double f = 0.0;
  for (size_t t = 0; t < s.terms.size(); ++t) {
    if (group[t] != g) continue;
    const auto& x = s.terms[t];
    f += x.c * (x.p == 0 ? 1.0 : std::pow(d, x.p)) * std::exp(-(s.expo[static_cast<size_t>(x.i)] + s.expo[static_cast<size_t>(x.j)]) * d);
  }
  return f;
}

// Radius beyond which the function of group g (a density: one sign)
// stays below 1e-10 of its peak: its peak sampled densest near the
// nucleus, its tail walked in from the cut-off and the crossing bisected.
double group_radius(const SphericalTerms& s, const std::vector<int>& group, int g) {
  double peak = 0.0;
  for (int k = -1; k < 120; ++k) {
    const double d = k < 0 ? 0.0 : 1e-3 * std::pow(1.07, k);
    if (d > kCut) break;
    peak = std::max(peak, std::fabs(group_value(s, group, g, d)));
  }
  if (peak == 0.0) return 0.0;
  const double lim = kRelCut * peak;
  constexpr double kStepIn = 0.05;
  if (std::fabs(group_value(s, group, g, kCut)) >= lim) return kCut;
  double hi = kCut, lo = kCut;
  while (lo > 0.0) {
    lo = std::max(0.0, hi - kStepIn);
    if (std::fabs(group_value(s, group, g, lo)) >= lim) break;
    hi = lo;
  }
  if (lo <= 0.0 && std::fabs(group_value(s, group, g, 0.0)) < lim) return 0.0;
  for (int it = 0; it < 40; ++it) {
    const double mid = 0.5 * (lo + hi);
    (std::fabs(group_value(s, group, g, mid)) >= lim ? lo : hi) = mid;
  }
  return hi;
}

// Radius beyond which c d^n exp(-a d) stays below 1e-10 of its peak (at
// d = n / a).
double level_radius(const LevelRadial& lv) {
  if (lv.c == 0.0) return 0.0;
  if (lv.a <= 0.0) return kCut;
  const double dp = lv.n / lv.a;
  if (dp >= kCut) return kCut;
  auto lnf = [&](double d) { return (lv.n > 0 ? lv.n * std::log(d / std::max(dp, 1e-300)) : 0.0) - lv.a * (d - dp); };
  const double lb = std::log(kRelCut);
  if (lnf(kCut) >= lb) return kCut;
  double lo = dp, hi = kCut;
  for (int it = 0; it < 60; ++it) {
    const double mid = 0.5 * (lo + hi);
    (lnf(mid) >= lb ? lo : hi) = mid;
  }
  return hi;
}

// Pieces of the spherical tables: 1/400 A up to 0.5 A (the cores' steep
// terms), 1/100 A up to 2 A, 1/50 A beyond.
constexpr double kTabS1 = 400.0, kTabS2 = 100.0, kTabS3 = 50.0;
constexpr int kTabN1 = 200, kTabN2 = 150;
// Models of more atoms than this evaluate their spherical terms instead.
constexpr int kTabAtoms = 2048;

inline int tab_piece(double d, double& t, double& s) {
  if (d < 0.5) {
    const double x = d * kTabS1;
    const int k = static_cast<int>(x);
    t = x - k;
    s = kTabS1;
    return k;
  }
  if (d < 2.0) {
    const double x = (d - 0.5) * kTabS2;
    const int k = static_cast<int>(x);
    t = x - k;
    s = kTabS2;
    return kTabN1 + k;
  }
  const double x = (d - 2.0) * kTabS3;
  const int k = static_cast<int>(x);
  t = x - k;
  s = kTabS3;
  return kTabN1 + kTabN2 + k;
}

inline double tab_node(int k) {
  if (k <= kTabN1) return k / kTabS1;
  if (k <= kTabN1 + kTabN2) return 0.5 + (k - kTabN1) / kTabS2;
  return 2.0 + (k - kTabN1 - kTabN2) / kTabS3;
}

// The spherical function at d, with its first and second derivatives.
void spherical_exact(const SphericalTerms& s, double d, double& f, double& f1, double& f2) {
  const double dd = std::max(d, 0.000001), inv = 1.0 / dd;
  f = f1 = f2 = 0.0;
  for (const auto& x : s.terms) {
    const double a = s.expo[static_cast<size_t>(x.i)] + s.expo[static_cast<size_t>(x.j)];
    const double T = x.c * (x.p == 0 ? 1.0 : std::pow(dd, x.p)) * std::exp(-a * dd);
    const double q = x.p * inv - a;
    f += T;
    f1 += T * q;
    f2 += T * (q * q - x.p * inv * inv);
  }
}

// Quintic Hermite pieces from the value and the first two derivatives at
// the nodes, up to radius R (the last piece cut there). Interpolation is
// linear in the node data: a sum of functions is the sum of their tables.
void spherical_table(const SphericalTerms& s, double R, std::vector<double>& tab) {
  double t = 0.0, sc = 0.0;
  const int n = tab_piece(R, t, sc) + 1;
  tab.assign(static_cast<size_t>(n) * 6, 0.0);
  double y0 = 0, d0 = 0, s0 = 0;
  spherical_exact(s, 0.0, y0, d0, s0);
  for (int k = 0; k < n; ++k) {
    const double x1 = tab_node(k + 1), h = x1 - tab_node(k);
    double y1 = 0, d1 = 0, s1 = 0;
    spherical_exact(s, x1, y1, d1, s1);
    const double a0 = d0 * h, a1 = d1 * h, b0 = s0 * h * h, b1 = s1 * h * h, dy = y1 - y0;
    double* c = tab.data() + static_cast<size_t>(k) * 6;
    c[0] = y0;
    c[1] = a0;
    c[2] = 0.5 * b0;
    c[3] = 10 * dy - 6 * a0 - 4 * a1 - 1.5 * b0 + 0.5 * b1;
    c[4] = -15 * dy + 8 * a0 + 7 * a1 + 1.5 * b0 - b1;
    c[5] = 6 * dy - 3 * a0 - 3 * a1 - 0.5 * b0 + 0.5 * b1;
    y0 = y1;
    d0 = d1;
    s0 = s1;
  }
}

// The evaluation layout of one atom (see AtomDensity): its reach, its
// spherical terms or table, the exponents of its levels.
void eval_layout(AtomDensity& ad, double reach, bool table) {
  const SphericalTerms& s = ad.sph;
  std::vector<int> order(s.expo.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return s.expo[static_cast<size_t>(x)] < s.expo[static_cast<size_t>(y)]; });
  std::vector<int> rank(order.size());
  ad.ex.clear();
  for (size_t k = 0; k < order.size(); ++k) {
    rank[static_cast<size_t>(order[k])] = static_cast<int>(k);
    ad.ex.push_back(s.expo[static_cast<size_t>(order[k])]);
  }
  ad.nsx = static_cast<int>(ad.ex.size());
  ad.et.clear();
  for (const auto& t : s.terms) {
    const int i = rank[static_cast<size_t>(t.i)], j = rank[static_cast<size_t>(t.j)];
    ad.et.push_back({std::max(i, j), std::min(i, j), t.p, t.c});
  }
  reach = std::min(reach, kCut);
  ad.cut2 = reach * reach;
  ad.tab.clear();
  if (table && !ad.et.empty() && reach > 0.0) spherical_table(s, reach, ad.tab);
  ad.level_x.clear();
  for (const LevelRadial& lv : ad.levels) {
    int k = ad.nsx;
    while (k < static_cast<int>(ad.ex.size()) && std::fabs(ad.ex[static_cast<size_t>(k)] - lv.a) > 1e-12 * std::max(1.0, lv.a)) ++k;
    if (k == static_cast<int>(ad.ex.size())) ad.ex.push_back(lv.a);
    ad.level_x.push_back(k);
  }
}

template <int N>
inline double dotf(const double* a, const double* b) {
  double s = 0.0;
  for (int k = 0; k < N; ++k) s += a[k] * b[k];
  return s;
}

// Dot products of the lengths of the monomial sets, unrolled.
inline double dotn(const double* a, const double* b, int n) {
  switch (n) {
    case 1: return a[0] * b[0];
    case 3: return dotf<3>(a, b);
    case 6: return dotf<6>(a, b);
    case 10: return dotf<10>(a, b);
    case 15: return dotf<15>(a, b);
    case 21: return dotf<21>(a, b);
    case 28: return dotf<28>(a, b);
    default: {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a[k] * b[k];
      return s;
    }
  }
}

}  // namespace

double occupancy_weight(const AtomType& a) {
  double mult = a.amu;
  if (mult < 0.01) mult = 1.0;
  if (mult < 1.0) mult = 1.0 / mult;
  return a.occ / mult;
}

// Monomials of u of degrees 0 .. lmax in the order of mono_table (x power
// descending, then y power descending): the monomials of degree l with an
// x are x times those of degree l - 1 in their order; those without an x
// are y times the x-free ones of degree l - 1, and z^l last.
void monomials(const Vec3& u, int lmax, std::array<std::array<double, 28>, kMaxOrder + 1>& out) {
  out[0][0] = 1.0;
  for (int l = 1; l <= lmax; ++l) {
    const auto& p = out[static_cast<size_t>(l - 1)];
    auto& o = out[static_cast<size_t>(l)];
    const int n1 = nmono(l - 1);
    for (int k = 0; k < n1; ++k) o[static_cast<size_t>(k)] = u[0] * p[static_cast<size_t>(k)];
    for (int j = 0; j < l; ++j) o[static_cast<size_t>(n1 + j)] = u[1] * p[static_cast<size_t>(n1 - l + j)];
    o[static_cast<size_t>(n1 + l)] = u[2] * p[static_cast<size_t>(n1 - 1)];
  }
}

TypeParts type_parts(const std::string& denstype) {
  const std::string t = vt::trim(denstype);
  TypeParts p;
  auto levels = [&](int a, int b) {
    p.kmin = a;
    p.kmax = b;
  };
  if (t == "UNI") {
    p.unit = true;
  } else if (t == "NUC") {
    p.zero = true;
  } else if (t == "COR" || t == "C+N") {
    p.core = 1.0;
  } else if (t == "NVA") {
    p.nval = 1.0;
  } else if (t == "NEU") {
    p.core = p.nval = 1.0;
  } else if (t == "DFV") {
    p.pval = 1.0;
    p.nval = -1.0;
  } else if (t == "SPH") {
    p.core = p.pval = 1.0;
    levels(1, 1);
  } else if (t == "P00") {
    levels(1, 1);
  } else if (t == "DFS") {
    p.pval = 1.0;
    p.nval = -1.0;
    levels(1, 1);
  } else if (t == "DPS") {
    p.pval = 1.0;
    p.nval = -1.0;
    levels(1, 2);
  } else if (t == "MUL") {
    levels(2, 7);
  } else if (t == "DIP" || t == "QUA" || t == "OCT" || t == "HEX" || t == "32P" || t == "64P") {
    const int k = t == "DIP" ? 2 : t == "QUA" ? 3 : t == "OCT" ? 4 : t == "HEX" ? 5 : t == "32P" ? 6 : 7;
    levels(k, k);
  } else if (t == "TOT") {
    p.core = p.pval = 1.0;
    levels(1, 7);
  } else if (t == "VAL") {
    p.pval = 1.0;
    levels(1, 7);
  } else if (t == "NCV") {
    p.core = p.nval = 1.0;
    levels(1, 7);
  } else if (t == "SPHC") {  // the spherical atoms alone (no P00): tabulated densities
    p.core = p.pval = 1.0;
  } else if (t == "DEFM") {  // P00 and the multipoles alone: beside the tabulated spherical atoms
    levels(1, 7);
  } else {  // DEF and any other code
    p.pval = 1.0;
    p.nval = -1.0;
    levels(1, 7);
  }
  return p;
}

Mat3 copy_frame_matrix(VZernaState& st, const AtomContrib& e, const AtomFrame& f, const Mat3& G, const Mat3& Pinv) {
  Mat3 L{};
  for (int r = 0; r < 3; ++r) L[static_cast<size_t>(r)] = mat_vec(G, f[static_cast<size_t>(r)]);
  Mat3 Rinv{};
  inverse_matrice3_3(st, e.id_rot, Rinv);
  return mat_mul(mat_mul(L, Rinv), Pinv);
}

void build_density_model(VZernaState& st, const ContribList& list, const Mat3& P, DensityModel& dm, CopyScope scope,
                         const Vec3& t0) {
  const Molecule& mol = st.params.dens_molecul;
  const auto& chem = st.atomtypemodule.chemicallist;
  const auto& shells = st.atomchem.shells;
  dm = DensityModel();
  dm.parts = type_parts(st.calcul_option.denstype);
  const TypeParts& tp = dm.parts;
  dm.atoms.assign(static_cast<size_t>(mol.natm), AtomDensity{});
  std::map<std::array<double, 6>, double> radii;
  for (int ia = 0; ia < mol.natm; ++ia) {
    const AtomType& a = mol.atom[static_cast<size_t>(ia)];
    AtomDensity& ad = dm.atoms[static_cast<size_t>(ia)];
    ad.sph.expo = {0.0};
    const int s = a.nsf - 1;
    if (s < 0 || static_cast<size_t>(s) >= chem.size()) continue;
    int v = valence_species(mol, ia + 1) - 1;
    if (v < 0 || static_cast<size_t>(v) >= chem.size()) v = s;
    const bool kset = a.nfk >= 1 && a.nfk <= static_cast<int>(mol.kappa.size());
    const double kappa = kset ? mol.kappa[static_cast<size_t>(a.nfk - 1)].kap1 : 1.0;
    std::array<double, 7> kp{1, 1, 1, 1, 1, 1, 1};
    if (kset) kp = mol.kappa[static_cast<size_t>(a.nfk - 1)].kap2;
    const double w = occupancy_weight(a);
    const ChemicalType& cs = chem[static_cast<size_t>(s)];
    const ChemicalType& cv = chem[static_cast<size_t>(v)];
    // The spherical terms with the factors of the functions core, neutral
    // valence, valence and P00, each function a group of its own.
    auto spherical = [&](SphericalTerms& out, std::vector<int>& group, double fcore, double fnval, double fpval,
                         bool p00) {
      out.expo = {0.0};
      auto tag = [&](int g) { group.resize(out.terms.size(), g); };
      for (int l = 0; l < 4; ++l) {
        const size_t L = static_cast<size_t>(l);
        if (static_cast<size_t>(s) < shells.size()) {
          const RadialTerms& own = shells[static_cast<size_t>(s)][L];
          add_pairs(out, own, own.core, cs.zeta_l[L], 1.0, fcore * w);
          tag(0);
          if (!a.core_only) add_pairs(out, own, own.vale, cs.zeta_l[L], 1.0, fnval * cs.nval * w);
          tag(1);
        }
        if (!a.core_only && static_cast<size_t>(v) < shells.size()) {
          const RadialTerms& val = shells[static_cast<size_t>(v)][L];
          add_pairs(out, val, val.vale, cv.zeta_l[L], kappa, fpval * a.pa[0] * kappa * kappa * kappa * w);
          tag(2);
        }
      }
      // P00: kappa'^3 P00 R00(kappa' r) / (4 pi), with the species' P00 function.
      if (!a.core_only && p00 && a.pa[1] != 0.0) {
        const double k0 = kp[0];
        const double f = a.pa[1] * k0 * k0 * k0 * kInvFourPi * w;
        if (cv.mono_wave) {
          add_p00_wave(out, cv, k0, f);
        } else {
          ExpoList el{out.expo};
          const int n = cv.nl_slater[0];
          out.terms.push_back({el.index(cv.alpha_slater[0] * k0), 0, n, f * cv.coef_slater[0] * std::pow(k0, n)});
          out.pmax = std::max(out.pmax, n);
        }
        tag(3);
      }
      merge_terms(out, group);
    };
    std::vector<int> group;
    spherical(ad.sph, group, tp.core, tp.nval, tp.pval, tp.kmin <= 1 && tp.kmax >= 1);
    std::fill(group.begin(), group.end(), 0);
    merge_terms(ad.sph, group);
    if (ad.sph.expo.size() > kMaxExpo || ad.sph.pmax >= 32)
      errorw(st, ia + 1, "TOO MANY RADIAL FUNCTIONS FOR ATOM ", fullatom(st, ia + 1));
    // The atom's reach: where the last of all its radial functions (whatever
    // the density type keeps of them) falls below 1e-10 of its peak. Every
    // function of the atom goes as far, so that the types add up and no
    // function outlives another.
    double reach = 0.0;
    {
      // A function's radius does not depend on its population: one per
      // species, kappa and function.
      const std::array<double, 6> key{static_cast<double>(s), static_cast<double>(v), kappa, kp[0],
                                      a.core_only ? 1.0 : 0.0, a.pa[1] != 0.0 ? 1.0 : 0.0};
      auto it = radii.find(key);
      if (it == radii.end()) {
        SphericalTerms all;
        std::vector<int> g;
        spherical(all, g, 1.0, 1.0, 1.0, true);
        double r = 0.0;
        for (int k = 0; k < 4; ++k)
          if (std::find(g.begin(), g.end(), k) != g.end()) r = std::max(r, group_radius(all, g, k));
        it = radii.emplace(key, r).first;
      }
      reach = it->second;
      for (int l = 1; l <= kMaxOrder && !a.core_only; ++l) {
        if (l + 1 > a.npol) continue;
        bool any = false;
        for (int row = 1; row <= 2 * l + 1; ++row) any = any || a.pa[static_cast<size_t>(l * l + row)] != 0.0;
        if (!any) continue;
        const double kl = kp[static_cast<size_t>(l)];
        const int n = cv.nl_slater[static_cast<size_t>(l)];
        reach = std::max(reach, level_radius({l, cv.coef_slater[static_cast<size_t>(l)] * std::pow(kl, n),
                                              cv.alpha_slater[static_cast<size_t>(l)] * kl, n}));
      }
    }
    if (a.core_only) {
      eval_layout(ad, reach, mol.natm <= kTabAtoms);
      continue;
    }
    // Multipole levels: kappa'^3 R_l(kappa' r) sum_m P_lm d_lm(u).
    for (int l = 1; l <= kMaxOrder; ++l) {
      const int k = l + 1;
      if (k < tp.kmin || k > tp.kmax || k > a.npol) continue;
      const double kl = kp[static_cast<size_t>(l)];
      HomPoly poly;
      poly.l = l;
      bool any = false;
      for (int row = 1; row <= 2 * l + 1; ++row) {
        const double pop = a.pa[static_cast<size_t>(l * l + row)];
        if (pop == 0.0) continue;
        any = true;
        const HomPoly d = deformation_function(l, row);
        for (int m = 0; m < nmono(l); ++m) poly.c[static_cast<size_t>(m)] += pop * d.c[static_cast<size_t>(m)];
      }
      if (!any) continue;
      for (double& c : poly.c) c *= kl * kl * kl * w;
      const int n = cv.nl_slater[static_cast<size_t>(l)];
      ad.levels.push_back({l, cv.coef_slater[static_cast<size_t>(l)] * std::pow(kl, n),
                           cv.alpha_slater[static_cast<size_t>(l)] * kl, n});
      ad.local.push_back(poly.c);
      dm.lmax = std::max(dm.lmax, l);
    }
    eval_layout(ad, reach, mol.natm <= kTabAtoms);
  }

  // Copies: the level polynomials turned into the calculation frame. A
  // direction w of the frame is P^-1 w in fractions, R^-1 P^-1 w for the
  // atom itself, and X.G.(that) along its local axis X.
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  Mat3 Pinv{};
  inverse_matrice3_3(st, P, Pinv);
  const auto& dloc = st.densitymodule.dloc;
  auto polynomials = [&](const AtomContrib& e, int ia) {
    const size_t at = dm.pool.size();
    const AtomDensity& ad = dm.atoms[static_cast<size_t>(ia)];
    if (ad.levels.empty()) return at;
    const Mat3 M = copy_frame_matrix(st, e, dloc[static_cast<size_t>(ia)], G, Pinv);
    for (size_t q = 0; q < ad.levels.size(); ++q) {
      HomPoly loc;
      loc.l = ad.levels[q].l;
      loc.c = ad.local[q];
      const HomPoly S = transform(loc, M);
      auto push = [&](const HomPoly& h) {
        for (int m = 0; m < nmono(h.l); ++m) dm.pool.push_back(h.c[static_cast<size_t>(m)]);
      };
      push(S);
      const HomPoly dx = derivative(S, 0), dy = derivative(S, 1), dz = derivative(S, 2);
      push(dx);
      push(dy);
      push(dz);
      if (loc.l >= 2) {
        push(derivative(dx, 0));
        push(derivative(dy, 1));
        push(derivative(dz, 2));
        push(derivative(dx, 1));
        push(derivative(dx, 2));
        push(derivative(dy, 2));
      }
    }
    return at;
  };
  for (const AtomDensity& ad : dm.atoms) dm.reach = std::max(dm.reach, std::sqrt(ad.cut2));
  if (scope == CopyScope::list) {
    for (const AtomContrib& e : list) {
      const int ia = e.id_nato - 1;
      if (ia < 0 || ia >= mol.natm) continue;
      CopyDensity c;
      c.pos = e.atomuv;
      c.atom = ia;
      c.poly = polynomials(e, ia);
      dm.copies.push_back(c);
    }
  } else {
    // The crystal: each atom once per operator of the list (translations
    // aside), brought into the cell, then every lattice translate of it
    // that some point of the cell has within reach.
    dm.periodic = true;
    dm.exclude = scope == CopyScope::crystal_less_reference;
    dm.P = P;
    dm.Pinv = Pinv;
    dm.t0 = t0;
    std::array<double, 3> rho{};
    for (int k = 0; k < 3; ++k)
      rho[static_cast<size_t>(k)] = dm.reach * std::sqrt(Pinv[k][0] * Pinv[k][0] + Pinv[k][1] * Pinv[k][1] + Pinv[k][2] * Pinv[k][2]) + 1e-6;
    struct CellAtom {
      int atom;
      Vec3 f0;
      size_t poly;
      bool ident;
      std::array<int, 3> base;
    };
    std::vector<CellAtom> cell;
    std::set<std::vector<long long>> seen;
    for (const AtomContrib& e : list) {
      const int ia = e.id_nato - 1;
      if (ia < 0 || ia >= mol.natm) continue;
      std::vector<long long> key{ia};
      bool ident = true;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          key.push_back(std::llround(e.id_rot[i][j]));
          ident = ident && std::llround(e.id_rot[i][j]) == (i == j ? 1 : 0);
        }
      for (int i = 0; i < 3; ++i) {
        const double t = e.id_trans[i] - std::floor(e.id_trans[i]);
        long long q = std::llround(t * 1e6);
        if (q == 1000000) q = 0;
        key.push_back(q);
        ident = ident && q == 0;
      }
      if (!seen.insert(key).second) continue;
      const Vec3& x = mol.atom[static_cast<size_t>(ia)].xyz;
      Vec3 f{};
      for (int i = 0; i < 3; ++i)
        f[i] = e.id_rot[i][0] * x[0] + e.id_rot[i][1] * x[1] + e.id_rot[i][2] * x[2] + e.id_trans[i];
      CellAtom c{ia, {}, polynomials(e, ia), ident, {}};
      for (int i = 0; i < 3; ++i) {
        c.f0[i] = f[i] - std::floor(f[i]);
        c.base[static_cast<size_t>(i)] = static_cast<int>(std::floor(x[i]));
      }
      cell.push_back(c);
    }
    for (const CellAtom& c : cell) {
      int lo[3], hi[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = static_cast<int>(std::ceil(-rho[static_cast<size_t>(k)] - c.f0[k]));
        hi[k] = static_cast<int>(std::floor(1.0 + rho[static_cast<size_t>(k)] - c.f0[k]));
      }
      for (int n0 = lo[0]; n0 <= hi[0]; ++n0)
        for (int n1 = lo[1]; n1 <= hi[1]; ++n1)
          for (int n2 = lo[2]; n2 <= hi[2]; ++n2) {
            CopyDensity d;
            const Vec3 f{c.f0[0] + n0 - t0[0], c.f0[1] + n1 - t0[1], c.f0[2] + n2 - t0[2]};
            d.pos = mat_vec(P, f);
            d.atom = c.atom;
            d.poly = c.poly;
            d.ref = dm.exclude && c.ident;
            d.home = {n0 - c.base[0], n1 - c.base[1], n2 - c.base[2]};
            dm.copies.push_back(d);
          }
    }
  }

  // Bins over the copies, when there are enough to pay; the copies'
  // positions and reaches in bin order.
  if (dm.copies.size() > 48 || dm.periodic) {
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const CopyDensity& c : dm.copies)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c.pos[k]);
        hi[k] = std::max(hi[k], c.pos[k]);
      }
    if (dm.copies.empty()) lo = hi = Vec3{};
    dm.bin0 = lo;
    for (int k = 0; k < 3; ++k) dm.nbin[static_cast<size_t>(k)] = static_cast<int>((hi[k] - lo[k]) / DensityModel::kBin) + 1;
    const size_t nb = static_cast<size_t>(dm.nbin[0]) * dm.nbin[1] * dm.nbin[2];
    std::vector<int> count(nb + 1, 0);
    std::vector<size_t> cell(dm.copies.size());
    for (size_t q = 0; q < dm.copies.size(); ++q) {
      int b[3];
      for (int k = 0; k < 3; ++k)
        b[k] = std::min(static_cast<int>((dm.copies[q].pos[k] - lo[k]) / DensityModel::kBin), dm.nbin[static_cast<size_t>(k)] - 1);
      cell[q] = static_cast<size_t>(b[0]) + static_cast<size_t>(dm.nbin[0]) * (static_cast<size_t>(b[1]) + static_cast<size_t>(dm.nbin[1]) * static_cast<size_t>(b[2]));
      ++count[cell[q] + 1];
    }
    for (size_t b = 0; b < nb; ++b) count[b + 1] += count[b];
    dm.bin_start = count;
    dm.bin_items.assign(dm.copies.size(), 0);
    std::vector<int> fill(count.begin(), count.end() - 1);
    for (size_t q = 0; q < dm.copies.size(); ++q) dm.bin_items[static_cast<size_t>(fill[cell[q]]++)] = static_cast<int>(q);
    for (const int q : dm.bin_items) {
      const CopyDensity& c = dm.copies[static_cast<size_t>(q)];
      dm.bx.push_back(c.pos[0]);
      dm.by.push_back(c.pos[1]);
      dm.bz.push_back(c.pos[2]);
      const double reach = std::sqrt(dm.atoms[static_cast<size_t>(c.atom)].cut2) + kMarginBins;
      dm.bcut2.push_back(reach * reach);
      dm.bacut2.push_back(dm.atoms[static_cast<size_t>(c.atom)].cut2);
    }
    dm.binned = true;
  }
  // A new number for each model: what threads keep of an earlier one is
  // not used again.
  static std::atomic<unsigned long> serials{0};
  dm.serial = ++serials;
}

namespace {

// What one evaluation takes of a copy's atom within its reach: the
// spherical part from its table (or its terms with the exponentials
// ex[0 .. nx)) and every level, monomials up to degree lmax.
struct Take {
  int nt = 0, nx = 0, lmax = 0;
  unsigned lev = 0;
  bool tab = false;
};

inline Take take_all(const AtomDensity& A, bool table = true) {
  Take t;
  t.tab = table && !A.tab.empty();
  if (!t.tab) {
    t.nt = static_cast<int>(A.et.size());
    t.nx = A.nsx;
  }
  for (size_t q = 0; q < A.levels.size(); ++q) {
    t.lev |= 1u << q;
    t.lmax = std::max(t.lmax, A.levels[q].l);
  }
  return t;
}

// Exponential arguments of one take: the spherical ones, then (when a
// level is taken) every level exponent.
inline int arg_count(const AtomDensity& A, const Take& t) {
  return t.nx + (t.lev ? static_cast<int>(A.ex.size()) - A.nsx : 0);
}
inline void arguments(const AtomDensity& A, const Take& t, double dd, double* x) {
  for (int i = 0; i < t.nx; ++i) x[i] = -A.ex[static_cast<size_t>(i)] * dd;
  if (t.lev) {
    const int nl = static_cast<int>(A.ex.size()) - A.nsx;
    for (int i = 0; i < nl; ++i) x[t.nx + i] = -A.ex[static_cast<size_t>(A.nsx + i)] * dd;
  }
}

// Adds the contribution of one copy, at offset v (squared length d2, below
// the cut-off) from it, given the exponentials E of its take.
template <bool Deriv>
inline void add_copy_with(const DensityModel& dm, const CopyDensity& c, const Vec3& v, double d2, const Take& tk,
                          const double* E, DensityDerivs& out) {
  const double d = std::sqrt(d2);
  const double dd = std::max(d, 0.000001);
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  Vec3 u{0.0, 0.0, 0.0};
  if (d > 0.0 && (Deriv || tk.lev)) {
    const double id = 1.0 / d;
    u = {v[0] * id, v[1] * id, v[2] * id};
  }

  // Spherical part f(d) and its derivatives.
  const double inv = 1.0 / dd;
  double f = 0.0, f1 = 0.0, f2 = 0.0;
  if (tk.tab) {
    double t = 0.0, sc = 0.0;
    const double* c = A.tab.data() + static_cast<size_t>(tab_piece(d, t, sc)) * 6;
    f = c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * (c[4] + t * c[5]))));
    if (Deriv) {
      f1 = (c[1] + t * (2 * c[2] + t * (3 * c[3] + t * (4 * c[4] + t * 5 * c[5])))) * sc;
      f2 = (2 * c[2] + t * (6 * c[3] + t * (12 * c[4] + t * 20 * c[5]))) * sc * sc;
    }
  } else if (tk.nt > 0) {
    double dp[32];
    dp[0] = 1.0;
    for (int k = 1; k <= A.sph.pmax && k < 32; ++k) dp[k] = dp[k - 1] * dd;
    const AtomDensity::Term* T = A.et.data();
    for (int t = 0; t < tk.nt; ++t) {
      const AtomDensity::Term& x = T[t];
      const double y = x.c * dp[x.p] * E[x.i] * E[x.j];
      f += y;
      if (Deriv) {
        const double q = x.p * inv - (A.ex[static_cast<size_t>(x.i)] + A.ex[static_cast<size_t>(x.j)]);
        f1 += y * q;
        f2 += y * (q * q - x.p * inv * inv);
      }
    }
  }
  double g = f;
  Vec3 gr{f1 * u[0], f1 * u[1], f1 * u[2]};
  std::array<double, 6> H{};
  if (Deriv) {
    const double a = f2, b = f1 * inv;  // f'' u u^T + (f'/d)(I - u u^T)
    H = {b + (a - b) * u[0] * u[0], b + (a - b) * u[1] * u[1], b + (a - b) * u[2] * u[2],
         (a - b) * u[0] * u[1],     (a - b) * u[0] * u[2],     (a - b) * u[1] * u[2]};
  }

  // Multipole levels.
  if (tk.lev) {
    std::array<std::array<double, 28>, kMaxOrder + 1> mono;
    monomials(u, tk.lmax, mono);
    const double* P = dm.pool.data() + c.poly;
    const double* EL = E + tk.nx - A.nsx;
    for (size_t iv = 0; iv < A.levels.size(); ++iv) {
      const LevelRadial& lv = A.levels[iv];
      const int l = lv.l;
      const int n0 = nmono(l), n1 = nmono(l - 1), n2 = nmono(l - 2);
      if (!(tk.lev & (1u << iv))) {
        P += n0 + 3 * n1 + (l >= 2 ? 6 * n2 : 0);
        continue;
      }
      double R = lv.c * EL[A.level_x[iv]];
      for (int k = 0; k < lv.n; ++k) R *= dd;
      const double S = dotn(P, mono[static_cast<size_t>(l)].data(), n0);
      g += R * S;
      if (Deriv) {
        const double q = lv.n * inv - lv.a;
        const double R1 = R * q, R2 = R * (q * q - lv.n * inv * inv);
        const double* m1 = mono[static_cast<size_t>(l - 1)].data();
        const Vec3 gS{dotn(P + n0, m1, n1), dotn(P + n0 + n1, m1, n1), dotn(P + n0 + 2 * n1, m1, n1)};
        std::array<double, 6> hS{};
        if (l >= 2) {
          const double* m2 = mono[static_cast<size_t>(l - 2)].data();
          const double* h = P + n0 + 3 * n1;
          for (int k = 0; k < 6; ++k) hS[static_cast<size_t>(k)] = dotn(h + k * n2, m2, n2);
        }
        const double Rd = R * inv, Rd2 = R * inv * inv;
        for (int k = 0; k < 3; ++k) gr[k] += R1 * S * u[k] + Rd * (gS[k] - l * S * u[k]);
        const double cuu = (R2 - 2.0 * l * R1 * inv + l * (l + 1.0) * Rd2) * S;
        const double cI = (R1 * inv - l * Rd2) * S;
        const double cx = R1 * inv - l * Rd2;
        static const int ii[6] = {0, 1, 2, 0, 0, 1}, jj[6] = {0, 1, 2, 1, 2, 2};
        for (int k = 0; k < 6; ++k) {
          const int i = ii[k], j = jj[k];
          const double uu = u[i] * u[j];
          const double id = i == j ? 1.0 : 0.0;
          H[static_cast<size_t>(k)] += cuu * uu + cI * (id - uu) + cx * (u[i] * gS[j] + gS[i] * u[j]) + Rd2 * hS[static_cast<size_t>(k)];
        }
      }
      P += n0 + 3 * n1 + (l >= 2 ? 6 * n2 : 0);
    }
  }

  // Taper from 7.5 to 8 A.
  if (d > kTaper) {
    const double x = (d - kTaper) * kTwoPi;
    const double w = (std::cos(x) + 1.0) * 0.5;
    if (Deriv) {
      const double w1 = -0.5 * kTwoPi * std::sin(x), w2 = -0.5 * kTwoPi * kTwoPi * std::cos(x);
      static const int ii[6] = {0, 1, 2, 0, 0, 1}, jj[6] = {0, 1, 2, 1, 2, 2};
      for (int k = 0; k < 6; ++k) {
        const int i = ii[k], j = jj[k];
        const double uu = u[i] * u[j], id = i == j ? 1.0 : 0.0;
        H[static_cast<size_t>(k)] = w * H[static_cast<size_t>(k)] + w2 * g * uu + w1 * inv * g * (id - uu) +
                                    w1 * (u[i] * gr[j] + gr[i] * u[j]);
      }
      for (int k = 0; k < 3; ++k) gr[k] = w * gr[k] + w1 * g * u[k];
    }
    g *= w;
  }
  out.rho += g;
  if (Deriv) {
    for (int k = 0; k < 3; ++k) out.grad[k] += gr[k];
    for (int k = 0; k < 6; ++k) out.hess[static_cast<size_t>(k)] += H[static_cast<size_t>(k)];
  }
}

// Adds the whole of one copy at r (no radius but the cut-off), its
// exponentials taken here.
template <bool Deriv>
inline void add_copy(const DensityModel& dm, const CopyDensity& c, const Vec3& r, DensityDerivs& out) {
  const Vec3 v{r[0] - c.pos[0], r[1] - c.pos[1], r[2] - c.pos[2]};
  const double d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (d2 >= kCut * kCut) return;
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  const Take tk = take_all(A, false);
  double E[kMaxExpo + kMaxOrder];
  arguments(A, tk, std::max(std::sqrt(d2), 0.000001), E);
  exp_in_place(E, arg_count(A, tk));
  add_copy_with<Deriv>(dm, c, v, d2, tk, E, out);
}

// The copies within reach of a point go in batches: their offsets and
// the arguments of all their exponentials first, then the exponentials in
// one call (vector lanes stay full), then the copies in their order.
struct CopyBatch {
  static constexpr int kCopies = 128, kArgs = 4096;
  int copy[kCopies];
  int first[kCopies];
  double d2[kCopies];
  Vec3 v[kCopies];
  Take take[kCopies];
  double E[kArgs];
  int n = 0, used = 0;
};

template <bool Deriv>
void flush(const DensityModel& dm, CopyBatch& b, DensityDerivs& out) {
  exp_in_place(b.E, b.used);
  for (int q = 0; q < b.n; ++q)
    add_copy_with<Deriv>(dm, dm.copies[static_cast<size_t>(b.copy[q])], b.v[q], b.d2[q], b.take[q], b.E + b.first[q], out);
  b.n = 0;
  b.used = 0;
}

// Takes one copy at offset v (squared length d2) into the batch.
template <bool Deriv>
inline void batch_copy_at(const DensityModel& dm, int q, const Vec3& v, double d2, CopyBatch& b, DensityDerivs& out) {
  const AtomDensity& A = dm.atoms[static_cast<size_t>(dm.copies[static_cast<size_t>(q)].atom)];
  if (d2 >= A.cut2) return;
  const Take tk = take_all(A);
  if (tk.nt == 0 && tk.lev == 0 && !tk.tab) return;
  const int ne = arg_count(A, tk);
  if (b.n == CopyBatch::kCopies || b.used + ne > CopyBatch::kArgs) flush<Deriv>(dm, b, out);
  b.copy[b.n] = q;
  b.first[b.n] = b.used;
  b.d2[b.n] = d2;
  b.v[b.n] = v;
  b.take[b.n] = tk;
  ++b.n;
  if (ne > 0) arguments(A, tk, std::max(std::sqrt(d2), 0.000001), b.E + b.used);
  b.used += ne;
}

template <bool Deriv>
inline void batch_copy(const DensityModel& dm, int q, const Vec3& r, CopyBatch& b, DensityDerivs& out) {
  const CopyDensity& c = dm.copies[static_cast<size_t>(q)];
  const Vec3 v{r[0] - c.pos[0], r[1] - c.pos[1], r[2] - c.pos[2]};
  const double d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  batch_copy_at<Deriv>(dm, q, v, d2, b, out);
}

// The copies that may reach a point: those within reach plus a margin of
// the point where a thread last walked the bins serve its next points
// until one lies the margin away. The bins are walked in one order and
// each copy tested against its own reach, so the copies of a point and the
// order of their sum never depend on which point came before.
constexpr double kMargin = kMarginBins;
struct Near {
  unsigned long serial = 0;
  Vec3 centre{};
  size_t n = 0;
  std::vector<int> idx;
  std::vector<double> x, y, z, cut2;
  std::vector<double> d2;  // scratch of one point
};

Near& near_copies(const DensityModel& dm, const Vec3& r) {
  thread_local Near near;
  const double cx = r[0] - near.centre[0], cy = r[1] - near.centre[1], cz = r[2] - near.centre[2];
  if (near.serial == dm.serial && cx * cx + cy * cy + cz * cz <= kMargin * kMargin) return near;
  if (near.serial != dm.serial) {
    const size_t m = dm.copies.size();
    for (auto* v : {&near.x, &near.y, &near.z, &near.cut2, &near.d2}) v->resize(m);
    near.idx.resize(m);
  }
  near.serial = dm.serial;
  near.centre = r;
  size_t n = 0;
  const double R = dm.reach + kMargin, R2 = R * R;
  const double B = DensityModel::kBin;
  // Rows of bins along x: those whose slab of y and z comes within R, and
  // in each only the bins the sphere of radius R meets.
  auto gap = [&](int k, int b) {
    const double lo = dm.bin0[k] + b * B, hi = lo + B;
    return r[k] < lo ? lo - r[k] : r[k] > hi ? r[k] - hi : 0.0;
  };
  const int z0 = std::max(0, static_cast<int>(std::floor((r[2] - R - dm.bin0[2]) / B)));
  const int z1 = std::min(dm.nbin[2] - 1, static_cast<int>(std::floor((r[2] + R - dm.bin0[2]) / B)));
  const int y0 = std::max(0, static_cast<int>(std::floor((r[1] - R - dm.bin0[1]) / B)));
  const int y1 = std::min(dm.nbin[1] - 1, static_cast<int>(std::floor((r[1] + R - dm.bin0[1]) / B)));
  const double* X = dm.bx.data();
  const double* Y = dm.by.data();
  const double* Z = dm.bz.data();
  const double* C = dm.bcut2.data();
  const double* A = dm.bacut2.data();
  const int* I = dm.bin_items.data();
  int* oi = near.idx.data();
  double *ox = near.x.data(), *oy = near.y.data(), *oz = near.z.data(), *oc = near.cut2.data();
  for (int bz = z0; bz <= z1; ++bz) {
    const double gz = gap(2, bz);
    for (int by = y0; by <= y1; ++by) {
      const double gy = gap(1, by), rest = R2 - gy * gy - gz * gz;
      if (rest < 0.0) continue;
      const double w = std::sqrt(rest);
      const int x0 = std::max(0, static_cast<int>(std::floor((r[0] - w - dm.bin0[0]) / B)));
      const int x1 = std::min(dm.nbin[0] - 1, static_cast<int>(std::floor((r[0] + w - dm.bin0[0]) / B)));
      if (x1 < x0) continue;
      const size_t row = static_cast<size_t>(dm.nbin[0]) * (static_cast<size_t>(by) + static_cast<size_t>(dm.nbin[1]) * static_cast<size_t>(bz));
      const int q0 = dm.bin_start[row + static_cast<size_t>(x0)], q1 = dm.bin_start[row + static_cast<size_t>(x1) + 1];
      for (int q = q0; q < q1; ++q) {
        const double dx = r[0] - X[q], dy = r[1] - Y[q], dz = r[2] - Z[q];
        oi[n] = I[q];
        ox[n] = X[q];
        oy[n] = Y[q];
        oz[n] = Z[q];
        oc[n] = A[q];
        n += dx * dx + dy * dy + dz * dz < C[q] ? 1 : 0;
      }
    }
  }
  near.n = n;
  return near;
}

template <bool Deriv>
void sum_copies(const DensityModel& dm, const Vec3& r, const std::array<int, 3>& shift, DensityDerivs& out) {
  CopyBatch b;
  if (!dm.binned) {
    for (size_t q = 0; q < dm.copies.size(); ++q) batch_copy<Deriv>(dm, static_cast<int>(q), r, b, out);
    flush<Deriv>(dm, b, out);
    return;
  }
  Near& near = near_copies(dm, r);
  const size_t n = near.n;
  const double* X = near.x.data();
  const double* Y = near.y.data();
  const double* Z = near.z.data();
  double* D2 = near.d2.data();
  for (size_t k = 0; k < n; ++k) {
    const double dx = r[0] - X[k], dy = r[1] - Y[k], dz = r[2] - Z[k];
    D2[k] = dx * dx + dy * dy + dz * dz;
  }
  const double* C = near.cut2.data();
  for (size_t k = 0; k < n; ++k) {
    if (!(D2[k] < C[k])) continue;
    const int c = near.idx[k];
    if (dm.exclude) {
      const CopyDensity& x = dm.copies[static_cast<size_t>(c)];
      if (x.ref && x.home[0] + shift[0] == 0 && x.home[1] + shift[1] == 0 && x.home[2] + shift[2] == 0) continue;
    }
    batch_copy_at<Deriv>(dm, c, {r[0] - X[k], r[1] - Y[k], r[2] - Z[k]}, D2[k], b, out);
  }
  flush<Deriv>(dm, b, out);
}

}  // namespace

void eval_density(const DensityModel& dm, const Vec3& r, int order, DensityDerivs& out) {
  out = DensityDerivs();
  if (dm.parts.unit) {
    out.rho = 1.0;
    return;
  }
  if (dm.parts.zero) return;
  // The crystal's density is that of the point brought into the cell.
  Vec3 x = r;
  std::array<int, 3> m{};
  if (dm.periodic) {
    const Vec3 f = mat_vec(dm.Pinv, r);
    for (int k = 0; k < 3; ++k) m[static_cast<size_t>(k)] = static_cast<int>(std::floor(f[k] + dm.t0[k]));
    const Vec3 t = mat_vec(dm.P, {static_cast<double>(m[0]), static_cast<double>(m[1]), static_cast<double>(m[2])});
    x = {r[0] - t[0], r[1] - t[1], r[2] - t[2]};
  }
  if (order > 0)
    sum_copies<true>(dm, x, m, out);
  else
    sum_copies<false>(dm, x, m, out);
}

double eval_density_value(const DensityModel& dm, const Vec3& r) {
  DensityDerivs d;
  eval_density(dm, r, 0, d);
  return d.rho;
}

double eval_copy_density(const DensityModel& dm, size_t k, const Vec3& r) {
  if (dm.parts.unit) return 1.0;
  if (dm.parts.zero || k >= dm.copies.size()) return 0.0;
  DensityDerivs d;
  add_copy<false>(dm, dm.copies[k], r, d);
  return d.rho;
}

size_t copy_levels(const DensityModel& dm, size_t k) {
  if (dm.parts.unit || dm.parts.zero || k >= dm.copies.size()) return 0;
  return dm.atoms[static_cast<size_t>(dm.copies[k].atom)].levels.size();
}

void copy_radial(const DensityModel& dm, size_t k, double d, double& f, double* R) {
  const size_t nl = copy_levels(dm, k);
  f = 0.0;
  for (size_t i = 0; i < nl; ++i) R[i] = 0.0;
  if (dm.parts.unit || dm.parts.zero || k >= dm.copies.size() || d >= kCut) return;
  const AtomDensity& A = dm.atoms[static_cast<size_t>(dm.copies[k].atom)];
  const double dd = std::max(d, 0.000001);
  double E[kMaxExpo];
  const size_t ne = A.sph.expo.size();
  for (size_t i = 0; i < ne; ++i) E[i] = std::exp(-A.sph.expo[i] * dd);
  double dp[32];
  dp[0] = 1.0;
  for (int j = 1; j <= A.sph.pmax && j < 32; ++j) dp[j] = dp[j - 1] * dd;
  for (const auto& t : A.sph.terms) f += t.c * dp[t.p] * E[t.i] * E[t.j];
  for (size_t i = 0; i < nl; ++i) {
    const LevelRadial& lv = A.levels[i];
    double r = lv.c * std::exp(-lv.a * dd);
    for (int j = 0; j < lv.n; ++j) r *= dd;
    R[i] = r;
  }
  if (d > kTaper) {
    const double w = (std::cos((d - kTaper) * kTwoPi) + 1.0) * 0.5;
    f *= w;
    for (size_t i = 0; i < nl; ++i) R[i] *= w;
  }
}

void copy_angular(const DensityModel& dm, size_t k, const Vec3& u, double* S) {
  const size_t nl = copy_levels(dm, k);
  if (nl == 0) return;
  const CopyDensity& c = dm.copies[k];
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  std::array<std::array<double, 28>, kMaxOrder + 1> mono;
  monomials(u, dm.lmax, mono);
  const double* P = dm.pool.data() + c.poly;
  for (size_t i = 0; i < nl; ++i) {
    const int l = A.levels[i].l;
    const int n0 = nmono(l), n1 = nmono(l - 1), n2 = nmono(l - 2);
    S[i] = dotn(P, mono[static_cast<size_t>(l)].data(), n0);
    P += n0 + 3 * n1 + (l >= 2 ? 6 * n2 : 0);
  }
}

}  // namespace vzerna
