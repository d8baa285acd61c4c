// The envelope pieces of the van der Waals masks: bonds of the molecule,
// flattened surfaces beyond polar hydrogens and around oxygens with their
// lone-pair cylinders, the hollowed interior, the molecular envelope
// reached by random probes, and the model surfaces of an isolated hydrogen
// and an isolated oxygen centred in the grid.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <unordered_map>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/graph.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/maps/vdw_mask.h"
#include "properties/potential/vdw.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Reshapes a scalar field on the current grid around polar hydrogens and oxygens, hollows it, or
// replaces it by an envelope or a model atom. The surf_flat and surf_cyl functions take two grids
// made beforehand: the atomic number of the atom nearest to a point, and that atom's one-based
// entry in the contribution list. They look up bonded partners through Bonded, so the bond tables
// must be filled first, as bonds_create does. Field values, rpol and flat_h live in the shared
// state, so the order of calls matters. Negative values lie inside the surface, positive ones
// outside.
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 mul(double s, const Vec3& a) { return {s * a[0], s * a[1], s * a[2]}; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
// A zero vector comes back unchanged instead of turning into NaN.
Vec3 unit(const Vec3& a) {
  const double n = norm(a);
  return n > 0.0 ? mul(1.0 / n, a) : a;
}
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Orthogonal positions of the current grid's points.
struct GridPlace {
  Mat3 M{};
  double u0 = 0.0, v0 = 0.0, w0 = 0.0, du = 0.0, dv = 0.0, dw = 0.0;
  explicit GridPlace(VZernaState& st) {
    matricedimopt(st, u0, v0);
    const GridModule& g = st.gridmodule;
    M = st.atoplan.matrpass;
    w0 = g.uuvvww[2];
    du = g.dux;
    dv = g.duy;
    dw = g.duz;
  }
  // Indices count from 0, so at(0, 0, 0) is M applied to the grid's origin.
  Vec3 at(int i, int j, int k) const { return mat_vec(M, {u0 + i * du, v0 + j * dv, w0 + k * dw}); }
};

// x runs fastest: with nnx = 10 and nny = 5, point (2, 3, 1) is 2 + 10 * (3 + 5 * 1) = 82. The
// casts come before the products, so large grids do not overflow int.
size_t gidx(const GridModule& g, int i, int j, int k) {
  return static_cast<size_t>(i) + static_cast<size_t>(g.nnx) * (static_cast<size_t>(j) + static_cast<size_t>(g.nny) * static_cast<size_t>(k));
}

// The contributing entries and their atoms: an entry's bonds are those of
// its atom, a partner's position is that of the partner's entry nearest to
// the entry (the copy bonded to it), looked up once per pair.
struct Bonded {
  const ContribList& list;
  const Molecule& mol;
  // Cache of partner positions; mutable because partner is const. It lasts as long as the Bonded
  // object, which is built anew in each call that needs one.
  mutable std::unordered_map<long long, Vec3> partners;
  // Turns a one-based entry into a one-based atom number, with 0 for an entry or atom out of range
  // or without bond data.
  int atom_of(int entry) const {
    if (entry < 1 || static_cast<size_t>(entry) > list.size()) return 0;
    const int n = list[static_cast<size_t>(entry - 1)].id_nato;
    return n >= 1 && n <= mol.natm && static_cast<size_t>(n) <= mol.nbonds.size() ? n : 0;
  }
  // Does no range check: call atom_of first and go on only if it is not 0.
  Vec3 pos(int entry) const { return list[static_cast<size_t>(entry - 1)].atomuv; }
  Vec3 partner(int entry, int atom) const {
    // Unique because atom never exceeds natm: with natm = 99, entry 3 and atom 7 give 307.
    const long long key = static_cast<long long>(entry) * (mol.natm + 1) + atom;
    const auto hit = partners.find(key);
    if (hit != partners.end()) return hit->second;
    const Vec3 from = pos(entry);
    double best = 1e300;
    // If no entry holds the partner, the entry's own position is returned. The bond vector is then
    // zero, which is why callers put a floor of 0.01 under its length before dividing.
    Vec3 p = from;
    for (const AtomContrib& c : list)
      if (c.id_nato == atom) {
        const double d = norm(sub(c.atomuv, from));
        if (d < best) {
          best = d;
          p = c.atomuv;
        }
      }
    partners.emplace(key, p);
    return p;
  }
};

// Every point (plane by plane) whose nearest atom is a hydrogen bonded to
// exactly one oxygen or nitrogen: f(point index, position, atom index,
// hydrogen position, partner position).
template <class F>
void polar_hydrogen_points(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid, F&& f) {
  const GridModule& g = st.gridmodule;
  const GridPlace place(st);
  const Bonded b{st.atom_contrib.contrib_dens, st.params.dens_molecul, {}};
  const Molecule& mol = st.params.dens_molecul;
  for (int k = 0; k < g.nnz; ++k) {
    loopnnz(st, k + 1);
    for (int i = 0; i < g.nnx; ++i)
      for (int j = 0; j < g.nny; ++j) {
        const size_t p = gidx(g, i, j, k);
        if (zgrid[p] != 1) continue;
        const int n = b.atom_of(igrid[p]);
        if (n == 0) continue;
        const size_t a = static_cast<size_t>(n - 1);
        // Hydrogens on carbon, or without a bond, drop out here, so f runs for O-H and N-H
        // hydrogens.
        if (mol.nbonds_o[a] + mol.nbonds_n[a] != 1) continue;
        // The partner is the hydrogen's first listed bond.
        f(p, place.at(i, j, k), a, b.pos(igrid[p]), b.partner(igrid[p], mol.bond[a][0]));
      }
  }
}

}  // namespace

