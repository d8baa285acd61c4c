// The density evaluator: preparation of the radial terms, level functions
// and frame-turned multipole polynomials of a contributing list, and the
// kernel that sums them at a point with their first and second
// derivatives. Every Slater basis function costs one exponential per atom
// and point; the product terms of the radial densities are formed from
// those.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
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

void merge_terms(SphericalTerms& s) {
  std::map<std::tuple<int, int, int>, double> m;
  for (const auto& t : s.terms) m[{std::min(t.i, t.j), std::max(t.i, t.j), t.p}] += t.c;
  s.terms.clear();
  for (const auto& [k, c] : m)
    if (c != 0.0) s.terms.push_back({std::get<0>(k), std::get<1>(k), std::get<2>(k), c});
}

// Products d^p exp(-a_j d) one value evaluation of an atom may form.
constexpr size_t kMaxPairs = 512;

void value_layout(AtomDensity& ad) {
  std::map<std::array<int, 2>, int> index;
  std::vector<SphericalTerms::Term> t = ad.sph.terms;
  std::stable_sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.i < b.i; });
  for (const auto& x : t) {
    const std::array<int, 2> key{x.j, x.p};
    auto it = index.find(key);
    if (it == index.end()) {
      it = index.emplace(key, static_cast<int>(ad.pairs.size())).first;
      ad.pairs.push_back(key);
    }
    if (ad.group_i.empty() || ad.group_i.back() != x.i) {
      ad.group_i.push_back(x.i);
      ad.group_end.push_back(0);
    }
    ad.term_pair.push_back(it->second);
    ad.term_c.push_back(x.c);
    ad.group_end.back() = static_cast<int>(ad.term_c.size());
  }
  if (ad.pairs.size() > kMaxPairs) {
    ad.pairs.clear();
    ad.group_i.clear();
    ad.group_end.clear();
    ad.term_pair.clear();
    ad.term_c.clear();
  }
}

inline double dotn(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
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

void build_density_model(VZernaState& st, const ContribList& list, const Mat3& P, DensityModel& dm) {
  const Molecule& mol = st.params.dens_molecul;
  const auto& chem = st.atomtypemodule.chemicallist;
  const auto& shells = st.atomchem.shells;
  dm = DensityModel();
  dm.parts = type_parts(st.calcul_option.denstype);
  const TypeParts& tp = dm.parts;
  dm.atoms.assign(static_cast<size_t>(mol.natm), AtomDensity{});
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
    for (int l = 0; l < 4; ++l) {
      const size_t L = static_cast<size_t>(l);
      if (static_cast<size_t>(s) < shells.size()) {
        const RadialTerms& own = shells[static_cast<size_t>(s)][L];
        add_pairs(ad.sph, own, own.core, cs.zeta_l[L], 1.0, tp.core * w);
        if (!a.core_only) add_pairs(ad.sph, own, own.vale, cs.zeta_l[L], 1.0, tp.nval * cs.nval * w);
      }
      if (!a.core_only && static_cast<size_t>(v) < shells.size()) {
        const RadialTerms& val = shells[static_cast<size_t>(v)][L];
        add_pairs(ad.sph, val, val.vale, cv.zeta_l[L], kappa, tp.pval * a.pa[0] * kappa * kappa * kappa * w);
      }
    }
    if (a.core_only) {
      merge_terms(ad.sph);
      value_layout(ad);
      ad.expo_all = ad.sph.expo;
      continue;
    }
    // P00: kappa'^3 P00 R00(kappa' r) / (4 pi), with the species' P00 function.
    if (tp.kmin <= 1 && tp.kmax >= 1 && a.pa[1] != 0.0) {
      const double k0 = kp[0];
      const double f = a.pa[1] * k0 * k0 * k0 * kInvFourPi * w;
      if (cv.mono_wave) {
        add_p00_wave(ad.sph, cv, k0, f);
      } else {
        ExpoList el{ad.sph.expo};
        const int n = cv.nl_slater[0];
        ad.sph.terms.push_back({el.index(cv.alpha_slater[0] * k0), 0, n, f * cv.coef_slater[0] * std::pow(k0, n)});
        ad.sph.pmax = std::max(ad.sph.pmax, n);
      }
    }
    merge_terms(ad.sph);
    value_layout(ad);
    if (ad.sph.expo.size() > kMaxExpo || ad.sph.pmax >= 32)
      errorw(st, ia + 1, "TOO MANY RADIAL FUNCTIONS FOR ATOM ", fullatom(st, ia + 1));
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
    ad.expo_all = ad.sph.expo;
    ExpoList el{ad.expo_all};
    for (const LevelRadial& lv : ad.levels) ad.level_e.push_back(el.index(lv.a));
  }

  // Copies: the level polynomials turned into the calculation frame. A
  // direction w of the frame is P^-1 w in fractions, R^-1 P^-1 w for the
  // atom itself, and X.G.(that) along its local axis X.
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  Mat3 Pinv{};
  inverse_matrice3_3(st, P, Pinv);
  const auto& dloc = st.densitymodule.dloc;
  for (const AtomContrib& e : list) {
    const int ia = e.id_nato - 1;
    if (ia < 0 || ia >= mol.natm) continue;
    CopyDensity c;
    c.pos = e.atomuv;
    c.atom = ia;
    c.poly = dm.pool.size();
    const AtomDensity& ad = dm.atoms[static_cast<size_t>(ia)];
    if (!ad.levels.empty()) {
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
    }
    dm.copies.push_back(c);
  }

  // Bins of 4 A over the copies, when there are enough to pay.
  if (dm.copies.size() > 48) {
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const CopyDensity& c : dm.copies)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c.pos[k]);
        hi[k] = std::max(hi[k], c.pos[k]);
      }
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
    dm.binned = true;
  }
  // A new number for each model: what threads keep of an earlier one is
  // not used again.
  static std::atomic<unsigned long> serials{0};
  dm.serial = ++serials;
}

