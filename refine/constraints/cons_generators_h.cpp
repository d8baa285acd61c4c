// PREP CONS ANGL, DIST and URAT: constraint lines for every hydrogen and
// its carrier from the connectivity, in a generated block at the head of
// the constraints file.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/cons_generators.h"
#include "constraints/order_hyd.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "restraints/bond_access.h"
#include "restraints/conres_files.h"
#include "restraints/reader_support.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

const AtomRec& rec(const ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)]; }
bool is_h(const ZernaState& st, int a) { return zlib::is_hydrogen_isotope(rec(st, a).CHEM); }
std::string name5(const ZernaState& st, int a) { return ptext::pad(rec(st, a).NAME, 5); }

// Every blank run collapsed to one blank.
std::string one_blank(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' || r.empty() || r.back() != ' ') r += c;
  return r;
}

// A hydrogen shared by two atoms (a short hydrogen bond) gets no rule of a
// free X-H bond, or one on its nearer partner: said once per hydrogen in
// the listing and as a comment of the block.
void shared_notice(ZernaState& st, GeneratedBlock& gb, std::set<int>& told, int h, const std::vector<HPartner>& partners,
                   const std::string& what) {
  if (!told.insert(h).second) return;
  const std::string t = shared_hydrogen_text(st, h, partners) + ", a hydrogen shared by two atoms: " + what;
  st.io.to_listing("Notice: " + t);
  gb.add_note("! " + t);
}

void redundancy(ZernaState& st, const GeneratedBlock& gb, const char* head, const std::string& l1, const std::string& l2) {
  if (gb.redundant() > 0) warning(st, UNIT_LISTING, rtrim(fio::fmt("(A,I4)", {head, gb.redundant()})), l1, l2);
}

// The X-H bonds, each once from its lower atom; `images` takes a bond to a
// symmetry image as one to its atom. A pair is given once: an atom on a
// mirror bonded to a hydrogen and to its mirror image (a methyl carbon on
// the mirror) sees that hydrogen twice. Every partner slot is looked at: an
// ordered carbon between two disorder parts holds the hydrogens of both.
template <class F>
void for_xh_pairs(ZernaState& st, bool images, F f) {
  ensure_bonds(st);
  const int n = st.params.NATOM;
  std::set<std::pair<int, int>> given;
  for (int i = 1; i <= n; ++i)
    for (int s = 1; s <= kMaxBonds; ++s) {
      int e = bond_entry(st, i, s);
      if (images) e = unique_atom(st, e);
      else if (e > n) continue;
      if (e == 0 || e < i) continue;
      int x = i, h = e;
      if (is_h(st, x)) std::swap(x, h);
      if (!is_h(st, h)) continue;
      if (!given.insert({x, h}).second) continue;
      f(x, h);
    }
}

// Geometry code of an atom with nb bonds, nh of them to hydrogens; blank
// for a combination that has none.
std::string angle_code(int nb, int nh) {
  static const struct {
    int nb, nh;
    const char* code;
  } kCodes[] = {{4, 3, "AXHHH"}, {4, 2, "AXYHH"}, {4, 1, "AXYZH"}, {3, 1, "AXYH"},
                {2, 1, "AXH"},   {2, 2, "AHH"},   {3, 2, "AXHH"}};
  for (const auto& c : kCodes)
    if (c.nb == nb && c.nh == nh) return c.code;
  return "";
}

}  // namespace

