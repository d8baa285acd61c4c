// Neighbour signature, and the identification of atoms with one, two or
// three partners by their own distance, angle and planarity tests.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Lib/elements.h"
#include "localaxes/chemstrings.h"
#include "localaxes/identification.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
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

void terminal_threefold(AxesContext& cx, int iat, int p, int ax, std::string& symlabel, float tol_dist,
                        float tol_angle) {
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
  // No three-fold: the mirrors through the bond that the frame (Z along
  // it, X toward ax) can express, each mapping the partners of p onto
  // partners of the same kind.
  const Mat3f& g = cx.cell.GDIRECT;
  Vec3f xi{}, xp{}, xa{};
  bool mx = false, my = false;
  if (ax != 0 && ax != iat && ax != p && entry_position(cx, iat, xi) && entry_position(cx, p, xp) &&
      entry_position(cx, ax, xa)) {
    auto sub = [](const Vec3f& u, const Vec3f& v) { return Vec3f{u[0] - v[0], u[1] - v[1], u[2] - v[2]}; };
    auto axpy = [](float s, const Vec3f& u, const Vec3f& v) {
      return Vec3f{s * u[0] + v[0], s * u[1] + v[1], s * u[2] + v[2]};
    };
    Vec3f z = sub(xp, xi);
    z = axpy(1.0f / normeg(g, z) - 1.0f, z, z);
    Vec3f x = sub(xa, xi);
    x = axpy(-gdot(g, x, z), z, x);
    const float nx = normeg(g, x);
    if (nx > 1e-4f) {
      x = axpy(1.0f / nx - 1.0f, x, x);
      std::vector<Vec3f> v(y.size());
      for (size_t i = 0; i < y.size(); ++i) {
        Vec3f q{};
        entry_position(cx, y[i], q);
        v[i] = sub(q, xp);
      }
      auto holds = [&](bool normal_x) {
        for (size_t i = 0; i < y.size(); ++i) {
          const Vec3f& u = v[i];
          // Normal to x: u - 2 (u.x) x; normal to y: 2 ((u.x) x + (u.z) z) - u.
          const Vec3f m = normal_x ? axpy(-2.0f * gdot(g, u, x), x, u)
                                   : axpy(-1.0f, u, axpy(2.0f * gdot(g, u, x), x, axpy(2.0f * gdot(g, u, z), z, Vec3f{})));
          bool matched = false;
          for (size_t j = 0; j < y.size() && !matched; ++j)
            matched = chem_of(cx, y[j]) == chem_of(cx, y[i]) && normeg(g, sub(m, v[j])) <= tol_dist;
          if (!matched) return false;
        }
        return true;
      };
      mx = holds(true);
      my = holds(false);
    }
  }
  if (symlabel.size() < 4) symlabel.resize(4, ' ');
  symlabel.replace(0, 4, mx && my ? "mxmy" : mx ? "mx  " : my ? "my  " : "1   ");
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
}

void ident0bond3(AxesContext& cx, int iat, const int* nb, std::string& axtype, std::string& symlabel, int* order,
                 float tol_vol) {
  const float tv = hydrogen_partners(cx.bonds(), iat) >= 1 ? 2.0f * tol_vol : tol_vol;
  blank_codes(axtype, symlabel);
  for (int k = 0; k < 3; ++k) order[k] = nb[k];
  if (volrat(cx, iat, {order[0], order[1], order[2]}) <= tv)
    set_codes(axtype, symlabel, "bXY", "mz  ");
  else
    set_codes(axtype, symlabel, "bZX", "1   ");
}

}  // namespace zerna
