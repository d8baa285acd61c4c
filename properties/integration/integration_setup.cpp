// The INTE command and the set-up shared with ENER: the property menu, the
// integration-type question, symmetry, contributing atoms, populations and
// grid of each branch (basins, atom pairs, grid), and the report of the
// result with the theoretical electron count of the selection.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/density/density.h"
#include "properties/density/density_model.h"
#include "properties/density/multipoles.h"
#include "properties/grids/grids.h"
#include "properties/integration/basins.h"
#include "properties/integration/integration.h"
#include "properties/model/library.h"
#include "properties/model/species.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

[[noreturn]] void potential_missing(VZernaState& st, const std::string& what) {
  errorw(st, 0, " COMMAND NOT AVAILABLE IN THIS BUILD OF VZerna :", what,
         " the electrostatic potentials are not part of this build");
}

const std::string k70(70, '#');

// The density atoms of an interactive or batch run, when the potential code
// that owns the energy selections is not part of the program.
void density_selection(VZernaState& st) {
  Molecule& m = st.params.dens_molecul;
  if (!st.filemodule.inpexist) con(st, fio::fmt("(/A)", {" > Now make Selection of Atoms generating Electron Density <"}));
  select_mask_sym(st, st.symmmodule.den, m.natm, m.ndum, m.maskatom, m.maskdum);
  st.symmmodule.kwd_den = st.symmmodule.kwdsym;
  lst_free(st, {" selected atoms : "});
  for (int i = 0; i < m.natm; ++i)
    if (m.maskatom[static_cast<size_t>(i)]) {
      const AtomType& a = m.atom[static_cast<size_t>(i)];
      lst(st, fio::fmt("(A,2X,A,I5)", {a.atom, a.amino, a.nres}));
    }
}

// Both sides moved by the inverse of the first density copy's operator:
// that copy's basins are then integrated on the grid of the identity copy,
// so that copies related by symmetry give the same energy. The codes stay
// those asked.
void move_to_first_density_copy(VZernaState& st, KeptSet& den, KeptSet& pot) {
  if (den.nsym < 1) return;
  Mat3 inv{};
  inverse_matrice3_3(st, den.rot[0], inv);
  for (auto& row : inv)
    for (double& v : row) v = std::round(v);
  const Vec3 t1 = den.trans[0];
  auto move = [&](KeptSet& s) {
    for (int k = 0; k < s.nsym; ++k) {
      const Mat3 R = s.rot[static_cast<size_t>(k)];
      const Vec3 t = s.trans[static_cast<size_t>(k)];
      Mat3& r = s.rot[static_cast<size_t>(k)];
      Vec3& u = s.trans[static_cast<size_t>(k)];
      for (int i = 0; i < 3; ++i) {
        u[i] = 0.0;
        for (int j = 0; j < 3; ++j) {
          r[i][j] = inv[i][0] * R[0][j] + inv[i][1] * R[1][j] + inv[i][2] * R[2][j];
          u[i] += inv[i][j] * (t[j] - t1[j]);
        }
      }
    }
  };
  move(den);
  move(pot);
  Vec3& c = st.potential.sphere_centre;
  const Vec3 d{c[0] - t1[0], c[1] - t1[1], c[2] - t1[2]};
  for (int i = 0; i < 3; ++i) c[i] = inv[i][0] * d[0] + inv[i][1] * d[1] + inv[i][2] * d[2];
}

}  // namespace