// Clears the bond tables, lets the overload taking a molecule fill them, and prints the result.
// ibond is set last, when the tables are complete.
void bonds_create(VZernaState& st) {
  Molecule& mol = st.params.dens_molecul;
  chk_free(st, {"starting subroutine bonds_create "});
  chk_free(st, {"analysis of bonds connectivity "});
  const size_t n = static_cast<size_t>(mol.natm);
  // Bonded atoms are numbered from 1, so the 0 fill marks an empty place; surf_flat_o relies on
  // this.
  mol.bond.assign(n, std::vector<int>(zlib::kMaxBondsPerAtom, 0));
  for (auto* v : {&mol.nbonds, &mol.nbonds_h, &mol.nbonds_o, &mol.nbonds_n, &mol.nbonds_c}) v->assign(n, 0);
  // A single atom keeps its zero counts.
  if (mol.natm > 1) bonds_create(st, mol);
  for (size_t i = 0; i < n; ++i) {
    const AtomType& a = mol.atom[i];
    chk(st, "");
    chk(st, fio::fmt("(1X,A,1X,A,I5,A)", {vt::pad(vt::head(a.atom, 5), 5), vt::pad(vt::head(a.amino, 3), 3), a.nres, " -> "}));
    for (int k = 0; k < mol.nbonds[i]; ++k)
      chk(st, fio::fmt("(3X,A)", {mol.atom[static_cast<size_t>(mol.bond[i][static_cast<size_t>(k)] - 1)].atom}));
  }
  chk(st, "");
  auto row = [&](const char* label, const std::vector<int>& v) {
    std::vector<fio::Value> items{label};
    for (int x : v) items.emplace_back(x);
    chk(st, fio::free_line(items));
  };
  row("nbonds  ", mol.nbonds);
  row("nbonds_H", mol.nbonds_h);
  row("nbonds_O", mol.nbonds_o);
  row("nbonds_N", mol.nbonds_n);
  chk(st, "");
  chk_free(st, {"done subroutine bonds_create  Nbonds "});
  mol.ibond = 1;
}

// Works on the side of the hydrogen away from its partner. It first raises the field to flatten
// the cap, then overrides it near the bond axis, where a cylinder is cut out. flat_h and rpol are
// left in the shared state with the values of the last point handled.
void surf_flat_h(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid) {
  GridModule& g = st.gridmodule;
  MagnatModule& m = st.magnat;
  chk(st, "start surf_flat_H .f");
  const Molecule& mol = st.params.dens_molecul;
  const double c = (m.rad_cyl_h + m.margin_cyl_rad) / m.scale_mol;
  // The single-precision constant is widened on purpose of value: it is 1.2f, not the double 1.2,
  // and the two differ in the eighth digit.
  const double rh = static_cast<double>(1.2f);
  polar_hydrogen_points(st, zgrid, igrid, [&](size_t p, const Vec3& P, size_t a, const Vec3& H, const Vec3& X) {
    const Vec3 hx = sub(H, X), d = sub(P, H);
    const double e = dot(d, hx);
    // Points level with the hydrogen or towards its partner keep their value.
    if (e <= 0.0) return;
    // Here flat_h is a factor, and rpol comes out as rh less the flattening: flat_ho = 0.3 gives
    // 0.75 and a polar radius of 0.9.
    m.flat_h = mol.nbonds_o[a] == 1 ? 1.0 - m.flat_ho / rh : 1.0 - m.flat_hn / rh;
    m.rpol = rh * m.flat_h;
    // t is the height along the bond axis and w2 the squared distance from that axis. Rounding can
    // push w2 just below zero, hence the guards on the roots.
    const double t = e / std::max(norm(hx), 0.01), q = t / m.rpol;
    const double w2 = dot(d, d) - t * t;
    double& val = g.gridvalue[p];
    val += (rh - m.rpol) * (std::fabs(std::sqrt(std::fabs(w2)) / rh - 1.0) + q * q) / 2.7;
    const double v = std::sqrt(std::max(w2, 0.0)) / c;
    // v is the distance from the axis in cylinder radii. Inside, the field becomes positive, from
    // 1 on the axis to 0 at the wall. Around it, at the depth of the cylinder, the product is
    // negative between 1.0 and 1.4, for example -0.04 at 1.2, which makes a solid wall.
    if (v < 1.0)
      val = 1.0 - v;
    else if (t > m.rpol - m.depf_cyl_h && t < m.rpol - static_cast<double>(0.2f) && v < 1.4)
      val = (v - 1.4) * (v - 1.0);
  });
  chk(st, " end surf_flat_H ,");
}

