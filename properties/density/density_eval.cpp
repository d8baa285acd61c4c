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
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/run_threads.h"
#include "properties/core/vtext.h"
#include "properties/density/density_layout.h"
#include "properties/density/density_model.h"
#include "properties/density/derivatives.h"
#include "properties/density/exp_array.h"
#include "properties/density/harmonics.h"
#include "properties/grids/grid_records.h"
#include "properties/model/cell.h"
#include "properties/model/molecule.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

using namespace density_layout;

constexpr double kInvFourPi = 0.07957747154594767;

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

// Models of more atoms than this evaluate their spherical terms instead.
constexpr int kTabAtoms = 2048;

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

// A level polynomial S as the copies hold it: S, its three first
// derivatives, then (from degree 2) its six second derivatives xx yy zz
// xy xz yz.
void append_level_polynomials(const HomPoly& S, std::vector<double>& pool) {
  auto push = [&](const HomPoly& h) {
    for (int m = 0; m < nmono(h.l); ++m) pool.push_back(h.c[static_cast<size_t>(m)]);
  };
  push(S);
  const HomPoly dx = derivative(S, 0), dy = derivative(S, 1), dz = derivative(S, 2);
  push(dx);
  push(dy);
  push(dz);
  if (S.l >= 2) {
    push(derivative(dx, 0));
    push(derivative(dy, 1));
    push(derivative(dz, 2));
    push(derivative(dx, 1));
    push(derivative(dx, 2));
    push(derivative(dy, 2));
  }
}

// Copies of an atom that a site's stabiliser puts on one another: a copy
// within 1e-6 A of an earlier copy of its atom whose frame-turned level
// polynomials are the same (within 1e-10 of their largest coefficient)
// adds its weight to that copy. Multipoles that break the site's symmetry
// turn into other polynomials, and those copies all stay.
void merge_coincident(const DensityModel& dm, std::vector<CopyDensity>& c) {
  constexpr double kSame = 1e-6, kCellEdge = 1e-4;
  auto same = [&](const CopyDensity& a, const CopyDensity& b) {
    if (a.atom != b.atom || a.ell >= 0 || b.ell >= 0 || a.ref != b.ref || a.home != b.home) return false;
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) d2 += (a.pos[k] - b.pos[k]) * (a.pos[k] - b.pos[k]);
    if (d2 > kSame * kSame) return false;
    const size_t n = dm.atoms[static_cast<size_t>(a.atom)].lpool.size();
    const double* p = dm.pool.data() + a.poly;
    const double* q = dm.pool.data() + b.poly;
    double big = 0.0;
    for (size_t i = 0; i < n; ++i) big = std::max(big, std::fabs(p[i]));
    for (size_t i = 0; i < n; ++i)
      if (std::fabs(p[i] - q[i]) > 1e-10 * big) return false;
    return true;
  };
  // Kept copies by atom and cell of 1e-4 A; a match lies in a neighbouring cell.
  std::map<std::array<long long, 4>, std::vector<size_t>> kept;
  for (size_t q = 0; q < c.size(); ++q) {
    std::array<long long, 4> key{c[q].atom, 0, 0, 0};
    for (int k = 0; k < 3; ++k) key[static_cast<size_t>(k) + 1] = static_cast<long long>(std::floor(c[q].pos[k] / kCellEdge));
    bool merged = false;
    for (int n = 0; n < 27 && !merged; ++n) {
      const std::array<long long, 4> near{key[0], key[1] + n % 3 - 1, key[2] + n / 3 % 3 - 1, key[3] + n / 9 - 1};
      const auto it = kept.find(near);
      if (it == kept.end()) continue;
      for (const size_t r : it->second)
        if (same(c[r], c[q])) {
          c[r].weight += c[q].weight;
          c[q].weight = 0.0;
          merged = true;
          break;
        }
    }
    if (!merged) kept[key].push_back(q);
  }
}

// Bins of the copies: the edge starts at kBinEdge and grows until the lists
// fit in kMaxBinItems entries and the box in kMaxBins bins. A copy whose
// reach is r enters about 4/3 pi (r + sqrt(3)/2 edge)^3 / edge^3 lists.
constexpr double kBinEdge = 1.5;
constexpr double kMaxBinItems = 1 << 22, kMaxBins = 1 << 24;

