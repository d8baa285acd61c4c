// WRIT CRYS: the geometry part of an input file of the periodic
// quantum-chemistry program CRYSTAL (space group, the cell parameters its
// crystal system needs, the atoms by atomic number) with a prepared
// optimisation block for the hydrogen atoms.
#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "exports/symmetry_cards.h"
#include "model/atom_lookup.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

void write_crystal(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITE_CRYSTAL "}));
  const std::string name = writer_file_name(st, line, ".d12");
  st.io.to_listing(fio::free_line({"Writing .d12  file, input for CRYSTAL program: ", name}));
  st.io.to_listing("");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  ExportFile f(st, name);
  const SymmModule& sy = st.symmmodule;
  const auto& c = st.cellmodule.CELLPAR;
  f.line("title : " + current_par(st));
  f.line("CRYSTAL  ");
  f.line("1 0 0  ");
  const std::string sg = cmdtext::pad(named_group(sy), 15);
  f.line(sg[1] == ' ' ? sg : sg.substr(0, 1) + " " + sg.substr(1, 14));
  auto L = [&](int i) { return f.F(c[static_cast<size_t>(i)], 9, 5, "cell length"); };
  auto G = [&](int i) { return f.F(c[static_cast<size_t>(i)], 9, 3, "cell angle"); };
  // A monoclinic cell keeps its one angle whichever axis is unique (a
  // P 1 1 21/b cell lost its gamma), and a cell of two or three oblique
  // angles keeps them all.
  const bool right_a = c[3] == 90.0f, right_b = c[4] == 90.0f, right_c = c[5] == 90.0f;
  if (right_b && right_a && c[0] == c[1] && (right_c || c[5] == 120.0f))
    f.line(L(0) + L(2));
  else if (c[5] == 120.0f && c[0] == c[1])
    f.line(L(0) + L(2) + G(5));
  else if (right_a && right_b && right_c)
    f.line(L(0) + L(1) + L(2));
  else if (right_a && right_b)
    f.line(L(0) + L(1) + L(2) + G(5));
  else if (right_b && right_c)
    f.line(L(0) + L(1) + L(2) + G(3));
  else if (right_a && right_c)
    f.line(L(0) + L(1) + L(2) + G(4));
  else
    f.line(L(0) + L(1) + L(2) + G(3) + G(4) + G(5));
  const Params& p = st.params;
  std::vector<int> all(static_cast<size_t>(p.NATOM));
  for (int i = 1; i <= p.NATOM; ++i) all[static_cast<size_t>(i - 1)] = i;
  warn_whole_atoms(st, "WRIT CRYS", all, "the CRYSTAL geometry input holds no occupancy");
  f.line(f.I(p.NATOM, 6, "atom count"));
  // The fragment numbers count the atoms of the cell by operator as the
  // program that reads this block expects them; the block is a starting
  // point the user edits before a geometry optimisation.
  const int per_atom = sy.NSYM * (sy.CENTRO != 0 ? 2 : 1);
  std::vector<int> hydrogens;
  for (int i = 1; i <= p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    const bool h = zlib::is_hydrogen_isotope(a.CHEM);
    const int z = atomic_number(a.CHEM);
    std::string zt = f.num(z >= 0 && z < 1000 ? cmdtext::pad(std::to_string(z), 3) : std::string(3, '*'), "atomic number", z);
    std::string s = zt + " " + f.F(a.XYZ[0], 11, 6, "x") + f.F(a.XYZ[1], 11, 6, "y") + f.F(a.XYZ[2], 11, 6, "z") +
                    std::string(9, ' ') + "#  " + cmdtext::pad(fullatom(st, i), 14) + f.I(i, 4, "atom number");
    if (h) {
      s += f.I(per_atom * i, 4, "fragment number");
      hydrogens.push_back(per_atom * i);
    } else {
      s += "    ";
    }
    f.line(s);
  }
  f.line("");
  f.line("");
  f.line("###### to optimize hydrogen atoms only in the structure:");
  f.line("OPTGEOM");
  f.line("FRAGMENT");
  f.line(f.I(static_cast<long long>(hydrogens.size()), 3, "hydrogen count"));
  if (!hydrogens.empty()) {
    std::string s;
    for (int n : hydrogens) s += " " + cmdtext::pad(std::to_string(n), 4);
    f.line(s);
  }
  f.close();
  st.io.to_check(fio::free_line({"Done  Subroutine WRITE-CRYSTAL"}));
}

}  // namespace zerna