// Adds material around and beneath the hydrogen cylinder. Values are combined with min, so
// existing solid stays and the field can only go down.
void surf_cyl_bottom_h(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid) {
  GridModule& g = st.gridmodule;
  MagnatModule& m = st.magnat;
  chk(st, "start surf_bottom_H .f");
  std::vector<int> hgrid;
  dist_vdwr_hydrogen(st, hgrid);
  const Molecule& mol = st.params.dens_molecul;
  const double c = (m.rad_cyl_h + m.margin_cyl_rad) / m.scale_mol;
  const double D = m.depf_cyl_h / m.scale_mol;
  polar_hydrogen_points(st, zgrid, igrid, [&](size_t p, const Vec3& P, size_t a, const Vec3& H, const Vec3& X) {
    // Restricts the work to points within 1 A of a hydrogen.
    if (hgrid[p] == 0) return;
    const Vec3 hx = sub(H, X), d = sub(P, H);
    const double t = dot(d, hx) / std::max(norm(hx), 0.01);
    const double v = std::sqrt(std::max(dot(d, d) - t * t, 0.0)) / c;
    if (!(v > 0.3 && v < 1.6)) return;
    // Unlike in surf_flat_h, flat_h is a length here: rpol becomes 1.2 - 0.5 = 0.7 for O-H and 1.2
    // - 0.4 = 0.8 for N-H.
    m.flat_h = mol.nbonds_o[a] == 1 ? 0.5 : static_cast<double>(0.4f);
    m.rpol = static_cast<double>(1.2f) - m.flat_h;
    double& val = g.gridvalue[p];
    // The upper range forms the wall, negative for v from 1.0 to 1.4. The range below it reaches
    // further in, negative from 0.6 and lowest at v = 1.0 with -0.16, and so forms the bottom.
    // Where the two overlap by 0.01, the wall formula is used.
    if (t > m.rpol - D - 0.01 && t < m.rpol - 0.2)
      val = std::min(val, (v - 1.4) * (v - 1.0));
    else if (t > m.rpol - D - 0.2 && t <= m.rpol - D)
      val = std::min(val, (v - 1.4) * (v - 0.6));
  });
  chk(st, " end surf_cyl_bottom_H ");
}