void bin_copies_of(const VZernaState& st, DensityModel& dm) {
  const size_t n = dm.copies.size();
  Vec3 lo{0.0, 0.0, 0.0}, hi{0.0, 0.0, 0.0};
  for (size_t q = 0; q < n; ++q) {
    const CopyDensity& c = dm.copies[q];
    for (int k = 0; k < 3; ++k) {
      lo[k] = q == 0 ? c.pos[k] : std::min(lo[k], c.pos[k]);
      hi[k] = q == 0 ? c.pos[k] : std::max(hi[k], c.pos[k]);
    }
  }
  // Reaches a little wider than the atoms': a bin that a copy only touches
  // lists it too.
  std::vector<double> reach(dm.atoms.size());
  double R = 0.0;
  for (size_t a = 0; a < reach.size(); ++a) {
    const double r = std::sqrt(dm.atoms[a].cut2);
    reach[a] = r > 0.0 ? r * (1.0 + 1e-12) + 1e-9 : 0.0;
    R = std::max(R, reach[a]);
  }
  for (int k = 0; k < 3; ++k) {
    lo[k] -= R + 1e-6;
    hi[k] += R + 1e-6;
  }
  double edge = kBinEdge;
  for (;;) {
    double items = 0.0, bins = 1.0;
    for (size_t q = 0; q < n; ++q) {
      const double r = reach[static_cast<size_t>(dm.copies[q].atom)];
      if (r > 0.0) items += 4.19 * std::pow(r / edge + 0.87, 3);
    }
    for (int k = 0; k < 3; ++k) bins *= std::floor((hi[k] - lo[k]) / edge) + 1.0;
    if (items <= kMaxBinItems && bins <= kMaxBins) break;
    edge *= 1.25;
  }
  dm.bin = edge;
  dm.bin0 = lo;
  for (int k = 0; k < 3; ++k) dm.nbin[static_cast<size_t>(k)] = static_cast<int>((hi[k] - lo[k]) / edge) + 1;
  const size_t nx = static_cast<size_t>(dm.nbin[0]), ny = static_cast<size_t>(dm.nbin[1]);
  const size_t nb = nx * ny * static_cast<size_t>(dm.nbin[2]);
  // The copies by atom, in list order within an atom.
  std::vector<int> order(n);
  for (size_t q = 0; q < n; ++q) order[q] = static_cast<int>(q);
  order.erase(std::remove_if(order.begin(), order.end(), [&](int q) { return dm.copies[static_cast<size_t>(q)].weight == 0.0; }),
              order.end());
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return dm.copies[static_cast<size_t>(x)].atom < dm.copies[static_cast<size_t>(y)].atom;
  });
  auto first = [&](int k, double x) { return std::max(0, static_cast<int>(std::floor((x - dm.bin0[k]) / edge))); };
  auto last = [&](int k, double x) {
    return std::min(dm.nbin[static_cast<size_t>(k)] - 1, static_cast<int>(std::floor((x - dm.bin0[k]) / edge)));
  };
  // The layers of bins each copy's reach meets (none for no reach).
  std::vector<std::array<int, 2>> layers(n, {0, -1});
  for (size_t q = 0; q < n; ++q) {
    const double r = reach[static_cast<size_t>(dm.copies[q].atom)];
    if (r > 0.0) layers[q] = {first(2, dm.copies[q].pos[2] - r), last(2, dm.copies[q].pos[2] + r)};
  }
  // Calls add(bin) for each bin of layer bz that the copy's reach meets:
  // the rows of bins it meets, in each row the run of bins within reach.
  auto each_bin = [&](size_t q, int bz, auto&& add) {
    if (bz < layers[q][0] || bz > layers[q][1]) return;
    const double r = reach[static_cast<size_t>(dm.copies[q].atom)];
    const Vec3& p = dm.copies[q].pos;
    auto gap = [&](int k, int b) {
      const double a = dm.bin0[k] + b * edge, z = a + edge;
      return p[k] < a ? a - p[k] : p[k] > z ? p[k] - z : 0.0;
    };
    const double gz = gap(2, bz);
    for (int by = first(1, p[1] - r); by <= last(1, p[1] + r); ++by) {
      const double gy = gap(1, by), rest = r * r - gy * gy - gz * gz;
      if (rest < 0.0) continue;
      const double w = std::sqrt(rest);
      const size_t row = nx * (static_cast<size_t>(by) + ny * static_cast<size_t>(bz));
      for (int bx = first(0, p[0] - w); bx <= last(0, p[0] + w); ++bx) add(row + static_cast<size_t>(bx));
    }
  };
  // A layer of bins is a run of bin numbers: the layers are counted and
  // filled on the threads, each bin's list in the order of the copies
  // whatever the threads.
  std::vector<int> count(nb + 1, 0);
  run_parallel(st, dm.nbin[2], [&](int bz, int) {
    for (const int q : order) each_bin(static_cast<size_t>(q), bz, [&](size_t b) { ++count[b + 1]; });
  });
  for (size_t b = 0; b < nb; ++b) count[b + 1] += count[b];
  const size_t ni = static_cast<size_t>(count[nb]);
  dm.bin_items.resize(ni);
  dm.ix.resize(ni);
  dm.iy.resize(ni);
  dm.iz.resize(ni);
  std::vector<int> fill(count.begin(), count.end() - 1);
  // The lists, then the positions in their order: a layer's entries are a
  // run of entries too, written in sequence.
  const size_t layer = nx * ny;
  run_parallel(st, dm.nbin[2], [&](int bz, int) {
    for (const int q : order)
      each_bin(static_cast<size_t>(q), bz, [&](size_t b) { dm.bin_items[static_cast<size_t>(fill[b]++)] = q; });
    const auto from = static_cast<size_t>(count[layer * static_cast<size_t>(bz)]);
    const auto to = static_cast<size_t>(count[layer * (static_cast<size_t>(bz) + 1)]);
    for (size_t i = from; i < to; ++i) {
      const Vec3& p = dm.copies[static_cast<size_t>(dm.bin_items[i])].pos;
      dm.ix[i] = p[0];
      dm.iy[i] = p[1];
      dm.iz[i] = p[2];
    }
  });
  dm.bin_start = std::move(count);
  // Each bin's runs, a layer at a time on the threads: counted, then
  // written from their layer's first run on.
  const std::vector<int>& start = dm.bin_start;
  auto atom_at = [&dm](int i) { return dm.copies[static_cast<size_t>(dm.bin_items[static_cast<size_t>(i)])].atom; };
  auto opens_run = [&](size_t b, int i) { return i == start[b] || atom_at(i) != atom_at(i - 1); };
  dm.run_start.assign(nb + 1, 0);
  std::vector<int> layer_first(static_cast<size_t>(dm.nbin[2]) + 1, 0);
  run_parallel(st, dm.nbin[2], [&](int bz, int) {
    int runs = 0;
    for (size_t b = layer * static_cast<size_t>(bz); b < layer * (static_cast<size_t>(bz) + 1); ++b) {
      for (int i = start[b]; i < start[b + 1]; ++i) runs += opens_run(b, i) ? 1 : 0;
      dm.run_start[b + 1] = runs;
    }
    layer_first[static_cast<size_t>(bz) + 1] = runs;
  });
  for (size_t z = 0; z + 1 < layer_first.size(); ++z) layer_first[z + 1] += layer_first[z];
  dm.run_atom.assign(static_cast<size_t>(layer_first.back()), 0);
  dm.run_end.assign(static_cast<size_t>(layer_first.back()), 0);
  run_parallel(st, dm.nbin[2], [&](int bz, int) {
    const int offset = layer_first[static_cast<size_t>(bz)];
    size_t j = static_cast<size_t>(offset);
    for (size_t b = layer * static_cast<size_t>(bz); b < layer * (static_cast<size_t>(bz) + 1); ++b) {
      for (int i = start[b]; i < start[b + 1]; ++i) {
        if (opens_run(b, i)) {
          dm.run_atom[j] = atom_at(i);
          dm.run_end[j++] = i;
        }
        ++dm.run_end[j - 1];
      }
      dm.run_start[b + 1] += offset;
    }
  });
  dm.binned = true;
}

}  // namespace

