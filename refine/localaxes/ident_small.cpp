// Neighbour signature, and the identification of atoms with one, two or
// three partners by their own distance, angle and planarity tests.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Lib/elements.h"
#include "localaxes/chemstrings.h"
#include "localaxes/identification.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "sitesymmetry/crystal_site.h"
#include "sitesymmetry/volrat.h"

namespace zerna {

namespace {

constexpr float kNitrileCN = 1.16f;    // A, C#N
constexpr float kAlkyneCC = 1.2f;      // A, C#C
constexpr float kTripleTol = 0.04f;    // A, on those two lengths
constexpr float kTerminalLinear = 4.0f;  // degrees, linearity of a terminal N#C-C

std::string chem_of(const AxesContext& cx, int entry) { return chemistry_type(cx.params, unique_atom(cx, entry)); }

void set_codes(std::string& axtype, std::string& symlabel, const char* a, const char* l) {
  axtype = a;
  if (symlabel.size() < 4) symlabel.resize(4, ' ');
  symlabel.replace(0, 4, l);
}

void blank_codes(std::string& axtype, std::string& symlabel) { set_codes(axtype, symlabel, "   ", "    "); }

bool linear(float angle, float tol) { return std::fabs(angle - 180.0f) <= tol; }

// A partner that closes a triple bond: the given element, bond count and
// length to the centre.
bool triple_bonded(AxesContext& cx, int iat, int partner, const char* chem, int nbonds, float length) {
  return chem_of(cx, partner) == chem && bond_count(cx.bonds(), partner) == nbonds &&
         std::fabs(dist_nowarn(cx, partner, iat) - length) <= kTripleTol;
}

std::string after_second_underscore(const std::string& s) {
  const size_t a = s.find('_');
  const size_t b = a == std::string::npos ? std::string::npos : s.find('_', a + 1);
  return b == std::string::npos ? std::string() : s.substr(b + 1);
}

bool one_of(const std::string& s, std::initializer_list<const char*> list) {
  const size_t e = s.find_last_not_of(' ');
  const std::string t = e == std::string::npos ? std::string() : s.substr(0, e + 1);
  return std::any_of(list.begin(), list.end(), [&t](const char* x) { return t == x; });
}

// A right-handed Cartesian frame at an atom, from fractional directions in
// the cell's metric: Z along z, X along the part of x normal to Z, Y = Z x X.
class LocalFrame {
 public:
  LocalFrame(const Mat3f& g, const Vec3f& z, const Vec3f& x) : g_(g) {
    const float nz = normeg(g, z);
    if (nz <= 1e-4f) return;
    for (size_t i = 0; i < 3; ++i) z_[i] = z[i] / nz;
    const float xz = gdot(g, x, z_);
    for (size_t i = 0; i < 3; ++i) x_[i] = x[i] - xz * z_[i];
    const float nx = normeg(g, x_);
    if (nx <= 1e-4f * std::max(1.0f, normeg(g, x))) return;
    for (size_t i = 0; i < 3; ++i) x_[i] /= nx;
    const double d = static_cast<double>(g[0][0]) * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     static_cast<double>(g[0][1]) * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     static_cast<double>(g[0][2]) * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    volume_ = std::sqrt(std::max(d, 0.0));
    ok_ = volume_ > 0.0;
  }
  bool ok() const { return ok_; }
  // Components of the fractional vector v; Y by the triple product v.(Z x X).
  Vec3d local(const Vec3f& v) const {
    const Vec3f& z = z_;
    const Vec3f& x = x_;
    const double det = static_cast<double>(v[0]) * (z[1] * x[2] - z[2] * x[1]) -
                       static_cast<double>(v[1]) * (z[0] * x[2] - z[2] * x[0]) +
                       static_cast<double>(v[2]) * (z[0] * x[1] - z[1] * x[0]);
    return {gdot(g_, v, x_), volume_ * det, gdot(g_, v, z_)};
  }

