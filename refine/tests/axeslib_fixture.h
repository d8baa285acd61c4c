// A model for the tests of the local-axes library built without the
// refinement program: a cell, symmetry cards, atoms placed in Cartesian or
// fractional coordinates, symmetry copies as extra entries, and the bond
// table that the covalent-radius criterion gives them (partners in the
// order heavier, richer environment, nearer first). Listing and check-file
// lines stay in memory.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/elements.h"
#include "Lib/matrix3.h"
#include "model/records.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "test_tools.h"

namespace zerna::axtest {

using V3 = std::array<double, 3>;

inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 mul(const V3& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
inline double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline V3 unit(const V3& a) { return mul(a, 1.0 / std::sqrt(dot(a, a))); }
inline double deg(double r) { return r * 180.0 / M_PI; }
inline double rad(double d) { return d * M_PI / 180.0; }

// Rotation matrix (rows) applied as rotate(R, v).
using M3 = std::array<V3, 3>;
inline V3 rotate(const M3& r, const V3& v) { return {dot(r[0], v), dot(r[1], v), dot(r[2], v)}; }

// A seeded rotation that every platform draws alike (raw 32-bit draws,
// scaled by hand): a random axis and angle.
inline M3 random_rotation(std::mt19937& g) {
  auto u = [&g] { return static_cast<double>(g()) / 4294967296.0; };
  const double z = 2.0 * u() - 1.0, phi = 2.0 * M_PI * u(), t = 2.0 * M_PI * u();
  const double s = std::sqrt(1.0 - z * z);
  const V3 k = {s * std::cos(phi), s * std::sin(phi), z};
  const double c = std::cos(t), sn = std::sin(t), v = 1.0 - c;
  return {V3{c + k[0] * k[0] * v, k[0] * k[1] * v - k[2] * sn, k[0] * k[2] * v + k[1] * sn},
          V3{k[1] * k[0] * v + k[2] * sn, c + k[1] * k[1] * v, k[1] * k[2] * v - k[0] * sn},
          V3{k[2] * k[0] * v - k[1] * sn, k[2] * k[1] * v + k[0] * sn, c + k[2] * k[2] * v}};
}

// A cell: the metric tensors and volume the library reads, and the
// orthogonalisation (a along x, b in the xy plane) that places atoms.
struct CellGeom {
  double o[3][3]{}, inv[3][3]{};
  CellModule cm;
  CellGeom(double a, double b, double c, double al, double be, double ga) {
    const double ca = std::cos(rad(al)), cb = std::cos(rad(be)), cg = std::cos(rad(ga)), sg = std::sin(rad(ga));
    const double v = std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    const double m[3][3] = {{a, b * cg, c * cb}, {0, b * sg, c * (ca - cb * cg) / sg}, {0, 0, c * v / sg}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) o[i][j] = m[i][j];
    inv[0][0] = 1 / o[0][0];
    inv[1][1] = 1 / o[1][1];
    inv[2][2] = 1 / o[2][2];
    inv[0][1] = -o[0][1] / (o[0][0] * o[1][1]);
    inv[1][2] = -o[1][2] / (o[1][1] * o[2][2]);
    inv[0][2] = (o[0][1] * o[1][2] - o[0][2] * o[1][1]) / (o[0][0] * o[1][1] * o[2][2]);
    const double g[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
    double flat[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        cm.GDIRECT[i][j] = static_cast<float>(g[i][j]);
        flat[i * 3 + j] = g[i][j];
      }
    double det = 0;
    zlib::minv(flat, 3, det);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) cm.GRECIP[i][j] = static_cast<float>(flat[i * 3 + j]);
    cm.VOLUME = static_cast<float>(a * b * c * v);
    cm.ABC = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
    cm.CELLPAR = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                  static_cast<float>(al), static_cast<float>(be), static_cast<float>(ga)};
  }
  V3 frac(const V3& x) const {
    V3 r{};
    for (int i = 0; i < 3; ++i) r[i] = inv[i][0] * x[0] + inv[i][1] * x[1] + inv[i][2] * x[2];
    return r;
  }
  V3 cart(const V3& f) const {
    V3 r{};
    for (int i = 0; i < 3; ++i) r[i] = o[i][0] * f[0] + o[i][1] * f[1] + o[i][2] * f[2];
    return r;
  }
};

// The triclinic cell most tests use.
inline CellGeom triclinic() { return CellGeom(9.3, 10.1, 11.7, 81.0, 97.0, 104.0); }

class Model {
 public:
  explicit Model(const CellGeom& cell = triclinic()) : geom(cell), cx(params, cell_, symm, sink, rec) {
    cell_ = geom.cm;
    // Cards: x,y,z and -x,-y,-z (codes "555.01" and "555.02").
    symm.NSYM = 2;
    symm.NLAT = 1;
    symm.NCENT = 1;
    symm.LATTICE = "P";
    symm.ROT_SYM[0] = Mat3f{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    symm.ROT_SYM[1] = Mat3f{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    cx.molec = &molec;
    cx.disorder = &disorder;
  }
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Atom at a Cartesian position (A); returns its number.
  int add(const std::string& name, const std::string& chem, const V3& cart) { return add_frac(name, chem, geom.frac(cart)); }
  int add_frac(const std::string& name, const std::string& chem, const V3& f) {
    AtomRec a;
    a.NAME = name;
    a.RESNAM = "MOL";
    a.NRES = 1;
    a.CHEM = chem;
    a.AXTYPE = " ZX";
    a.MLEVEL = 4;
    a.XYZ = {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2])};
    a.NUMAT = static_cast<int32_t>(params.ATOME.size()) + 1;
    params.ATOME.push_back(a);
    params.NATOM = a.NUMAT;
    disorder.IDISOR.push_back(0);
    disorder.DISOR.push_back(' ');
    return params.NATOM;
  }
  // A symmetry copy of an atom as an extra entry of the bond table (call
  // after the last atom); returns its entry number.
  int add_copy(int atom, const std::string& code) {
    copies.push_back({atom, code});
    return params.NATOM + static_cast<int>(copies.size());
  }