// The potential of the crystal keywords: the whole copies of the potential
// atoms within the crystal's radius about the copies of the density (an
// energy) or about the molecule of the identity copy (a potential alone),
// so that copies related by symmetry meet the same surroundings. False
// when there is no centre to take them about (the kept set stays).
bool potential_copies_of_crystal(VZernaState& st, bool energy) {
  SymmModule& sm = st.symmmodule;
  const Molecule& m = st.params.dens_molecul;
  const CalcFrame frame = cartesian_frame(m);
  Vec3 c{};
  std::string what = "the density's copies";
  if (!energy) {
    what = "the molecule's centre";
    if (!reference_molecule_centre(sm.pot, m, m.maskelec, frame, c)) {
      KeptSet first;
      first.nsym = std::min(sm.pot.nsym, 1);
      first.rot.assign(sm.pot.rot.begin(), sm.pot.rot.begin() + first.nsym);
      first.trans.assign(sm.pot.trans.begin(), sm.pot.trans.begin() + first.nsym);
      what = "the identity copy";
      if (!copies_centre(first, m, m.maskelec, frame, c)) return false;
    }
  } else if (!copies_centre(sm.den, m, m.maskatom, frame, c)) {
    return false;
  }
  double r = 0.0;
  sm.pot = crystal_copies_within(st, sm.pot, m, m.maskelec, frame, c, kCopyRadius, r);
  st.potential.sphere_centre = fractional_point(st, frame, c);
  lst(st, fio::fmt("(/A,F8.2,2A/A,I8)", {" The potential sums the whole copies whose centre is within", r, " A of ", what,
                                         " Number of symmetry operators of the potential :", sm.pot.nsym}));
  return true;
}

void menu_line(VZernaState& st, const std::string& line) {
  if (st.filemodule.inpexist)
    chk(st, line);
  else
    con(st, line);
}

void menu_integr(VZernaState& st) {
  chk(st, " Start menu_integr ");
  if (!st.filemodule.inpexist) {
    con(st, fio::fmt("(/A/)", {"  Property of the molecule to integrate ? "}));
    con_free(st, {" [DEN] the electron density "});
    con_free(st, {" [POT] the electrostatic potential "});
  }
  askanswer_char(st, st.calcul_option.enertyp, 3, "DEN", true, "Which property do you want to integrate  [DEN] : ",
                 " Your choice is : ", 3, {"DEN", "POT"});
  chk(st, " Done menu_integr ");
}

void pro_integr(VZernaState& st) {
  chk(st, " start pro_integr ");
  CalculOption& co = st.calcul_option;
  co.cal_typ_prop = "I";
  set_library(st);
  menu_integr(st);
  PotentialServices& ps = st.integration.potential;
  if (co.enertyp == "POT") {
    co.calctyp = "V   ";
    if (!ps.menuelec || !ps.sele_energy) potential_missing(st, "INTE POT");
    std::string pot;
    ps.menuelec(st, pot);
    ps.sele_energy(st, "POT");
    prepar_integration(st, "UNI", pot);
  } else {
    co.calctyp = "D   ";
    std::string dens;
    menudens(st, dens);
    co.grdmode = "XP";
    if (ps.sele_energy)
      ps.sele_energy(st, "DEN");
    else
      density_selection(st);
    prepar_integration(st, vt::head(dens, 3), "UNI");
  }
  chk(st, " done pro_integr ");
}

