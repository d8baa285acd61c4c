// Services of the XD, MOLLY and PDB writers: bisector and three-atom local
// axes rewritten as plain two-letter axes pointing at ghost atoms, and axis
// atoms taken as symmetry images replaced by ghost atoms on the images (on
// a copy of the atom table), the XD form of atom labels ("C(12)"), and the
// PDB atom-order step.
#include <cstdlib>

#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "commands/cmd_text.h"
#include "exports/exports.h"
#include "model/neighbour_services.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// One atom of the copy: its row of the conversion table, ghost atoms made
// on its local axes (1 A from the atom), then the plain definition; then
// ghost atoms on the symmetry images among its axis atoms.
void convax(ZernaState& st, AtomRec& a, SimpleAxes& g, int base) {
  const std::string type = cmdtext::upper(cmdtext::pad(a.AXTYPE, 3));
  const int self = a.NUMAT >= 1 ? a.NUMAT : 0;
  const auto& frames = st.local_frames.frames;
  auto axis = [&](int which) {
    std::array<float, 3> v{};
    if (self >= 1 && static_cast<size_t>(self) <= frames.size())
      for (int c = 0; c < 3; ++c) v[static_cast<size_t>(c)] = frames[static_cast<size_t>(self - 1)][static_cast<size_t>(3 * which + c)];
    return v;
  };
  auto add_ghost = [&](const std::array<float, 3>& x) {
    g.GHOST_XYZ.push_back(x);
    ++g.nghost;
    g.GHOST_NAME.push_back(fio::fmt_i(st.params.NDUM + g.nghost, 5));
    g.GHOST_TXT.push_back("ghost atom     ");
    return base + g.nghost;
  };
  auto ghost = [&](int which) {
    const std::array<float, 3> v = axis(which);
    std::array<float, 3> x;
    for (int c = 0; c < 3; ++c) x[static_cast<size_t>(c)] = a.XYZ[static_cast<size_t>(c)] + v[static_cast<size_t>(c)];
    return add_ghost(x);
  };
  // An axis atom taken as a symmetry image: a ghost atom on that image, as
  // the atom numbers of XD and MOLLY files name atoms of the asymmetric
  // unit only (an atom below the dipole level has no frame to keep).
  // A negative axis atom (the direction away from it): a ghost atom on the
  // far side of this atom, as those files know no sign.
  auto images = [&]() {
    if (a.MLEVEL < 2) return;
    const Params& p = st.params;
    for (size_t k = 0; k < 3; ++k) {
      const std::string code = cmdtext::trim(a.AXSYM[k]);
      const int n = std::abs(a.AXAT[k]);
      const bool image = !zlib::is_identity_code(code) && n >= 1 && n <= p.NATOM;
      const bool away = a.AXAT[k] < 0 && n <= p.NATOM + p.NDUM;
      if (!image && !away) continue;
      std::array<float, 3> x{};
      if (image)
        symatoxyz(st, code, n, x);
      else if (n <= p.NATOM)
        x = p.ATOME[static_cast<size_t>(n - 1)].XYZ;
      else if (static_cast<size_t>(n - p.NATOM) <= p.DUMXYZ.size())
        x = p.DUMXYZ[static_cast<size_t>(n - p.NATOM - 1)];
      else
        continue;
      if (away)
        for (size_t c = 0; c < 3; ++c) x[c] = 2.0f * a.XYZ[c] - x[c];
      a.AXAT[k] = add_ghost(x);
      a.AXSYM[k].clear();
    }
  };
  std::string t = cmdtext::pad(a.AXTYPE, 3);
  enum { X = 0, Y = 1, Z = 2 };
  const auto letter = [](char c) { return c == 'X' ? 0 : c == 'Y' ? 1 : c == 'Z' ? 2 : -1; };
  const int k1 = letter(type[1]), k2 = letter(type[2]);
  if ((type[0] == 'B' || type[0] == 'M' || type[0] == 'N') && k1 >= 0 && k2 >= 0 && k1 != k2) {
    // Bisector frames: the first axis on a ghost, the second atom kept. A
    // bisector frame is A x B as built, left-handed for the orders YX, ZY
    // and XZ, and "n" reverses it; plain frames are right-handed, so a
    // left-handed one keeps its "-".
    a.AXAT[0] = ghost(k1);
    a.AXSYM[0].clear();
    const bool odd = (k2 - k1 + 3) % 3 == 2;
    t[0] = (odd != (type[0] == 'N')) ? '-' : ' ';
  } else if (type == "3ZX") {
    const int g1 = ghost(Z);
    a.AXAT[1] = a.AXAT[0];
    a.AXSYM[1] = a.AXSYM[0];
    a.AXAT[0] = g1;
    a.AXAT[2] = 0;
    a.AXSYM[0].clear();
    a.AXSYM[2].clear();
    t[0] = ' ';
  } else if (type == "3BZ") {
    a.AXAT[0] = ghost(X);
    a.AXAT[1] = ghost(Y);
    a.AXAT[2] = 0;
    for (auto& s : a.AXSYM) s.clear();
    t = " XY";
  } else if (type == "3ZB") {
    a.AXAT[1] = ghost(X);
    a.AXAT[2] = 0;
    a.AXSYM[1].clear();
    a.AXSYM[2].clear();
    t = " " + t.substr(1, 1) + "X";
  } else {
    images();
    return;
  }
  a.AXTYPE = t;
  images();
}

}  // namespace

void simpaxes(ZernaState& st, std::vector<AtomRec>& atoms, int natom) {
  st.io.to_check(fio::free_line({"SIMPAXES  convert bisecting local axes systems to "}));
  st.io.to_check("simple ones using additional DUMMY atoms.");
  // Ghost atoms on the frames of the atoms where they stand now, not where
  // the last read or refinement cycle found them.
  coordsys_zerna(st);
  SimpleAxes& g = st.exports.simple_axes;
  g = SimpleAxes{};
  const int base = st.params.NATOM + st.params.NDUM;
  for (int i = 0; i < natom && i < static_cast<int>(atoms.size()); ++i) convax(st, atoms[static_cast<size_t>(i)], g, base);
}

std::string addbrackets(const ZernaState& st, int i) {
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
  const std::string name = cmdtext::rtrim(a.NAME);
  const size_t e = cmdtext::rtrim(a.CHEM).size();
  std::string s = name.substr(0, std::min<size_t>(e, 7));
  // A name that is its element alone has nothing to bracket: "C", not "C()".
  if (name.size() <= e) return cmdtext::pad(s, 7);
  if (s.size() < 7) s += "(";
  if (name.size() > e) s += name.substr(e);
  if (s.size() > 7) s.resize(7);
  if (s.size() < 7) s += ")";
  return cmdtext::pad(s, 7);
}

void reorder_pdb(ZernaState& st) {
  // The order other programs expect is not settled: the table keeps its order.
  st.io.to_check(fio::free_line({"Starting Subroutine REORDERPDB  "}));
  st.io.to_check(fio::free_line({"Done Subroutine REORDERPDB  "}));
}

}  // namespace zerna