// Handles two kinds of oxygen: one bonded to a single carbon, and one with two bonds of which at
// least one goes to hydrogen. Both are reduced to an axis E towards the bonded side and an axis A
// across it. The flattening and the two cylinders are then written in terms of E and A alone.
void surf_flat_o(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid) {
  GridModule& g = st.gridmodule;
  MagnatModule& m = st.magnat;
  chk(st, "start surf_flat_O ");
  const GridPlace place(st);
  const Bonded b{st.atom_contrib.contrib_dens, st.params.dens_molecul, {}};
  const Molecule& mol = st.params.dens_molecul;
  const double r152 = static_cast<double>(1.52f);
  m.rpol = r152 - m.flat_o;
  // L is the distance from the oxygen to the rim of a disc of radius rad_cyl_o at height rpol, and
  // Lr compares it with the full radius.
  const double L = std::sqrt(m.rad_cyl_o * m.rad_cyl_o + m.rpol * m.rpol), Lr = L / r152;
  const double Rc = (m.rad_cyl_o + m.margin_cyl_rad) / m.scale_mol;
  // gg is the sine of the angle the widened cylinder spans at distance L, and cth its cosine.
  // alpha is what remains of 55 degrees after that angle is taken off.
  const double gg = (m.rad_cyl_o + m.margin_cyl_rad) / L;
  const double cth = std::sqrt(std::fabs(1.0 - gg * gg));
  const double alpha = 55.0 * 3.1415 / 180.0 - std::asin(gg);
  const double ca = std::cos(alpha), sa = std::sqrt(1.0 - ca * ca), cb = std::cos(std::acos(Lr) + alpha);
  Vec3& E = m.axis_e;
  Vec3& A = m.axis_a;
  for (int k = 0; k < g.nnz; ++k) {
    loopnnz(st, k + 1);
    for (int i = 0; i < g.nnx; ++i)
      for (int j = 0; j < g.nny; ++j) {
        const size_t p = gidx(g, i, j, k);
        // Points whose nearest atom is not an oxygen are left alone.
        if (zgrid[p] != 8) continue;
        const int n = b.atom_of(igrid[p]);
        // Oxygens of other bonding keep the field as it is.
        if (n == 0) continue;
        const size_t a = static_cast<size_t>(n - 1);
        const Vec3 O = b.pos(igrid[p]);
        const Vec3 D = sub(place.at(i, j, k), O);
        if (mol.nbonds[a] == 1 && mol.nbonds_c[a] == 1) {
          const int cat = mol.bond[a][0];
          const Vec3 C = b.partner(igrid[p], cat);
          const size_t ci = static_cast<size_t>(cat - 1);
          // The carbon's second neighbour is needed to fix the plane: its first bond, unless that
          // leads back to this oxygen. With no such neighbour the point is skipped.
          const int other = mol.bond[ci][0] == n ? mol.bond[ci][1] : mol.bond[ci][0];
          if (other < 1) continue;
          const Vec3 X = b.partner(igrid[p], other);
          const Vec3 U2 = sub(C, O);
          E = unit(U2);
          const Vec3 U1 = unit(sub(X, O));
          const double s = dot(U2, E);
          A = unit(sub(U1, mul(s, U2)));
        } else if (mol.nbonds[a] == 2 && mol.nbonds_h[a] > 0) {
          const Vec3 u1 = unit(sub(b.partner(igrid[p], mol.bond[a][0]), O));
          const Vec3 u2 = unit(sub(b.partner(igrid[p], mol.bond[a][1]), O));
          // E bisects the two bonds and A stands perpendicular to their plane, so the cylinders
          // open above and below that plane.
          E = unit(add(u1, u2));
          const Vec3 B = unit(sub(u1, u2));
          A = cross(E, B);
        } else {
          continue;
        }
        const double r2 = dot(D, D), r = std::max(std::sqrt(r2), 0.01);
        // Components along E and A, and the length h of the part lying in their plane.
        const double av = dot(E, D), cv = dot(A, D), h = std::sqrt(cv * cv + av * av);
        double v = 0.0;
        // Directions within alpha of -E, between the two cylinders. The ramp t is 0 until h / r
        // reaches (Lr - 0.2) / 0.8 and 1 at h = r; with Lr = 0.9 it starts at 0.875.
        if (-av >= ca * h) {
          double t = std::max((h / r) * 0.8 + 0.2 - Lr, 0.0) / (1.0 - Lr);
          v = -0.95 * t * av;
        } else if (-av > cb * r - 0.09) {
          // The larger projection on the two directions at alpha to either side of -E, so both
          // sides are treated alike.
          const double mm = std::max(-av * ca - sa * cv, sa * cv - av * ca);
          const double t = std::max((mm / r) * 0.8 + 0.2 - Lr, 0.0);
          v = t / L / (1.0 - Lr);
        }
        double& val = g.gridvalue[p];
        val += (v / L) * m.flat_o;
        // The two cylinder axes, about 55 degrees to either side of -E in the plane of E and A.
        const Vec3 V1 = sub(mul(0.819, A), mul(0.5773, E)), V2 = sub(mul(-0.5773, E), mul(0.819, A));
        const double p1 = dot(D, V1), p2 = dot(D, V2);
        double q = 0.0;
        // Picks the axis whose cone holds the point; the 0.2 widens the cone. q is the squared
        // distance from that axis. Points in neither cone keep the flattened value.
        if (p1 / r > cth - 0.2)
          q = r2 - p1 * p1;
        else if (p2 / r > cth - 0.2)
          q = r2 - p2 * p2;
        else
          continue;
        const double f = std::sqrt(std::max(q, 0.0)) / Rc;
        // Comes after the flattening because it replaces the value: 1 on the cylinder axis,
        // falling to 0 at its wall.
        if (f < 1.0) val = 1.0 - f;
      }
  }
  chk(st, " end surf_flat_O ");
}

// Opens the hydrogen cylinder through points that are still solid. It reads m.rpol without setting
// it: surf_flat_h, surf_cyl_bottom_h and surf_flat_o write it, so whichever ran last decides the
// height limit.
void surf_cyl_h(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid) {
  GridModule& g = st.gridmodule;
  const MagnatModule& m = st.magnat;
  chk(st, "start surf_cyl_H ");
  const double Rc = (m.margin_cyl_rad + m.rad_cyl_h) / m.scale_mol;
  polar_hydrogen_points(st, zgrid, igrid, [&](size_t p, const Vec3& P, size_t, const Vec3& H, const Vec3& X) {
    double& val = g.gridvalue[p];
    if (val > 1.0) return;
    const Vec3 av = sub(H, X), d = sub(P, H);
    const double t = dot(d, av), u = t / std::max(norm(av), 0.01);
    const double f = std::sqrt(std::max(dot(d, d) - u * u, 0.0)) / Rc;
    // t serves for its sign alone, since the bond vector is not normalised; u is the true height.
    // Accepting f up to 1.1 leaves values down to -0.1 just outside the wall.
    if (t > 0.0 && val < 0.0 && u < m.rpol - static_cast<double>(0.01f) && f < 1.1) val = 1.0 - f;
  });
  chk(st, " end surf_cyl_H ");
}

