// The ENER command: the energy-kind menu, the two selections (atoms that
// generate the density, atoms that generate the potential, each with its
// kept operators), the Coulomb energy of point charges between them, the
// hand-over of the integrated kinds, and the potential services that the
// integration and map code take from here.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/grids/grid_records.h"
#include "properties/integration/integration.h"
#include "properties/model/cell.h"
#include "properties/model/library.h"
#include "properties/potential/energy.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Runs the energy command: proenergy asks for the kind of energy, lets the user select a density
// group and a potential group, and then sums point charges here or hands the work to the
// integration or Van der Waals code. The selections live in the shared state, as atom masks in the
// molecule and as kept operators with their keywords in st.symmmodule, so sele_energy must run
// before anything that walks pairs or builds contribution lists. walk_pairs does the double sum
// and calls back for each pair. install_potential_services gives the integration code its way into
// the potential functions.
void list_selected(VZernaState& st, const std::vector<char>& mask) {
  const Molecule& m = st.params.dens_molecul;
  lst_free(st, {" selected atoms : "});
  for (int i = 0; i < m.natm; ++i)
    if (mask[static_cast<size_t>(i)]) {
      const AtomType& a = m.atom[static_cast<size_t>(i)];
      lst(st, fio::fmt("(A,2X,A,I5)", {vt::pad(a.atom, 5), vt::pad(a.amino, 3), a.nres}));
    }
  for (int i = 0; i < m.ndum; ++i)
    if (m.maskdum[static_cast<size_t>(i)]) lst(st, vt::pad(m.dummy[static_cast<size_t>(i)].name, 5));
}

}  // namespace

// The list of kinds is printed only in an interactive run; the question itself is put in both
// cases.
void menu_energy(VZernaState& st) {
  chk(st, "start menu_energy");
  if (!st.filemodule.inpexist) {
    con(st, fio::fmt("(/A/)", {"  The different energy calculations are : "}));
    con(st, fio::fmt("(A,/A)", {"  [TOT] The total electrostatic energy, ", "        Etot,elec = integral ( RHOtot * Vtot )"}));
    con(st, fio::fmt("(A,/A)", {"  [NEU] The neutral spherical electrostatic energy, ",
                                "        Eneu,elec = integral ( RHOneu * Vneu )"}));
    con(st, fio::fmt("(A,/A,A)", {"  [PEN] The penetration energy,",
                                  "        Epen = integral ( ( RHOdef * Vneu + RHOneu * Vdef ) )", ""}));
    con(st, fio::fmt("(A,/A)", {"  [DEF] The deformation electrostatic energy, ", "        Edef,elec = integral ( RHOdef * Vdef )"}));
    con(st, fio::fmt("(A,/A)", {"  [PNT] electrostatic energy computed from point charges ", "        Epnt = sum Q1 * Q2 / R12 "}));
    con(st, fio::fmt("(A,/A)", {"  [VDW] The Van Der Waals energy, ", "        Erep = Bexp(-C*R); Edisp = -A/R**6 "}));
    con(st, fio::fmt("(A,/A/)", {"  [ENE] Another electrostatic energy term", "        ( density * potential of your choice ) "}));
  }
  askanswer_char(st, st.calcul_option.enertyp, 3, "TOT", true, "Which property do you want to integrate  [TOT] : ",
                 " Your choice is : ", 3, {"TOT", "NEU", "PEN", "DEF", "VDW", "ENE", "PNT"});
  // Cut to three characters because proenergy compares the answer with three-letter codes.
  st.calcul_option.enertyp = vt::head(vt::trim(st.calcul_option.enertyp), 3);
  chk(st, "done menu_energy");
}

