// The CRIT command: which field's critical points (static density, its
// Laplacian, the electrostatic potential or a Fourier density), its
// preparation, then the search.
#include "Lib/inifile.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/critical.h"
#include "properties/density/density.h"
#include "properties/density/density_maps.h"
#include "properties/grids/reflections.h"
#include "properties/model/library.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Every branch keeps one order: choose the field, run its preparation, set grdmode to XP, then
// pass a PointField, a kind tag and the matching atom list to criticalpoint. ELEC and FOUR finish
// inside their own blocks, while STAT and LAPL share the tail. The kind tag (POT, DEN or LAP)
// steers the search engines' difference steps, gradient limits and low-density test. The options
// set here, such as cal_typ_prop and grdmode, stay changed in the shared state afterwards.
void procrit(VZernaState& st) {
  CalculOption& co = st.calcul_option;
  chk(st, " start procrit");
  co.cal_typ_prop = "C";
  const std::string label = " Critical points ";
  if (!st.filemodule.inpexist) {
    con(st, "");
    con(st, label + " of Static Electron  Density [STAT]");
    con(st, std::string(17, ' ') + " of Electrostatic Potential  (ELEC)");
    con(st, std::string(17, ' ') + " of Laplacian total density  (LAPL)");
    con(st, std::string(17, ' ') + " of Fourier Electron Density (FOUR)");
  }
  std::string answer;
  // STAT is the default and has no branch of its own: whatever is not ELEC, FOUR or LAPL ends in
  // the static density code at the bottom.
  askanswer_char(st, answer, 4, "STAT", true, " Which type of " + label + " [STAT] ? ", " Your choice is : ", 4,
                 {"STAT", "ELEC", "FOUR", "LAPL"});
  set_library(st);
  if (answer == "ELEC") {
    chk(st, "electrostatic preparation for gradient ");
    menuelec(st, co.pottype, true);
    require_point_potential(st, "CRIT");
    co.calctyp = "V   ";
    elec_prepar(st, "CRIT");
    // The low-density tests of the points read the static total density of
    // the potential's copies, set up here: nothing earlier in the run may
    // stand in for it.
    const std::string saved = co.denstype;
    // The switch to TOT lasts only for this set-up; without the restore below, the run's chosen
    // density type would be lost.
    co.denstype = "TOT ";
    density_setup(st, st.atom_contrib.contrib_elec, st.atom_contrib.natelec, copy_scope(st.symmmodule.kwdsym));
    co.denstype = saved;
    co.grdmode = "XP";
    chk(st, "criticalpoint start: " + zlib::printdatim());
    const AtomContribModule& ac = st.atom_contrib;
    // The evaluator that only reads the set-up lets the search's stencils
    // share their points out to threads.
    PointField field = potential_field(st);
    const PotentialServices& ps = st.integration.potential;
    // The shared flag is raised only together with the replaced evaluator, because it describes
    // that function; without the service, the field stays as potential_field built it.
    if (ps.shared_potential) {
      field.value = ps.shared_potential(st);
      field.shared = true;
    }
    // With POT the low-density test calls the model density instead of the field, since a
    // potential value says nothing about how much density a point has.
    criticalpoint(st, "CRIT", field, "POT", ac.contrib_elec, ac.natelec);
    chk(st, "criticalpoint end: " + zlib::printdatim());
    return;
  }
  if (answer == "FOUR") {
    const PointField f = fourier_point_field(st, "CRIT");
    chk(st, "Computing Critical Points of Fourier Transform ");
    co.grdmode = "XP";
    chk(st, "criticalpoint start: " + zlib::printdatim());
    const AtomContribModule& ac = st.atom_contrib;
    double smax = 0.0;
    const DataModule& d = st.datamodule;
    // Both bounds are needed: with noall 5 and 3 stored reflections, 3 are scanned. With none,
    // smax stays 0.
    for (int k = 0; k < d.noall && k < static_cast<int>(d.observ.size()); ++k) smax = std::max(smax, d.observ[static_cast<size_t>(k)].sint);
    // DEN makes the Fourier value itself the tested density, so a point where the synthesis gives
    // 0.00005 fails the 0.0001 threshold.
    criticalpoint(st, "CRIT", f, "DEN", ac.contrib_dens, ac.natdens, smax);
    chk(st, "criticalpoint end: " + zlib::printdatim());
    return;
  }
  chk(st, "density preparation for Critical Points");
  std::string title;
  // The title is built after the preparation call, so it names the denstype in force by then.
  if (answer == "LAPL") {
    laplacian_prev(st);
    title = " of Static " + co.denstype + " Electron Density Laplacian";
  } else {
    density_prev(st);
    title = " of Static " + co.denstype + " Electron Density ";
  }
  dens_prepar(st, "CRIT");
  chk(st, "Computing Critical Points" + title);
  co.grdmode = "XP";
  chk(st, "criticalpoint start: " + zlib::printdatim());
  const AtomContribModule& ac = st.atom_contrib;
  // LAP loosens the gradient limit of the difference searches, 1e-3 against 1e-5 in critfind, and
  // takes the tested density from the model, as a Laplacian can be negative.
  if (answer == "LAPL")
    criticalpoint(st, "CRIT", laplacian_field(st), "LAP", ac.contrib_dens, ac.natdens);
  else
    criticalpoint(st, "CRIT", density_field(st), "DEN", ac.contrib_dens, ac.natdens);
  chk(st, "criticalpoint end: " + zlib::printdatim());
}

}  // namespace vzerna
