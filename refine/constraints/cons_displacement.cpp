// Displacement constraints: the CONURA and MIDUIJ reading passes and their
// application to one pair or one set of atoms, on the held displacement
// slots (B for an isotropic atom, Uij times the cell factors otherwise).
#include "constraints/cons_displacement.h"

#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "constraints/cons_geom.h"
#include "constraints/cons_line_plane.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "restraints/line_values.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::trim;

namespace {

// Atom numbers count from 1 and are not checked here, so callers must reject 0 and dummy atoms
// first.
AtomRec& arec(ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)]; }

// Takes displacement slot j (0..5) of atom a out of the refinement.
void fix_slot(ZernaState& st, int a, size_t j) {
  // Six slots per atom: slot 0 of atom 2 is index 6. The entry found there is a position counted
  // from 1 in KIREF01; a missing or zero entry means there is nothing to take out.
  const size_t i = 6 * static_cast<size_t>(a - 1) + j;
  const auto& ix = st.indices.uij;
  const int p = i < ix.size() ? ix[i] : 0;
  if (p >= 1 && static_cast<size_t>(p) <= st.refinement.KIREF01.size()) st.refinement.KIREF01[static_cast<size_t>(p - 1)] = 0;
}

}  // namespace

// Checks the pair, decides which atom rides, claims its displacement, then overwrites the rider's
// values and takes their slots out of the refinement. `applied` and `changed` are running totals
// owned by the caller, so they are added to and not reset.
void conura(ZernaState& st, int a1, int a2, float ratio, int& applied, const std::string& line, int& changed) {
  const int natom = st.params.NATOM;
  if (a1 == 0 || a2 == 0) {
    warning(st, UNIT_CONSTRAINTS_LOG, "", " INVALID ATOM IN LINE :", rtrim(line));
    return;
  }
  // Numbers above NATOM have no record in the atom table, so this must come before the labels and
  // records are fetched.
  if (a1 > natom || a2 > natom) {
    warning(st, UNIT_CONSTRAINTS_LOG, "", " DUMMY ATOM IN LINE, NOT APPLIED :", rtrim(line));
    return;
  }
  const std::string c1 = consgeom::chem4(st, a1), c2 = consgeom::chem4(st, a2);
  const bool h1 = zlib::is_hydrogen_isotope(c1), h2 = zlib::is_hydrogen_isotope(c2);
  if (h1 && h2)
    warning(st, UNIT_CONSTRAINTS_LOG, "", "CONURA  applied on TWO HYDROGEN ATOMS", fullatom(st, a1) + " &  " + fullatom(st, a2));
  // The first atom rides unless the swaps below say otherwise: for the pair C, H the hydrogen in
  // second place becomes the rider, and for C, Q the Q atom does.
  int h = a1, a = a2;
  if (!h1 && h2) std::swap(h, a);
  if (c1 != "Q   " && c2 == "Q   ") std::swap(h, a);
  AtomRec& rh = arec(st, h);
  const AtomRec& ra = arec(st, a);
  // False only for an anisotropic rider on an isotropic carrier. That pair gets a warning below,
  // and must neither claim the parameters nor be marked as riding, since nothing is set.
  const bool applies = rh.UTYPE == 1 || ra.UTYPE != 1;
  if (applies) {
    // The text holds the carrier and the ratio, so the same pair written twice makes an identical
    // claim, while another carrier or ratio makes a different one.
    const std::string how = "CONURA " + cons_label(st, a) + fio::fmt("(F10.4)", {ratio});
    cons_claim(st, "the displacement parameters of " + cons_label(st, h), how);
    // A rider's tensor is its carrier's: a site relation on one of its
    // components would be undone after every shift.
    if (rh.UTYPE != 1)
      for (const char* u : {"U11", "U22", "U33", "U12", "U13", "U23"})
        cons_claim(st, std::string("the displacement parameter ") + u + " of " + cons_label(st, h), how);
  }
  // The flags are sized by conu at the start of its pass; the size test covers a table that does
  // not reach this atom.
  if (applies && static_cast<size_t>(h) <= st.cons.u_riding.size()) st.cons.u_riding[static_cast<size_t>(h - 1)] = 1;
  if (rh.UTYPE == 1) {
    // An isotropic rider takes the equivalent B of its carrier, whatever the carrier's type: with
    // Beq 2.0 and ratio 1.2 it gets B 2.4. Only slot 0 is in use for such an atom, so only that
    // one is fixed.
    const float beq = bequiv(st, a);
    fix_slot(st, h, 0);
    const float r0 = rh.UIJ[0] / std::max(beq, 1e-6f);
    clog(st, fio::fmt("('Uiso(H)/Ueq(A)= ',F6.2,3X,A5,'  -  ',A5,3X,A3,I5,F9.2,' ->',F5.2)",
                      {ratio, consgeom::name5(st, h), consgeom::name5(st, a), ptext::pad(ra.RESNAM, 3), ra.NRES, r0, ratio}));
    const float b = ratio * beq;
    // A difference within the tolerance is still written but not counted, so that repeating the
    // constraint on an unchanged model reports no change.
    if (std::fabs(b - rh.UIJ[0]) > 1e-4f) ++changed;
    rh.UIJ[0] = b;
    ++applied;
  } else if (ra.UTYPE == 1) {
    warning(st, UNIT_CONSTRAINTS_LOG, "CONURA not applied : CARRIOR ATOM IS ISO & ",
            rtrim(rh.CHEM) + " ATOM is ANISOTROPIC ", fullatom(st, h) + "  &  " + fullatom(st, a));
  } else {
    clog(st, fio::fmt("(2A,A,F5.2,3A)", {"Uij(", rtrim(atom_nres(st, h)), ")  set to ", ratio, " * Uij(",
                                          consgeom::name5(st, a), ")"}));
    // Both tensors are stored with the same cell factors, so the ratio applies to each stored
    // component directly without converting back to U.
    for (size_t j = 0; j < 6; ++j) {
      if (std::fabs(rh.UIJ[j] - ratio * ra.UIJ[j]) > 1e-5f) ++changed;
      fix_slot(st, h, j);
      rh.UIJ[j] = ratio * ra.UIJ[j];
    }
    // The total counts parameters and not pairs: 6 for a tensor, 1 for an isotropic rider.
    applied += 6;
  }
}