// ENE makes both selections, DEN and POT only their own, and the group not asked for keeps its
// former mask and operators. The mode grdmode is set to XP whatever the kind.
void sele_energy(VZernaState& st, const std::string& kind) {
  chk(st, "start sele_energy");
  chk(st, kind);
  st.calcul_option.grdmode = "XP";
  Molecule& m = st.params.dens_molecul;
  SymmModule& sm = st.symmmodule;
  const bool interactive = !st.filemodule.inpexist;
  if (kind == "ENE" || kind == "DEN") {
    if (interactive) con(st, fio::fmt("(/A)", {" > Now make Selection of Atoms generating Electron Density <"}));
    select_mask_sym(st, sm.den, m.natm, m.ndum, m.maskatom, m.maskdum);
    // The two selections report their keyword through the same kwdsym, so it is copied before the
    // second one can replace it. They also share maskdum, which is why each group is listed
    // straight after its selection.
    sm.kwd_den = sm.kwdsym;
    list_selected(st, m.maskatom);
  }
  if (kind == "ENE" || kind == "POT") {
    if (interactive)
      con(st, fio::fmt("(/2A)", {" > Now make Selection", " of Atoms generating Electrostatic Potential <"}));
    select_mask_sym(st, sm.pot, m.natm, m.ndum, m.maskelec, m.maskdum);
    sm.kwd_pot = sm.kwdsym;
    list_selected(st, m.maskelec);
  }
  chk(st, "done sele_energy");
}

// Every pair of the two selections under their kept operators: atom j of
// group 1 (atom order), atom k of group 2, operator s1, operator s2.
// An atom meeting itself (in both groups under one operator, or its own
// copy on a special position) is no pair: counted, skipped. A group chosen
// with XTAL leaves out its 55501 copy, one chosen with CELL its copies
// outside the unit cell, as its contributing list does.
void walk_pairs(VZernaState& st, const Molecule& mol, PairWalk& pw,
                const std::function<bool(int j)>& first_atom,
                const std::function<bool(int j, int k)>& pair_ok,
                const std::function<void(int j, int k, double r, double w)>& term) {
  // Positions stay fractional, and this tensor turns their difference into a length: r^2 = d . (G
  // d). In a cubic cell of 10 A, d = (0.1, 0, 0) gives 0.01 * 100 = 1, so r = 1 A.
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  const KeptSet& den = st.symmmodule.den;
  const KeptSet& pot = st.symmmodule.pot;
  auto kept_in = [](const KeptSet& ks, const std::string& kw) {
    // Operators start as used. Those without an entry in ortep are not tested and stay in.
    std::vector<char> use(static_cast<size_t>(std::max(ks.nsym, 0)), 1);
    for (size_t s = 0; s < use.size() && s < ks.ortep.size(); ++s) use[s] = !left_out_by_xtal(kw, ks.ortep[s]);
    return use;
  };
  const std::vector<char> use_den = kept_in(den, st.symmmodule.kwd_den), use_pot = kept_in(pot, st.symmmodule.kwd_pot);
  std::vector<int> part(static_cast<size_t>(std::max(mol.natm, 0)));
  // Worked out once per atom, as the pair loop would otherwise repeat it for each partner.
  for (size_t i = 0; i < part.size(); ++i) part[i] = disorder_part(mol.atom[i]);
  for (int j = 0; j < mol.natm; ++j) {
    if (!mol.maskatom[static_cast<size_t>(j)] || !first_atom(j)) continue;
    const AtomType& a = mol.atom[static_cast<size_t>(j)];
    for (int k = 0; k < mol.natm; ++k) {
      if (!mol.maskelec[static_cast<size_t>(k)] || !pair_ok(j, k)) continue;
      const AtomType& b = mol.atom[static_cast<size_t>(k)];
      // Both atoms enter with occ / amu, an amu of 0 counting as 1. With occ 1 and amu 2 against
      // occ 0.5 and amu 0, the weight is 1 * 0.5 / (2 * 1) = 0.25.
      const double w = a.occ * b.occ / ((a.amu == 0.0 ? 1.0 : a.amu) * (b.amu == 0.0 ? 1.0 : b.amu));
      const bool apart = !parts_coexist(part[static_cast<size_t>(j)], part[static_cast<size_t>(k)]);
      for (int s1 = 0; s1 < den.nsym; ++s1) {
        if (!use_den[static_cast<size_t>(s1)]) continue;
        Vec3 x1 = mat_vec(den.rot[static_cast<size_t>(s1)], a.xyz);
        for (size_t i = 0; i < 3; ++i) x1[i] += den.trans[static_cast<size_t>(s1)][i];
        // The position of the first atom does not depend on s2, so testing it here saves the whole
        // inner loop.
        if (left_out_of_cell(st.symmmodule.kwd_den, x1)) continue;
        for (int s2 = 0; s2 < pot.nsym; ++s2) {
          if (!use_pot[static_cast<size_t>(s2)]) continue;
          Vec3 x2 = mat_vec(pot.rot[static_cast<size_t>(s2)], b.xyz);
          for (size_t i = 0; i < 3; ++i) x2[i] += pot.trans[static_cast<size_t>(s2)][i];
          if (left_out_of_cell(st.symmmodule.kwd_pot, x2)) continue;
          Vec3 d{};
          for (size_t i = 0; i < 3; ++i) d[i] = x1[i] - x2[i];
          const Vec3 Gd = mat_vec(G, d);
          // Rounding can make the square slightly negative for two atoms at one place; the lower
          // bound of 0 keeps sqrt from returning NaN.
          const double r = std::sqrt(std::max(d[0] * Gd[0] + d[1] * Gd[1] + d[2] * Gd[2], 0.0));
          // Set before the same-site test, so it holds the distance of the last pair examined,
          // even if that pair is skipped.
          pw.last_r = r;
          // The callback is never reached with a distance below kSameSite, so point_energy can
          // divide by r.
          if (r < kSameSite) {
            ++pw.skipped;
            continue;
          }
          // Must be set before the call, because the callback reads it to add up the share of such
          // pairs. These pairs are flagged and counted but still summed.
          pw.apart_pair = apart;
          if (apart) ++pw.apart;
          term(j, k, r, w);
        }
      }
    }
  }
}

