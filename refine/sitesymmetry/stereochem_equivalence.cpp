// Stereochemical equivalence of a candidate atom to a reference atom, and
// the inversion of a mirror-image frame.
#include <cmath>

#include "modelview/atom_labels.h"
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

bool is_hydrogen(const AxesContext& cx, int entry) { return chem_type(cx.params, unique_atom(cx, entry)) == "H   "; }

}  // namespace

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
  if (chem_type(p, iat) == "H   ") {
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
    if (r == c) {
      // Same frame, opposite chirality: the candidate is the mirror image.
      invert = rs != ' ' && s != ' ' && s != rs;
    } else if ((r == '-' && c == ' ') || (r == 'n' && c == 'b')) {
      if (rs != ' ' && s != ' ') return;
      invert = s == rs;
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
  if (invert) interchange_axes(cx, iat);
}

}  // namespace zerna