void prep_cons_angl(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine PREP_CONS_ANGLE "}));
  st.io.to_listing(fio::fmt("(/,A,/)", {" PREParing CONSraints  of  ANGLE "}));
  ensure_bonds(st);
  const bool defaulted = generator_consfile(st, 'C');
  (void)defaulted;
  GeneratedBlock gb;
  if (!gb.open(st, st.filenames.CONSFILE, {"CONANG"}, false)) return;
  gb.begin(false, "! PREP CONS ANGL");
  const int n = st.params.NATOM;
  int prepared = 0;
  std::set<int> told;
  const std::map<int, std::vector<HPartner>> shared_h = shared_hydrogens(st);
  // One line for carrier x and its partners l.
  auto angle_line = [&](int x, std::vector<int32_t> l, int nh) {
    const int nb = static_cast<int>(l.size());
    order_hyd(st, l);
    const std::string code = angle_code(nb, nh);
    if (code == "AXYHH") {
      // CONS ANGL puts the first hydrogen on the side of (X - A) x (Y - A):
      // the one that stands there now comes first, so that no name moves to
      // its twin's site.
      auto at = [&](int32_t e) {
        std::array<float, 3> p{};
        symatoxyz(st, rtrim(ibcent_sym(st, e)).empty() ? std::string("55501") : rtrim(ibcent_sym(st, e)), unique_atom(st, e), p);
        return p;
      };
      const std::array<float, 3> a = at(x), px = at(l[0]), py = at(l[1]), h1 = at(l[2]);
      const double u[3] = {px[0] - a[0], px[1] - a[1], px[2] - a[2]}, v[3] = {py[0] - a[0], py[1] - a[1], py[2] - a[2]};
      const double w[3] = {h1[0] - a[0], h1[1] - a[1], h1[2] - a[2]};
      const double triple = (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] + (u[0] * v[1] - u[1] * v[0]) * w[2];
      if (triple < 0.0) std::swap(l[2], l[3]);
    }
    if (code.empty()) {
      // A carrier of no known hydrogen geometry gets no line.
      st.io.to_listing(fio::free_line({" no CONANG code for", fullatom(st, x), " bonds:", nb, " hydrogens:", nh}));
      return;
    }
    std::vector<int> u;
    std::vector<std::string> s;
    bool same_res = true;
    for (int32_t e : l) {
      u.push_back(unique_atom(st, e));
      const std::string c = ibcent_sym(st, e);
      s.push_back(rtrim(c).empty() || c == "55501   " ? std::string() : rtrim("SYM " + c));
      same_res = same_res && u.back() >= 1 && rec(st, u.back()).NRES == rec(st, x).NRES;
    }
    std::string line = "CONANG  " + ptext::pad(code, 7);
    if (same_res) {
      line = fio::fmt("(A,I6,2X,A)", {rtrim(line), rec(st, x).NRES, name5(st, x)});
      for (size_t k = 0; k < u.size(); ++k) line = rtrim(line) + " " + name5(st, u[k]) + s[k];
    } else {
      line = rtrim(line) + "  " + atom_nres(st, x);
      for (size_t k = 0; k < u.size(); ++k) line = rtrim(line) + " " + atom_nres(st, u[k]) + s[k];
    }
    ++prepared;
    gb.add(one_blank(line));
  };
  for (int x = 1; x <= n; ++x) {
    if (is_h(st, x) || bond_h_count(st, x) <= 0) continue;
    const int nb = bond_count(st, x);
    std::vector<int32_t> l;
    for (int k = 1; k <= nb; ++k) l.push_back(bond_entry(st, x, k));
    // The geometry of a carrier places its hydrogens: one shared with
    // another atom would be placed twice, on two geometries.
    bool shared = false;
    for (int32_t e : l) {
      const int u = unique_atom(st, e);
      const auto it = shared_h.find(u);
      if (u < 1 || it == shared_h.end()) continue;
      shared_notice(st, gb, told, u, it->second, "no CONANG line for its carrier");
      shared = true;
    }
    if (shared) continue;
    // An ordered carrier bonded to two disorder parts has a geometry in
    // each: one line per part, with the partners that part sees.
    for (const auto& own : part_views(st, x, l))
      for (const auto& v : site_variants(st, own)) {
        int nh = 0;
        for (int32_t e : v) nh += is_h(st, unique_atom(st, e)) ? 1 : 0;
        angle_line(x, v, nh);
      }
  }
  redundancy(st, gb, "Number of redundancies : ", " CONANG constraints are already present in file",
             " Please apply PREP CONS ANGL only once");
  if (prepared > 0) {
    st.io.to_listing(fio::free_line({"number of CONANG constraints prepared: ", prepared}));
    gb.add_plain("");
  }
  gb.write(st);
  st.io.to_check(fio::free_line({"Done Subroutine PREP_CONS_ANGL  "}));
}