// One pass over the constraints file, handing each CONURA pair to conura. A line is tried first as
// two named atoms and, when no first atom comes back, as a residue-wise line that may give many
// pairs.
void conu(ZernaState& st, const std::string& text) {
  st.io.to_check("Starting Subroutine CONU ");
  // Cleared before the switch is tested, so that no atom stays marked as riding once the
  // constraint is switched off or its line is gone.
  st.cons.u_riding.assign(static_cast<size_t>(std::max(st.params.NATOM, 0)), 0);
  if (st.constraint.urat_switch == 0) {
    st.io.to_check("CONS NO URAT : CONURA is not applicable ");
    return;
  }
  ConsPass pass(st, "CONS URAT ", ConsPass::End::no_end);
  if (!pass.found()) {
    cons_not_found_notice(st);
    return;
  }
  if (st.currentstatus.IPARREAD == 0) errw(st, 0, "INPUT PARAMETERs FILE NOT DECLARED YET !!!");
  if (text.compare(0, 4, "CONS") == 0) st.io.to_listing(" reading CONURA constraints  in file: " + consfile_short(st));
  int applied = 0, changed = 0, nlines = 0;
  std::string marker = "(no change) ";
  AtomRead& ar = st.atomread;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "CONURA") continue;
    if (++nlines == 1) clog(st, fio::fmt("(/,2A)", {rtrim(text), "  :: apply URATIO  CONSTRAINts"}));
    st.io.to_check(rtrim(line));
    AtomList30 atoms{};
    float ratio = 0.0f, second = 0.0f;
    readatoms(st, line, 1, 2, atoms, ratio, second);
    if (atoms[0] != 0) {
      if (atoms[1] == 0) {
        cons_no_atom(st, line);
        continue;
      }
      // A ratio of 0 would wipe out the rider's displacement, so it is reported before the pair
      // reaches conura.
      if (ratio == 0.0f) errorw(st, 0, "", rtrim(line), "CONSTRAIN CONURA: RATIO = ZERO or Absent or Incorrect_Number");
      check_line_value(st, LineValue::ratio, ratio, "CONURA RATIO");
      conura(st, atoms[0], atoms[1], ratio, applied, line, changed);
      continue;
    }
    float sigma = 0.0f;
    std::string status = "    ";
    // The group size must be set before readatres, because the loop below takes atoms 1 and 2 of
    // each group as one pair.
    ar.natgroup = 2;
    ratio = 0.0f;
    readatres(st, line, 1, 1, ratio, sigma, status);
    if (ar.ngroup == 0) cons_no_atom(st, line);
    for (int g = 1; g <= ar.ngroup; ++g) {
      if (ar.at(g, 1) == 0) break;
      if (ratio == 0.0f) errorw(st, 0, "", "CONSTRAIN CONURA: RATIO = ZERO or Absent", rtrim(line));
      check_line_value(st, LineValue::ratio, ratio, "CONURA RATIO");
      conura(st, ar.at(g, 1), ar.at(g, 2), ratio, applied, line, changed);
    }
  }
  if (changed > 0) {
    // Blanks of the same width as the "(no change) " text keep the listing columns in place.
    marker = std::string(12, ' ');
    cons_model_changed(st);
  }
  pass.close();
  ar.release();
  if (applied > 0)
    st.io.to_listing(fio::fmt("(A,I6,3A)", {rtrim(text), applied, " CONURA Constraints applied ", marker, "   see CONSTRAIN.log "}));
  st.io.to_check(fio::free_line({applied, "  CONURA Constraints applied"}));
  st.io.to_check("done Subroutine CONU");
}

