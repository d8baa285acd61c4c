// The atoms, dummy atoms and critical points drawn on a plane map: those
// near the plane's box, each position once, with their labels.
#include "Lib/fortran_io.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Builds the list of labelled positions drawn on a plane map. atominplane sizes the arrays, resets
// the labels, then runs atom_show over atoms, dummy atoms and critical points in turn. nbatomgrid
// is the shared cursor: it starts at 0 and grows across those passes, so a position taken by an
// earlier kind blocks the same position in a later one. The label arrays and the work array share
// one index, and their common length m caps the number of entries.
void reset_labels(GridModule& g, size_t m, bool with_signs) {
  g.nbatomgrid = 0;
  g.lab1.assign(m, "     ");
  g.lab2.assign(m, "   ");
  g.lab3.assign(m, "    ");
  g.latchem.assign(m, "    ");
  if (with_signs) g.crit_sgn.assign(m, 0);
}

}  // namespace

void atom_show(VZernaState& st, char kind, int n, const ContribList& list, std::vector<Vec3>& work) {
  GridModule& g = st.gridmodule;
  const Molecule& mol = st.params.dens_molecul;
  const auto& u = g.uuvvww;
  if (kind == 'A') {
    lst(st, " atoms in plane ");
    lst(st, " name, amino, nres ");
    g.marg = 1.0;
  } else if (kind == 'D') {
    lst(st, " dummy atoms in plane ");
    lst(st, " name ");
    g.marg = 1.0;
  } else {
    lst(st, " critical points in plane ");
    lst(st, " name ");
    g.marg = 0.3;
  }
  const double x1 = u[1] - g.margin, x2 = u[4] + g.margin;
  // The Y limits are stored negated, u[0] = -Ymax and u[3] = -Ymin. For Y from -2 to 3 they are -3
  // and 2, which gives y1 = -2 - margin and y2 = 3 + margin.
  const double y1 = -u[3] - g.margin, y2 = -u[0] + g.margin;
  // Depth gets the extra g.marg, so a single plane at elevation 0 still picks up atoms up to
  // margin + 1.0 above or below it.
  const double z1 = u[2] - g.margin - g.marg, z2 = u[5] + g.margin + g.marg;
  for (int e = 0; e < n && e < static_cast<int>(list.size()); ++e) {
    const Vec3& p = list[static_cast<size_t>(e)].atomuv;
    // Written as a negated "inside" test so that a NaN coordinate, which fails every comparison,
    // is skipped too.
    if (!(p[0] >= x1 && p[0] <= x2 && p[1] >= y1 && p[1] <= y2 && p[2] >= z1 && p[2] <= z2)) continue;
    bool seen = false;
    for (int k = 0; k < g.nbatomgrid && !seen; ++k) {
      const Vec3& q = work[static_cast<size_t>(k)];
      const double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
      // The limit is on the squared distance: 0.001 means positions closer than about 0.032 count
      // as the same.
      seen = d2 <= 0.001;
    }
    // The first entry at a position keeps its label. Once work is full, further entries are
    // dropped without a message.
    if (seen || static_cast<size_t>(g.nbatomgrid) >= work.size()) continue;
    const size_t s = static_cast<size_t>(g.nbatomgrid);
    ++g.nbatomgrid;
    const int id = list[static_cast<size_t>(e)].id_nato;
    if (kind == 'A') {
      // Atom numbers count from 1, so id must lie between 1 and the size of mol.atom.
      const AtomType& a = mol.atom[static_cast<size_t>(id - 1)];
      g.lab1[s] = vt::pad(a.atom, 5);
      g.lab2[s] = vt::pad(a.amino, 3);
      g.lab3[s] = fio::fmt_i(a.nres, 4);
      g.latchem[s] = vt::pad(a.chemat, 4);
    } else if (kind == 'D') {
      std::string name;
      // The loop has no break: with a repeated number the last dummy's name wins, and with no
      // match the label stays blank.
      for (const DummyType& d : mol.dummy)
        if (d.number == id) name = d.name;
      g.lab1[s] = vt::pad(name, 5);
      g.lab2[s] = "   ";
      g.lab3[s] = "    ";
      g.latchem[s] = "Q   ";
    } else {
      const CritPoint& cp = st.critpoint;
      // Labels and signs are looked up by the position e in the list, not by id, so the list must
      // be in the same order as st.critpoint.
      g.lab1[s] = vt::pad(static_cast<size_t>(e) < cp.labcrit.size() ? cp.labcrit[static_cast<size_t>(e)] : "", 5);
      g.lab2[s] = "   ";
      g.lab3[s] = "    ";
      g.latchem[s] = "    ";
      if (s < g.crit_sgn.size())
        g.crit_sgn[s] = static_cast<size_t>(e) < cp.crit_sign.size() ? cp.crit_sign[static_cast<size_t>(e)] : 0;
    }
    lst(st, g.lab1[s] + " " + g.lab2[s] + g.lab3[s]);
    work[s] = p;
  }
}