void symopatome_red(VZernaState& st, int n, ContribList& list, int& count, int capacity, const KeptSet& set,
                    const std::vector<char>* mask, bool listed) {
  const Molecule& m = st.params.dens_molecul;
  const std::vector<char>& sel = mask ? *mask : m.maskatom;
  const std::string& calctyp = st.calcul_option.calctyp;
  auto chk = [&](const std::string& l) {
    if (listed) vzerna::chk(st, l);
  };
  auto lst = [&](const std::string& l) {
    if (listed) vzerna::lst(st, l);
  };
  chk("");
  chk(k70);
  chk("start subroutine symopatome_red ");
  chk("calculation type  : " + calctyp);
  struct Entry {
    int atom, op;
  };
  std::vector<Entry> work;
  count = 0;
  bool over = false;
  for (int i = 0; i < m.natm && !over; ++i) {
    if (static_cast<size_t>(i) >= sel.size() || !sel[static_cast<size_t>(i)]) continue;
    for (int l = 1; l <= n; ++l) {
      ++count;
      if (count > capacity) {
        over = true;
        break;
      }
      work.push_back({i + 1, l});
    }
  }
  lst(std::string(59, '='));
  lst("");
  lst(fio::fmt("(A,I8,3X,A)", {" Number of ATOMS CONTRIBUTING TO MAP:", count, calctyp}));
  lst("");
  if (over) errorw(st, capacity, "Number of ATOMS CONTRIBUTING > MAXiMUM ALLOWED");
  if (count == 0) errorw(st, 0, "NB ATOMS CONTRIBUTING = 0 ");
  chk("");
  chk(" Generated Atom List");
  chk("    ATOM            Ntran     Nsym     X       Y       Z");
  create_atomcontrib(list, count);
  for (int e = 0; e < count; ++e) {
    const Entry& w = work[static_cast<size_t>(e)];
    const AtomType& a = m.atom[static_cast<size_t>(w.atom - 1)];
    const size_t L = static_cast<size_t>(w.op - 1);
    AtomContrib& c = list[static_cast<size_t>(e)];
    c.id_nchem = a.nsf;
    c.id_nchem_val = valence_species(m, w.atom);
    c.id_nato = w.atom;
    c.id_nsym = w.op;
    c.id_rot = set.rot[L];
    c.id_trans = set.trans[L];
    c.id_itrans = set.itrans[L];
    c.id_transabci = set.itrans_abci[L];
    c.id_ortep = vt::pad(set.ortep[L], 24);
    chk(vt::pad(a.atom, 5) + " " + vt::pad(a.amino, 3) + fio::fmt("(I5,I12,I9)", {a.nres, c.id_itrans, w.op}));
  }
  for (int l = 0; l < n; ++l) {
    const Mat3& R = set.rot[static_cast<size_t>(l)];
    const Vec3& t = set.trans[static_cast<size_t>(l)];
    chk(fio::fmt("(I3,3X,A,3(3F4.0,2X))", {l + 1, " rot ", R[0][0], R[1][0], R[2][0], R[0][1], R[1][1], R[2][1],
                                                 R[0][2], R[1][2], R[2][2]}));
    chk(fio::fmt("(I3,3X,A,3F6.2)", {l + 1, " trans", t[0], t[1], t[2]}));
  }
  chk(fio::fmt("(2A,I6)", {"done subroutine symopatome_red", "  no. atoms=", count}));
  chk(k70);
  chk("");
}

