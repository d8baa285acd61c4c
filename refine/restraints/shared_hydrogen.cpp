// Hydrogen atoms shared by two atoms, and hydrogens of one atom sharing one
// site, as the constraint and restraint generators meet them.
#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "geometry/geom_state.h"
#include "geometry/symmetry_search.h"
#include "model/line_tools.h"
#include "restraints/bond_access.h"
#include "restraints/reader_support.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Gives the chemical type padded to four characters, so that it can be compared with literals such
// as "C   ". The atom number is 1-based and is not checked here: callers test u >= 1 first.
std::string chem4(const ZernaState& st, int a) { return ptext::pad(st.params.ATOME[static_cast<size_t>(a - 1)].CHEM, 4); }

bool identity(const std::string& code) {
  return zlib::is_identity_code(code);
}

// A blank code on a bond entry stands for the untransformed atom and becomes "55501", so that
// distances are measured with a full code.
std::string entry_code(ZernaState& st, int e) {
  const std::string c = ptext::trim(ibcent_sym(st, e));
  return c.empty() ? std::string("55501") : c;
}

}  // namespace

// Gives, for each entry of l, the index of the first entry on the same site, or its own index when
// it opens a site. With a carbon and two hydrogens Ha and Hb on one site, {C, Ha, Hb} gives {0, 1,
// 1}. Entries that are not hydrogens lead themselves.
std::vector<size_t> site_leads(ZernaState& st, const std::vector<int32_t>& l) {
  std::vector<size_t> lead(l.size());
  const int n = st.params.NATOM;
  auto hydrogen = [&](int u) { return u >= 1 && u <= n && zlib::is_hydrogen_isotope(chem4(st, u)); };
  for (size_t k = 0; k < l.size(); ++k) {
    lead[k] = k;
    const int u = unique_atom(st, l[k]);
    if (!hydrogen(u)) continue;
    for (size_t j = 0; j < k; ++j) {
      const int w = unique_atom(st, l[j]);
      // Only leads are compared, so a lead index points straight at a lead and never at another
      // follower. One atom bonded twice through symmetry (w == u) stays on two sites, and
      // hydrogens of different disorder parts are not merged.
      if (lead[j] != j || !hydrogen(w) || w == u || !disorder_compatible(st, u, w) ||
          disorder_part(st, u) != disorder_part(st, w))
        continue;
      if (dist_sym(st, w, entry_code(st, l[j]), u, entry_code(st, l[k])) < kSiteTwinTol) {
        lead[k] = j;
        break;
      }
    }
  }
  return lead;
}

// Splits l into lists holding one member per site. Leads {0, 1, 1} give the members {0}, {1, 2}
// and {}, hence two lists, {C, Ha} and {C, Hb}. An empty l gives one empty list.
std::vector<std::vector<int32_t>> site_variants(ZernaState& st, const std::vector<int32_t>& l) {
  const std::vector<size_t> lead = site_leads(st, l);
  std::vector<std::vector<size_t>> members(l.size());
  for (size_t k = 0; k < l.size(); ++k) members[lead[k]].push_back(k);
  size_t depth = 1;
  for (const auto& m : members) depth = std::max(depth, m.size());
  std::vector<std::vector<int32_t>> out;
  for (size_t d = 0; d < depth; ++d) {
    std::vector<int32_t> v;
    // A site with fewer members than `depth` repeats its last one. The d-th members go together,
    // so two doubly occupied sites give two lists and not four.
    for (size_t k = 0; k < l.size(); ++k)
      if (!members[k].empty()) v.push_back(l[members[k][std::min(d, members[k].size() - 1)]]);
    out.push_back(v);
  }
  return out;
}

// Counts the bond entries of x that do not lead their site, that is, the hydrogens beyond the
// first on each site.
int site_twin_count(ZernaState& st, int x) {
  std::vector<int32_t> l;
  for (int k = 1; k <= bond_count(st, x); ++k) l.push_back(bond_entry(st, x, k));
  const std::vector<size_t> lead = site_leads(st, l);
  int t = 0;
  for (size_t k = 0; k < lead.size(); ++k) t += lead[k] != k ? 1 : 0;
  return t;
}