void atominplane(VZernaState& st, const ContribList& list, int count, const std::vector<char>&) {
  AtomContribModule& ac = st.atom_contrib;
  GridModule& g = st.gridmodule;
  const Molecule& mol = st.params.dens_molecul;
  chk(st, fio::fmt("(A,2I6)", {" start atominplane ", ac.nbdum, ac.natplan}));
  chk(st, "atoms shown in plane  ");
  std::string answer = " ";
  bool some_off = false;
  // The question is put only when at least one atom is masked out. Otherwise answer stays blank,
  // which selects all atoms.
  for (int i = 0; i < mol.natm; ++i) some_off = some_off || !mol.maskatom[static_cast<size_t>(i)];
  if (some_off) {
    const std::string q = fio::fmt("(A,28X,A)", {"  Display only Selected atoms (S) ", "  or       All possible atoms [A] ?  : "});
    askanswer_char(st, answer, 1, "A", true, q, "  Your choice : ", 1, {"A", "S"});
  }
  const std::string ct = vt::pad(st.calcul_option.calctyp, 4);
  // This changes the shared module, not a local copy: for other calculation types the critical
  // point count is 0 from here on.
  if (ct != "L   " && ct != "G   ") ac.nbcrit = 0;
  const bool selected = answer == "S" || answer == "s";
  size_t m = 0;
  if (selected) {
    chk(st, " atominplane only selected atoms ");
    // Room for the worst case, where each candidate is near the plane and none coincide: 10 atoms,
    // 2 dummies and 3 critical points need 15 places.
    m = static_cast<size_t>(count + ac.nbdum + ac.nbcrit);
  } else {
    chk(st, " atominplane all atoms ");
    m = static_cast<size_t>(ac.nbdum + ac.natplan + ac.nbcrit);
  }
  reset_labels(g, m, true);
  std::vector<Vec3> work(m, Vec3{});
  if (selected)
    atom_show(st, 'A', count, list, work);
  else
    atom_show(st, 'A', ac.natplan, ac.contrib_plan, work);
  atom_show(st, 'D', ac.nbdum, ac.contrib_dumy, work);
  if (ac.nbcrit > 0) atom_show(st, 'C', ac.nbcrit, ac.contrib_crit, work);
  // Only the first nbatomgrid places of work were filled; the rest are zero vectors and must not
  // be copied as atoms.
  g.atomgrid.assign(work.begin(), work.begin() + g.nbatomgrid);
  chk(st, " end atominplane");
}

void atominplane_simpl(VZernaState& st, const ContribList&, int, const std::vector<char>&) {
  AtomContribModule& ac = st.atom_contrib;
  GridModule& g = st.gridmodule;
  chk(st, " start atominplane_simpl ");
  chk(st, "atoms shown in plane  ");
  chk(st, " atominplane_simpl all atoms ");
  const size_t m = static_cast<size_t>(ac.natplan);
  // No critical points are shown in this variant, so crit_sgn is left as it was.
  reset_labels(g, m, false);
  std::vector<Vec3> work(m, Vec3{});
  atom_show(st, 'A', ac.natplan, ac.contrib_plan, work);
  chk(st, " end atominplane_simple");
}

}  // namespace vzerna