// Hollows the interior with v * (c * v + 1), which changes sign at v = -1 / c. With scale_mol = 1,
// c is 3: -0.1 becomes -0.07 and stays solid, while -0.5 becomes +0.25 and counts as empty. Points
// at zero or above are not touched, so the outer surface stays in place.
void surf_empty(VZernaState& st, int nx, int ny, int nz, std::vector<double>& values) {
  chk(st, "start surf_empty");
  con_free(st, {"surf empty"});
  const double c = 3.0 * st.magnat.scale_mol;
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
  for (size_t p = 0; p < n; ++p)
    if (values[p] < 0.0) values[p] = values[p] * (c * values[p] + 1.0);
  chk(st, " end surf_empty ");
}

// Builds the model in two passes with the solid positive, and changes the sign at the end. The
// grid is taken as orthogonal and its values are overwritten.
void surf_custom_h(VZernaState& st) {
  GridModule& g = st.gridmodule;
  chk(st, "start surf_custom");
  con_free(st, {"NNX NNY NNZ", g.nnx, g.nny, g.nnz});
  std::fill(g.gridvalue.begin(), g.gridvalue.end(), static_cast<double>(-0.2f));
  auto coords = [&](int i, int j, int k, double& x, double& y, double& z) {
    // Puts zero at index nnx / 2: with 41 points, i = 20.
    x = (i + 1 - g.nnx / 2 - 1) * g.dux;
    y = (j + 1 - g.nny / 2 - 1) * g.duy;
    z = (k + 1 - g.nnz / 2 - 1) * g.duz;
  };
  for (int k = 0; k < g.nnz; ++k)
    for (int j = 0; j < g.nny; ++j)
      for (int i = 0; i < g.nnx; ++i) {
        double x, y, z;
        coords(i, j, k, x, y, z);
        const double rho = std::sqrt(x * x + y * y);
        // Distance from a sphere of radius 3.38 centred at z = -2.18, so its top is at z = 1.20.
        // The next line keeps a shell 0.3 thick: s = -0.1 gives 0.1, s = -0.3 gives 0 and s = -0.5
        // gives -0.2.
        const double s = std::sqrt(rho * rho + (z + 2.18) * (z + 2.18)) - 3.38;
        g.gridvalue[gidx(g, i, j, k)] = s > -0.15 ? -s : s + 0.3;
      }
  for (int k = 0; k < g.nnz; ++k)
    for (int j = 0; j < g.nny; ++j)
      for (int i = 0; i < g.nnx; ++i) {
        double x, y, z;
        coords(i, j, k, x, y, z);
        const double rho = std::sqrt(x * x + y * y);
        double& v = g.gridvalue[gidx(g, i, j, k)];
        // The first-pass value is kept, because the tests below need it after v has changed.
        const double w = v;
        if (z < 0.5) v = z - 0.65;
        // A cone around the z axis: solid points with rho above z + 0.19 are cut off.
        const double t = z - rho + 0.19;
        if (t < 0.0 && w > 0.0) v = t;
        const double q = rho - 1.15;
        if (q > -0.03 && w > -0.03) v = std::min(-q, v);
        // Side wall of the central pocket, solid from rho 0.45 outwards; it fills points that are
        // still empty.
        if (z >= 0.5 && z < 0.9 && v < 0.0 && rho < 0.65) v = rho - 0.45;
      }
  con_free(st, {"surf custom H done "});
  // Back to the sign of the masks, negative inside.
  for (double& v : g.gridvalue) v = -v;
}

