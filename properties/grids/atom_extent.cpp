// The fractional extent that a 3D box must cover: the chosen atoms (all,
// the current selection or a new one) and their copies by the kept
// operators, with the questions that choose them.
#include <limits>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Builds the fractional extent in three steps: settle which atoms count, gather their coordinates
// in chosen, then take the smallest and largest coordinate over the copies made by the first nops
// operators. The results go out through xyzmin and xyzmax, in the same fractional form that
// limitgridxp and limitgridcube scale by the cell edges. rot and trans need at least nops entries,
// rotation and translation matched by index.
void atomorigxp(VZernaState& st, Vec3& xyzmax, Vec3& xyzmin, int nsym, const std::string& kwdsym,
                const std::vector<Mat3>& rot, const std::vector<Vec3>& trans) {
  chk(st, "start atomorigxp");
  CalculOption& co = st.calcul_option;
  Molecule& m = st.params.dens_molecul;
  PlanModule& pm = st.planmodule;
  const bool interactive = !st.filemodule.inpexist;
  const std::string kw = vt::pad(kwdsym, 4);
  const std::string prop = vt::pad(co.cal_typ_prop, 1);
  const std::string kind = vt::pad(co.grdmode, 2);
  // AUTO and CELL keep just the first operator, so the extent covers one copy of each chosen atom;
  // other keywords use all nsym of them.
  const int nops = (kw == "AUTO" || kw == "CELL") ? std::min(1, nsym) : nsym;
  pm.ux1[0] = {1.0, 0.0, 0.0};
  pm.ux1[1] = {0.0, 1.0, 0.0};
  co.xipm = "XY ";
  xyzmin = xyzmax = pm.tvx = Vec3{};

  std::vector<int> maskshow(static_cast<size_t>(m.natm), 0), maskdumshow(static_cast<size_t>(m.ndum), 0);
  bool all_selected = true;
  for (int i = 0; i < m.natm; ++i) all_selected = all_selected && m.maskatom[static_cast<size_t>(i)];
  std::string answer = "Y";
  if (prop != "I" && prop != "C") {
    if (kw == "CELL") {
      con(st, "");
    } else {
      if (interactive) {
        con(st, "");
        con(st, "  Selection of Atoms to define the Grid Limits : ");
      }
      const std::string q = all_selected
                                ? " Grid around all atoms ? [Y]/ N : "
                                : " Grid around the same atoms selection as for property calculation ?      [Y] / N : ";
      askanswer_char(st, answer, 1, "Y", true, q, "  Your choice : ", 1, {"Y", "N"});
    }
  }
  if (answer == "N") {
    int nsel = 0, ndsel = 0;
    selection(st, nsel, ndsel, maskshow, maskdumshow);
    // The new selection replaces the mask in shared state, so it outlasts this call; gridcube
    // reads the same mask to list atoms.
    for (int i = 0; i < m.natm; ++i) m.maskatom[static_cast<size_t>(i)] = maskshow[static_cast<size_t>(i)] == 1;
  } else {
    for (int i = 0; i < m.natm; ++i) maskshow[static_cast<size_t>(i)] = m.maskatom[static_cast<size_t>(i)] ? 1 : 0;
  }
  // Taken again because the selection above may have changed the mask, and the next question
  // depends on it.
  all_selected = true;
  for (int i = 0; i < m.natm; ++i) all_selected = all_selected && m.maskatom[static_cast<size_t>(i)];
  if (prop != "I" && prop != "C" && (kind == "CU" || kind == "IN") && !all_selected) {
    std::string ans;
    askanswer_char(st, ans, 1, "S", true,
                   "Do you want All or only Selected atoms to appear in the CUbe file ?      A / [S] ",
                   "  Your choice : ", 1, {"A", "S"});
    if (ans == "A") {
      con(st, "");
      con(st, "All atoms will appear in CUbe file ! ");
      con(st, "");
      // Answering A sets both masks, so the limits below also grow to cover all atoms, not just
      // the list in the file.
      for (int i = 0; i < m.natm; ++i) {
        maskshow[static_cast<size_t>(i)] = 1;
        m.maskatom[static_cast<size_t>(i)] = 1;
      }
    } else {
      for (int i = 0; i < m.natm; ++i) maskshow[static_cast<size_t>(i)] = m.maskatom[static_cast<size_t>(i)] ? 1 : 0;
    }
  }
  std::vector<Vec3> chosen;
  for (int i = 0; i < m.natm; ++i)
    if (maskshow[static_cast<size_t>(i)] != 0) chosen.push_back(m.atom[static_cast<size_t>(i)].xyz);
  // No atom would leave the extremes at the largest reals, which no grid
  // set-up can use.
  if (chosen.empty())
    errorw(st, 0, " NO ATOM SELECTED TO DEFINE THE GRID LIMITS", " select at least one atom (SELE command)");

  // Every copy is made from the original coordinates.
  const double big = std::numeric_limits<double>::max();
  // Reversed start values: the first copy sets both extremes on each axis.
  xyzmin = {big, big, big};
  xyzmax = {-big, -big, -big};
  for (int k = 0; k < nops; ++k)
    for (const Vec3& x : chosen) {
      // Rotation comes first, then the translation, all in cell fractions. An atom at x = 0.2 with
      // the identity and an operator -x + 0.5 gives 0.2 and 0.3, so x runs from 0.2 to 0.3.
      const Vec3 r = mat_vec(rot[static_cast<size_t>(k)], x);
      for (int i = 0; i < 3; ++i) {
        const double y = r[i] + trans[static_cast<size_t>(k)][i];
        if (y > xyzmax[i]) xyzmax[i] = y;
        if (y < xyzmin[i]) xyzmin[i] = y;
      }
    }
  Vec3 dims{};
  for (int i = 0; i < 3; ++i) dims[i] = (xyzmax[i] - xyzmin[i]) * m.cell_abc[i];
  if (prop != "C") {
    // Centre in Angstrom along the cell axes: extremes 0.1 and 0.5 on a 20 A edge give 6 A. It
    // serves the messages below and is cleared at the end.
    for (int i = 0; i < 3; ++i) pm.tvx[i] = (xyzmin[i] + xyzmax[i]) * m.cell_abc[i] * 0.5;
    if (interactive) {
      if (kind == "XP") {
        con(st, "");
        con(st, "  XPlor/CNS axes system along a, b, c, normalized ");
      }
      const bool all = chosen.size() == static_cast<size_t>(m.natm);
      con(st, fio::fmt("(A,3F8.2,A)", {all ? "  Molecule center at  : " : "  Selection center at : ", pm.tvx[0],
                                        pm.tvx[1], pm.tvx[2], " (A) "}));
      con(st, fio::fmt("(A,3F8.2,A)",
                       {all ? "  Molecule dimension  : " : "  Selection dimension : ", dims[0], dims[1], dims[2], " (A) "}));
    }
    lst(st, " XPlor axes system along a, b, c, normalized ");
    lst(st, fio::fmt("(A,3F8.2,A)", {" center of molecule at : ", pm.tvx[0], pm.tvx[1], pm.tvx[2], " (A)"}));
    lst(st, fio::fmt("(A,3F8.2,A)", {" molecule dimension    : ", dims[0], dims[1], dims[2], " (A)"}));
  }
  pm.tvx = Vec3{};
  chk(st, "done atomorigxp");
}

}  // namespace vzerna