// Splits the neighbours of an ordered atom by disorder part, each view keeping the part 0
// neighbours. Neighbours C (part 0), Ha (part 1) and Hb (part 2) give {C, Ha} and {C, Hb}. If x
// itself is in a part, or fewer than two parts are met, l comes back whole.
std::vector<std::vector<int32_t>> part_views(ZernaState& st, int x, const std::vector<int32_t>& l) {
  std::vector<int> parts;
  if (disorder_part(st, x) == 0)
    for (int32_t e : l) {
      const int q = disorder_part(st, unique_atom(st, e));
      if (q != 0 && std::find(parts.begin(), parts.end(), q) == parts.end()) parts.push_back(q);
    }
  if (parts.size() < 2) return {l};
  std::vector<std::vector<int32_t>> views;
  for (int q : parts) {
    std::vector<int32_t> own;
    for (int32_t e : l) {
      const int p = disorder_part(st, unique_atom(st, e));
      if (p == 0 || p == q) own.push_back(e);
    }
    views.push_back(own);
  }
  return views;
}

XhCounts xh_counts(ZernaState& st, int x, int h) {
  const int twins = site_twin_count(st, x);
  // Entries in excess on a site are hydrogens, so they come off the bond and hydrogen counts but
  // not off the carbon count.
  const XhCounts all{bond_count(st, x) - twins, bond_h_count(st, x) - twins, bond_c_count(st, x)};
  std::vector<int32_t> l;
  for (int k = 1; k <= bond_count(st, x); ++k) l.push_back(bond_entry(st, x, k));
  // The partners of v that h can be bonded beside, one hydrogen a site.
  bool other_part = false;
  auto count = [&](const std::vector<int32_t>& v) {
    const std::vector<size_t> lead = site_leads(st, v);
    XhCounts c;
    for (size_t k = 0; k < v.size(); ++k) {
      const int u = unique_atom(st, v[k]);
      if (u < 1 || lead[k] != k) continue;
      if (!disorder_compatible(st, h, u)) {
        other_part = true;
        continue;
      }
      ++c.nb;
      if (zlib::is_hydrogen_isotope(chem4(st, u))) ++c.nh;
      else if (chem4(st, u) == "C   ") ++c.nc;
    }
    return c;
  };
  // This call also sets `other_part`, so it has to come before the test that follows.
  const XhCounts own = count(l);
  if (other_part) return own;
  // An ordered hydrogen of an ordered carrier bonded to two disorder parts
  // (the CH2 beside a disordered methyl) sees the carrier as in each part.
  const std::vector<std::vector<int32_t>> views = part_views(st, x, l);
  // The first view, that of the part met first in the bond list, stands for all of them.
  return views.size() < 2 ? all : count(views.front());
}

// Looks for a carbon neighbour with exactly two oxygens compatible with x. When x is an oxygen it
// is one of the two: a carboxyl carbon gives 2, an alcohol carbon gives 1. The element of x is not
// tested here.
bool acid_hydroxyl(ZernaState& st, int x, int nb) {
  if (nb != 2) return false;
  for (int k = 1; k <= bond_count(st, x); ++k) {
    const int e = bond_entry(st, x, k), c = unique_atom(st, e);
    if (c < 1 || chem4(st, c) != "C   ") continue;
    int no = 0;
    for (int j = 1; j <= bond_count(st, e); ++j) {
      const int o = unique_atom(st, bond_entry(st, e, j));
      if (o >= 1 && chem4(st, o) == "O   " && disorder_compatible(st, x, o)) ++no;
    }
    if (no == 2) return true;
  }
  return false;
}

