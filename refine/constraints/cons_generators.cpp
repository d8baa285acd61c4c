// PREP CONS generators that need no bond table: POINTS lines of the
// relations that the crystallographic site of each atom imposes, and
// CONOCC / SUMOCC lines for the partly occupied atoms of disorder parts
// and of sites that atoms share.
#include "constraints/cons_generators.h"

#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/cons_points.h"
#include "core/errors.h"
#include "geometry/connectivity.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "modelview/distances.h"
#include "restraints/conres_files.h"
#include "sitesymmetry/crystal_site.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

// Defaults the name unless one is set and NCONSFILE is above 0; both are needed. Notice 'C'
// returns before the count is raised, so a later generator in the same run defaults the name again
// and still gives its own notice. A letter outside 'A' to 'D' prints nothing but counts the file
// as declared.
bool generator_consfile(ZernaState& st, char notice) {
  FileNames& fn = st.filenames;
  if (!ptext::is_blank(fn.CONSFILE) && st.runstatus.NCONSFILE > 0) return false;
  fn.CONSFILE = (rtrim(fn.DIR) + "CONSTRAIN.txt").substr(0, 299);
  st.runfiles.CONSFILE_BARE = "CONSTRAIN.txt";
  if (notice == 'A') {
    warning(st, UNIT_LISTING, "Constraints file was not declared yet", " default file name : CONSTRAIN.txt",
            "Constraints file will need to be declared in subsequent runs");
  } else if (notice == 'B') {
    warning(st, UNIT_LISTING, "", "Constraints file was not declared yet", " default file name : CONSTRAIN.txt");
  } else if (notice == 'C') {
    st.io.to_listing(fio::free_line({"Using default file name :", ptext::pad(fn.CONSFILE, 299)}));
    return true;
  } else if (notice == 'D') {
    warning(st, UNIT_LISTING, "", "Constraints file was not declared yet", " default file name :  \"CONSTRAIN.txt\" ");
    st.io.to_listing(fio::fmt("(2A,/)", {" Constraints file name needs to be ", " specified in subsequent Zerna tasks "}));
  }
  ++st.runstatus.NCONSFILE;
  return true;
}

namespace {

// F4.2 of a multiple of 1/4, trailing zeros blanked: "0.  ", "0.5 ", "0.25".
std::string quarter_text(float v) {
  // 0.5 formats as "0.50" and loses its last zero; 0 formats as "0.00" and loses both, keeping the
  // point. The width stays at four, so the columns after it do not move.
  std::string t = fio::fmt_f(v, 4, 2);
  if (t.size() == 4 && t[2] == '0' && t[3] == '0') t[2] = t[3] = ' ';
  if (t.size() == 4 && t[3] == '0') t[3] = ' ';
  return t;
}

}  // namespace

