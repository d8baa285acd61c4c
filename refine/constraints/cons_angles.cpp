// Angle and hydrogen-geometry constraints: the CONANG reading pass and the
// seven geometry codes. Every construction combines fractional difference
// vectors with the cell metric, so the placements hold in Cartesian space.
#include "constraints/cons_angles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "constraints/cons_file.h"
#include "constraints/cons_geom.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "restraints/atom_lists.h"
#include "restraints/bond_access.h"
#include "restraints/line_values.h"
#include "state/zerna_state.h"

namespace zerna {

using consgeom::Metric;
using consgeom::V3;
using consgeom::operator+;
using consgeom::operator-;
using consgeom::operator*;
using ptext::rtrim;
using ptext::trim;

namespace {

constexpr double kDeg = 0.017453292519943295;

bool hydrogen_like(const ZernaState& st, int a) {
  const std::string c = consgeom::chem4(st, a);
  return c[0] == 'H' || zlib::is_hydrogen_isotope(c) || c[0] == 'Q' || c.compare(0, 2, "Lp") == 0 || disorder_part(st, a) > 0;
}

// The atoms of one CONANG set as the constructions see them. An atom named
// with SYM and an ORTEP code stands at its image (the generator names the
// image of a hydrogen of a methyl group whose carbon sits on a mirror); a
// placed image moves its own atom through the inverse operator, and an
// atom placed more than once takes the mean of its placements.
class Group {
 public:
  Group(ZernaState& st, const std::vector<int>& at, const std::vector<std::string>& codes)
      : st_(st), at_(at), p_(at.size()), rinv_(at.size()), t_(at.size()), image_(at.size(), false),
        moved_(at.size(), false) {
    for (size_t i = 0; i < at.size(); ++i) {
      p_[i] = consgeom::pos(st, at[i]);
      const std::string c = i < codes.size() ? trim(codes[i]) : std::string();
      if (zlib::is_identity_code(c)) continue;
      Mat3f r{};
      std::array<float, 3> t{};
      int status = 0;
      decodesym(st, c, r, t, status);
      image_[i] = true;
      const V3 x = p_[i];
      for (size_t k = 0; k < 3; ++k) {
        p_[i][k] = r[k][0] * x[0] + r[k][1] * x[1] + r[k][2] * x[2] + t[k];
        t_[i][k] = t[k];
      }
      rinv_[i] = inverse(r);
    }
  }
  size_t size() const { return at_.size(); }
  const V3& operator[](size_t i) const { return p_[i]; }
  void put(size_t i, const V3& v) {
    p_[i] = v;
    moved_[i] = true;
  }
  double angle(size_t a, size_t b, size_t c) const { return Metric(st_).angle(p_[a] - p_[b], p_[c] - p_[b]); }
  std::string label(size_t i) const { return fullatom(st_, at_[i]); }
  std::string name(size_t i) const { return consgeom::name5(st_, at_[i]); }
  int atom(size_t i) const { return at_[i]; }
  bool placed(size_t i) const { return moved_[i]; }
  // The placed positions back into the atom table.
  void store() const {
    for (size_t i = 0; i < at_.size(); ++i) {
      if (!moved_[i]) continue;
      bool first = true;
      for (size_t j = 0; j < i; ++j) first = first && !(moved_[j] && at_[j] == at_[i]);
      if (!first) continue;
      V3 sum{0.0, 0.0, 0.0};
      int n = 0;
      for (size_t j = i; j < at_.size(); ++j)
        if (moved_[j] && at_[j] == at_[i]) {
          sum = sum + own(j);
          ++n;
        }
      consgeom::set_pos(st_, at_[i], (1.0 / n) * sum);
    }
  }