// Prints nothing if no pair was skipped or flagged. The value in share is already part of the
// caller's total and is shown only for information; out decides where the lines go.
void report_pairs(const PairWalk& pw, double share, const std::string& unit,
                  const std::function<void(const std::string&)>& out) {
  if (pw.skipped > 0)
    out(fio::fmt("(A,I8,A)", {" WARNING :", pw.skipped, " atom pairs of the two selections are one atom (skipped)"}));
  if (pw.apart > 0)
    out(fio::fmt("(A,I8,A)", {" WARNING :", pw.apart,
                              " atom pairs of the two selections are alternative sites of two disorder parts (summed),"
                              " their share :"}) +
        fio::fmt_f_apart(share, 16, 6) + " " + unit);
}

// Walks the pairs without any filter of its own and uses the two filter callbacks to count the
// atoms of the groups.
void walk_all_pairs(VZernaState& st, const Molecule& mol, PairWalk& pw,
                    const std::function<void(int j, int k, double r, double w)>& term) {
  int first = -1;
  walk_pairs(
      st, mol, pw,
      [&](int j) {
        ++pw.n1;
        if (first < 0) first = j;
        return true;
      },
      [&](int j, int) {
        // The second group is met again for every atom of the first, so it is counted only along
        // with the first one. Groups of 3 and 4 atoms give n1 = 3 and n2 = 4, not 12. With an
        // empty first group, n2 stays 0 too.
        if (j == first) ++pw.n2;
        return true;
      },
      term);
}

namespace {

// The density's charges in what the surface of the potential's sphere of
// whole copies adds to its sum (e^2/A): the potential set-up of the
// copies' point charges (COU) works those terms out, as for ELEC.
double point_surface_terms(VZernaState& st, const Molecule& mol) {
  SymmModule& sm = st.symmmodule;
  AtomContribModule& ac = st.atom_contrib;
  CalculOption& co = st.calcul_option;
  // The frame the potential set-up takes.
  const Mat3& V = st.planmodule.vecpl;
  // A matrix with a determinant near zero cannot serve as a frame, so the Cartesian one replaces
  // it. Both contribution lists below are built in this same frame, which keeps their positions
  // comparable.
  const CalcFrame frame = std::fabs(det3(V)) > 1e-12 ? CalcFrame{V, st.planmodule.tvx} : cartesian_frame(mol);
  symopatome2(st, sm.pot, mol, ac.contrib_elec, ac.natelec, "CONTRIB", sm.kwd_pot, sm.pot.nsym * mol.natm, mol.maskelec,
              frame);
  // The density list is local, while the potential list goes into the shared contrib_elec and
  // natelec and replaces what was there.
  ContribList dens;
  int n = 0;
  symopatome2(st, sm.den, mol, dens, n, "CONTRIB", sm.kwd_den, sm.den.nsym * mol.natm, mol.maskatom, frame);
  // The set-up reads the potential type from the shared options, so it is switched for this one
  // call and then put back for the caller.
  const std::string saved = co.pottype;
  co.pottype = "COU";
  potentials_setup(st, ac.contrib_elec, ac.natelec, true);
  co.pottype = saved;
  double e = 0.0;
  for (const AtomContrib& c : dens) {
    // id_nato counts atoms from 1.
    const AtomType& a = mol.atom[static_cast<size_t>(c.id_nato - 1)];
    // The weight of the pair sum's density side.
    const double q = a.pa[0] * a.occ / (a.amu == 0.0 ? 1.0 : a.amu);
    e += sphere_correction_energy(st.potential.model, c.atomuv, q, Vec3{}, std::array<double, 9>{});
  }
  return e;
}

}  // namespace