void prep_cons_dist(ZernaState& st, bool xray) {
  st.io.to_check(fio::free_line({xray ? "Starting Subroutine PREP_CONS_DIST_XRAY " : "Starting Subroutine PREP_CONS_DIST "}));
  st.io.to_listing(fio::fmt("(/,A,/)", {xray ? " PREParing CONStraints  of  DISTAN (sph atoms)" : " PREParing CONStraints  of  DISTAN "}));
  ensure_bonds(st);
  generator_consfile(st, 'A');
  GeneratedBlock gb;
  if (!gb.open(st, st.filenames.CONSFILE, {"CONDIS"}, false)) return;
  st.io.to_listing(" Writing Automatic DISTANce Constraints  ");
  gb.begin(false, "! PREP CONS DIST");
  const bool had_kind = gb.kind_present();
  int written = 0;
  bool all_found = true;
  std::string unresolved;
  std::set<int> told;
  const std::map<int, std::vector<HPartner>> shared_h = shared_hydrogens(st);
  for_xh_pairs(st, false, [&](int x, int h) {
    // The neutron distance of a free X-H bond holds for neither partner.
    const auto it = shared_h.find(h);
    if (it != shared_h.end()) {
      shared_notice(st, gb, told, h, it->second, "no CONDIS line");
      return;
    }
    const std::string cx = ptext::pad(rec(st, x).CHEM, 4);
    const XhCounts cnt = xh_counts(st, x, h);
    const int nb = cnt.nb, nh = cnt.nh, nc = cnt.nc;
    float t = 0.0f;
    auto set = [&](float neutron, float xr) { t = xray ? xr : neutron; };
    if (cx == "O   ") {
      set(0.967f, 0.82f);
      // An acid O-H, as the distance restraints take it: a hydroxyl has two
      // partners, so the test on a terminal oxygen's neighbour never held.
      if (acid_hydroxyl(st, x, nb)) set(1.015f, 0.82f);
    } else if (cx == "C   ") {
      if (nh == 3 && nc == 1) set(1.059f, 0.96f);
      else if (nh == 3 && nb == 4) set(1.066f, 0.96f);
      else if (nh == 2 && nb == 4) set(1.092f, 0.97f);
      else if (nh == 1 && nb == 4) set(1.099f, 0.98f);
      else if (nh == 2 && nb == 3) set(1.077f, 0.93f);
      else if (nh == 1 && nb == 3) set(1.083f, 0.93f);
    } else if (cx == "N   ") {
      if (nb == 4) set(1.033f, 0.89f);
      else if (nb == 3) set(1.009f, 0.89f);
      else set(0.0f, 0.89f);
    } else if (cx == "S   ") {
      set(1.33f, 1.23f);
    }
    const std::string ttext = t > 0.1f ? fio::fmt_f(t, 7, 3) : std::string("  1.?  ");
    const std::string l = fio::fmt("(2A,I5,5X,A,I5,5X,A)", {"CONDIS   ", name5(st, x), rec(st, x).NRES, name5(st, h),
                                                           rec(st, h).NRES, ttext});
    if (t <= 0.1f) {
      all_found = false;
      unresolved = l;
    }
    gb.add(l);
    if (!had_kind) ++written;
  });
  if (!all_found)
    warning(st, UNIT_LISTING, rtrim(unresolved), "The H-X distance of some H atoms was not properly constrained",
            " check CONSTRAIN file");
  redundancy(st, gb, " Number of redundancies : ", " CONDIS constraints are already present in file",
             " Apply PREP CONS DIST only once");
  std::vector<std::string> comments;
  if (written > 0 || !all_found) {
    if (!xray) {
      comments = {"! CONDIS target = 1.059   C-CH3  ", "! CONDIS target = 1.066   X-CH3  ",
                  "! CONDIS target = 1.092   >CH2  ", "! CONDIS target = 1.099  ->CH  ",
                  "! CONDIS target = 1.083   >CH  aromatic ", "! CONDIS target = 1.077  C=C<H  ",
                  "! CONDIS target = 0.967   -O-H  ", "! CONDIS target = 1.033 NH4+ -NH3+ >NH2+ ->NH+",
                  "! CONDIS target = 1.009  -NH2 >NH  ", " ! references: ",
                  " ! F.H. Allen, O. Kennard, D.G. Watson, L. Brammer, A.G. Orpen, R. Taylor",
                  " ! J Chem Soc, Perkin Trans 2, 1987, S1-19",
                  " ! F.H. Allen, D.G. Watson, L. Brammer, A.G. Orpen, R. Taylor",
                  " ! International Tables for Crystallography (2006)! Vol. C, ch. 9.5, pp. 790-811"};
    } else {
      comments = {"! DISTAN target = 0.96   C-CH3  ", "! DISTAN target = 0.96   X-CH3  ",
                  "! DISTAN target = 0.97   >CH2  ", "! DISTAN target = 0.98  ->CH  ",
                  "! DISTAN target = 0.93   >CH  aromatic ", "! DISTAN target = 0.93  C=C<H  ",
                  "! DISTAN target = 0.82   -O-H  ", "! DISTAN target = 0.89  NH4+ -NH3+ >NH2+ ->NH+",
                  "! DISTAN target = 0.89  -NH2 >NH  ", " ! references: riding-hydrogen distances of X-ray refinement"};
    }
  }
  gb.write(st, comments);
  if (written > 0)
    st.io.to_listing(fio::free_line({written, xray ? "X-ray distance constraints generated" : " distance constraints generated"}));
  st.io.to_check(fio::free_line({xray ? "Done Subroutine PREP_CONS_DIST_XRAY" : "Done Subroutine PREP_CONS_DIST"}));
}