// Works atom by atom: the operators that keep the atom in place give its site, site_relations
// turns them into linear relations, and each becomes a POINTS line or, where no word exists, a
// comment. When the block cannot be opened the routine leaves before any of this, without its
// closing check line.
void prep_cons_fixyz(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine PREP_CONS_FIX "}));
  st.io.to_listing(fio::fmt("(/,A,/)", {"PREParing CONStraints  of  POINTS X,Y,Z=cste "}));
  generator_consfile(st, 'A');
  GeneratedBlock gb;
  if (!gb.open(st, st.filenames.CONSFILE, {"POINTS"}, false)) return;
  st.io.to_listing(" Writing Automatic POINTS XYZ=cte Constraints  ");
  gb.begin(false, "! PREP CONS FIXYZ");
  const Params& pm = st.params;
  const std::vector<SpaceOp> ops = space_group_ops(st.symmmodule);
  int inexpressible = 0;
  for (int a = 0; a < pm.NATOM && static_cast<size_t>(a) < pm.ATOME.size(); ++a) {
    const AtomRec& at = pm.ATOME[static_cast<size_t>(a)];
    const Vec3d x = {at.XYZ[0], at.XYZ[1], at.XYZ[2]};
    const std::vector<SpaceOp> site = site_operators(ops, st.cellmodule.GDIRECT, x);
    // The multiplicity of the parameter file weighs the atom in the
    // structure factors: it must be the order of the site.
    const long mult = std::lround(std::max(at.MULT, 1.0f));
    if (mult != static_cast<long>(site.size())) {
      // An atom a little off the site its multiplicity names belongs on
      // it: a full atom beside its own image would be the wrong advice.
      std::string advice = " correct the multiplicity on its ATOM line";
      // Second search with the wider limit of 0.5. The advice to move the atom is given only when
      // this finds exactly as many operators as the multiplicity claims.
      const std::vector<SpaceOp> near = site_operators(ops, st.cellmodule.GDIRECT, x, 0.5);
      if (mult > static_cast<long>(site.size()) && static_cast<long>(near.size()) == mult) {
        Vec3d c{};
        // The mean of the atom's images under the near operators lies on the site itself. With a
        // mirror x -> -x and an atom at x = 0.01, the images 0.01 and -0.01 average to 0.
        for (const SpaceOp& g : near)
          for (size_t i = 0; i < 3; ++i) {
            double v = g.t[i];
            for (size_t j = 0; j < 3; ++j) v += g.R[i][j] * x[j];
            c[i] += v / static_cast<double>(near.size());
          }
        Vec3f dx{};
        // A difference in cell fractions; normeg turns it into a length through the metric
        // GDIRECT.
        for (size_t i = 0; i < 3; ++i) dx[i] = static_cast<float>(c[i] - x[i]);
        advice = " it lies" + fio::fmt_f(normeg(st.cellmodule.GDIRECT, dx), 7, 3) + " A from a site of order " +
                 std::to_string(mult) + ": move it onto the site (" + rtrim(fio::fmt("(3F10.6)", {c[0], c[1], c[2]})) +
                 "), or correct the multiplicity on its ATOM line";
      }
      // Only a warning: the relations below still follow the operators found at the present
      // position, not the multiplicity of the parameter file.
      warning(st, UNIT_LISTING, "",
              " atom" + fullatom(st, a + 1) + ": site symmetry of order " + std::to_string(site.size()) +
                  ", the parameter file gives " + std::to_string(std::lround(at.MULT)),
              advice);
    }
    // The identity is counted among the operators, so a size of 1 is a general position with
    // nothing to constrain.
    if (site.size() <= 1) continue;
    const SiteRelations rel = site_relations(site, x, st.cellmodule.UIJFAC);
    const bool aniso = at.UTYPE == 2;
    const std::string tail = "   " + ptext::pad(at.NAME, 5) + fio::fmt_i(at.NRES, 5);
    // Shared by coordinate and Uij relations. An empty word means the relation cannot be written
    // as POINTS: it is counted for the closing warning and left in the block as a comment, so that
    // it is not lost silently.
    auto put = [&](const std::string& word, const char* what) {
      if (word.empty()) {
        ++inexpressible;
        gb.add_note("! " + rtrim(fullatom(st, a + 1)) + ": a relation of its " + what +
                     " that no POINTS word expresses");
        return;
      }
      gb.add("POINTS  " + (word.size() < 6 ? ptext::pad(word, 6) : word) + tail);
    };
    for (const SiteRelation& r : rel.xyz) {
      const float v = static_cast<float>(r.offset);
      // True for a coordinate fixed to a constant (kept < 0) whose size is 0, 1/4, 1/2 or 3/4. The
      // cast truncates: 0.75 gives 3 and 3/4 back, equal; 1/3 gives 1 and 1/4 back, unequal, and
      // goes to point_word_xyz instead.
      if (r.kept < 0 && std::fabs(v) < 1.0f && 0.25f * static_cast<float>(static_cast<int>(4.0f * std::fabs(v))) == std::fabs(v)) {
        // Multiples of 1/4 keep the form of the older files.
        gb.add(fio::fmt("(4A,3X,A,I5)", {"POINTS  ", std::string(1, static_cast<char>('X' + r.dep)), "=",
                                         quarter_text(v), ptext::pad(at.NAME, 5), at.NRES}));
        continue;
      }
      put(point_word_xyz(r), "coordinates");
    }
    if (aniso)
      for (const SiteRelation& r : rel.uij) put(point_word_uij(r), "displacement tensor");
    st.io.to_listing(fio::free_line({" atom", fullatom(st, a + 1), " site symmetry of order", static_cast<int>(site.size()),
                                     ":", static_cast<int>(rel.xyz.size()), "coordinate and",
                                     aniso ? static_cast<int>(rel.uij.size()) : 0, "Uij relations"}));
  }
  if (gb.redundant() > 0) warning(st, UNIT_LISTING, rtrim(fio::fmt("(A,I4)", {" Number of redundancies : ", gb.redundant()})));
  if (inexpressible > 0)
    warning(st, UNIT_LISTING, "", fio::free_line({inexpressible, "site relations have no POINTS word"}),
            "they are written as comments in the constraints file: constrain those parameters by hand");
  gb.write(st);
  st.io.to_check(fio::free_line({"Done Subroutine PREP_CONS_FIXYZ"}));
}