// Sums q1 * q2 / r over the pairs of the two selections, with the charges taken from pa[0], and
// returns the energy in e^2/A along with the counts. Report lines go to the console in an
// interactive run and to the listing otherwise.
PairEnergy point_energy(VZernaState& st, const Molecule& mol) {
  const bool interactive = !st.filemodule.inpexist;
  auto out = [&](const std::string& l) { interactive ? con(st, l) : lst(st, l); };
  out(fio::fmt("(4(/A))", {" Notice: ", " For point charges electrostatic energy ",
                           " the point charges should be stored in Pval parameters",
                           " exemple for Q=-0.2    Pval should be equal to -0.2 "}));
  // AUTO and XTAL sum the sphere of whole copies that ELEC and the density
  // kinds sum, with its surface terms: a bare block of cells in a polar
  // crystal settles on its shape, and differs from copy to copy.
  SymmModule& sm = st.symmmodule;
  const std::string kp = vt::pad(sm.kwd_pot, 4);
  // The operators are saved before potential_copies_of_crystal is called and put back after the
  // surface terms. The pair walk and the surface terms must both run in between, so that they work
  // on the same set of copies. For keywords other than AUTO and XTAL that call is not made.
  const KeptSet asked = sm.pot;
  const bool sphere = (kp == "AUTO" || kp == "XTAL") && potential_copies_of_crystal(st, true);
  PairWalk pw;
  double sum = 0.0, apart = 0.0;
  walk_all_pairs(st, mol, pw, [&](int j, int k, double r, double w) {
    // Charges of 0.2 and -0.2 at 2 A with weight 1 add -0.02 e^2/A.
    const double e = mol.atom[static_cast<size_t>(j)].pa[0] * mol.atom[static_cast<size_t>(k)].pa[0] / r * w;
    sum += e;
    // A subtotal of what sum already contains, not an extra term.
    if (pw.apart_pair) apart += e;
  });
  const double esurf = sphere ? point_surface_terms(st, mol) : 0.0;
  sm.pot = asked;
  PairEnergy e;
  e.n1 = pw.n1;
  e.n2 = pw.n2;
  e.skipped = pw.skipped;
  e.e2a = sum + esurf;
  // Both units are tested, since a finite value can still overflow when multiplied by the
  // conversion factor.
  refuse_nonfinite(st, {esurf, esurf * constantes::eea_kj}, "ENERGY OF THE SURFACE TERMS OF THE SPHERE OF COPIES");
  refuse_nonfinite(st, {e.e2a, e.e2a * constantes::eea_kj}, "ELECTROSTATIC ENERGY OF THE POINT CHARGES");
  const double r = pw.last_r;
  out(fio::fmt("(/A,2I6)", {" number of atoms in the 2 selections:", e.n1, e.n2}));
  if (e.n1 * e.n2 == 1) out(fio::fmt("(A,F8.4,A)", {" distance between the two atoms : ", r, " Angstrom"}));
  report_pairs(pw, apart, "e**2/A", out);
  if (sphere)
    out(fio::fmt("(A,10X,A,F16.4,A)", {" surface terms of the sphere    :", "  energy", esurf * constantes::eea_kj, " kJ/mol"}));
  out("Energy computation results : ");
  out(fio::fmt("(A,F20.6,A)", {" The electrostatic energy derived from point charges is :", e.e2a, " e**2/A "}));
  out(fio::fmt("(A,F20.4,A)", {" The electrostatic energy derived from point charges is :", e.e2a * constantes::eea_kj,
                               " kJ/mol "}));
  return e;
}

