// The GRID command on 3D grids: one or two cube or XPLOR files read into map
// records, combined point by point (sum, difference, product, quotient,
// scaling, absolute value) and written in the same format.
#include "properties/maps/gridmanip.h"

#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/grids/map3d.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

struct Input {
  std::fstream file;
  std::string name;
  Map3d map;
  Molecule mol;
};

void read_grid(VZernaState& st, Input& in, const std::string& format) {
  read_3dmap(st, in.file, in.map, in.mol, true, stream_of(st, Stream::listing), format == "XP" ? "xplo" : "cube", in.name);
}

}  // namespace

void gridmanip(VZernaState& st) {
  const bool interactive = !st.filemodule.inpexist;
  chk(st, " gridmanip.f  ");
  lst(st, " GRID HANDLING ");
  if (interactive) {
    con(st, fio::fmt("(/A)", {"  MANIPULATION OF GRID MAPS.   ENTER FORMAT : "}));
    con(st, "  3D  Gaussian cube        [CU] ");
    con(st, "  3D  X-PLOR CNS map       (XP) ");
    con(st, "  2D  VZerna planar grid   (PL) ");
  }
  std::string format;
  askanswer_char(st, format, 2, "CU", true, "  Your choice [CU] : ", "  Manipulate Maps in : ", 2, {"PL", "XP", "CU", "PS"});
  format = vt::trim(format);
  if (interactive) {
    con(st, fio::fmt("(/A)", {" ADDITION       OF  2 GRIDS :  PLUS "}));
    for (const char* l : {" DIFFERENCE BETWEEN 2 GRIDS :  DIFF ", " MULTIPLICATION OF  2 GRIDS :  MULT ",
                          " DIVISION OF        2 GRIDS :  DIVI ", " SCALING            1 GRID  :  SCAL ",
                          " ABSOLUTE VALUES    1 GRID  :  ABS ", " STATISTICS ON 1 or 2 GRIDS :  STAT ",
                          " EXTRACT 1 GRID USING 1 MASK:  MASK "})
      con(st, l);
    if (format != "PL" && format != "PS") {
      con(st, " FOURier of 3D grid         :  FOUR ");
      con(st, " FAST FOURier of 3D grid    :  FFT  ");
    }
  }
  std::string op;
  askanswer_char(st, op, 4, "DIFF", true, "  Your choice [DIFF] ? ", "  Operation : ", 4,
                 {"PLUS", "DIFF", "MULT", "DIVI", "SCAL", "ABS ", "STAT", "FOUR", "FFT ", "MASK"});
  op = vt::trim(op);
  if (format != "CU" && format != "XP")
    errorw(st, 0, " COMMAND NOT AVAILABLE IN THIS BUILD OF VZerna :", "GRID " + format,
           " only 3D grids (CU, XP) are handled by this build");
  if (op == "STAT" || op == "MASK" || op == "FOUR" || op == "FFT")
    errorw(st, 0, " COMMAND NOT AVAILABLE IN THIS BUILD OF VZerna :", "GRID " + op,
           " grid statistics, masks and grid transforms are not part of this build");
  const bool one = op == "SCAL" || op == "ABS";
  Input g1, g2;
  double factor = 1.0;
  if (one) {
    askopenfile(st, 71, g1.file, g1.name, "--> Grid file name ?", "old", false);
    if (op == "SCAL") {
      std::vector<double> f;
      askanswer_real(st, 1, f, "(F9.4)", {1.0}, " multiplying factor ?   [1.] ", " multiplying factor : ");
      factor = f[0];
    }
  } else {
    askopenfile(st, 71, g1.file, g1.name, "--> Grid file name#1 ?", "old", false);
    g2.name = g1.name;
    askopenfile(st, 73, g2.file, g2.name, "--> Grid file name#2 ?", "old", true);
  }
  std::fstream out;
  std::string outname;
  askopenfile(st, 72, out, outname, "-->Output Grid file name ?", "unknown", false);
  read_grid(st, g1, format);
  if (!one) {
    read_grid(st, g2, format);
    const Map3d &a = g1.map, &b = g2.map;
    const std::string dims = fio::fmt("(A,3I4,8X,3I4)", {" dimensions:", a.nbox[0], a.nbox[1], a.nbox[2], b.nbox[0], b.nbox[1], b.nbox[2]});
    if (a.nbox != b.nbox) errorw(st, 0, dims, " The 2 map dimensions do not conform !");
    bool cell_differs = false;
    for (int i = 0; i < 6; ++i) cell_differs = cell_differs || std::fabs(a.mcell[static_cast<size_t>(i)] - b.mcell[static_cast<size_t>(i)]) > 0.1;
    if (cell_differs) {
      con_free(st, {"Warning the 2 unit cells do not conform"});
      con(st, fio::fmt("(A,3F8.3,3F8.2)", {"cell #1 :", a.mcell[0], a.mcell[1], a.mcell[2], a.mcell[3], a.mcell[4], a.mcell[5]}));
      con(st, fio::fmt("(A,3F8.3,3F8.2)", {"cell #2 :", b.mcell[0], b.mcell[1], b.mcell[2], b.mcell[3], b.mcell[4], b.mcell[5]}));
    }
    for (int i = 0; i < 3; ++i)
      if (std::fabs(a.originbox[static_cast<size_t>(i)] - b.originbox[static_cast<size_t>(i)]) > 0.01)
        errorw(st, 0, " 2 origins do not conform !! ");
  }
  Map3d r = g1.map;
  if (op == "DIVI") {
    bool zero = false;
    for (double v : g2.map.grid) zero = zero || v == 0.0;
    if (zero) con_free(st, {"Warning: Division by 0, (0 replaced by 1E-12)"});
  }
  for (size_t i = 0; i < r.grid.size(); ++i) {
    const double x = g1.map.grid[i];
    const double y = one ? 0.0 : g2.map.grid[i];
    if (op == "PLUS")
      r.grid[i] = x + y;
    else if (op == "DIFF")
      r.grid[i] = x - y;
    else if (op == "MULT")
      r.grid[i] = x * y;
    else if (op == "DIVI")
      r.grid[i] = x / (std::fabs(y) < 1e-12 ? 1e-12 : y);
    else if (op == "SCAL")
      r.grid[i] = x * factor;
    else
      r.grid[i] = std::fabs(x);
  }
  const std::array<double, 6> cell = r.mcell;
  if (format == "CU") {
    std::vector<CubAtom> atoms;
    for (int a = 0; a < g1.mol.natm; ++a) {
      const AtomType& at = g1.mol.atom[static_cast<size_t>(a)];
      CubAtom c;
      c.nelec = static_cast<int>(at.pa[0]);
      c.xyz = at.xyz;
      c.atomname = vt::pad(vt::head(at.atom, 5), 8);
      atoms.push_back(c);
    }
    Vec3 steps{};
    for (int i = 0; i < 3; ++i) steps[static_cast<size_t>(i)] = r.mcell[static_cast<size_t>(i)] / std::max(r.nbox[static_cast<size_t>(i)] - 1, 1);
    writgridcube(st, out, "X", "MAN", "", "", steps, r.originbox, r.nbox[0], r.nbox[1], r.nbox[2], r.grid, cell, atoms);
  } else {
    const std::array<int, 3> first{static_cast<int>(r.originbox[0]), static_cast<int>(r.originbox[1]), static_cast<int>(r.originbox[2])};
    const std::array<int, 3> last{first[0] + r.nbox[0] - 1, first[1] + r.nbox[1] - 1, first[2] + r.nbox[2] - 1};
    writgridxp(st, out, "X", "", "", r.ncell, first, last, r.nbox[0], r.nbox[1], r.nbox[2], r.grid, cell);
  }
  out.close();
  chk(st, "finished grid manip ");
}

}  // namespace vzerna