// Atom 3 is overwritten with the mean of atoms 1 and 2, in whichever form (B or tensor) atom 3
// itself is stored. The checks return before any claim is made, so a rejected set leaves neither a
// claim nor a changed atom.
void con_miduij(ZernaState& st, int a1, int a2, int a3, int& applied, const std::string& line) {
  const std::string code = line.substr(0, std::min<size_t>(300, line.size()));
  const int natom = st.params.NATOM;
  if (a1 < 1 || a2 < 1 || a3 < 1) {
    warning(st, UNIT_CONSTRAINTS_LOG, code, "an atom is not defined", "");
    return;
  }
  if (a1 > natom || a2 > natom || a3 > natom) {
    warning(st, UNIT_CONSTRAINTS_LOG, code, "", "1 atom number is larger than Number of atoms");
    return;
  }
  // Atom 3 may not be one of its own references, or each application would average in its previous
  // result and the value would drift.
  if (a3 == a1) {
    warning(st, UNIT_CONSTRAINTS_LOG, code, "", "the 3rd atom is identical to the 1st reference atom");
    return;
  }
  if (a3 == a2) {
    warning(st, UNIT_CONSTRAINTS_LOG, code, "", "the 3rd atom is identical to the 2st reference atom");
    return;
  }
  {
    // The mean does not depend on the order of the two reference atoms.
    std::string l1 = cons_label(st, a1), l2 = cons_label(st, a2);
    if (l2 < l1) std::swap(l1, l2);
    const std::string how = "MIDUIJ " + l1 + " , " + l2;
    const std::string what = "the displacement parameters of " + cons_label(st, a3);
    cons_claim_rider(st, what, how);
    // The whole tensor is reset from the references after every shift.
    if (arec(st, a3).UTYPE != 1)
      for (const char* u : {"U11", "U22", "U33", "U12", "U13", "U23"})
        cons_claim(st, std::string("the displacement parameter ") + u + " of " + cons_label(st, a3), how);
    cons_claim_reference(st, "the displacement parameters of " + cons_label(st, a1));
    cons_claim_reference(st, "the displacement parameters of " + cons_label(st, a2));
  }
  auto z = [&](int a) { return zlib::zatomic(rtrim(arec(st, a).CHEM)); };
  // Advice only: the set is applied all the same. Equal elements also warn, so three carbons give
  // both warnings, while C, C, H gives none.
  if (z(a1) <= z(a3)) warning(st, UNIT_CONSTRAINTS_LOG, code, "3rd atom is constrained and", "should be lighter than 1st atom !");
  if (z(a2) <= z(a3)) warning(st, UNIT_CONSTRAINTS_LOG, code, "3rd atom is constrained and", "should be lighter than 2nd atom !");
  const AtomRec& r1 = arec(st, a1);
  const AtomRec& r2 = arec(st, a2);
  AtomRec& r3 = arec(st, a3);
  const auto& f = st.cellmodule.UIJFAC;
  constexpr float kBtoU = 0.0126651f;
  std::array<float, 6> m{};
  std::string meanb(7, ' ');
  if (r3.UTYPE == 1) {
    // B values are averaged directly: 2.0 and 3.0 give 2.5. The other five slots stay at 0.
    m[0] = (bequiv(st, a1) + bequiv(st, a2)) * 0.5f;
    meanb = fio::fmt_f(m[0], 7, 5);
  } else if (r1.UTYPE == 2 && r2.UTYPE == 2) {
    for (size_t j = 0; j < 6; ++j) m[j] = (r1.UIJ[j] + r2.UIJ[j]) * 0.5f;
  } else if (r1.UTYPE == 1 && r2.UTYPE == 1) {
    // Two isotropic references for a tensor: the mean B becomes U and then takes the cell factor.
    // B 2 and 4 give U 0.0380 times f[j] on the diagonal, and the off-diagonal slots stay 0.
    for (size_t j = 0; j < 3; ++j) m[j] = f[j] * (r1.UIJ[0] + r2.UIJ[0]) * kBtoU * 0.5f;
  } else {
    // One isotropic reference counts with Ujj = Uiso and Uij = 0.
    const int iso = r1.UTYPE == 1 ? a1 : a2;
    const AtomRec& an = r1.UTYPE == 1 ? r2 : r1;
    const float uiso = bequiv(st, iso) * kBtoU;
    // The stored component is divided by its cell factor to get a plain U, averaged with Uiso, and
    // scaled again: Uiso 0.03 and Ujj 0.05 give 0.04 times f[j].
    for (size_t j = 0; j < 3; ++j) m[j] = f[j] * (uiso + an.UIJ[j] / f[j]) * 0.5f;
    for (size_t j = 3; j < 6; ++j) m[j] = 0.5f * an.UIJ[j];
  }
  // No slot is taken out of the refinement here, unlike in conura; the constraint holds because
  // the mean is written again after a shift.
  r3.UIJ = m;
  ++applied;
  clog(st, fio::fmt("(/,A,A,' , ',A,' , ',A,' ] ',A)",
                    {"MIDUIJ CONSTRAIN : [ ", fullatom(st, a1), fullatom(st, a2), fullatom(st, a3), meanb}));
  if (a1 == a2) clog(st, "Notice: the 2 reference atoms are identical CONURA At1 At3  1.   may be used instead ");
}