void proenergy(VZernaState& st) {
  chk(st, "start proenergy");
  CalculOption& co = st.calcul_option;
  co.cal_typ_prop = "I";
  set_library(st);
  menu_energy(st);
  // Copied so that the branches below test the kind chosen in the menu, whatever later calls do to
  // the shared option.
  const std::string kind = co.enertyp;
  co.calctyp = "E   ";
  if (kind == "PNT") {
    // point_energy needs both masks and both sets of operators, hence the ENE form of the
    // selection although the kind is PNT.
    sele_energy(st, "ENE");
    point_energy(st, st.params.dens_molecul);
  } else if (kind == "VDW") {
    vdw_energy(st, st.params.dens_molecul);
  } else if (kind == "PEN") {
    con_free(st, {"Epen1 & Epen2 are computed successively "});
    lst_free(st, {"computing Epen1 = rho_neu * V_def "});
    con_free(st, {"computing Epen1 = rho_neu * V_def "});
    co.grdmode = "XP";
    sele_energy(st, "ENE");
    prepar_integration(st, "NEU", "DEF");
    lst_free(st, {"computing Epen2 = rho_def * V_neu "});
    con(st, fio::fmt("(/A)", {" now computing Epen2 = rho_def * V_neu"}));
    // Set again so that the second integral starts in the same mode as the first. The selection is
    // not repeated: both halves of the penetration energy use the same two groups.
    co.grdmode = "XP";
    prepar_integration(st, "DEF", "NEU");
  } else if (kind == "ENE") {
    std::string dens, pot;
    menudens(st, dens);
    dens = vt::head(vt::trim(dens), 3);
    menuelec(st, pot, false);
    pot = vt::head(vt::trim(pot), 3);
    if (dens == "UNI") co.calctyp = "V   ";
    // Tested after the density, so if both answers are UNI, calctyp ends as D.
    if (pot == "UNI") co.calctyp = "D   ";
    sele_energy(st, "ENE");
    prepar_integration(st, dens, pot);
  } else {
    // TOT, NEU, DEF: the density of the kind in the potential of the kind.
    co.grdmode = "XP";
    sele_energy(st, "ENE");
    prepar_integration(st, kind, kind);
  }
  chk(st, "done proenergy");
}

// Prepares both sides of an energy integral. The list and n passed in describe the density only;
// the list of the potential is built here from sm.pot and maskelec.
void energy_setup(VZernaState& st, const ContribList& list, int n) {
  density_setup(st, list, n);
  SymmModule& sm = st.symmmodule;
  Molecule& m = st.params.dens_molecul;
  AtomContribModule& ac = st.atom_contrib;
  transformatrix(st, sm.pot.rot, sm.pot.trans, sm.pot.nsym);
  const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
  // Fills contrib_elec and natelec, which potentials_setup takes next, so the two calls cannot be
  // exchanged.
  symopatome2(st, sm.pot, m, ac.contrib_elec, ac.natelec, "CONTRIB", sm.kwd_pot, sm.pot.nsym * m.natm, m.maskelec, frame);
  potentials_setup(st, ac.contrib_elec, ac.natelec);
}

// Has to run before the integration code calls through this table. The functions capture nothing
// and take the state as an argument, so the table holds no reference to st.
void install_potential_services(VZernaState& st) {
  PotentialServices& ps = st.integration.potential;
  ps.menuelec = [](VZernaState& s, std::string& type) { menuelec(s, type, false); };
  ps.sele_energy = [](VZernaState& s, const std::string& kind) { sele_energy(s, kind); };
  ps.potentials = [](VZernaState& s, const Vec3& x) { return potentials(s, x); };
  ps.potentials_setup = [](VZernaState& s, const ContribList& l, int n, bool whole) { potentials_setup(s, l, n, whole); };
  ps.shared_potential = [](VZernaState& s) -> std::function<double(const Vec3&)> {
    PotentialModule& pm = s.potential;
    // Only the type is compared: a model of the type asked for is used as it is, another one is
    // rebuilt first.
    if (pm.model.type != vt::trim(s.calcul_option.pottype))
      build_potential_model(s, s.calcul_option.pottype, pm.model, true);
    // The returned function points at the model inside the state and does not own a copy. The
    // state must outlive it, and rebuilding the model changes what functions handed out earlier
    // evaluate.
    const PotentialModel* model = &pm.model;
    return [model](const Vec3& r) { return eval_potential(*model, r); };
  };
  ps.energy_calculation = [](VZernaState& s, const std::string& d, const std::string& p, bool bu) {
    return energy_calculation(s, d, p, bu);
  };
  ps.energy_nucleus = [](VZernaState& s, const std::string& d, double f) { return energy_nucleus(s, d, f); };
}

}  // namespace vzerna