void prepar_integration(VZernaState& st, const std::string& dens_in, const std::string& pot_in) {
  CalculOption& co = st.calcul_option;
  SymmModule& sm = st.symmmodule;
  Molecule& m = st.params.dens_molecul;
  AtomContribModule& ac = st.atom_contrib;
  PotentialServices& ps = st.integration.potential;
  const std::string dens = vt::pad(vt::head(dens_in, 3), 3), pot = vt::pad(vt::head(pot_in, 3), 3);
  chk(st, "start prepar_integration " + dens + pot);
  co.denstype = vt::pad(dens, 4);
  co.pottype = pot;
  co.neg_dens = 0;
  double R = 0.0, nvol = 0.0;
  // Each side's list is filtered by the word it was chosen with (the basin
  // selection resets kwdsym).
  const std::string kw_den = sm.kwd_den, kw_pot = sm.kwd_pot;
  const std::string kw = vt::pad(kw_den, 4), kp = vt::pad(kw_pot, 4);
  const bool crystal = kw == "CELL" || kw == "AUTO" || kw == "XTAL";
  const bool dens_uni = dens == "UNI", pot_uni = pot == "UNI";
  // The potential's copies about this calculation's copies; the set asked
  // for is kept for the next calculation of the same selections (PEN).
  const KeptSet asked = sm.pot, asked_den = sm.den;
  bool moved_den = false;
  const bool whole = !pot_uni && (kp == "AUTO" || kp == "XTAL") && potential_copies_of_crystal(st, !dens_uni);
  const int nsd = sm.den.nsym, nsp = sm.pot.nsym;

  menu_line(st, "");
  menu_line(st, " ZC : topological integration (over atomic basins)");
  menu_line(st, " O1 : simple integration of defined grid (at order 1)");
  menu_line(st, " Z5 : integration of defined grid, at order 5, with zooming ");
  // AT and N5 have no integration rule: refused at the answer, before the
  // box questions, in the words of the command asking.
  if (dens_uni || pot_uni) {
    const RefusedAnswers norule{{"AT", "N5"}, "INTE : no integration rule exists for type "};
    askanswer_char(st, co.type_integr, 2, "ZC", true, "  Which type of integration do you want? [ZC] : ",
                   "  You choose the Integration : ", 2, {"O1", "O7", "N7", "Z5", "ZC", "ZV"}, &norule);
  } else {
    menu_line(st, "  SP  : spherical integration ");
    menu_line(st, "  BU  : spherical integration / Buckingham summation ");
    const RefusedAnswers norule{{"AT", "N5"}, "ENER : no integration rule exists for type "};
    askanswer_char(st, co.type_integr, 2, "BU", true, "  Which type of integration do you want? [BU] : ",
                   "  You choose the integration : ", 2, {"O1", "O7", "N7", "Z5", "ZC", "SP", "BU"}, &norule);
  }
  const std::string type = co.type_integr;
  double t0 = 0.0;
  auto start_line = [&]() {
    lst(st, " start integration at : " + zlib::printdatim());
    t0 = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  };

  if (type == "ZC" || type == "ZV") {
    const std::string ct = vt::trim(co.calctyp);
    const bool dside = ct == "D" || ct == "E", vside = ct == "V";
    if ((ct == "E" || vside || type == "ZV") && (!ps.potentials_setup || !ps.potentials))
      potential_missing(st, "INTE " + type + " with potentials");
    if (ct == "E" && kw == "SELE") {
      moved_den = true;
      move_to_first_density_copy(st, sm.den, sm.pot);
    }
    if (type == "ZC" && vside) {
      co.denstype = "TOT ";
      sm.den = sm.pot;
    }
    if (type == "ZV" && ct == "D") {
      co.pottype = "TOT";
      sm.pot = sm.den;
    }
    const int nd_ops = sm.den.nsym, np_ops = sm.pot.nsym;
    ContribList dl, pl;
    int nd = 0, np = 0;
    // A crystal's density needs of the cell-shift block only the copies
    // within an atom's reach of the box, known once the basins are chosen:
    // the whole block, unlisted, serves the choice.
    const bool trim = type == "ZC" && ct == "D" && copy_scope(kw_den) != CopyScope::list;
    if (type == "ZC" || dside) symopatome_red(st, nd_ops, dl, nd, nd_ops * m.natm, sm.den, nullptr, !trim);
    // An energy's potential comes from its own selection, not from the
    // density atoms (which would meet their own potential).
    if (ct == "E" || type == "ZV" || vside)
      symopatome_red(st, np_ops, pl, np, np_ops * m.natm, sm.pot, ct == "E" ? &m.maskelec : nullptr);
    std::vector<char> flags;
    const KeptSet& side = vside ? sm.pot : sm.den;
    ContribList& sel = vside ? pl : dl;
    const int nsel = vside ? np : nd;
    // An energy asked of given copies of the density is that of their
    // basins, whichever copies they are; otherwise the identity's.
    const bool asked_copies = ct == "E" && kw == "SELE";
    topo_selecbas(st, flags, nsel, sel, asked_copies ? &sm.den.ortep : nullptr);
    Vec3 mx{}, mn{};
    topo_atomrigxpint(st, mx, mn, flags, nsel, sel);
    limitgridxp(st, mn, mx);
    planvec(st);
    transformatrix(st, side.rot, side.trans, side.nsym);
    limitxp_bx(st);
    if (trim) {
      const GridModule& g = st.gridmodule;
      double u0 = 0.0, v0 = 0.0;
      matricedimopt(st, u0, v0);
      const Vec3 lo{u0, v0, g.uuvvww[2]};
      const Vec3 hi{u0 + (g.nnx - 1) * g.dux, v0 + (g.nny - 1) * g.duy, g.uuvvww[2] + (g.nnz - 1) * g.duz};
      const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
      const KeptSet near = copies_near_box(st, sm.den, m, m.maskatom, frame, st.atoplan.matrpass, lo, hi,
                                           AtomContribModule::lim_dist, true);
      // The chosen basins, by atom and copy, in the shorter list.
      std::vector<char> chosen(static_cast<size_t>(m.natm) * static_cast<size_t>(nd_ops), 0);
      for (int e = 0; e < nd; ++e)
        if (flags[static_cast<size_t>(e)])
          chosen[static_cast<size_t>(dl[static_cast<size_t>(e)].id_nato - 1) * static_cast<size_t>(nd_ops) +
                 static_cast<size_t>(dl[static_cast<size_t>(e)].id_nsym - 1)] = 1;
      // Copies beyond the block (-1) are never chosen.
      std::vector<int> from(static_cast<size_t>(near.nsym), -1);
      for (int k = 0, l = 0; k < near.nsym && l < nd_ops; ++k) {
        int q = l;
        while (q < nd_ops && sm.den.ortep[static_cast<size_t>(q)] != near.ortep[static_cast<size_t>(k)]) ++q;
        if (q == nd_ops) continue;
        from[static_cast<size_t>(k)] = q;
        l = q + 1;
      }
      symopatome_red(st, near.nsym, dl, nd, near.nsym * m.natm, near);
      flags.assign(static_cast<size_t>(nd), 0);
      for (int e = 0; e < nd; ++e) {
        const AtomContrib& c = dl[static_cast<size_t>(e)];
        const int q = from[static_cast<size_t>(c.id_nsym - 1)];
        flags[static_cast<size_t>(e)] = q >= 0 && chosen[static_cast<size_t>(c.id_nato - 1) * static_cast<size_t>(nd_ops) +
                                                         static_cast<size_t>(q)];
      }
      transformatrix(st, near.rot, near.trans, near.nsym);
    }
    if (type == "ZC" || dside) {
      topo_gridgeom(st, nd, dl);
      density_interp_setup(st, dl, nd);
      fast_density_setup(st);
    }
    if (ct == "E" || type == "ZV" || vside) {
      transformatrix(st, sm.pot.rot, sm.pot.trans, np_ops);
      topo_gridgeom(st, np, pl);
      transformatrix(st, sm.den.rot, sm.den.trans, nd_ops);
      ps.potentials_setup(st, pl, np, whole);
    }
    start_line();
    const ContribList& engine = vside ? pl : ac.contrib_dens;
    integration(st, dens, pot, R, nvol, flags, vside ? np : ac.natdens, engine);
  } else if (type == "SP" || type == "BU") {
    if (!ps.energy_calculation || !ps.potentials_setup) potential_missing(st, "ENER " + type);
    PlanModule& pm = st.planmodule;
    pm.tvx = Vec3{};
    pm.ux1[0] = {1.0, 0.0, 0.0};
    pm.ux1[1] = {0.0, 1.0, 0.0};
    planvec(st);
    const CalcFrame frame{pm.vecpl, pm.tvx};
    transformatrix(st, sm.pot.rot, sm.pot.trans, nsp);
    symopatome2(st, sm.pot, m, ac.contrib_elec, ac.natelec, "CONTRIB", kw_pot, nsp * m.natm, m.maskelec, frame);
    transformatrix(st, sm.den.rot, sm.den.trans, nsd);
    ContribList list;
    int n = 0;
    symopatome2(st, sm.den, m, list, n, "CONTRIB", kw_den, nsd * m.natm, m.maskatom, frame);
    // SP and BU keep every population (no SPH/NEU clearing).
    const std::string saved = co.denstype;
    co.denstype = "TOT ";
    density_setup(st, std::move(list), n);
    co.denstype = saved;
    st.integration.pair.ready = false;
    ps.potentials_setup(st, ac.contrib_elec, ac.natelec, whole);
    start_line();
    R = ps.energy_calculation(st, dens, pot, type == "BU");
  } else {
    if (!pot_uni && !ps.potentials_setup) potential_missing(st, "INTE " + type + " of a potential");
    if (!pot_uni) co.calctyp = "V   ";
    // The box follows the potential atoms only when a potential alone is
    // integrated; a constant integrand (both UNI) takes the density atoms
    // that INTE selected.
    const KeptSet& side = dens_uni && !pot_uni ? sm.pot : sm.den;
    Vec3 mx{}, mn{};
    atomorigxp(st, mx, mn, side.nsym, &side == &sm.pot ? kw_pot : kw_den, side.rot, side.trans);
    limitgridxp(st, mn, mx);
    planvec(st);
    transformatrix(st, side.rot, side.trans, side.nsym);
    limitxp_bx(st);
    const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
    if (!pot_uni) {
      chk(st, " symmetry potential ");
      write_symmetry(nsp, sm.pot.rot, sm.pot.trans, stream_of(st, Stream::check));
      transformatrix(st, sm.pot.rot, sm.pot.trans, nsp);
      symopatome2(st, sm.pot, m, ac.contrib_elec, ac.natelec, "CONTRIB", kw_pot, nsp * m.natm, m.maskelec, frame);
      ps.potentials_setup(st, ac.contrib_elec, ac.natelec, whole);
    }
    if (!dens_uni) {
      co.calctyp = "D   ";
      chk(st, "symmetry density ");
      write_symmetry(nsd, sm.den.rot, sm.den.trans, stream_of(st, Stream::check));
      transformatrix(st, sm.den.rot, sm.den.trans, nsd);
      ContribList list;
      int n = 0;
      symopatome2(st, sm.den, m, list, n, "CONTRIB", kw_den, nsd * m.natm, m.maskatom, frame);
      // The multipole tables (SPH and NEU keep only the monopole slot), the
      // species populations and the evaluator.
      density_setup(st, std::move(list), n);
    }
    start_line();
    std::vector<char> flags(static_cast<size_t>(ac.natdens), 1);
    integration(st, dens, pot, R, nvol, flags, ac.natdens, ac.contrib_dens);
  }

  refuse_nonfinite(st, {R, R / constantes::eea_kj},
                   !dens_uni && !pot_uni ? "ENERGY DENS_" + dens + " * POT_" + pot
                   : pot_uni           ? "NUMBER OF ELECTRONS IN THE " + dens + " DENSITY"
                                       : "INTEGRATED " + pot + " POTENTIAL");
  refuse_nonfinite(st, {nvol}, "NUMBER OF ELECTRONS OF THE INTEGRATED VOLUME");
  if (co.neg_dens > 0)
    lst_free(st, {"WARNING: there are points ", "where the total electron density is negative: N=", co.neg_dens});
  const double t1 = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  lst(st, fio::fmt("(/3A,F16.3/)", {" done integration at : ", vt::pad(zlib::printdatim(), 23), " cpu time (s) : ", t1 - t0}));

  if (!dens_uni && !pot_uni) {
    lst_free(st, {"Energy Computation results : "});
    con_free(st, {"Energy Computation results : "});
    const std::string od = sm.den.ortep.empty() ? std::string() : vt::pad(sm.den.ortep[0], 7);
    const std::string op = sm.pot.ortep.empty() ? std::string() : vt::pad(sm.pot.ortep[0], 7);
    lst(st, fio::fmt("(5A,F16.4,4A)", {" The energy DENS_", dens, " * POT_", pot, " is : ", R, " kJ/mol    sym:", od, " * ", op}));
    con(st, fio::fmt("(5A,F16.4,4A)", {" The energy DENS_", dens, " * POT_", pot, " is : ", R, " kJ/mol    sym: ", od, " * ", op}));
    lst(st, fio::fmt("(5A,F16.4,A)", {" The energy DENS_", dens, " * POT_", pot, " is : ",
                                       R / static_cast<double>(constantes::joule_to_cal), " kcal/mol "}));
    const std::string e2 = fio::fmt("(5A,F16.4,A)", {" The energy DENS_", dens, " * POT_", pot, " is : ", R / constantes::eea_kj, " e^2/A/mol "});
    lst(st, e2);
    con(st, e2);
  } else if (pot_uni) {
    const std::string l = fio::fmt("(A,F16.4,3A)", {" There are : ", R, " electrons in ", dens, " density "});
    lst(st, l);
    menu_line(st, l);
  } else {
    const std::string l = fio::fmt("(3A,F12.4,A)", {" In this grid of ", pot, " potential, there are : ", R, "Volts.A**3"});
    lst(st, l);
    menu_line(st, l);
  }

  // The theoretical electron count of the density selection.
  lst(st, fio::fmt("(/A)", {">>> Theoretical number of electrons:"}));
  // The basins integrated are those of the identity copies, whatever the
  // kept set. In a crystal (CELL, AUTO, XTAL) the kept set is every
  // operator under 125 cell shifts, which no box holds: a box compares with
  // one cell's content, each atom once per operator of the group with its
  // site's weight. Every copy's density carries that weight, so a molecule's
  // box counts it too; a basin holds the atom with the copies that coincide
  // with it on its site, its occupancy in all.
  const bool basins = type == "ZC" || type == "ZV";
  double wval = 0.0, wtot = 0.0, bval = 0.0, btot = 0.0, wmod = 0.0, bmod = 0.0;
  const auto& chem = st.atomtypemodule.chemicallist;
  std::ostream& out = stream_of(st, Stream::listing);
  for (int i = 0; i < m.natm; ++i)
    if (m.maskatom[static_cast<size_t>(i)]) {
      const AtomType& a = m.atom[static_cast<size_t>(i)];
      const double v = get_pop_val_1(chem, a.nsf, out), t = get_pop_tot_1(chem, a.nsf, out);
      wval += occupancy_weight(a) * v;
      wtot += occupancy_weight(a) * t;
      bval += a.occ * v;
      btot += a.occ * t;
      // The model's own count: the table's core with the atom's Pval and P00.
      const double own = t - v + a.pa[0] + a.pa[1];
      wmod += occupancy_weight(a) * own;
      bmod += a.occ * own;
    }
  const int nsd_used = dens_uni ? 0 : basins ? 1 : crystal ? m.nsym : nsd;
  if (basins) {
    wval = bval;
    wtot = btot;
    wmod = bmod;
  }
  // The valence electrons of the selection's density, as the lines below.
  lst(st, fio::fmt("(A,F12.4)", {" Nb valence electrons for density ", wval}));
  lst(st, fio::fmt("(A,F12.4)", {" Nb valence electrons for density with symmetries", nsd_used * wval}));
  if (nsd_used == 1) {
    lst(st, fio::fmt("(A,F12.4)", {" Number of valence electrons for density:", wval}));
    lst(st, fio::fmt("(A,F12.4)", {" Total number of   electrons for density:", wtot}));
  } else if (nsd_used > 1) {
    lst(st, fio::fmt("(2A,F12.4)", {" Nb valence electrons for density:", " (XYZ symmetry only)", wval}));
    lst(st, fio::fmt("(2A,F12.4)", {" Total nb. electrons for density :", " (XYZ symmetry only)", wtot}));
    lst(st, fio::fmt("(A,I5)", {" Number of symmetry operations for density", nsd_used}));
    lst(st, fio::fmt("(A,F12.4)", {" Nb valence electrons for density, including symmetries:", nsd_used * wval}));
    lst(st, fio::fmt("(2A,F12.4)", {" Total nb. electrons for density:", " including symmetries", nsd_used * wtot}));
  }
  // The neutral atoms' count above is not the model's when its populations
  // carry charge (a refined molecule among others, an ion): the total and
  // spherical densities hold the model's.
  const std::string dt = vt::trim(dens);
  if ((dt == "TOT" || dt == "SPH") && std::fabs(wmod - wtot) > 5e-5)
    lst(st, fio::fmt("(A,F12.4)", {" Total nb. electrons of the model's populations (core, Pval, P00):",
                                   std::max(nsd_used, 1) * wmod}));
  // Only the order-1 sum counts the electrons of the box; the other types
  // leave it at 0, which would read as an empty box.
  if (type == "O1")
    lst(st, fio::fmt("(/A,F12.4,3A)", {" The integration of the volume yields", nvol, " electrons in the ", dens, " density "}));
  sm.pot = asked;
  if (moved_den) sm.den = asked_den;
  if (st.filemodule.inpexist && st.run.pause) st.run.pause(5);
}

}  // namespace vzerna
