// Reference atoms of the classes of chemically equivalent atoms.
#include "constraints/reference_atom.h"

#include <string>

#include "Lib/elements.h"
#include "Lib/text.h"
#include "localaxes/chem_equivalence.h"
#include "localaxes/chemstrings.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"
#include "sitesymmetry/site_symmetry.h"

namespace zerna {

namespace {

constexpr int kMaxAngles = 66;  // pairs of twelve bonds

bool in_group(const Params& p, int mode, int a) { return zlib::is_hydrogen_isotope(chem_type(p, a)) == (mode == 2); }

// Environment labels of a candidate reference: the level string (with the
// outer carbons and hydrogens left out except for the oxygens of acid-like
// groups) and, for an oxygen of an O-C-O group, the partner oxygen's shell.
void labels_of(AxesContext& cx, int i, int kind, std::string& env, std::string& env2) {
  env2.clear();
  const int depth = kind == 2 ? 2 : 3;
  if (chem_type(cx.params, i) == "O   " && bond_count(cx.bonds(), i) == 1) {
    const std::string s = equivalence_string(cx, i, 2, "CH");
    if (kind == 2) {
      env = equivalence_string(cx, i, 2);
    } else if (zlib::text_equal(s, "O_C_OO") || zlib::text_equal(s, "O_C_ON")) {
      env = equivalence_string(cx, i, 3);
    } else if (zlib::text_equal(s, "O_C_O")) {
      env = equivalence_string(cx, i, 3, "CH");
      const int a = get_atnum(cx, 3);
      env2 = equivalence_string(cx, a, 1).substr(0, 20);
    } else {
      env = equivalence_string(cx, i, 3, "CH");
    }
    return;
  }
  env = equivalence_string(cx, i, depth, "CH");
}

}  // namespace

void reference_atom(AxesContext& cx, int mode, int kind, float tol_dist, float tol_angle, KindTable& ref_of,
                    KindTable& class_size) {
  Params& p = cx.params;
  const int n = p.NATOM;
  const size_t k = static_cast<size_t>(kind - 1);
  if (kind < 1 || kind > 3 || ref_of.size() < static_cast<size_t>(n) || class_size.size() < static_cast<size_t>(n)) return;
  // Two views of one flag per atom: the label tests and the geometric
  // test take them in different forms.
  std::vector<int> marks(static_cast<size_t>(n), 0);
  std::vector<bool> cand(static_cast<size_t>(n), false);
  const Connectivity& t = cx.bonds();
  std::vector<float> dists, angles;
  std::string env, env2;
  for (int i = 1; i <= n; ++i) {
    if (!in_group(p, mode, i) || marks[static_cast<size_t>(i - 1)] != 0) continue;
    labels_of(cx, i, kind, env, env2);
    const AtomRec& r = p.ATOME[static_cast<size_t>(i - 1)];
    const std::string label = r.SITESYM, axtype = r.AXTYPE, sign = r.CHIRAL;
    const int nb = bond_count(t, i);
    dists.clear();
    angles.clear();
    for (int j = 1; j <= nb; ++j) dists.push_back(dist_nowarn(cx, i, bond_partner(t, i, j)));
    for (int j1 = 1; j1 <= nb; ++j1)
      for (int j2 = j1 + 1; j2 <= nb; ++j2)
        if (static_cast<int>(angles.size()) < kMaxAngles)
          angles.push_back(angle_nowarn(cx, bond_partner(t, i, j1), i, bond_partner(t, i, j2)));
    for (int j = 1; j <= n; ++j) {
      if (j == i || !in_group(p, mode, j)) continue;
      const size_t jj = static_cast<size_t>(j - 1);
      if (mode == 1) connect_equiv_all(cx, env, env2, label, axtype, j, kind, marks, ref_of);
      else connect_equiv_h1(cx, env, label, axtype, j, kind, marks, ref_of);
      cand[jj] = marks[jj] != 0;
      stereochem_equivalence(cx, i, dists, angles, sign, j, tol_dist, tol_angle, kind, cand, ref_of);
      marks[jj] = cand[jj] ? 1 : 0;
    }
    int members = 0;
    for (int j = 1; j <= n; ++j) members += ref_of[static_cast<size_t>(j - 1)][k] == i ? 1 : 0;
    class_size[static_cast<size_t>(i - 1)][k] = members;
  }
}

}  // namespace zerna