double occupancy_weight(const AtomType& a) { return a.occ / site_multiplicity(a); }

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

double valence_mean_r2(const VZernaState& st, int v) {
  const auto& chem = st.atomtypemodule.chemicallist;
  const auto& shells = st.atomchem.shells;
  if (v < 0 || static_cast<size_t>(v) >= chem.size() || static_cast<size_t>(v) >= shells.size()) return 0.0;
  SphericalTerms t;
  t.expo = {0.0};
  for (size_t l = 0; l < 4; ++l) {
    const RadialTerms& val = shells[static_cast<size_t>(v)][l];
    add_pairs(t, val, val.vale, chem[static_cast<size_t>(v)].zeta_l[l], 1.0, 1.0);
  }
  // int 4 pi d^(p+4) exp(-a d) dd = 4 pi (p+4)! / a^(p+5) for each term.
  double r2 = 0.0;
  for (const auto& x : t.terms) {
    const double a = t.expo[static_cast<size_t>(x.i)] + t.expo[static_cast<size_t>(x.j)];
    double fact = 1.0;
    for (int k = 2; k <= x.p + 4; ++k) fact *= k;
    r2 += 4.0 * 3.141592653589793 * x.c * fact / std::pow(a, x.p + 5);
  }
  return r2;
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
  std::map<std::array<double, 7>, double> radii;
  // The atoms' reaches, their layouts (the spherical tables) made on the
  // threads once every atom is known; -1 where an atom has none.
  std::vector<double> layout_reach(dm.atoms.size(), -1.0);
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
    // An elliptical set: the valence shell is not spherical and has terms
    // of its own, taken at |K x| (ad.ell).
    const bool ell = kset && mol.kappa[static_cast<size_t>(a.nfk - 1)].ell && !a.core_only;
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
        if (!a.core_only && !ell && static_cast<size_t>(v) < shells.size()) {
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
      const std::array<double, 7> key{static_cast<double>(s), static_cast<double>(v), kappa, kp[0],
                                      a.core_only ? 1.0 : 0.0, a.pa[1] != 0.0 ? 1.0 : 0.0, ell ? 1.0 : 0.0};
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
    if (ell) {
      // |det K| Pval rho(|A K x|), rho the species' valence density.
      const KappaType& kt = mol.kappa[static_cast<size_t>(a.nfk - 1)];
      const Mat3 K = kappa_tensor(kt);
      auto shell = [&](double f) {
        SphericalTerms t;
        t.expo = {0.0};
        if (static_cast<size_t>(v) < shells.size())
          for (int l = 0; l < 4; ++l) {
            const RadialTerms& val = shells[static_cast<size_t>(v)][static_cast<size_t>(l)];
            add_pairs(t, val, val.vale, cv.zeta_l[static_cast<size_t>(l)], 1.0, f);
          }
        std::vector<int> g(t.terms.size(), 0);
        merge_terms(t, g);
        return t;
      };
      ad.ell = shell(tp.pval * a.pa[0] * std::fabs(det3(K)) * w);
      if (ad.ell.expo.size() > kMaxExpo || ad.ell.pmax >= 32)
        errorw(st, ia + 1, "TOO MANY RADIAL FUNCTIONS FOR ATOM ", fullatom(st, ia + 1));
      // Its reach whatever the density type keeps of it, as for the
      // other functions of the atom.
      const SphericalTerms unit = shell(1.0);
      const std::vector<int> g(unit.terms.size(), 0);
      // A point at v from the atom is at |B v| >= |v| / |B^-1| in the shell,
      // B^-1 = A K^-1 A^-1 in the Cartesian frame; |B^-1| its largest
      // singular value.
      Mat3 Ki{};
      inverse_matrice3_3(st, K, Ki);
      const Mat3 Bi = mat_mul(mat_mul(mol.fract2orth, Ki), mol.orth2fract);
      Hessian N{}, E{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) N[i][j] = Bi[0][i] * Bi[0][j] + Bi[1][i] * Bi[1][j] + Bi[2][i] * Bi[2][j];
      std::array<double, 3> lam{};
      eigenval(N, E, lam);
      const double stretch = std::sqrt(std::max(lam[0], 0.0));
      if (!unit.terms.empty()) reach = std::max(reach, std::min(kCut, group_radius(unit, g, 0) * stretch));
      ad.ellk = mat_mul(mol.fract2orth, K);
    }
    if (a.core_only) {
      layout_reach[static_cast<size_t>(ia)] = reach;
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
    layout_reach[static_cast<size_t>(ia)] = reach;
  }
  run_parallel(st, static_cast<int>(dm.atoms.size()), [&](int ia, int) {
    const double reach = layout_reach[static_cast<size_t>(ia)];
    if (reach >= 0.0) eval_layout(dm.atoms[static_cast<size_t>(ia)], reach, mol.natm <= kTabAtoms);
  });

  // Copies: the level polynomials turned into the calculation frame. A
  // direction w of the frame is P^-1 w in fractions, R^-1 P^-1 w for the
  // atom itself, and X.G.(that) along its local axis X.
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  Mat3 Pinv{};
  inverse_matrice3_3(st, P, Pinv);
  const auto& dloc = st.densitymodule.dloc;
  // Each atom's level polynomials in its own frame, then per copy (or
  // crystal copy of the cell) turned into the calculation frame.
  for (AtomDensity& ad : dm.atoms) {
    ad.lpool.clear();
    for (size_t q = 0; q < ad.levels.size(); ++q) {
      HomPoly loc;
      loc.l = ad.levels[q].l;
      loc.c = ad.local[q];
      append_level_polynomials(loc, ad.lpool);
    }
    ad.lanes = (ad.tab.size() > 0 || ad.et.empty()) && ad.ell.terms.empty();
  }
  struct Polys {
    size_t poly, frame;
  };
  auto polynomials = [&](const AtomContrib& e, int ia) {
    const Polys at{dm.pool.size(), dm.frames.size()};
    const AtomDensity& ad = dm.atoms[static_cast<size_t>(ia)];
    if (ad.levels.empty()) return at;
    const Mat3 M = copy_frame_matrix(st, e, dloc[static_cast<size_t>(ia)], G, Pinv);
    dm.frames.push_back(M);
    for (size_t q = 0; q < ad.levels.size(); ++q) {
      HomPoly loc;
      loc.l = ad.levels[q].l;
      loc.c = ad.local[q];
      append_level_polynomials(transform(loc, M), dm.pool);
    }
    return at;
  };
  // The matrix B of a copy of an elliptical set's atom: the offset v of a
  // point from the copy is x = R^-1 P^-1 v in the atom's fractions, at
  // A K x in the valence shell.
  auto ell_frame = [&](const AtomContrib& e, int ia) {
    const AtomDensity& ad = dm.atoms[static_cast<size_t>(ia)];
    if (ad.ell.terms.empty()) return -1;
    Mat3 Rinv{};
    inverse_matrice3_3(st, e.id_rot, Rinv);
    dm.ell_frames.push_back(mat_mul(mat_mul(ad.ellk, Rinv), Pinv));
    return static_cast<int>(dm.ell_frames.size()) - 1;
  };
  for (const AtomDensity& ad : dm.atoms) dm.reach = std::max(dm.reach, std::sqrt(ad.cut2));
  if (scope == CopyScope::list) {
    for (const AtomContrib& e : list) {
      const int ia = e.id_nato - 1;
      if (ia < 0 || ia >= mol.natm) continue;
      CopyDensity c;
      c.pos = e.atomuv;
      c.atom = ia;
      const Polys at = polynomials(e, ia);
      c.poly = at.poly;
      c.frame = at.frame;
      c.ell = ell_frame(e, ia);
      dm.copies.push_back(c);
    }
    merge_coincident(dm, dm.copies);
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
      Polys polys;
      bool ident;
      std::array<int, 3> base;
      int ell;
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
      CellAtom c{ia, {}, polynomials(e, ia), ident, {}, ell_frame(e, ia)};
      for (int i = 0; i < 3; ++i) {
        c.f0[i] = f[i] - std::floor(f[i]);
        c.base[static_cast<size_t>(i)] = static_cast<int>(std::floor(x[i]));
      }
      cell.push_back(c);
    }
    std::vector<CopyDensity> at(cell.size());
    for (size_t k = 0; k < cell.size(); ++k) {
      at[k].pos = mat_vec(P, cell[k].f0);
      at[k].atom = cell[k].atom;
      at[k].poly = cell[k].polys.poly;
      at[k].ref = dm.exclude && cell[k].ident;
      at[k].ell = cell[k].ell;
    }
    merge_coincident(dm, at);
    for (size_t k = 0; k < cell.size(); ++k) {
      const CellAtom& c = cell[k];
      if (at[k].weight == 0.0) continue;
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
            d.poly = c.polys.poly;
            d.frame = c.polys.frame;
            d.ref = dm.exclude && c.ident;
            d.ell = c.ell;
            d.home = {n0 - c.base[0], n1 - c.base[1], n2 - c.base[2]};
            d.weight = at[k].weight;
            dm.copies.push_back(d);
          }
    }
  }

  // Bins over the copies, when there are enough to pay.
  if (dm.copies.size() > 48 || dm.periodic) bin_copies_of(st, dm);
  // A new number for each model: what callers keep of an earlier one is
  // not used again.
  static std::atomic<unsigned long> serials{0};
  dm.serial = ++serials;
}

bool copy_splits(const DensityModel& dm, size_t k) { return k >= dm.copies.size() || dm.copies[k].ell < 0; }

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