void prep_cons_urat(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine PREP_CONS_URAT "}));
  st.io.to_listing(fio::fmt("(/,A,/)", {" PREParing CONStraints  of  URATIO "}));
  ensure_bonds(st);
  generator_consfile(st, 'B');
  GeneratedBlock gb;
  if (!gb.open(st, st.filenames.CONSFILE, {"CONURA"}, false)) return;
  st.io.to_listing(" Writing Automatic URATIO  Constraints  ");
  gb.begin(false, "! PREP CONS URAT");
  std::set<int> told;
  const std::map<int, std::vector<HPartner>> shared_h = shared_hydrogens(st);
  for_xh_pairs(st, true, [&](int x, int h) {
    if (is_h(st, x)) return;
    // A shared hydrogen's displacement rides on one partner, the nearer
    // of those it is bonded to.
    const auto it = shared_h.find(h);
    if (it != shared_h.end()) {
      int nearer = 0;
      for (const HPartner& q : it->second)
        if (q.bonded && nearer == 0) nearer = q.atom;
      shared_notice(st, gb, told, h, it->second, "one CONURA line, on the nearer " + ptext::trim(rec(st, nearer).NAME));
      if (x != nearer) return;
    }
    const std::string cx = ptext::pad(rec(st, x).CHEM, 4);
    const int nh = xh_counts(st, x, h).nh;
    const char* k = "1.?";
    if (cx == "O   " || cx == "S   ") k = "1.5";
    else if (cx == "N   " || cx == "C   ") k = nh >= 3 ? "1.5" : "1.2";
    gb.add(fio::fmt("(2A,I5,5X,A,I5,5X,A)", {"CONURA   ", name5(st, x), rec(st, x).NRES, name5(st, h), rec(st, h).NRES, k}));
  });
  redundancy(st, gb, " Number of redundancies : ", " CONURA constraints are already present in file",
             " Apply PREP CONS URAT only once");
  gb.write(st);
  st.io.to_check(fio::free_line({"Done Subroutine PREP_CONS_URAT"}));
}

}  // namespace zerna