// Same scheme as surf_custom_h, with solid positive until the last line. It also sets scale_mol to
// 1 in the shared state, and that value stays for later calls.
void surf_custom_o(VZernaState& st) {
  GridModule& g = st.gridmodule;
  chk(st, "start surf_custom.f");
  st.magnat.scale_mol = 1.0;
  const double ro = 1.54;
  // Four directions of nearly unit length, spread roughly as a tetrahedron; the projections below
  // rely on that length. Cones are cut around C and D, cylinders around A and B.
  const Vec3 A{-0.56, 0.0, -0.83}, B{-0.56, 0.0, 0.83}, C{0.577, 0.817, 0.0}, D{0.577, -0.817, 0.0};
  con_free(st, {"NNX NNY NNZ", g.nnx, g.nny, g.nnz});
  auto at = [&](int i, int j, int k) {
    return Vec3{(i + 1 - g.nnx / 2 - 1) * g.dux, (j + 1 - g.nny / 2 - 1) * g.duy, (k + 1 - g.nnz / 2 - 1) * g.duz};
  };
  for (int k = 0; k < g.nnz; ++k)
    for (int j = 0; j < g.nny; ++j)
      for (int i = 0; i < g.nnx; ++i) {
        const double u = norm(at(i, j, k)) / ro;
        // A shell 0.3 A thick: the value is 0 at the radius 1.54 and again at 1.24, and negative
        // further in.
        g.gridvalue[gidx(g, i, j, k)] = u <= 0.9 ? 0.3 / ro + (u - 1.0) : 1.0 - u;
      }
  for (int k = 0; k < g.nnz; ++k)
    for (int j = 0; j < g.nny; ++j)
      for (int i = 0; i < g.nnx; ++i) {
        const Vec3 P = at(i, j, k);
        const double p2 = dot(P, P), pn = std::sqrt(p2);
        double& v = g.gridvalue[gidx(g, i, j, k)];
        if (v >= 0.0) {
          const double l = dot(P, D);
          if (l > 0.4) {
            // Positive inside a cone around the direction, where the value is turned negative and
            // the material removed. The cone around C is applied to what the one around D has
            // left.
            const double gv = l - std::sqrt(std::max(p2 - l * l, 0.0)) + 0.24;
            if (gv >= 0.0)
              v = std::min(v, -gv);
            else if (gv > -0.1)
              v = std::max(v, gv);
          }
          const double lc = dot(P, C);
          if (lc > 0.4) {
            const double gv = lc - std::sqrt(std::max(p2 - lc * lc, 0.0)) + 0.24;
            if (gv > 0.0)
              v = std::min(v, -gv);
            else if (gv > -0.1)
              v = std::max(v, gv);
          }
        }
        for (const Vec3* E : {&B, &A}) {
          const double pr = dot(P, *E);
          const double rho = std::sqrt(std::max(p2 - pr * pr, 0.0));
          if (pr > 0.5 && pn < ro - 0.3) {
            // Hole and wall of a cylinder: negative for rho below 0.45, rising to 0.15 at 0.6,
            // then back to 0 at 0.75. The two formulas meet at 0.6, so the field has no step
            // there.
            if (rho < 0.15 + 0.45)
              v = rho - 0.45;
            else if (rho < 0.45 + 0.45)
              v = (0.45 + 0.3) - rho;
          }
          // Closes off the lower end of the wall at a height of 0.3 along the axis.
          if (rho > 0.45 && rho < 0.3 + 0.45 && std::fabs(pr - 0.3) < 0.1) v = std::min(v, pr - 0.3);
        }
      }
  con_free(st, {"surf custom O done "});
  for (double& v : g.gridvalue) v = -v;
}

// Stores the one-based list entry of the nearest hydrogen, or 0 if none lies within 1 A. The
// distance is the plain one between centres, without any radius.
void dist_vdwr_hydrogen(VZernaState& st, std::vector<int>& hgrid) {
  GridModule& g = st.gridmodule;
  hgrid.assign(g.points(), 0);
  const GridPlace place(st);
  const ContribList& list = st.atom_contrib.contrib_dens;
  const Molecule& mol = st.params.dens_molecul;
  // Hydrogens are gathered once, which spares the loop over grid points the element lookup.
  std::vector<size_t> hyd;
  for (size_t e = 0; e < list.size(); ++e) {
    const int n = list[e].id_nato;
    if (n >= 1 && n <= mol.natm && zlib::zatomic(vt::pad(mol.atom[static_cast<size_t>(n - 1)].chemat, 4)) == 1) hyd.push_back(e);
  }
  for (int k = 0; k < g.nnz; ++k)
    for (int j = 0; j < g.nny; ++j)
      for (int i = 0; i < g.nnx; ++i) {
        const Vec3 p = place.at(i, j, k);
        double best = 1.0;
        int* cell = &hgrid[gidx(g, i, j, k)];
        // The nearest hydrogen within 1 A, the first in list order on ties.
        for (size_t e : hyd) {
          const double d = norm(sub(p, list[e].atomuv));
          // Starting from best = 1.0, the equality test lets in a hydrogen at exactly 1 A while
          // the cell is still empty; later ties do not replace it.
          if (d < best || (d == best && *cell == 0)) {
            best = d;
            *cell = static_cast<int>(e) + 1;
          }
        }
      }
}

