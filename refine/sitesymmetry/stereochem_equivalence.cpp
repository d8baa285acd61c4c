// Stereochemical equivalence of a candidate atom to a reference atom, and
// the inversion of a mirror-image frame.
#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "localaxes/chirality.h"
#include "localaxes/local_frames.h"
#include "modelview/atom_labels.h"
#include "modelview/connectivity.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "sitesymmetry/site_symmetry.h"

namespace zerna {

namespace {

std::string right_adjusted(const std::string& type) {
  std::string t = type.substr(0, std::min<size_t>(3, type.size()));
  const size_t e = t.find_last_not_of(' ');
  t = e == std::string::npos ? std::string() : t.substr(0, e + 1);
  t.insert(0, 3 - t.size(), ' ');
  return t;
}

char marker(const AtomRec& a) { return right_adjusted(a.AXTYPE)[0]; }

char sign_of(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? ' ' : s[b];
}

bool is_hydrogen(const AxesContext& cx, int entry) { return zlib::is_hydrogen_isotope(chem_type(cx.params, unique_atom(cx, entry))); }

// Atoms within two bonds of atom iat as seen in its own local frame: the
// chemical type and the components along X, Y, Z. False when the atom has
// no frame of two axis atoms or its type names no third axis.
struct EnvAtom {
  std::string type;
  std::array<float, 3> xyz;
};

bool frame_environment(AxesContext& cx, int iat, std::vector<EnvAtom>& env, int& third) {
  env.clear();
  const Params& p = cx.params;
  const AtomRec& a = p.ATOME[static_cast<size_t>(iat - 1)];
  const std::string t = right_adjusted(a.AXTYPE);
  const int k1 = decodax(t[1]), k2 = decodax(t[2]);
  if (a.MLEVEL < 2 || a.AXAT[0] == 0 || a.AXAT[1] == 0 || k1 == 0 || k2 == 0 || k1 == k2) return false;
  const int nall = p.NATOM + p.NDUM;
  for (int k = 0; k < 2; ++k)
    if (std::abs(a.AXAT[static_cast<size_t>(k)]) > nall) return false;
  if (t == "3ZX" || t == "3BZ" || t == "3ZB") return false;
  third = 6 - k1 - k2;
  std::array<float, 3> u1{}, u2{}, u3{}, q{};
  xtrvct(cx, iat, a.AXAT[0], a.AXSYM[0], 1, u1);
  xtrvct(cx, iat, a.AXAT[1], a.AXSYM[1], 2, u2);
  const float d1 = normeg(cx.cell.GDIRECT, u1), d2 = normeg(cx.cell.GDIRECT, u2);
  if (d1 < 1e-4f || d2 < 1e-4f) return false;
  for (int k = 0; k < 3; ++k) {
    u1[static_cast<size_t>(k)] /= d1;
    u2[static_cast<size_t>(k)] /= d2;
  }
  std::array<std::array<float, 3>, 3> axes{};
  if (!local_frame_axes(cx.cell.GDIRECT, cx.cell.GRECIP, t, u1, u2, u3, axes, q) || q[0] * q[1] * q[2] < 0.99f)
    return false;
  const Connectivity& b = cx.bonds();
  std::vector<int> shell;
  for (int j = 1; j <= bond_count(b, iat); ++j) shell.push_back(bond_partner(b, iat, j));
  const size_t first = shell.size();
  for (size_t s = 0; s < first; ++s)
    for (int j = 1; j <= bond_count(b, shell[s]); ++j) {
      const int e = bond_partner(b, shell[s], j);
      if (e != iat && std::find(shell.begin(), shell.end(), e) == shell.end()) shell.push_back(e);
    }
  Vec3f at{};
  atom_position(cx, iat, "", at);
  for (const int e : shell) {
    Vec3f x{};
    if (e == 0 || !entry_position(cx, e, x)) continue;
    for (int k = 0; k < 3; ++k) x[static_cast<size_t>(k)] -= at[static_cast<size_t>(k)];
    EnvAtom m{chem_type(p, unique_atom(cx, e)), {}};
    for (int k = 0; k < 3; ++k) m.xyz[static_cast<size_t>(k)] = gdot(cx.cell.GDIRECT, axes[static_cast<size_t>(k)], x);
    env.push_back(m);
  }
  return true;
}

// Whether every atom of one environment has an atom of its type at the
// same place in the other, within tol (A), with the component along axis
// `third` (1..3) reversed when `mirror`.
bool same_environment(const std::vector<EnvAtom>& a, const std::vector<EnvAtom>& b, int third, bool mirror) {
  constexpr float kTol = 0.25f;
  if (a.size() != b.size()) return false;
  for (const EnvAtom& x : a) {
    bool found = false;
    for (const EnvAtom& y : b) {
      if (x.type != y.type) continue;
      float d2 = 0.0f;
      for (int k = 0; k < 3; ++k) {
        const float v = (mirror && k == third - 1) ? -y.xyz[static_cast<size_t>(k)] : y.xyz[static_cast<size_t>(k)];
        d2 += (x.xyz[static_cast<size_t>(k)] - v) * (x.xyz[static_cast<size_t>(k)] - v);
      }
      if (d2 <= kTol * kTol) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

int frame_mirror(AxesContext& cx, int iref, int iat) {
  std::vector<EnvAtom> r, c;
  int t1 = 0, t2 = 0;
  if (!frame_environment(cx, iref, r, t1) || !frame_environment(cx, iat, c, t2) || t1 != t2) return 0;
  const bool direct = same_environment(r, c, t1, false), mirror = same_environment(r, c, t1, true);
  return direct == mirror ? 0 : mirror ? 1 : -1;
}

void interchange_axes(AxesContext& cx, int iat) {
  if (iat < 1 || static_cast<size_t>(iat) > cx.params.ATOME.size()) return;
  AtomRec& a = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  std::string t = right_adjusted(a.AXTYPE);
  switch (t[0]) {
    case ' ': t[0] = '-'; break;
    case '-': t[0] = ' '; break;
    case 'b': t[0] = 'n'; break;
    case 'n': t[0] = 'b'; break;
    default: return;
  }
  a.AXTYPE = t;
}

namespace {

// 32-poles P50, P51+, P51-, ... P55- odd in local axis `axis` change sign.
void reverse_axis_32poles(AtomRec& a, int axis) {
  for (int m = 0; m <= 5; ++m)
    for (int sgn = 0; sgn < (m == 0 ? 1 : 2); ++sgn) {
      // sgn 1: the sin(m phi) term.
      const size_t k = 25 + static_cast<size_t>(m == 0 ? 0 : 2 * m - 1 + sgn);
      const bool sine = sgn == 1;
      bool odd = false;
      if (axis == 2) odd = sine;
      else if (axis == 3) odd = (5 + m) % 2 == 1;
      else if (axis == 1) odd = sine ? m % 2 == 0 : m % 2 == 1;
      if (odd) a.PLM[k] = -a.PLM[k];
    }
}

}  // namespace

void reverse_axis_populations(AtomRec& a, int axis) {
  static const char* kType[] = {"YZ", "ZX", "XY"};  // their reversed axes: x, y, z
  if (axis < 1 || axis > 3) return;
  chiral_inverse_mul(kType[axis - 1], a.PLM.data() + 1);
  reverse_axis_32poles(a, axis);
}

void invert_frame(AxesContext& cx, int iat) {
  if (iat < 1 || static_cast<size_t>(iat) > cx.params.ATOME.size()) return;
  AtomRec& a = cx.params.ATOME[static_cast<size_t>(iat - 1)];
  const std::string before = right_adjusted(a.AXTYPE);
  interchange_axes(cx, iat);
  if (right_adjusted(a.AXTYPE) == before) return;
  // The atom's density stays where it was: what is odd in the reversed
  // axis changes sign with it.
  chiral_inverse_mul(before, a.PLM.data() + 1);
  reverse_axis_32poles(a, 6 - decodax(before[1]) - decodax(before[2]));
}

void stereochem_equivalence(AxesContext& cx, int iref, const std::vector<float>& refdist,
                            const std::vector<float>& refangl, const std::string& refsign, int iat, float dtol,
                            float atol, int level, std::vector<bool>& candidate,
                            std::vector<std::array<int, 3>>& reftable) {
  const Params& p = cx.params;
  const size_t ia = static_cast<size_t>(iat - 1);
  if (iat < 1 || ia >= candidate.size() || ia >= reftable.size() || ia >= p.ATOME.size()) return;
  if (level < 1 || level > 3 || !candidate[ia]) return;
  if (reftable[ia][0] + reftable[ia][1] + reftable[ia][2] != 0) return;
  auto accept = [&] {
    candidate[ia] = true;
    reftable[ia][static_cast<size_t>(level - 1)] = iref;
  };
  // A hydrogen's frame is never turned: the hydrogen classes need the same
  // axes type in all three characters, and a terminal rotor's surroundings
  // tell no hand.
  if (zlib::is_hydrogen_isotope(chem_type(p, iat))) {
    accept();
    return;
  }
  candidate[ia] = false;
  bool invert = false;
  if (level == 1 || level == 2) {
    const char r = iref >= 1 && static_cast<size_t>(iref) <= p.ATOME.size()
                       ? marker(p.ATOME[static_cast<size_t>(iref - 1)])
                       : ' ';
    const char c = marker(p.ATOME[ia]);
    const char s = sign_of(p.ATOME[ia].CHIRAL), rs = sign_of(refsign);
    // Without two chirality signs (a terminal atom, a planar centre) the
    // surroundings seen in the two frames tell a mirror image.
    const bool signed_pair = rs != ' ' && s != ' ';
    const int mirrored = signed_pair ? 0 : frame_mirror(cx, iref, iat);
    if (r == c) {
      // Same frame, opposite chirality: the candidate is the mirror image.
      invert = signed_pair ? s != rs : mirrored == 1;
    } else if ((r == '-' && c == ' ') || (r == 'n' && c == 'b')) {
      if (signed_pair) return;
      invert = mirrored != 0 ? mirrored == 1 : s == rs;
    }
    const Connectivity& t = cx.bonds();
    const int nb = bond_count(t, iat);
    // Only partners the reference's lists describe can be compared.
    if (static_cast<size_t>(nb) > refdist.size() ||
        static_cast<size_t>(nb) * static_cast<size_t>(nb > 0 ? nb - 1 : 0) / 2 > refangl.size())
      return;
    for (int j = 1; j <= nb; ++j) {
      const int e = bond_partner(t, iat, j);
      const float d = dist_nowarn(cx, iat, e);
      if (std::fabs(d - refdist[static_cast<size_t>(j - 1)]) > dtol && !is_hydrogen(cx, e)) return;
    }
    size_t m = 0;
    for (int j1 = 1; j1 <= nb; ++j1) {
      for (int j2 = j1 + 1; j2 <= nb; ++j2) {
        const int e1 = bond_partner(t, iat, j1), e2 = bond_partner(t, iat, j2);
        const float a = angle_nowarn(cx, e1, iat, e2);
        if (std::fabs(a - refangl[m++]) > atol && !is_hydrogen(cx, e1) && !is_hydrogen(cx, e2)) return;
      }
    }
  }
  accept();
  if (invert) invert_frame(cx, iat);
}

}  // namespace zerna