 private:
  using M3 = std::array<V3, 3>;
  static M3 inverse(const Mat3f& r) {
    const double a = r[0][0], b = r[0][1], c = r[0][2], d = r[1][0], e = r[1][1], f = r[1][2], g = r[2][0],
                 h = r[2][1], k = r[2][2];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    return {V3{(e * k - f * h) / det, (c * h - b * k) / det, (b * f - c * e) / det},
            V3{(f * g - d * k) / det, (a * k - c * g) / det, (c * d - a * f) / det},
            V3{(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
  }
  // Position i as a position of the atom itself.
  V3 own(size_t i) const {
    if (!image_[i]) return p_[i];
    const V3 d = p_[i] - t_[i];
    V3 x{};
    for (size_t k = 0; k < 3; ++k) x[k] = rinv_[i][k][0] * d[0] + rinv_[i][k][1] * d[1] + rinv_[i][k][2] * d[2];
    return x;
  }
  ZernaState& st_;
  std::vector<int> at_;
  std::vector<V3> p_;
  std::vector<M3> rinv_;
  std::vector<V3> t_;
  std::vector<bool> image_, moved_;
};

void log_change(ZernaState& st, const std::string& label_a, const std::string& name_b, const std::string& name_c,
                double old_angle, double now, int& modified) {
  const double d = std::fabs(old_angle - now);
  std::string flag = "     ";
  if (d < 1e-3) flag = " idem";
  else ++modified;
  if (d > 20.0) flag = " !!! ";
  else if (d > 5.0) flag = " !!  ";
  else if (d > 1.0) flag = " !   ";
  clog(st, fio::fmt("(3(A,1X),F8.2,A,F8.2,5X,A)",
                    {label_a, name_b, name_c, static_cast<float>(old_angle), " ->", static_cast<float>(now), flag}));
}

void printang(ZernaState& st, const Group& gr, size_t a, size_t b, size_t c, double old_angle, int& modified) {
  log_change(st, gr.label(a), gr.name(b), gr.name(c), old_angle, gr.angle(a, b, c), modified);
}

// H rotated about A in the plane X, A, H to the angle X-A-H = t (degrees),
// its distance to A kept.
void axh(ZernaState& st, Group& gr, size_t a, size_t x, size_t h, double t, int print, int& modified) {
  const Metric g(st);
  const V3 pa = gr[a], px = gr[x];
  double dah = g.len(gr[h] - pa);
  double dax = g.len(px - pa);
  if (dax == 0.0) {
    warning(st, UNIT_CONSTRAINTS_LOG, "", " d(A,X)=0 CONANG AXH not applied");
    return;
  }
  dax = std::max(dax, 1e-4);
  double theta = g.angle(px - pa, gr[h] - pa);
  const double old = theta;
  const double st_ = std::sin(t * kDeg);
  if (std::fabs(st_) < 1e-4) {
    dah = std::max(dah, 0.2);
    gr.put(h, pa - (dah / dax) * (px - pa));
  } else {
    if (dah < 1e-3 || std::fabs(std::sin(theta * kDeg)) < 1e-3) {
      warning(st, UNIT_CONSTRAINTS_LOG, "", fio::free_line({" d(A,X)=0 or AXH=0 ", static_cast<float>(dah),
                                                             static_cast<float>(theta)}));
      const V3 h0 = gr[h];
      V3 hn = h0 + V3{0.05, -0.06, -0.03};
      hn = pa + (1.0 / std::max(g.len(hn - pa), 1e-9)) * (hn - pa);
      if (std::fabs(std::sin(g.angle(px - pa, hn - pa) * kDeg)) < 0.01) {
        hn[1] = h0[1] + 0.08;
        hn[2] = h0[2] + 0.05;
      }
      gr.put(h, hn);
      dah = g.len(gr[h] - pa);
      theta = g.angle(px - pa, gr[h] - pa);
      clog(st, fio::fmt("(A,9X,2F10.5)", {"new d(A,X) & AXH", static_cast<float>(dah), static_cast<float>(theta)}));
    }
    const V3 e = (dah / dax) * (px - pa);
    const double ct = std::cos(theta * kDeg);
    const V3 p = (gr[h] - pa) - ct * e;
    gr.put(h, pa + std::cos(t * kDeg) * e + (st_ / std::sin(theta * kDeg)) * p);
  }
  if (print == 1) printang(st, gr, h, a, x, old, modified);
}

// Unit vector (metric length 1), squared length floored.
V3 unit(const Metric& g, const V3& v, double floor2) {
  return (1.0 / std::sqrt(std::max(g.dot(v, v), floor2))) * v;
}

void log_angle3(ZernaState& st, const Group& gr, size_t y, size_t a, size_t x) {
  clog(st, fio::fmt("(3(A,1X),F8.2)", {gr.label(y), gr.name(a), gr.name(x), static_cast<float>(gr.angle(y, a, x))}));
}

// One code on one group: the group's positions change, the atom table not.
void place(ZernaState& st, const std::string& code, Group& gr, float& angle, int print, int& modified) {
  const std::string c5 = ptext::pad(code, 5).substr(0, 5);
  if (ptext::is_blank(c5)) return;
  const Metric g(st);
  auto need = [&](size_t n) { return gr.size() >= n; };
  auto ang = [&](size_t a, size_t b, size_t c) { return gr.angle(a, b, c); };
  auto report = [&](size_t a, size_t b, size_t c, double old) {
    if (print == 1) printang(st, gr, a, b, c, old, modified);
  };

  if (c5 == "AXH  " && need(3)) {
    axh(st, gr, 0, 1, 2, angle == 0.0f ? 109.47 : angle, print, modified);
  } else if (c5 == "AXHHH" && need(5)) {
    const size_t a = 0, x = 1;
    const double t = angle == 0.0f ? 109.47 : angle;
    const double old[6] = {ang(2, a, x), ang(3, a, x), ang(4, a, x), ang(3, a, 2), ang(4, a, 2), ang(4, a, 3)};
    const V3 pa = gr[a];
    const V3 v = unit(g, gr[x] - pa, 1e-15);
    double dk[3];
    V3 u[3];
    for (size_t k = 0; k < 3; ++k) {
      const V3 r = gr[k + 2] - pa;
      dk[k] = g.len(r);
      // Swung into the plane through A perpendicular to A-X, at 1 A.
      V3 q = r - g.dot(r, v) * v;
      if (g.len(q) < 1e-6) {
        int dummy = 0;
        axh(st, gr, a, x, k + 2, 90.0, 0, dummy);
        q = gr[k + 2] - pa;
        q = q - g.dot(q, v) * v;
      }
      u[k] = unit(g, q, 1e-30);
    }
    auto signed_angle = [&](const V3& p, const V3& q) {
      const double s = consgeom::plain_dot(consgeom::cross(p, q), v) >= 0.0 ? 1.0 : -1.0;
      const double c = std::max(-1.0, std::min(1.0, g.dot(p, q)));
      return s * std::acos(c);
    };
    double phi12 = signed_angle(u[0], u[1]);
    const double phi13 = signed_angle(u[0], u[2]);
    const double s12 = phi12 >= 0.0 ? 1.0 : -1.0;
    const double omega = (phi12 + phi13) / 3.0;
    if (std::fabs(std::tan(phi12)) < 1e-6) phi12 = 1e-6;
    const V3 p = (1.0 / std::sin(phi12)) * (u[1] - std::cos(phi12) * u[0]);
    const double psi[3] = {omega, omega + s12 * 120.0 * kDeg, omega - s12 * 120.0 * kDeg};
    // v points from A to X: the angle X-A-H is t.
    for (size_t k = 0; k < 3; ++k) {
      const V3 w = std::cos(psi[k]) * u[0] + std::sin(psi[k]) * p;
      gr.put(k + 2, pa + dk[k] * (std::cos(t * kDeg) * v + std::sin(t * kDeg) * w));
    }
    report(2, a, x, old[0]);
    report(3, a, x, old[1]);
    report(4, a, x, old[2]);
    report(3, a, 2, old[3]);
    report(4, a, 2, old[4]);
    report(4, a, 3, old[5]);
  } else if (c5 == "AXYZH" && need(5)) {
    const size_t a = 0, x = 1, y = 2, z = 3, h = 4;
    const double old[3] = {ang(x, a, h), ang(y, a, h), ang(z, a, h)};
    const V3 pa = gr[a];
    const double dah = std::max(g.len(gr[h] - pa), 1e-8);
    const V3 r[3] = {pa - gr[x], pa - gr[y], pa - gr[z]};
    V3 m[3];
    for (size_t k = 0; k < 3; ++k) m[k] = (1.0 / std::max(g.len(r[k]), 1e-8)) * r[k];
    // adj(M) (1,1,1): the columns of the adjugate are cross products of rows.
    const V3 c01 = consgeom::cross(m[0], m[1]), c12 = consgeom::cross(m[1], m[2]), c20 = consgeom::cross(m[2], m[0]);
    const V3 d = -1.0 * (c12 + c20 + c01);
    V3 hv = consgeom::mul(g.gs, d);
    hv = (dah / std::sqrt(std::max(g.dot(hv, hv), 1e-15))) * hv;
    gr.put(h, pa + hv);
    if (ang(x, a, h) < 80.0) gr.put(h, pa - hv);
    if (print == 1) {
      log_angle3(st, gr, y, a, x);
      log_angle3(st, gr, z, a, x);
      log_angle3(st, gr, z, a, y);
    }
    report(x, a, h, old[0]);
    report(y, a, h, old[1]);
    report(z, a, h, old[2]);
  } else if (c5 == "AXHH " && need(4)) {
    const size_t a = 0, x = 1, h1 = 2, h2 = 3;
    const double t = angle == 0.0f ? 120.0 : angle;
    const double old[3] = {ang(x, a, h1), ang(x, a, h2), ang(h1, a, h2)};
    const V3 pa = gr[a];
    V3 v = gr[x] - pa;
    if (consgeom::plain_dot(v, v) < 1e-24) v = v + V3{1e-12, 1e-12, 1e-12};
    const V3 e = -1.0 * unit(g, v, 1e-30);
    // From H2 towards H1: each hydrogen stays on its own side.
    const V3 w = gr[h1] - gr[h2];
    V3 p = w - g.dot(w, e) * e;
    if (consgeom::plain_dot(p, p) < 1e-24) p = p + V3{1e-12, 1e-12, 1e-12};
    p = unit(g, p, 1e-30);
    const double d1 = g.len(gr[h1] - pa), d2 = g.len(gr[h2] - pa);
    const double c = std::cos(0.5 * t * kDeg), s = std::sin(0.5 * t * kDeg);
    gr.put(h1, pa + d1 * (c * e + s * p));
    gr.put(h2, pa + d2 * (c * e - s * p));
    report(x, a, h1, old[0]);
    report(x, a, h2, old[1]);
    report(h1, a, h2, old[2]);
  } else if (c5 == "AXYH " && need(4)) {
    const size_t a = 0, x = 1, y = 2, h = 3;
    const double old[2] = {ang(x, a, h), ang(y, a, h)};
    const V3 pa = gr[a];
    const double dax = std::max(g.len(gr[x] - pa), 1e-4), day = std::max(g.len(gr[y] - pa), 1e-4);
    const double dah = std::max(g.len(gr[h] - pa), 1e-4);
    const V3 b = (1.0 / dax) * (pa - gr[x]) + (1.0 / day) * (pa - gr[y]);
    gr.put(h, pa + (dah / std::sqrt(std::max(g.dot(b, b), 1e-9))) * b);
    if (print == 1) log_angle3(st, gr, y, a, x);
    report(x, a, h, old[0]);
    report(y, a, h, old[1]);
  } else if (c5 == "AXYHH" && need(5)) {
    const size_t a = 0, x = 1, y = 2, h1 = 3, h2 = 4;
    const double t = angle == 0.0f ? 109.47 : angle;
    const double old[5] = {ang(x, a, h1), ang(x, a, h2), ang(y, a, h1), ang(y, a, h2), ang(h1, a, h2)};
    const V3 pa = gr[a];
    const double dax = std::max(g.len(gr[x] - pa), 1e-6), day = std::max(g.len(gr[y] - pa), 1e-6);
    const double d1 = std::max(g.len(gr[h1] - pa), 1e-6), d2 = std::max(g.len(gr[h2] - pa), 1e-6);
    const V3 ex = (1.0 / dax) * (gr[x] - pa), ey = (1.0 / day) * (gr[y] - pa);
    const V3 b = unit(g, -1.0 * (ex + ey), 1e-18);
    const V3 n = unit(g, consgeom::mul(g.gs, consgeom::cross(ex, ey)), 1e-18);
    const double c = std::cos(0.5 * t * kDeg), s = std::sin(0.5 * t * kDeg);
    gr.put(h1, pa + d1 * (c * b + s * n));
    gr.put(h2, pa + d2 * (c * b - s * n));
    if (print == 1) log_angle3(st, gr, x, a, y);
    report(x, a, h1, old[0]);
    report(x, a, h2, old[1]);
    report(y, a, h1, old[2]);
    report(y, a, h2, old[3]);
    report(h1, a, h2, old[4]);
  } else if (c5 == "AHH  " && need(3)) {
    const size_t a = 0, h1 = 1, h2 = 2;
    if (angle == 0.0f) angle = 104.5f;
    const double t = angle;
    const V3 pa = gr[a];
    for (size_t h : {h1, h2})
      if (g.len(gr[h] - pa) < 1e-9) {
        warning(st, UNIT_CONSTRAINTS_LOG, "", h == h1 ? " d(A,H1)=0" : " d(A,H2)=0");
        gr.put(h, gr[h] + V3{1e-4, 1e-4, 1e-4});
      }
    const double theta = ang(h2, a, h1);
    int none = 0;
    axh(st, gr, a, h1, h2, 0.5 * (theta + t), 0, none);
    axh(st, gr, a, h2, h1, t, 0, none);
    report(h2, a, h1, theta);
  }
}

// The SYM words of a CONANG line taken out: each code belongs to the atom
// named just before it (a name, or a name and residue pair).
std::string strip_codes(const std::string& line, std::vector<std::string>& codes, bool& found) {
  codes.clear();
  found = false;
  const std::vector<std::string> w = ptext::words(line);
  if (w.size() < 3) return line;
  long long resno = 0;
  const bool one_residue = fio::read_int_field(w[2], resno);
  std::string out = w[0] + " " + w[1];
  int kept = 0;
  for (size_t k = 2; k < w.size(); ++k) {
    if (ptext::upper(w[k]) == "SYM" && k + 1 < w.size()) {
      const int item = one_residue ? kept - 2 : (kept + 1) / 2 - 1;
      if (item >= 0) {
        if (codes.size() <= static_cast<size_t>(item)) codes.resize(static_cast<size_t>(item) + 1);
        codes[static_cast<size_t>(item)] = w[k + 1];
        found = true;
      }
      ++k;
      continue;
    }
    out += " " + w[k];
    ++kept;
  }
  return out;
}

}  // namespace

void printang(ZernaState& st, int a, int b, int c, double old_angle, int& modified) {
  log_change(st, fullatom(st, a), consgeom::name5(st, b), consgeom::name5(st, c), old_angle,
             consgeom::angle(st, a, b, c), modified);
}

void atordh(const ZernaState& st, std::vector<int>& atoms) {
  std::vector<std::string> none;
  atordh(st, atoms, none);
}

void atordh(const ZernaState& st, std::vector<int>& atoms, std::vector<std::string>& codes) {
  for (int a : atoms)
    if (a < 1 || a > st.params.NATOM) return;
  codes.resize(atoms.size());
  std::vector<size_t> order(atoms.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_partition(order.begin(), order.end(),
                        [&](size_t k) { return !zlib::is_hydrogen_isotope(consgeom::chem4(st, atoms[k])); });
  std::vector<int> a2;
  std::vector<std::string> c2;
  for (size_t k : order) {
    a2.push_back(atoms[k]);
    c2.push_back(codes[k]);
  }
  atoms.swap(a2);
  codes.swap(c2);
}

void conang(ZernaState& st, const std::string& line, const std::string& code, const std::vector<int>& at,
            float& angle, int print, int& modified) {
  conang(st, line, code, at, {}, angle, print, modified);
}

void conang(ZernaState& st, const std::string& line, const std::string& code, const std::vector<int>& at,
            const std::vector<std::string>& codes, float& angle, int print, int& modified) {
  (void)line;
  bool any = false;
  for (int a : at) any = any || hydrogen_like(st, a);
  if (!any) {
    std::string t = " NO HYDROGEN ATOM AMONG ";
    for (size_t k = 0; k < at.size() && k < 8; ++k) t += consgeom::name5(st, at[k]) + " ";
    warning(st, UNIT_CONSTRAINTS_LOG, " CONANG:", t);
    return;
  }
  // A hydrogen on the site of a placed one (the D of an H/D site) goes with
  // it: a geometry that reads its hydrogens' directions would else part them.
  struct Twin {
    int lead, twin;
    V3 was;
  };
  std::vector<Twin> twins;
  const Metric g(st);
  for (size_t i = 0; i < at.size(); ++i) {
    const int a = at[i];
    if (a < 1 || a > st.params.NATOM || !zlib::is_hydrogen_isotope(consgeom::chem4(st, a))) continue;
    if (i < codes.size() && !zlib::is_identity_code(trim(codes[i]))) continue;
    for (int b = 1; b <= st.params.NATOM; ++b)
      if (std::find(at.begin(), at.end(), b) == at.end() && zlib::is_hydrogen_isotope(consgeom::chem4(st, b)) &&
          disorder_part(st, a) == disorder_part(st, b) &&
          g.len(consgeom::pos(st, b) - consgeom::pos(st, a)) < kSiteTwinTol)
        twins.push_back({a, b, consgeom::pos(st, a)});
  }
  Group gr(st, at, codes);
  place(st, code, gr, angle, print, modified);
  gr.store();
  // Only the atoms the construction placed ride on the line's geometry; its
  // carrier and reference atoms (a disordered carbon among them) are the
  // refinement's own.
  for (size_t i = 0; i < gr.size(); ++i) {
    const int a = gr.atom(i);
    if (gr.placed(i) && a >= 1 && static_cast<size_t>(a) <= st.cons.h_placed.size())
      st.cons.h_placed[static_cast<size_t>(a - 1)] = 1;
  }
  for (const Twin& t : twins) {
    if (consgeom::pos(st, t.lead) == t.was) continue;
    consgeom::set_pos(st, t.twin, consgeom::pos(st, t.lead));
    if (static_cast<size_t>(t.twin) <= st.cons.h_placed.size()) st.cons.h_placed[static_cast<size_t>(t.twin - 1)] = 1;
  }
}

std::vector<std::vector<int>> conang_sets(ZernaState& st, const std::string& line, std::string& code, float& angle,
                                          bool& plain) {
  std::vector<std::string> codes;
  return conang_sets(st, line, code, angle, plain, codes);
}

std::vector<std::vector<int>> conang_sets(ZernaState& st, const std::string& line_in, std::string& code, float& angle,
                                          bool& plain, std::vector<std::string>& codes) {
  bool with_codes = false;
  const std::string line = strip_codes(line_in, codes, with_codes);
  AtomRead& ar = st.atomread;
  code.clear();
  SeqRead(line.size() > 6 ? line.substr(6) : std::string()).word(code, 10);
  code = rtrim(code);
  const int n = static_cast<int>(code.size());
  ar.natgroup = n;
  std::vector<std::vector<int>> sets;
  if (n == 0) return sets;
  AtomList30 atoms{};
  float second = 0.0f;
  angle = 0.0f;
  readatoms(st, line, 2, n, atoms, angle, second);
  plain = n <= kMaxLineAtoms;
  for (int k = 0; k < n && plain; ++k) plain = atoms[static_cast<size_t>(k)] != 0;
  if (plain) {
    check_line_value(st, LineValue::angle, angle, "CONANG ANGLE (DEGREES)");
    for (const std::string& c : codes)
      if (!c.empty()) check_line_symmetry_code(st, c);
    codes.resize(static_cast<size_t>(n));
    sets.emplace_back(atoms.begin(), atoms.begin() + n);
    return sets;
  }
  // An image names one atom: the group search has none to give.
  if (with_codes) {
    warning(st, UNIT_CONSTRAINTS_LOG, trim(line_in), "CONANG: SYM codes need the atoms named one by one",
            "line not applied");
    return sets;
  }
  codes.clear();
  float sigma = 0.0f;
  std::string status = "    ";
  ar.natgroup = n;
  readatres(st, line, 2, 1, angle, sigma, status);
  for (int g = 1; g <= ar.ngroup; ++g) {
    std::vector<int> s;
    for (int k = 1; k <= n; ++k) s.push_back(ar.at(g, k));
    if (std::find(s.begin(), s.end(), 0) != s.end()) break;
    sets.push_back(s);
  }
  if (!sets.empty()) check_line_value(st, LineValue::angle, angle, "CONANG ANGLE (DEGREES)");
  return sets;
}

void cona(ZernaState& st, const std::string& text) {
  st.io.to_check("Starting Subroutine CONA");
  int modified = 0;
  st.cons.h_placed.assign(static_cast<size_t>(std::max(st.params.NATOM, 0)), 0);
  if (st.constraint.angl_switch == 0) {
    st.io.to_check("CONS NO ANGL : CONANG is not applicable ");
    return;
  }
  ConsPass pass(st, "CONS ANGL ", ConsPass::End::no_end);
  if (!pass.found()) {
    st.io.to_listing(fio::free_line({"constraints file does not exist: " + consfile_short(st)}));
    return;
  }
  if (st.currentstatus.IPARREAD == 0) errw(st, 0, "INPUT PARAMETER FILE NOT DECLARED YET !!!");
  if (text.compare(0, 4, "CONS") == 0) st.io.to_listing(" reading CONANG constraints in file: " + consfile_short(st));
  int applied = 0, nlines = 0;
  std::string marker = "(no change) ";
  std::string line, key;
  AtomRead& ar = st.atomread;
  while (pass.next(line, key)) {
    if (key == "ANGLER") {
      warning(st, UNIT_LISTING, "", line, "ANGLER restraint was found in CONSTRAINts file");
      continue;
    }
    if (key != "CONANG") continue;
    if (++nlines == 1) clog(st, fio::fmt("(/,2A)", {rtrim(text), "   :: apply ANGLE CONSTRAINts"}));
    std::string rec = cons_line57(line);
    std::string code;
    float angle = 0.0f;
    bool plain = false;
    std::vector<std::string> codes;
    std::vector<std::vector<int>> sets = conang_sets(st, line, code, angle, plain, codes);
    if (sets.empty()) {
      st.io.to_check(rec + " atoms not found");
      cons_no_atom(st, line);
      continue;
    }
    rec += plain ? std::string(9, ' ') + " applied  1x " : fio::fmt("(A8,I4,A)", {" applied", ar.ngroup, "x "});
    st.io.to_check(rec);
    clog(st, fio::fmt("(/,A)", {rtrim(line)}));
    for (size_t k = 0; k < sets.size(); ++k) {
      std::vector<int>& s = sets[k];
      // Dummy atoms have no place in the atom table: the line is refused.
      if (std::any_of(s.begin(), s.end(), [&st](int a) { return a > st.params.NATOM; })) {
        warning(st, UNIT_CONSTRAINTS_LOG, trim(line), "CONANG: a dummy atom cannot be constrained or used here",
                "line not applied");
        break;
      }
      if (!plain) clog(st, "");
      std::vector<std::string> c = codes;
      atordh(st, s, c);
      conang(st, line, code, s, c, angle, 1, modified);
      ++applied;
    }
  }
  if (applied > 0 && modified > 0) {
    marker = std::string(12, ' ');
    cons_model_changed(st);
  }
  ar.release();
  pass.close();
  if (applied > 0)
    st.io.to_listing(fio::fmt("(A,I6,3A)", {"Applied", applied, " angle constraint instructions. ", marker,
                                            "  see CONSTRAIN.log"}));
  if (modified > 0) st.io.to_listing(fio::fmt("(I13,A)", {modified, " angles were effectively modified "}));
  st.io.to_check(fio::free_line({"done Subroutine CONA", applied, " angle constraints"}));
}

}  // namespace zerna