  // Bond table from the covalent radii: S - 0.5 <= d <= S + 0.3 (a virtual
  // atom accepts partners down to S - 1.0), 0.1 <= d <= 3.0; partners
  // ordered heavier first, then by environment key, then nearer first.
  void bond_all() {
    init_table();
    const int n = molec.natoms_ext;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (i != j && bonded(i, j)) link(i, j);
    sort_partners();
  }
  // A table with exactly the given bonds (pairs of entries).
  void bond_pairs(const std::vector<std::array<int, 2>>& pairs) {
    init_table();
    for (const auto& p : pairs) {
      link(p[0], p[1]);
      link(p[1], p[0]);
    }
    sort_partners();
  }

  AxesContext& ctx() { return cx; }
  // Moves atom `atom` to a Cartesian position.
  void place(int atom, const V3& cart) {
    const V3 f = geom.frac(cart);
    params.ATOME[static_cast<size_t>(atom - 1)].XYZ = {static_cast<float>(f[0]), static_cast<float>(f[1]),
                                                      static_cast<float>(f[2])};
  }
  // Turns atom `atom` about `vertex` (Cartesian) in the plane of `from` and
  // `towards` (unit vectors) until the angle other-vertex-atom that
  // angle_nowarn gives is exactly `target` (degrees, a float value): the
  // limits of the angle windows are then met exactly. False when no
  // position on the float grid gives it.
  bool angle_exactly(int atom, int vertex, int other, const V3& centre, const V3& from, const V3& towards,
                     double radius, float target) {
    auto at = [&](double t) {
      place(atom, axtest::add(centre, mul(axtest::add(mul(from, std::cos(t)), mul(towards, std::sin(t))), radius)));
      return angle_nowarn(cx, other, vertex, atom);
    };
    double lo = 0.0, hi = M_PI;
    const bool rising = at(hi) > at(lo);
    for (int it = 0; it < 80; ++it) {
      const double mid = 0.5 * (lo + hi);
      ((at(mid) < target) == rising ? lo : hi) = mid;
    }
    at(0.5 * (lo + hi));
    // Nudge two coordinates by float steps, nearest combinations first.
    auto& xyz = params.ATOME[static_cast<size_t>(atom - 1)].XYZ;
    const float x0 = xyz[0], y0 = xyz[1];
    auto step = [](float v, int n) {
      for (int s = 0; s < std::abs(n); ++s) v = std::nextafter(v, n > 0 ? 10.0f : -10.0f);
      return v;
    };
    for (int r = 0; r <= 40; ++r)
      for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
          if (std::max(std::abs(i), std::abs(j)) != r) continue;
          xyz[0] = step(x0, i);
          xyz[1] = step(y0, j);
          if (angle_nowarn(cx, other, vertex, atom) == target) return true;
        }
    xyz[0] = x0;
    xyz[1] = y0;
    return false;
  }
  int z(int atom) const { return zlib::zatomic(params.ATOME[static_cast<size_t>(atom - 1)].CHEM); }
  V3 cart_of(int entry) {
    Vec3f x{};
    entry_position(cx, entry, x);
    return geom.cart({x[0], x[1], x[2]});
  }