// Collects for each hydrogen its bonded non-hydrogen atoms, then the N, O and F atoms within
// kSharedHA that are not among them yet. Only hydrogens with two or more partners are returned,
// nearest partner first.
std::map<int, std::vector<HPartner>> shared_hydrogens(ZernaState& st) {
  ensure_bonds(st);
  const int n = st.params.NATOM;
  std::map<int, std::vector<HPartner>> all;
  std::vector<int> hs, acceptors;
  for (int a = 1; a <= n; ++a) {
    const std::string c = chem4(st, a);
    if (zlib::is_hydrogen_isotope(c)) hs.push_back(a);
    else if (c == "N   " || c == "O   " || c == "F   ") acceptors.push_back(a);
  }
  if (hs.empty()) return {};
  for (int h : hs) {
    std::vector<HPartner>& p = all[h];
    for (int k = 1; k <= bond_count(st, h); ++k) {
      const int e = bond_entry(st, h, k), u = unique_atom(st, e);
      if (e <= 0 || u < 1 || zlib::is_hydrogen_isotope(chem4(st, u))) continue;
      // The identity is stored as an empty code; whoever measures with it has to put "55501" back.
      const std::string code = identity(ibcent_sym(st, e)) ? std::string() : ptext::trim(ibcent_sym(st, e));
      p.push_back({u, code, dist_sym(st, h, "55501", u, code.empty() ? "55501" : code), true});
    }
  }
  if (!acceptors.empty()) {
    const ImagePairs pairs(st, hs, acceptors, kSharedHA);
    std::vector<std::pair<int, int>> cand;
    for (const SymCode& sc : symmetry_codes_reaching(st, hs, acceptors, kSharedHA, 1, true)) {
      pairs.find(sc.R, sc.t, cand);
      for (const auto& pair : cand) {
        const int h = pair.first, a = pair.second;
        // An atom of the other disorder part is an alternative, not a partner.
        if (!disorder_compatible(st, h, a)) continue;
        const float d = dist_sym(st, h, "55501", a, sc.code);
        // The lower bound drops atoms lying on the hydrogen, and the negated form also drops a
        // distance that is not a number.
        if (!(d > 0.1f && d <= kSharedHA)) continue;
        std::vector<HPartner>& p = all[h];
        // The same image (of an atom on a special position, say) under
        // another code is the same partner.
        const bool known = std::any_of(p.begin(), p.end(), [&](const HPartner& q) {
          return q.atom == a && dist_sym(st, a, q.code.empty() ? "55501" : q.code, a, sc.code) < 1e-3f;
        });
        if (!known) p.push_back({a, identity(sc.code) ? std::string() : sc.code, d, false});
      }
    }
  }
  std::map<int, std::vector<HPartner>> shared;
  for (auto& [h, p] : all) {
    if (p.size() < 2) continue;
    // Bonded partners were entered first, so the stable sort keeps them ahead of close ones at an
    // equal distance.
    std::stable_sort(p.begin(), p.end(), [](const HPartner& a, const HPartner& b) { return a.d < b.d; });
    shared[h] = p;
  }
  return shared;
}

std::string shared_hydrogen_text(ZernaState& st, int h, const std::vector<HPartner>& partners) {
  auto label = [&st](int a) {
    const AtomRec& r = st.params.ATOME[static_cast<size_t>(a - 1)];
    return ptext::trim(r.NAME) + " " + std::to_string(r.NRES);
  };
  auto list = [&](bool bonded) {
    std::vector<std::string> items;
    for (const HPartner& q : partners)
      if (q.bonded == bonded)
        items.push_back(label(q.atom) + (q.code.empty() ? std::string() : " (" + q.code + ")") + " at " +
                        ptext::trim(fio::fmt_f(q.d, 6, 3)) + " A");
    std::string t;
    // Three items read "a, b and c", two read "a and b".
    for (size_t k = 0; k < items.size(); ++k) t += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
    return t;
  };
  const std::string bonded = list(true), close = list(false);
  return label(h) + " is " + (bonded.empty() ? "" : "bonded to " + bonded) + (!bonded.empty() && !close.empty() ? " and " : "") +
         (close.empty() ? "" : "close to " + close);
}

}  // namespace zerna