UnheldSiteRelations unheld_site_relations(const ZernaState& st, const std::vector<SpaceOp>& ops, size_t a, bool xyz,
                                          bool uij) {
  const AtomRec& at = st.params.ATOME[a];
  const std::vector<uint8_t>& held = st.cons.points_site;
  // Bit 1 marks coordinates held by POINTS lines, bit 2 the Uij. An atom beyond the end of the
  // list counts as not held, which also covers an empty list.
  auto has = [&held, a](uint8_t bit) { return a < held.size() && (held[a] & bit) != 0; };
  xyz = xyz && !has(1);
  uij = uij && at.UTYPE == 2 && !has(2);
  UnheldSiteRelations out;
  // The site search is the costly part: only for what is still open.
  if (!xyz && !uij) return out;
  const Vec3d x = {at.XYZ[0], at.XYZ[1], at.XYZ[2]};
  const std::vector<SpaceOp> site = site_operators(ops, st.cellmodule.GDIRECT, x);
  // Set before the next return, so a tested atom on a general position reports order 1, distinct
  // from the 0 of an atom that was not tested.
  out.order = site.size();
  if (site.size() <= 1) return out;
  const SiteRelations rel = site_relations(site, x, st.cellmodule.UIJFAC);
  out.xyz = xyz && !rel.xyz.empty();
  out.uij = uij && !rel.uij.empty();
  return out;
}

int atoms_lacking_site_relations(const ZernaState& st) {
  const Params& pm = st.params;
  // The group's operators are built once here and handed to each call, since they do not depend on
  // the atom.
  const std::vector<SpaceOp> ops = space_group_ops(st.symmmodule);
  int n = 0;
  // NATOM is clamped at 0 before the cast: a negative count would otherwise become a huge unsigned
  // bound.
  for (size_t a = 0; a < static_cast<size_t>(std::max(pm.NATOM, 0)) && a < pm.ATOME.size(); ++a) {
    const UnheldSiteRelations u = unheld_site_relations(st, ops, a, true, true);
    // The condition covers both flags, so an atom lacking coordinate and Uij relations still
    // counts once.
    n += u.xyz || u.uij ? 1 : 0;
  }
  return n;
}