  CellGeom geom;
  Params params;
  CellModule cell_;
  SymmModule symm;
  Disorder disorder;
  Connectivity molec;
  AxesRecords rec;
  std::ostringstream listing, check;
  StreamSink sink{&listing, &check};
  AxesContext cx;
  std::vector<std::pair<int, std::string>> copies;

 private:
  void init_table() {
    const int n = params.NATOM + static_cast<int>(copies.size());
    const size_t m = static_cast<size_t>(n);
    molec = Connectivity{};
    molec.natoms_ext = n;
    molec.equiv.assign(m, 0);
    molec.ibcent.assign(m, std::string(8, ' '));
    for (auto* v : {&molec.bond, &molec.bonq_vir, &molec.bondchemz}) v->assign(m, BondSlots{});
    for (auto* v : {&molec.nbonds, &molec.nbond_h, &molec.nbond_c, &molec.nbond_o, &molec.nbond_n, &molec.nbond_q})
      v->assign(m, 0);
    molec.envatom.assign(m, std::string(20, ' '));
    for (int e = 1; e <= n; ++e) {
      const bool atom = e <= params.NATOM;
      molec.equiv[static_cast<size_t>(e - 1)] = atom ? e : copies[static_cast<size_t>(e - params.NATOM - 1)].first;
      std::string code = atom ? "55501" : copies[static_cast<size_t>(e - params.NATOM - 1)].second;
      code.resize(8, ' ');
      molec.ibcent[static_cast<size_t>(e - 1)] = code;
    }
  }
  int zof(int e) const { return z(molec.equiv[static_cast<size_t>(e - 1)]); }
  bool bonded(int i, int j) {
    const float d = dist_nowarn(cx, i, j);
    if (d < 0.1f || d > 3.0f) return false;
    auto r = [](int z) { return z >= 0 && z <= 103 ? zlib::mendelmodule.coval_radii[z] : 0.0f; };
    const float s = r(zof(i)) + r(zof(j));
    if (s == 0.0f) return false;
    float delta = d - s;
    if (delta > 0.3f) return false;
    if (zof(i) == 0) delta *= 0.5f;
    return delta >= -0.5f;
  }
  void link(int i, int j) {
    const size_t ii = static_cast<size_t>(i - 1);
    if (zof(j) == 0) {
      int& nq = molec.nbond_q[ii];
      if (nq < kMaxBonds) molec.bonq_vir[ii][static_cast<size_t>(nq++)] = j;
      return;
    }
    int& nb = molec.nbonds[ii];
    if (nb >= kMaxBonds) return;
    molec.bond[ii][static_cast<size_t>(nb++)] = j;
    const std::string& c = params.ATOME[static_cast<size_t>(molec.equiv[static_cast<size_t>(j - 1)] - 1)].CHEM;
    if (c == "H") ++molec.nbond_h[ii];
    if (c == "C") ++molec.nbond_c[ii];
    if (c == "N") ++molec.nbond_n[ii];
    if (c == "O") ++molec.nbond_o[ii];
  }
  void sort_partners() {
    const int n = molec.natoms_ext;
    for (int e = 1; e <= n; ++e) {
      std::vector<int> zs;
      for (int k = 1; k <= bond_count(molec, e); ++k) zs.push_back(zof(bond_partner(molec, e, k)));
      std::sort(zs.rbegin(), zs.rend());
      std::string key;
      for (int v : zs) key += (v < 10 ? "0" : "") + std::to_string(v);
      key.resize(20, ' ');
      molec.envatom[static_cast<size_t>(e - 1)] = key;
    }
    for (int e = 1; e <= n; ++e) {
      BondSlots& slots = molec.bond[static_cast<size_t>(e - 1)];
      std::vector<int> p(slots.begin(), slots.begin() + bond_count(molec, e));
      std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return dist_nowarn(cx, e, a) < dist_nowarn(cx, e, b); });
      std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return env_key(molec, a) > env_key(molec, b); });
      std::stable_sort(p.begin(), p.end(), [&](int a, int b) { return zof(a) > zof(b); });
      for (size_t k = 0; k < p.size(); ++k) {
        slots[k] = p[k];
        molec.bondchemz[static_cast<size_t>(e - 1)][k] = zof(p[k]);
      }
    }
  }
};

}  // namespace zerna::axtest