// Marks points by their distance to atoms, marks gaps that probes find enclosed, and turns the
// flags into a field from 1.5 outside to -1.5 inside. Flags: 0 untouched, 2 border, 7 within the
// radius, 8 enclosed, 20 core. The caller must size flags to the grid, since they are filled and
// not resized here.
void surf_molenv(VZernaState& st, std::vector<int>& flags) {
  GridModule& g = st.gridmodule;
  chk_free(st, {"start SURF_MOLENV.f"});
  std::fill(flags.begin(), flags.end(), 0);
  const GridPlace place(st);
  const ContribList& list = st.atom_contrib.contrib_dens;
  const Molecule& mol = st.params.dens_molecul;
  const int nx = g.nnx, ny = g.nny, nz = g.nnz;
  // A single plane may have no z spacing; the x step stands in, so the divisions below stay
  // finite.
  const double step[3] = {g.dux, g.duy, g.duz > 0.0 ? g.duz : g.dux};
  // Grid coordinates of an atom: the inverse of the point placement.
  double det = 0.0;
  Mat3 Mi{};
  {
    const Mat3& M = place.M;
    det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
          M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Cyclic indices give the cofactors with their signs built in. Row and column are swapped,
        // which makes the result the inverse.
        const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
        Mi[static_cast<size_t>(i)][static_cast<size_t>(j)] =
            det != 0.0 ? (M[static_cast<size_t>(i1)][static_cast<size_t>(j1)] * M[static_cast<size_t>(i2)][static_cast<size_t>(j2)] -
                          M[static_cast<size_t>(i1)][static_cast<size_t>(j2)] * M[static_cast<size_t>(i2)][static_cast<size_t>(j1)]) /
                             det
                       : 0.0;
      }
  }
  long long nnuc = 0, ninner = 0, nborder = 0;
  for (const AtomContrib& c : list) {
    if (c.id_nato < 1 || c.id_nato > mol.natm) continue;
    const int za = zlib::zatomic(vt::pad(mol.atom[static_cast<size_t>(c.id_nato - 1)].chemat, 4));
    const double R = za >= 1 && za <= zlib::MendelModule::nchem ? zlib::mendelmodule.vdw_radii[static_cast<size_t>(za)] : 0.0;
    // Elements without a tabulated radius do not shape the envelope.
    if (R <= 0.0) continue;
    const Vec3 q = mat_vec(Mi, c.atomuv);
    // The index box of the outer sphere: along axis i a sphere of radius r
    // reaches r times the length of row i of the inverse frame, which is
    // longer than r itself on oblique axes.
    const double rin = R - 0.9, rout = R + 1.5;
    const double pos[3] = {(q[0] - place.u0) / step[0], (q[1] - place.v0) / step[1], (q[2] - place.w0) / step[2]};
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (size_t ax = 0; ax < (nz > 1 ? 3u : 2u); ++ax) {
      const double reach = rout * std::sqrt(dot(Mi[ax], Mi[ax])) / step[ax];
      const double last = (ax == 0 ? nx : ax == 1 ? ny : nz) - 1;
      // Clamped as a double before the cast, so a distant atom cannot overflow int. Its range then
      // ends up empty, with lo above hi.
      lo[ax] = static_cast<int>(std::clamp(std::ceil(pos[ax] - reach - 1e-9), 0.0, last + 1.0));
      hi[ax] = static_cast<int>(std::clamp(std::floor(pos[ax] + reach + 1e-9), -1.0, last));
    }
    for (int i = lo[0]; i <= hi[0]; ++i)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int k = lo[2]; k <= hi[2]; ++k) {
          if (i < 0 || i >= nx || j < 0 || j >= ny || k < 0 || k >= nz) continue;
          // The point's own distance: off-plane atoms and oblique frames too.
          const Vec3 dp = sub(place.at(i, j, k), c.atomuv);
          const double d2 = dot(dp, dp);
          if (d2 > rout * rout) continue;
          int& f = flags[gidx(g, i, j, k)];
          if (f == 20) continue;
          // The sign test matters for radii below 0.9: rin is then negative, but its square is
          // not.
          if (d2 <= rin * rin && rin > 0.0) {
            f = 20;
            ++nnuc;
          } else if (d2 <= R * R) {
            // Stronger flags win (20 over 7 over 2), so the flags do not depend on the order of
            // atoms. The counters record changes, so a point raised later stays in its earlier
            // count.
            if (f != 7) ++ninner;
            f = 7;
          } else if (f < 4) {
            if (f != 2) ++nborder;
            f = 2;
          }
        }
  }
  con_free(st, {"Nnuc Ninner Nborder_ext  Notot", nnuc, ninner, nborder, static_cast<long long>(g.points())});
  // Probe passes: points every probe around which lands in atoms are
  // unreachable from outside.
  double s = 0.0;
  for (int it = 1; it <= 15; ++it) {
    double r[3];
    for (double& x : r) {
      // A fixed sequence from s = 0, so runs repeat exactly. frexp returns a fraction from 0.5 up
      // to 1, which puts the radii between 1.9 and 3.4; the first is 22.3839 / 32 * 3 + 0.4 =
      // 2.50.
      s = (s + 6.27) * (s + 3.57);
      int e = 0;
      const double frac = std::frexp(s, &e);
      x = 3.0 * frac + 0.4;
      s = x;
    }
    const int ni = static_cast<int>(r[0] / step[0]), nj = static_cast<int>(r[1] / step[1]),
              nk = nz > 1 ? static_cast<int>(r[2] / step[2]) : 0;
    std::vector<std::array<int, 3>> offs;
    for (int a = -1; a <= 1; ++a)
      for (int bb = -1; bb <= 1; ++bb)
        for (int cc = -1; cc <= 1; ++cc) {
          if (nz == 1 && cc != 0) continue;
          const int q = a * a + bb * bb + cc * cc;
          // Passes take turns with the 6 face, 12 edge and 8 corner directions. A single plane has
          // no corner directions, so it uses its four diagonals instead.
          const int want = it % 3 == 0 ? 3 : it % 3 == 1 ? 1 : 2;
          if (q == want || (nz == 1 && it % 3 == 0 && q == 2)) offs.push_back({a, bb, cc});
        }
    long long removed = 0;
    // The margins keep the probes on the grid; points nearer to the edge are not tested.
    for (int i = ni; i < nx - ni; ++i)
      for (int j = nj; j < ny - nj; ++j)
        for (int k = nz > 1 ? nk : 0; k < (nz > 1 ? nz - nk : 1); ++k) {
          int& f = flags[gidx(g, i, j, k)];
          if (f >= 3) continue;
          bool inside = !offs.empty();
          for (const auto& o : offs)
            if (flags[gidx(g, i + o[0] * ni, j + o[1] * nj, k + o[2] * nk)] <= 2) {
              inside = false;
              break;
            }
          if (inside) {
            // Set in place: 8 counts as occupied for the points and passes that follow, so
            // enclosed regions can grow.
            f = 8;
            ++removed;
          }
        }
    con(st, fio::fmt("(I3,F7.2,A,I5)", {it % 5 + 1, r[2], "  number of inner points removed:", removed}));
  }
  // 5.0 marks a point not yet decided. It cannot clash with a result, because those lie between
  // -1.5 and 1.5.
  std::fill(g.gridvalue.begin(), g.gridvalue.end(), 5.0);
  for (int pass = 1; pass <= 2; ++pass) {
    // The first pass searches 1.5 A; the second searches 3 A and treats just the points the first
    // left at 5.0.
    const double D = 1.5 * pass;
    const int n[3] = {static_cast<int>(D / step[0]), static_cast<int>(D / step[1]), nz > 1 ? static_cast<int>(D / step[2]) : 0};
    con_free(st, {"NNP DIS", n[0], D});
    long long interior = 0, exterior = 0, second = 0;
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          double& v = g.gridvalue[gidx(g, i, j, k)];
          if (v != 5.0) continue;
          const int f = flags[gidx(g, i, j, k)];
          if (f == 8 || f == 20) {
            v = -1.5;
            ++interior;
            continue;
          }
          // Ball of radius D (steps of each axis), the far negative offset left out.
          int maxflag = 1;
          double m2 = -1.0;
          for (int c = std::max(-n[2] + 1, -k); c <= std::min(n[2], nz - 1 - k); ++c)
            for (int bb = std::max(-n[1] + 1, -j); bb <= std::min(n[1], ny - 1 - j); ++bb)
              for (int a = std::max(-n[0] + 1, -i); a <= std::min(n[0], nx - 1 - i); ++a) {
                const double d2 = (a * step[0]) * (a * step[0]) + (bb * step[1]) * (bb * step[1]) + (c * step[2]) * (c * step[2]);
                if (d2 > D * D) continue;
                const int q = flags[gidx(g, i + a, j + bb, k + c)];
                maxflag = std::max(maxflag, q);
                if (q == 0 && (m2 < 0.0 || d2 < m2)) m2 = d2;
              }
          // No flag above 0 was met in the ball, so the point is clear of the molecule.
          if (maxflag == 1) {
            v = 1.5;
            ++exterior;
          } else if (m2 >= 0.0) {
            // Falls with the distance to the nearest untouched point: 2.0 A gives -0.5. An
            // untouched point near the molecule finds itself at distance 0 and gets 1.5, in line
            // with the exterior.
            v = 1.5 - std::sqrt(m2);
            ++second;
          } else if (pass == 2) {
            v = -1.5;
            ++interior;
          }
        }
    con_free(st, {"number of interior/exterior points:", interior, exterior, " /", static_cast<long long>(g.points())});
    con_free(st, {"number of 2nd interior points:  ", second});
  }
  int fmax = 0;
  for (int f : flags) fmax = std::max(fmax, f);
  con_free(st, {"max value molenv ", fmax});
  chk_free(st, {"done SURF_MOLENV.f"});
}

}  // namespace vzerna