// Same course as conu, but the sets come as triples and there is no test for a real change. The
// atom groups live in the shared atomread, which must stay filled until the last set of a line is
// applied and is released at the end.
void con_mu(ZernaState& st, const std::string& text) {
  st.io.to_check("Starting Subroutine CON-MU :  MIDUIJ CONSTRAINS");
  st.io.to_check("reading MIDUIJ instructions in CONSTRAIN file " + cons_datetime());
  if (st.constraint.midu_switch == 0) {
    st.io.to_check("CONS NO MIDU : MIDUIJ is not applicable ");
    return;
  }
  ConsPass pass(st, "CONS MIDU ", ConsPass::End::no_end);
  if (!pass.found()) {
    if (st.runstatus.NCONSFILE > 0) st.io.to_check("constraints file does not exist: " + consfile_short(st));
    return;
  }
  if (st.currentstatus.IPARREAD == 0) errw(st, 0, "PARAMETERS FILE NOT DECLARED YET !!");
  if (text.compare(0, 4, "CONS") == 0) st.io.to_listing(" reading MIDUIJ constraints  in file : " + consfile_short(st));
  int applied = 0, nlines = 0;
  AtomRead& ar = st.atomread;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "MIDUIJ") continue;
    if (++nlines == 1) st.io.to_listing(fio::fmt("(/,2A)", {rtrim(text), "   :: apply MIDUIJ CONSTRAINts  "}));
    // A return of 0 means the line gave no set to apply; reading goes on with the next line.
    if (cons_read_triples(st, line) == 0) continue;
    for (int g = 1; g <= ar.ngroup; ++g) con_miduij(st, ar.at(g, 1), ar.at(g, 2), ar.at(g, 3), applied, line);
  }
  // One MIDUIJ line is enough to mark the model as changed, even when its sets were rejected or
  // the means came out as before.
  if (nlines > 0) cons_model_changed(st);
  st.io.to_check("Closing CONSTRAIN  file   (MIDUIj) ");
  pass.close();
  ar.release();
  st.io.to_check(fio::free_line({"done Subroutine CON_MU:", applied, " INSTRUCTIONs "}));
  if (applied > 0) {
    st.io.to_listing(rtrim(text));
    st.io.to_listing(fio::fmt("(I6,A)", {applied, " MIDUIJ Constraints applied,   see CONSTRAIN.log "}));
  }
  st.io.to_check(fio::free_line({applied, " MIDUIJ Constraints applied"}));
}

}  // namespace zerna