// Two passes over the atoms. The first ties members of disorder parts to a running reference atom,
// the second treats atoms on one shared site and skips any group the first has touched; their
// order therefore matters.
void prep_cons_occ(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine PREP_CONS_OCC  "}));
  st.io.to_listing(fio::fmt("(/,A,/)", {" PREParing CONStraints  of  OCCupancy "}));
  generator_consfile(st, 'A');
  GeneratedBlock gb;
  if (!gb.open(st, st.filenames.CONSFILE, {"SUMOCC"}, false)) return;
  st.io.to_listing(" Writing Automatic OCCupancy Constraints  ");
  gb.begin(true, "! PREP CONS OCC");
  const Params& pm = st.params;
  const auto& part = st.disorder.IDISOR;
  const int natom = std::min<int>(pm.NATOM, static_cast<int>(pm.ATOME.size()));
  // Atoms are numbered from 1 here; one beyond the end of the part list belongs to part 0, no
  // disorder.
  auto listed_part = [&](int a) { return static_cast<size_t>(a) <= part.size() ? part[static_cast<size_t>(a - 1)] : 0; };
  bool empty_part[3] = {false, false, false};
  for (int a = 1; a <= natom; ++a) {
    const int q = listed_part(a);
    // A single atom of practically zero occupancy is enough to mark its part as empty. Only slots
    // 1 and 2 are used, so that 3 - q names the opposite part.
    if ((q == 1 || q == 2) && std::fabs(pm.ATOME[static_cast<size_t>(a - 1)].OCC) < 0.0001f) empty_part[q] = true;
  }
  // A whole atom named as part a or b has no part of its own; while the
  // other part is empty it is still one side of the group, tied so that
  // both stay complementary when refined.
  auto part_of = [&](int a) {
    const int q = listed_part(a);
    const AtomRec& at = pm.ATOME[static_cast<size_t>(a - 1)];
    // The name is consulted only for an atom with no listed part and an occupancy of exactly 1;
    // otherwise the listed part stands.
    if (q != 0 || at.OCC != 1.0f) return q;
    const int n = zlib::disorder_part_of_name(at.NAME, at.CHEM, 0.0f);
    return (n == 1 || n == 2) && empty_part[3 - n] ? n : 0;
  };
  std::vector<char> tied(static_cast<size_t>(std::max(natom, 0)) + 1, 0);
  int ref = 0, ref_part = 0;
  float p_ref = 0.0f;
  for (int a = 1; a <= natom; ++a) {
    const AtomRec& at = pm.ATOME[static_cast<size_t>(a - 1)];
    const float p = at.OCC;  // occupancy as written: the chemical one
    const int q = part_of(a);
    // Left out are atoms without a part and whole atoms, except a whole atom whose opposite part
    // is empty: 1 and 0 are then the two sides of one group.
    if (q == 0 || (p == 1.0f && !((q == 1 || q == 2) && empty_part[3 - q]))) continue;
    const char* key = nullptr;
    // With a reference of 0.6 in part 1, a later 0.6 in part 1 gets CONOCC and a 0.4 in part 2
    // gets SUMOCC, as 0.4 + 0.6 = 1 and 2 + 1 = 3. Equal zero occupancies are not tied by CONOCC.
    if (ref > 0 && std::fabs(p - p_ref) < 0.0001f && p_ref > 0.0f && q == ref_part) key = "CONOCC   ";
    else if (ref > 0 && std::fabs(p + p_ref - 1.0f) < 0.0001f && q + ref_part == 3) key = "SUMOCC   ";
    if (key) {
      const AtomRec& r = pm.ATOME[static_cast<size_t>(ref - 1)];
      gb.add(fio::fmt("(2A,I5,5X,A,I5)", {key, ptext::pad(at.NAME, 5), at.NRES, ptext::pad(r.NAME, 5), r.NRES}));
      tied[static_cast<size_t>(a)] = tied[static_cast<size_t>(ref)] = 1;
      continue;
    }
    // An atom that fits neither rule starts a new group. Later atoms are compared with this latest
    // reference alone, so the grouping depends on the order of the atoms in the list.
    ref = a;
    p_ref = p;
    ref_part = q;
    st.io.to_listing("reference atom " + fullatom(st, a) + fio::fmt_f(p, 9, 4) + "    " + std::to_string(q));
  }
  // Atoms sharing one site (a mixed site) are a disorder too: their
  // occupancies fill the site, the one that holds it the reference.
  std::vector<std::vector<int>> site(static_cast<size_t>(std::max(natom, 0)) + 1);
  const std::vector<int32_t> holder = site_holders(st);
  for (int a = 1; a <= natom && static_cast<size_t>(a) <= holder.size(); ++a) {
    const int h = holder[static_cast<size_t>(a - 1)];
    // Collects each atom under its holder; a holder is not entered in its own list, and indices
    // outside 1 to natom are dropped.
    if (h != a && h >= 1 && h <= natom) site[static_cast<size_t>(h)].push_back(a);
  }
  for (int h = 1; h <= natom; ++h) {
    const std::vector<int>& held = site[static_cast<size_t>(h)];
    if (held.empty()) continue;
    const AtomRec& r = pm.ATOME[static_cast<size_t>(h - 1)];
    float total = r.OCC;
    std::string names = rtrim(r.NAME);
    // One tied member, holder included, is enough to skip the whole site, which avoids tying the
    // same occupancies a second time.
    bool done = tied[static_cast<size_t>(h)] != 0;
    for (int a : held) {
      total += pm.ATOME[static_cast<size_t>(a - 1)].OCC;
      names += " " + rtrim(pm.ATOME[static_cast<size_t>(a - 1)].NAME);
      done = done || tied[static_cast<size_t>(a)] != 0;
    }
    if (done) continue;  // tied as disorder parts already
    st.io.to_listing("site shared by " + names + ", occupancies summing to" + fio::fmt_f(total, 9, 4));
    // Exactly two atoms, the holder and one other, filling the site within 0.0001, such as 0.7 and
    // 0.3. A pair summing to 0.9, or three atoms, falls through to the comment below.
    if (held.size() == 1 && std::fabs(total - 1.0f) < 0.0001f) {
      const AtomRec& at = pm.ATOME[static_cast<size_t>(held[0] - 1)];
      gb.add(fio::fmt("(2A,I5,5X,A,I5)", {"SUMOCC   ", ptext::pad(at.NAME, 5), at.NRES, ptext::pad(r.NAME, 5), r.NRES}));
      continue;
    }
    // SUMOCC ties two occupancies to a sum of 1 and no more.
    gb.add_note("! " + names + " share one site, occupancies summing to " + ptext::trim(fio::fmt_f(total, 9, 4)) +
                ": no SUMOCC line holds " + (held.size() == 1 ? "that sum" : "more than two atoms") +
                ", constrain them by hand");
  }
  if (gb.redundant() > 0)
    warning(st, UNIT_LISTING, rtrim(fio::fmt("(A,I4)", {" Number of redundancies : ", gb.redundant()})),
            " some CONOCC SUMOCC constraints are already present in file", " Apply PREP CONS OCC  only once");
  gb.write(st);
  st.io.to_check(fio::free_line({"Done Subroutine PREP_CONS_OCC "}));
}

}  // namespace zerna