 private:
  const Mat3f& g_;
  Vec3f z_{}, x_{};
  double volume_ = 0.0;
  bool ok_ = false;
};

double length(const Vec3d& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The angle between two vectors, in degrees.
double angle_between(const Vec3d& u, const Vec3d& v) {
  const double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / std::max(length(u) * length(v), 1e-12);
  return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

// Entries around an atom, in its local frame, with their chemical types.
struct Shell {
  std::vector<Vec3d> r;
  std::vector<std::string> chem;
};

// Whether the operation g maps every entry of the shell onto one of the
// same chemical type: the same distance from the atom within tol_dist and
// the same direction within tol_angle.
bool keeps_shell(const Shell& s, const Mat3d& g, float tol_dist, float tol_angle) {
  for (size_t i = 0; i < s.r.size(); ++i) {
    Vec3d m{};
    for (size_t a = 0; a < 3; ++a) m[a] = g[a][0] * s.r[i][0] + g[a][1] * s.r[i][1] + g[a][2] * s.r[i][2];
    bool matched = false;
    for (size_t j = 0; j < s.r.size() && !matched; ++j)
      matched = s.chem[j] == s.chem[i] && std::fabs(length(s.r[j]) - length(m)) <= tol_dist &&
                angle_between(m, s.r[j]) <= tol_angle;
    if (!matched) return false;
  }
  return true;
}

Mat3d diagonal(double a, double b, double c) { return {Vec3d{a, 0, 0}, Vec3d{0, b, 0}, Vec3d{0, 0, c}}; }

// Rotation about Z by 360/n degrees, times a mirror normal to Z when
// improper.
Mat3d about_z(int n, bool improper = false) {
  const double t = 2.0 * 3.14159265358979323846 / n, c = std::cos(t), s = std::sin(t);
  return {Vec3d{c, -s, 0}, Vec3d{s, c, 0}, Vec3d{0, 0, improper ? -1.0 : 1.0}};
}

Vec3f minus(const Vec3f& u, const Vec3f& v) { return Vec3f{u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }

Mat3d product(const Mat3d& a, const Mat3d& b) {
  Mat3d c{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return c;
}

bool same_operation(const Mat3d& a, const Mat3d& b) {
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      if (std::fabs(a[i][j] - b[i][j]) > 1e-6) return false;
  return true;
}

// Whether every operation of `group` (its generators) belongs to the group
// `gens` generate: a finite point group, closed by products.
bool subgroup(const std::vector<Mat3d>& group, const std::vector<Mat3d>& gens) {
  std::vector<Mat3d> all{diagonal(1, 1, 1)};
  for (size_t i = 0; i < all.size() && all.size() <= 48; ++i)
    for (const Mat3d& g : gens) {
      const Mat3d h = product(g, all[i]);
      if (std::none_of(all.begin(), all.end(), [&](const Mat3d& e) { return same_operation(e, h); })) all.push_back(h);
    }
  return std::all_of(group.begin(), group.end(), [&](const Mat3d& g) {
    return std::any_of(all.begin(), all.end(), [&](const Mat3d& e) { return same_operation(e, g); });
  });
}

}  // namespace

std::string idbonds(AxesContext& cx, int iat) {
  const Connectivity& t = cx.bonds();
  const int n = bond_count(t, iat);
  if (n < 1) return std::string("0") + std::string(11, ' ');
  bool marked[kMaxBonds] = {};
  std::string digits;
  for (int k = 1; k <= n; ++k) {
    if (marked[k - 1]) continue;
    int count = 1;
    for (int j = k + 1; j <= n; ++j) {
      if (!marked[j - 1] && partner_z(t, iat, j) == partner_z(t, iat, k)) {
        marked[j - 1] = true;
        ++count;
      }
    }
    // Groups of ten or more (only possible beyond six partners) go on as
    // letters, which still sort after the digits.
    digits += count < 10 ? static_cast<char>('0' + count) : static_cast<char>('A' + count - 10);
  }
  std::stable_sort(digits.begin(), digits.end(), [](char a, char b) { return a > b; });
  digits.resize(12, ' ');
  return digits;
}

void identbond1(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int& iax1) {
  const int p = nb[0];
  iax1 = p;
  set_codes(axtype, symlabel, " ZX", "1   ");
  const std::string chem = chem_type(cx.params, iat);
  const Connectivity& t = cx.bonds();
  if (chem == "N   ") {
    // A cyano nitrogen: N#C-X in a straight line.
    if (bond_count(t, p) == 2 && std::fabs(dist_nowarn(cx, p, iat) - kNitrileCN) <= kTripleTol) {
      const int q = bond_partner(t, p, 1) == iat ? bond_partner(t, p, 2) : bond_partner(t, p, 1);
      if (linear(angle_nowarn(cx, iat, p, q), kTerminalLinear)) set_codes(axtype, symlabel, " ZX", "cy  ");
    }
  } else if (chem == "F   " || chem == "Cl  " || chem == "Br  " || chem == "B   ") {
    const std::string second = after_second_underscore(bfs_chemstring(cx, iat, 2, 2));
    const char* l = "1   ";
    if (one_of(second, {"CC"}))
      l = "mxmy";
    else if (one_of(second, {"HHH", "CCC", "NNN", "FFF", "III", "BrBrBr", "ClClCl"}))
      l = "3z  ";
    else if (one_of(second, {"NCC", "FCC", "ClCC", "BrCC", "ICC"}))
      l = "my  ";
    set_codes(axtype, symlabel, " ZX", l);
  } else if (chem == "O   " || chem == "S   ") {
    const std::string s = bfs_chemstring(cx, iat, 2, 2);
    const bool sym = chem == "O   " ? one_of(s, {"O_C_SS", "O_C_OO", "O_C_NN", "O_C_CC", "O_C_HH"})
                                   : one_of(s, {"S_C_SS", "S_C_OO", "S_C_NN", "S_C_CC", "S_C_HH"});
    set_codes(axtype, symlabel, " XY", sym ? "mymz" : "mz  ");
  }
}

void terminal_threefold(AxesContext& cx, int iat, int p, int& ax, int& ax3, std::string& axtype,
                        std::string& symlabel, float tol_dist, float tol_angle) {
  const Connectivity& t = cx.bonds();
  std::vector<int> y;
  for (int k = 1; k <= bond_count(t, p); ++k)
    if (bond_partner(t, p, k) != iat) y.push_back(bond_partner(t, p, k));
  if (y.size() == 3) {
    bool three = true;
    for (size_t i = 0; i < 3 && three; ++i) {
      const int a = y[i], b = y[(i + 1) % 3], c = y[(i + 2) % 3];
      // Equal lengths and cone angles, and equal angles between them: the
      // three spaced by 120 degrees about the bond.
      three = std::fabs(dist_nowarn(cx, p, a) - dist_nowarn(cx, p, b)) <= tol_dist &&
              std::fabs(angle_nowarn(cx, iat, p, a) - angle_nowarn(cx, iat, p, b)) <= tol_angle &&
              std::fabs(angle_nowarn(cx, a, p, b) - angle_nowarn(cx, b, p, c)) <= tol_angle;
    }
    if (three) return;
  }
  // No three-fold: the mirrors through the bond that a frame (Z along it,
  // X along the part of a direction normal to it) can express, each
  // mapping the partners of p onto partners of the same kind.
  const Mat3f& g = cx.cell.GDIRECT;
  Vec3f xi{}, xp{};
  auto set_label = [&](const char* l) {
    if (symlabel.size() < 4) symlabel.resize(4, ' ');
    symlabel.replace(0, 4, l);
  };
  if (!entry_position(cx, iat, xi) || !entry_position(cx, p, xp)) return set_label("1   ");
  auto axpy = [](float s, const Vec3f& u, const Vec3f& v) {
    return Vec3f{s * u[0] + v[0], s * u[1] + v[1], s * u[2] + v[2]};
  };
  Vec3f z = minus(xp, xi);
  z = axpy(1.0f / normeg(g, z) - 1.0f, z, z);
  std::vector<Vec3f> v(y.size());
  for (size_t i = 0; i < y.size(); ++i) {
    Vec3f q{};
    entry_position(cx, y[i], q);
    v[i] = minus(q, xp);
  }
  struct Mirrors {
    bool mx = false, my = false;
  };
  auto mirrors = [&](Vec3f x) {
    Mirrors r;
    x = axpy(-gdot(g, x, z), z, x);
    const float nx = normeg(g, x);
    if (nx <= 1e-4f) return r;
    x = axpy(1.0f / nx - 1.0f, x, x);
    auto holds = [&](bool normal_x) {
      for (size_t i = 0; i < y.size(); ++i) {
        const Vec3f& u = v[i];
        // Normal to x: u - 2 (u.x) x; normal to y: 2 ((u.x) x + (u.z) z) - u.
        const Vec3f m = normal_x ? axpy(-2.0f * gdot(g, u, x), x, u)
                                 : axpy(-1.0f, u, axpy(2.0f * gdot(g, u, x), x, axpy(2.0f * gdot(g, u, z), z, Vec3f{})));
        bool matched = false;
        for (size_t j = 0; j < y.size() && !matched; ++j)
          matched = chem_of(cx, y[j]) == chem_of(cx, y[i]) && normeg(g, minus(m, v[j])) <= tol_dist;
        if (!matched) return false;
      }
      return true;
    };
    r.mx = holds(true);
    r.my = holds(false);
    return r;
  };
  auto label_of = [](const Mirrors& m) { return m.mx && m.my ? "mxmy" : m.mx ? "mx  " : m.my ? "my  " : "1   "; };
  auto toward = [&](int e) {
    Vec3f q{};
    return e != 0 && e != iat && e != p && entry_position(cx, e, q) ? mirrors(minus(q, xi)) : Mirrors{};
  };
  const Mirrors first = toward(ax);
  if (first.mx || first.my) return set_label(label_of(first));
  // None in that frame: X toward another partner of p that a mirror holds.
  for (int c : y) {
    if (c == ax || !(angle_nowarn(cx, p, iat, c) >= kTerminalLow && angle_nowarn(cx, p, iat, c) <= kTerminalHigh))
      continue;
    const Mirrors m = toward(c);
    if (m.mx || m.my) {
      ax = c;
      return set_label(label_of(m));
    }
  }
  // Or a mirror that bisects two alike partners of p (the axial F of SF4,
  // whose mirror holds no partner of S inside the window): X on the
  // bisector of the two, the frame "3ZB" on p and the pair.
  for (size_t i = 0; i < y.size(); ++i)
    for (size_t j = i + 1; j < y.size(); ++j) {
      Vec3f qa{}, qb{};
      if (chem_of(cx, y[i]) != chem_of(cx, y[j]) || !entry_position(cx, y[i], qa) || !entry_position(cx, y[j], qb))
        continue;
      const Vec3f ua = minus(qa, xi), ub = minus(qb, xi);
      const Vec3f bisector = axpy(1.0f / normeg(g, ua), ua, axpy(1.0f / normeg(g, ub) - 1.0f, ub, ub));
      // A bisector nearly along the bond gives no stable X.
      const float off = ang_vec(g, bisector, z);
      if (!(off >= kTerminalLow && off <= kTerminalHigh)) continue;
      const Mirrors m = mirrors(bisector);
      if (m.my) {
        axtype = "3ZB";
        ax = y[i];
        ax3 = y[j];
        return set_label(label_of(m));
      }
    }
  set_label("1   ");
}

void linear_second_shell(AxesContext& cx, const Connectivity& t, int iat, int z_atom, int x_atom,
                         std::string& symlabel, float tol_dist, float tol_angle) {
  Vec3f xi{}, xz{}, xx{};
  if (x_atom == 0 || !entry_position(cx, iat, xi) || !entry_position(cx, z_atom, xz) ||
      !entry_position(cx, x_atom, xx))
    return;
  const LocalFrame f(cx.cell.GDIRECT, minus(xz, xi), minus(xx, xi));
  if (!f.ok()) return;
  Shell s;
  std::vector<int> seen;
  bool off_line = false;
  auto add = [&](int e) {
    Vec3f q{};
    if (e == iat || std::find(seen.begin(), seen.end(), e) != seen.end() || !entry_position(cx, e, q)) return;
    seen.push_back(e);
    Vec3d r = f.local(minus(q, xi));
    const double a = angle_between(r, {0, 0, 1});
    // An entry within the angle tolerance of the line is taken on it: every
    // rotation about the line keeps it.
    if (a <= tol_angle || a >= 180.0 - tol_angle)
      r = {0, 0, a <= 90.0 ? length(r) : -length(r)};
    else
      off_line = true;
    s.r.push_back(r);
    s.chem.push_back(chem_of(cx, e));
  };
  for (int k = 1; k <= bond_count(t, iat); ++k) {
    const int p = bond_partner(t, iat, k);
    add(p);
    for (int j = 1; j <= bond_count(t, p); ++j) add(bond_partner(t, p, j));
  }
  // A linear molecule as far as the second shell: the member's label.
  if (!off_line) return;
  const Mat3d mx = diagonal(-1, 1, 1), my = diagonal(1, -1, 1), mz = diagonal(1, 1, -1), in = diagonal(-1, -1, -1);
  const Mat3d r2x = diagonal(1, -1, -1), r2y = diagonal(-1, 1, -1), r2z = diagonal(-1, -1, 1);
  const Mat3d r3z = about_z(3), r4z = about_z(4), s4z = about_z(4, true);
  // The groups about the line that a keyword names in this frame (mirrors
  // normal to the axes, two-fold axes along them), larger first; a group's
  // generators suffice.
  const std::vector<std::pair<const char*, std::vector<Mat3d>>> groups = {
      {"4mmz", {r4z, mx, mz}}, {"3mmz", {r3z, my, mz}}, {"3min", {r3z, my, in}}, {"mmm ", {mx, my, mz}},
      {"-42m", {s4z, mx}},     {"4m  ", {r4z, mx}},     {"3m  ", {r3z, my}},     {"3zin", {r3z, in}},
      {"mxmy", {mx, my}},      {"mymz", {my, mz}},      {"mxmz", {mx, mz}},      {"mz2z", {mz, r2z}},
      {"my2y", {my, r2y}},     {"mx2x", {mx, r2x}},     {"222 ", {r2x, r2y}},    {"3z  ", {r3z}},
      {"mx  ", {mx}},          {"my  ", {my}},          {"mz  ", {mz}},          {"2z  ", {r2z}},
      {"in  ", {in}},          {"2x  ", {r2x}},         {"2y  ", {r2y}}};
  const char* label = "1   ";
  const std::vector<Mat3d>* site = nullptr;
  const std::vector<Mat3d> none;
  for (const auto& [name, gens] : groups) {
    if (std::all_of(gens.begin(), gens.end(), [&](const Mat3d& g) { return keeps_shell(s, g, tol_dist, tol_angle); })) {
      label = name;
      site = &gens;
      break;
    }
  }
  if (!site) site = &none;
  if (symlabel.size() < 4) symlabel.resize(4, ' ');
  // A chemistry's choice stands where its group holds every operation of
  // the site's: it then forbids all the site forbids, and more (a nitrile
  // carbon's cylinder, mmm on two alike ends). Any other label (mxmy) is
  // the frame's default, set on the two partners whatever lies off the
  // line: the operations that map the shell replace it.
  const std::string member = symlabel.substr(0, 4);
  if (member == "cy  ") {
    if (std::all_of(site->begin(), site->end(), [](const Mat3d& g) {
          return std::fabs(g[0][2]) < 1e-6 && std::fabs(g[1][2]) < 1e-6 && std::fabs(g[2][2] - 1.0) < 1e-6;
        }))
      return;
  } else if (member == "mmm " && subgroup(*site, {mx, my, mz})) {
    return;
  }
  symlabel.replace(0, 4, label);
}

void ident2bond2(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int& found,
                 int* order, float tol_dist, float tol_angle) {
  found = 0;
  blank_codes(axtype, symlabel);
  if (chem_of(cx, nb[0]) != chem_of(cx, nb[1])) return;
  found = 1;
  order[0] = nb[0];
  order[1] = nb[1];
  const float d1 = dist_nowarn(cx, order[0], iat), d2 = dist_nowarn(cx, order[1], iat);
  const float a = angle_nowarn(cx, order[0], iat, order[1]);
  const bool equal = std::fabs(d1 - d2) <= tol_dist;
  if (linear(a, tol_angle)) {
    if (chem_type(cx.params, iat) == "C   " && (triple_bonded(cx, iat, order[0], "C   ", 2, kAlkyneCC) ||
                                                triple_bonded(cx, iat, order[1], "C   ", 2, kAlkyneCC))) {
      set_codes(axtype, symlabel, " ZX", "cy  ");
      return;
    }
    set_codes(axtype, symlabel, " ZX", equal ? "mmm " : "mxmy");
    return;
  }
  if (zlib::is_hydrogen_isotope(chem_of(cx, order[0])) || equal)
    set_codes(axtype, symlabel, "bXY", "mymz");
  else
    set_codes(axtype, symlabel, "bXY", "mz  ");
}

void ident0bond2(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int* order,
                 float tol_angle) {
  blank_codes(axtype, symlabel);
  if (chem_of(cx, nb[0]) == chem_of(cx, nb[1])) return;
  order[0] = nb[0];
  order[1] = nb[1];
  if (!linear(angle_nowarn(cx, order[0], iat, order[1]), tol_angle)) {
    set_codes(axtype, symlabel, "bXY", "mz  ");
    return;
  }
  if (chem_type(cx.params, iat) == "C   ") {
    for (int k = 0; k < 2; ++k) {
      // A nitrile or an alkyne on this side.
      if (triple_bonded(cx, iat, order[k], "N   ", 1, kNitrileCN) ||
          triple_bonded(cx, iat, order[k], "C   ", 2, kAlkyneCC)) {
        set_codes(axtype, symlabel, " ZX", "cy  ");
        return;
      }
    }
  }
  set_codes(axtype, symlabel, " ZX", "mxmy");
}

void ident3bond3(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int& found,
                 int* order, float tol_dist, float tol_angle, float tol_vol) {
  found = 0;
  blank_codes(axtype, symlabel);
  if (idbonds(cx, iat).compare(0, 2, "3 ") != 0) return;
  found = 1;
  for (int k = 0; k < 3; ++k) order[k] = nb[k];
  float d[3], a[3];
  for (int k = 0; k < 3; ++k) {
    d[k] = dist_nowarn(cx, order[k], iat);
    a[k] = angle_nowarn(cx, order[(k + 1) % 3], iat, order[(k + 2) % 3]);
  }
  float w[3];
  int n = 0;
  for (int k = 0; k < 3; ++k) {
    const float dd = std::fabs(d[(k + 1) % 3] - d[(k + 2) % 3]);
    const float ad = std::fabs(a[(k + 1) % 3] - a[(k + 2) % 3]);
    // Partners other than k alike: a mirror may pass through partner k.
    const bool alike = dd <= tol_dist && ad <= tol_angle;
    n += alike ? 1 : 0;
    w[k] = alike ? (dd / tol_dist) * (dd / tol_dist) + (ad / tol_angle) * (ad / tol_angle) : 3.0f;
  }
  const bool planar = volrat(cx, iat, {order[0], order[1], order[2]}) <= tol_vol;
  if (n == 3) {
    set_codes(axtype, symlabel, planar ? " XY" : "3ZX", planar ? "3mmz" : "3m  ");
    return;
  }
  if (n == 0) {
    set_codes(axtype, symlabel, planar ? "bXY" : "bZX", planar ? "mz  " : "1   ");
    return;
  }
  // The mirror partner (smallest W) third, the other two by distance, then
  // by decreasing neighbour-element string.
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && w[j] < w[j - 1]; --j) {
      std::swap(w[j], w[j - 1]);
      std::swap(order[j], order[j - 1]);
    }
  std::swap(order[0], order[2]);
  if (dist_nowarn(cx, order[1], iat) < dist_nowarn(cx, order[0], iat)) std::swap(order[0], order[1]);
  if (env_key(cx.bonds(), order[1]) > env_key(cx.bonds(), order[0])) std::swap(order[0], order[1]);
  if (angle_nowarn(cx, order[0], iat, order[1]) > kAxisHigh) {
    // A trans pair (T-shape) has no stable bisector: X along the mirror
    // partner, Y toward one of the pair keeps the plane and the mirror
    // through the stem normal to y.
    const int o[3] = {order[2], order[0], order[1]};
    std::copy(o, o + 3, order);
    set_codes(axtype, symlabel, " XY", planar ? "mymz" : "1   ");
    return;
  }
  set_codes(axtype, symlabel, planar ? "bXY" : "bZX", planar ? "mymz" : "mx  ");
}

namespace {

// Three partners whose bisector pair order[0], order[1] is trans (a
// T-shape): their bisector is undefined. X along the third partner and Y
// toward one of the pair keep the plane (normal to z) and the mirror
// through the stem (normal to y) of a planar label; out of the plane no
// mirror of such a frame holds.
void trans_pair_on_stem(AxesContext& cx, int iat, int* order, std::string& axtype, std::string& symlabel,
                        bool planar) {
  if (angle_nowarn(cx, order[0], iat, order[1]) <= kAxisHigh) return;
  const int o[3] = {order[2], order[0], order[1]};
  std::copy(o, o + 3, order);
  const std::string label = planar ? symlabel.substr(0, 4) : std::string("1   ");
  set_codes(axtype, symlabel, " XY", label.c_str());
}

}  // namespace

void ident2bond3(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int& found,
                 int* order, float tol_dist, float tol_angle, float tol_vol) {
  const float tv = hydrogen_partners(cx.bonds(), iat) >= 1 ? 2.0f * tol_vol : tol_vol;
  found = 0;
  blank_codes(axtype, symlabel);
  for (int k = 0; k < 3 && !found; ++k) {
    const int a = nb[(k + 1) % 3], b = nb[(k + 2) % 3];
    if (chem_of(cx, a) == chem_of(cx, b)) {
      order[0] = a;
      order[1] = b;
      order[2] = nb[k];
      found = 1;
    }
  }
  if (!found) return;
  const float d1 = dist_nowarn(cx, order[0], iat), d2 = dist_nowarn(cx, order[1], iat);
  const float a1 = angle_nowarn(cx, order[0], iat, order[2]), a2 = angle_nowarn(cx, order[1], iat, order[2]);
  const bool equal = std::fabs(d1 - d2) <= tol_dist, same_angle = std::fabs(a1 - a2) <= tol_angle;
  const bool planar = volrat(cx, iat, {order[0], order[1], order[2]}) <= tv;
  const bool h1 = zlib::is_hydrogen_isotope(chem_of(cx, order[0])), h2 = zlib::is_hydrogen_isotope(chem_of(cx, order[1]));
  if (zlib::is_hydrogen_isotope(chem_of(cx, order[2])) && equal) {
    set_codes(axtype, symlabel, planar ? "bXY" : "bZX", planar ? "mymz" : "mx  ");
  } else if (h1 && h2) {
    // An XH2 group. Planar: x along the heavy partner, the mirrors are the
    // plane and the one through X that swaps the hydrogens. Pyramidal: the
    // only mirror holds X and bisects H-A-H, so the bisector frame is built
    // on the two hydrogens (a frame on X and one H would put the mirror
    // between X and that H).
    if (planar) {
      const int o[3] = {order[2], order[0], order[1]};
      std::copy(o, o + 3, order);
    }
    set_codes(axtype, symlabel, planar ? " XY" : "bZX", planar ? "mymz" : "mx  ");
  } else if (equal && same_angle) {
    set_codes(axtype, symlabel, planar ? "bXY" : "bZX", planar ? "mymz" : "mx  ");
  } else {
    set_codes(axtype, symlabel, planar ? "bXY" : "bZX", planar ? "mz  " : "1   ");
  }
  if (axtype[0] == 'b') trans_pair_on_stem(cx, iat, order, axtype, symlabel, planar);
}

void ident0bond3(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int* order,
                 float tol_vol) {
  const float tv = hydrogen_partners(cx.bonds(), iat) >= 1 ? 2.0f * tol_vol : tol_vol;
  blank_codes(axtype, symlabel);
  for (int k = 0; k < 3; ++k) order[k] = nb[k];
  const bool planar = volrat(cx, iat, {order[0], order[1], order[2]}) <= tv;
  if (planar)
    set_codes(axtype, symlabel, "bXY", "mz  ");
  else
    set_codes(axtype, symlabel, "bZX", "1   ");
  trans_pair_on_stem(cx, iat, order, axtype, symlabel, planar);
}

}  // namespace zerna