namespace {

// Arguments of the exponentials of one evaluation of atom A at distance
// dd (the first, of the exponent 0, is 0).
inline int expo_count(const AtomDensity& A) { return static_cast<int>(A.expo_all.size()); }
inline void expo_arguments(const AtomDensity& A, double dd, double* x) {
  const int n = expo_count(A);
  for (int i = 0; i < n; ++i) x[i] = -A.expo_all[static_cast<size_t>(i)] * dd;
}

// Adds the contribution of one copy, at offset v (squared length d2, below
// the cut-off) from it, given the exponentials E of its exponents.
template <bool Deriv>
inline void add_copy_with(const DensityModel& dm, const CopyDensity& c, const Vec3& v, double d2, const double* E,
                          DensityDerivs& out) {
  const double d = std::sqrt(d2);
  const double dd = std::max(d, 0.000001);
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  Vec3 u{0.0, 0.0, 0.0};
  if (d > 0.0) u = {v[0] / d, v[1] / d, v[2] / d};

  // Spherical part f(d) and its derivatives.
  double dp[32];
  dp[0] = 1.0;
  for (int k = 1; k <= A.sph.pmax && k < 32; ++k) dp[k] = dp[k - 1] * dd;
  const double inv = 1.0 / dd;
  double f = 0.0, f1 = 0.0, f2 = 0.0;
  if (!Deriv && !A.pairs.empty()) {
    // Each product once, then each group's sum times its exponential.
    double Q[kMaxPairs];
    const size_t np = A.pairs.size();
    for (size_t m = 0; m < np; ++m) Q[m] = dp[A.pairs[m][1]] * E[A.pairs[m][0]];
    const double* tc = A.term_c.data();
    const int* tp = A.term_pair.data();
    int t = 0;
    for (size_t g = 0; g < A.group_i.size(); ++g) {
      double sg = 0.0;
      for (const int e = A.group_end[g]; t < e; ++t) sg += tc[t] * Q[tp[t]];
      f += E[A.group_i[g]] * sg;
    }
  } else {
    for (const auto& t : A.sph.terms) {
      const double T = t.c * dp[t.p] * E[t.i] * E[t.j];
      f += T;
      if (Deriv) {
        const double q = t.p * inv - (A.sph.expo[static_cast<size_t>(t.i)] + A.sph.expo[static_cast<size_t>(t.j)]);
        f1 += T * q;
        f2 += T * (q * q - t.p * inv * inv);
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
  if (!A.levels.empty()) {
    std::array<std::array<double, 28>, kMaxOrder + 1> mono;
    monomials(u, dm.lmax, mono);
    const double* P = dm.pool.data() + c.poly;
    for (size_t iv = 0; iv < A.levels.size(); ++iv) {
      const LevelRadial& lv = A.levels[iv];
      const int l = lv.l;
      const int n0 = nmono(l), n1 = nmono(l - 1), n2 = nmono(l - 2);
      double R = lv.c * E[A.level_e[iv]];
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

// Adds one copy at r, its exponentials taken here.
template <bool Deriv>
inline void add_copy(const DensityModel& dm, const CopyDensity& c, const Vec3& r, DensityDerivs& out) {
  const Vec3 v{r[0] - c.pos[0], r[1] - c.pos[1], r[2] - c.pos[2]};
  const double d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (d2 >= kCut * kCut) return;
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  double E[kMaxExpo + kMaxOrder];
  expo_arguments(A, std::max(std::sqrt(d2), 0.000001), E);
  exp_in_place(E, expo_count(A));
  add_copy_with<Deriv>(dm, c, v, d2, E, out);
}

// The copies within the cut-off of a point go in batches: their offsets and
// the arguments of all their exponentials first, then the exponentials in
// one call (vector lanes stay full), then the copies in their order.
struct CopyBatch {
  static constexpr int kCopies = 128, kArgs = 4096;
  int copy[kCopies];
  int first[kCopies];
  double d2[kCopies];
  Vec3 v[kCopies];
  double E[kArgs];
  int n = 0, used = 0;
};

template <bool Deriv>
void flush(const DensityModel& dm, CopyBatch& b, DensityDerivs& out) {
  exp_in_place(b.E, b.used);
  for (int q = 0; q < b.n; ++q)
    add_copy_with<Deriv>(dm, dm.copies[static_cast<size_t>(b.copy[q])], b.v[q], b.d2[q], b.E + b.first[q], out);
  b.n = 0;
  b.used = 0;
}

template <bool Deriv>
inline void batch_copy(const DensityModel& dm, int q, const Vec3& r, CopyBatch& b, DensityDerivs& out) {
  const CopyDensity& c = dm.copies[static_cast<size_t>(q)];
  const Vec3 v{r[0] - c.pos[0], r[1] - c.pos[1], r[2] - c.pos[2]};
  const double d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (d2 >= kCut * kCut) return;
  const AtomDensity& A = dm.atoms[static_cast<size_t>(c.atom)];
  const int ne = expo_count(A);
  if (b.n == CopyBatch::kCopies || b.used + ne > CopyBatch::kArgs) flush<Deriv>(dm, b, out);
  b.copy[b.n] = q;
  b.first[b.n] = b.used;
  b.d2[b.n] = d2;
  b.v[b.n] = v;
  ++b.n;
  expo_arguments(A, std::max(std::sqrt(d2), 0.000001), b.E + b.used);
  b.used += ne;
}

template <bool Deriv>
void sum_copies(const DensityModel& dm, const Vec3& r, DensityDerivs& out) {
  CopyBatch b;
  if (!dm.binned) {
    for (size_t q = 0; q < dm.copies.size(); ++q) batch_copy<Deriv>(dm, static_cast<int>(q), r, b, out);
    flush<Deriv>(dm, b, out);
    return;
  }
  // Points come in clusters (the parts of a cell, the steps of a path):
  // the copies within the cut-off plus a margin of the point where a
  // thread last walked the bins serve its next points until one lies the
  // margin away. They keep the walk's order, so the sums do not change.
  struct Near {
    unsigned long serial = 0;
    Vec3 centre{};
    std::vector<int> copies;
  };
  constexpr double kMargin = 0.3, kReach = kCut + kMargin;
  thread_local Near near;
  const double cx = r[0] - near.centre[0], cy = r[1] - near.centre[1], cz = r[2] - near.centre[2];
  if (near.serial != dm.serial || !(cx * cx + cy * cy + cz * cz <= kMargin * kMargin)) {
    near.serial = dm.serial;
    near.centre = r;
    near.copies.clear();
    int lo[3], hi[3];
    bool none = false;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::max(0, static_cast<int>(std::floor((r[k] - kReach - dm.bin0[k]) / DensityModel::kBin)));
      hi[k] = std::min(dm.nbin[static_cast<size_t>(k)] - 1, static_cast<int>(std::floor((r[k] + kReach - dm.bin0[k]) / DensityModel::kBin)));
      none = none || hi[k] < lo[k];
    }
    if (!none)
      for (int bz = lo[2]; bz <= hi[2]; ++bz)
        for (int by = lo[1]; by <= hi[1]; ++by)
          for (int bx = lo[0]; bx <= hi[0]; ++bx) {
            const size_t bin = static_cast<size_t>(bx) + static_cast<size_t>(dm.nbin[0]) * (static_cast<size_t>(by) + static_cast<size_t>(dm.nbin[1]) * static_cast<size_t>(bz));
            for (int q = dm.bin_start[bin]; q < dm.bin_start[bin + 1]; ++q) {
              const int c = dm.bin_items[static_cast<size_t>(q)];
              const Vec3& p = dm.copies[static_cast<size_t>(c)].pos;
              const double dx = r[0] - p[0], dy = r[1] - p[1], dz = r[2] - p[2];
              if (dx * dx + dy * dy + dz * dz < kReach * kReach) near.copies.push_back(c);
            }
          }
  }
  for (const int c : near.copies) batch_copy<Deriv>(dm, c, r, b, out);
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
  if (order > 0)
    sum_copies<true>(dm, r, out);
  else
    sum_copies<false>(dm, r, out);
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
