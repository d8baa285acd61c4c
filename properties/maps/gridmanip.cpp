// The GRID command: one or two cube or XPLOR files read into map records,
// combined point by point (sum, difference, product, quotient, scaling,
// absolute value) and written in the same format, or handed to the
// statistics, the mask extraction and the transforms; plane grids go to
// the plane-grid operations.
#include "properties/maps/gridmanip.h"

#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/grids/map3d.h"
#include "properties/maps/grid_ops.h"
#include "properties/maps/plane_ops.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// One input map with its stream, file name and the molecule read along with it. A record that an
// operation doesn't need stays default-built, with an empty grid.
struct Input {
  std::fstream file;
  std::string name;
  Map3d map;
  Molecule mol;
};

// Anything but XP is read as a cube here, so plane formats must have been sent elsewhere before
// this is called.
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
  // The answer is trimmed because the comparisons below use bare keywords.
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
  // ABS and FFT are padded to four characters in the list of answers; without the trim the tests
  // against "ABS" and "FFT" below would fail.
  op = vt::trim(op);
  // No reader or writer handles PS, and the plane grids know no absolute
  // value, mask or transform: refused before any file is touched.
  if (format == "PS")
    errorw(st, 0, " GRID : the format PS has no grid reader or writer", " use CU, XP or PL");
  if (format == "PL" && (op == "ABS" || op == "MASK" || op == "FOUR" || op == "FFT"))
    errorw(st, 0, " GRID : the operation " + op + " is not defined for plane grids (PL)", " use CU or XP");
  // The transforms need one map and their own output file, so they run from start to end in this
  // block and return before the two-grid prompts.
  if (op == "FOUR" || op == "FFT") {
    Input g;
    askopenfile(st, 71, g.file, g.name, "-->Input 3D-grid  ?", "old", false);
    read_3dmap(st, g.file, g.map, g.mol, true, stream_of(st, st.filemodule.iprt), format == "XP" ? "xplo" : "cube", g.name);
    std::fstream out;
    std::string outname;
    askopenfile(st, 72, out, outname, "-->Output Fcalc file name ?", "new", false);
    if (op == "FOUR")
      gridmanip_four(st, g.map, out, format == "CU");
    else
      gridmanip_fft(st, g.map, out, format == "CU");
    keep_output(st, out, outname);
    return;
  }
  // With a single-map operation g2 is neither opened nor read, and every later use of g2.map has
  // to be guarded by this flag or by the operation.
  const bool one = op == "SCAL" || op == "ABS";
  Input g1, g2, gm;
  double factor = 1.0;
  if (one) {
    askopenfile(st, 71, g1.file, g1.name, "--> Grid file name ?", "old", false);
    if (op == "SCAL") {
      // The answer comes back as a vector; one value is asked for, so element 0 is the factor.
      // Other operations keep 1.0.
      std::vector<double> f;
      askanswer_real(st, 1, f, "(F9.4)", {1.0}, " multiplying factor ?   [1.] ", " multiplying factor : ");
      factor = f[0];
    }
  } else if (op == "MASK") {
    // The mask takes the place of map 2, so the checks on dimensions and origin further down cover
    // it as they would a second map.
    askopenfile(st, 71, g1.file, g1.name, "--> Grid file name ?", "old", false);
    askopenfile(st, 73, g2.file, g2.name, "--> Mask SVDW file name ?", "old", false);
  } else {
    askopenfile(st, 71, g1.file, g1.name, "--> Grid file name#1 ?", "old", false);
    // The second name already holds the first when the prompt is entered.
    g2.name = g1.name;
    askopenfile(st, 73, g2.file, g2.name, "--> Grid file name#2 ?", "old", true);
  }
  if (op == "STAT" || op == "MASK") prt_free(st, {" reading map(s) ... "});
  // This optional mask goes with the 3D statistics and lives in gm, since g2 already holds the
  // second map there.
  bool use_mask = false;
  if (op == "STAT" && format != "PL") {
    std::string yn;
    askanswer_char(st, yn, 1, "N", true, " Do you want to use a 0/1  MASK ?  [N] : ", " Use Mask: ", 1, {"Y", "N"});
    use_mask = vt::trim(yn) == "Y";
    if (use_mask) askopenfile(st, 74, gm.file, gm.name, "--> Mask Grid file name?", "old", false);
  }
  std::fstream out;
  std::string outname;
  // An existing output is kept: the result goes to a new (dated) name.
  if (op != "STAT") askopenfile(st, 72, out, outname, "-->Output Grid file name ?", "new", false);
  // The plane operations take names and open the files themselves, so the three streams are closed
  // first. Closing one that was not opened, as g2 in SCAL or out in STAT, only sets its failbit,
  // which is not looked at again.
  if (format == "PL") {
    g1.file.close();
    g2.file.close();
    out.close();
    gridmaniplan(st, op, g1.name, g2.name, outname, factor);
    return;
  }
  if (use_mask) {
    read_grid(st, gm, format);
    con_free(st, {"mask grid was read "});
  }
  read_grid(st, g1, format);
  // Both grids are walked with one running index, so the counts must agree axis by axis, not just
  // in total: 10x20x30 and 30x20x10 both hold 6000 points, but the same index means different
  // places in them.
  auto conform = [&](const Map3d& a, const Map3d& b) {
    const std::string dims = fio::fmt("(A,3I4,8X,3I4)", {" dimensions:", a.nbox[0], a.nbox[1], a.nbox[2], b.nbox[0], b.nbox[1], b.nbox[2]});
    if (a.nbox != b.nbox) errorw(st, 0, dims, " The 2 map dimensions do not conform !");
  };
  // A mask of other point counts would be walked with map 1's.
  if (use_mask) conform(g1.map, gm.map);
  if (!one) {
    read_grid(st, g2, format);
    const Map3d &a = g1.map, &b = g2.map;
    conform(a, b);
    // Cells that differ are reported but don't stop the run: a length of 50.00 against 50.08
    // passes silently, 50.00 against 50.20 gives the warning, and the result then carries the cell
    // of map 1.
    bool cell_differs = false;
    for (int i = 0; i < 6; ++i) cell_differs = cell_differs || std::fabs(a.mcell[static_cast<size_t>(i)] - b.mcell[static_cast<size_t>(i)]) > 0.1;
    if (cell_differs) {
      con_free(st, {"Warning the 2 unit cells do not conform"});
      con(st, fio::fmt("(A,3F8.3,3F8.2)", {"cell #1 :", a.mcell[0], a.mcell[1], a.mcell[2], a.mcell[3], a.mcell[4], a.mcell[5]}));
      con(st, fio::fmt("(A,3F8.3,3F8.2)", {"cell #2 :", b.mcell[0], b.mcell[1], b.mcell[2], b.mcell[3], b.mcell[4], b.mcell[5]}));
    }
    // Origins are held to a tighter limit and do stop the run, because shifted grids would combine
    // values of different points in space.
    for (int i = 0; i < 3; ++i)
      if (std::fabs(a.originbox[static_cast<size_t>(i)] - b.originbox[static_cast<size_t>(i)]) > 0.01)
        errorw(st, 0, " 2 origins do not conform !! ");
  }
  std::vector<CubAtom> atoms;
  // The cube writer needs an atom list. It is built from map 1 alone, so atoms found only in map 2
  // don't reach the output; for XP the list stays empty.
  if (format == "CU") {
    for (int a = 0; a < g1.mol.natm; ++a) {
      const AtomType& at = g1.mol.atom[static_cast<size_t>(a)];
      CubAtom c;
      c.nelec = static_cast<int>(at.pa[0]);
      c.xyz = at.xyz;
      c.atomname = vt::pad(vt::head(at.atom, 5), 8);
      atoms.push_back(c);
    }
  }
  if (op == "STAT") {
    // Without a mask gm.map is empty, and use_mask tells the callee so.
    grid_manip_stat(st, g1.map, g2.map, gm.map, use_mask, g1.name, g2.name, format);
    chk(st, "finished grid manip ");
    return;
  }
  if (op == "MASK") {
    // The stream is closed because the mask extraction is given the output name, not the stream.
    out.close();
    grid_manip_mask(st, atoms, g1.map, g2.map, g1.name, outname, format);
    chk(st, "finished grid manip ");
    return;
  }
  // Starting from a copy of map 1 gives the result its counts, cell and origin; the loop below
  // replaces just the values.
  Map3d r = g1.map;
  if (op == "DIVI") {
    bool zero = false;
    for (double v : g2.map.grid) zero = zero || v == 0.0;
    if (zero) con_free(st, {"Warning: Division by 0, (0 replaced by 1E-12)"});
  }
  for (size_t i = 0; i < r.grid.size(); ++i) {
    const double x = g1.map.grid[i];
    // For SCAL and ABS the grid of g2 is empty, so reading it would run past its end; the 0.0 put
    // in its place is not used.
    const double y = one ? 0.0 : g2.map.grid[i];
    // STAT, MASK and the transforms have returned by now, which leaves ABS for the last branch. In
    // DIVI a divisor of 0 becomes 1e-12, so 2.5 / 0 gives 2.5e12.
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
  // Finite inputs can still overflow, as 1e300 divided by the 1e-12 floor does, so the result is
  // checked before anything is written.
  refuse_nonfinite_grid(st, r.grid, r.nbox[0], r.nbox[1], r.nbox[2], outname);
  const std::array<double, 6> cell = r.mcell;
  if (format == "CU") {
    Vec3 steps{};
    // The points include both ends of the cell edge, so there is one interval fewer than points:
    // 25.0 over 51 points gives a step of 0.5. The lower bound of 1 avoids dividing by zero on an
    // axis with a single point.
    for (int i = 0; i < 3; ++i) steps[static_cast<size_t>(i)] = r.mcell[static_cast<size_t>(i)] / std::max(r.nbox[static_cast<size_t>(i)] - 1, 1);
    // The writer takes the origin as distances along the cell axes; the
    // cube's own origin is Cartesian, so hand it over in that form.
    Mat3 S{}, F{}, Fi{};
    get_matrix_header(st, cell, steps, S, F);
    inverse_matrice3_3(st, F, Fi);
    // The inverse matrix turns the origin into fractions of the cell, and each fraction times its
    // cell length is the distance along that axis: -0.25 of a 20.0 edge gives -5.0.
    const Vec3 w = mat_vec(Fi, r.originbox);
    const Vec3 along{w[0] * cell[0], w[1] * cell[1], w[2] * cell[2]};
    writgridcube(st, out, "X", "MAN", "", "", steps, along, r.nbox[0], r.nbox[1], r.nbox[2], r.grid, cell, atoms);
  } else {
    // For this format originbox holds grid indices, hence the casts to int. The last index is
    // inclusive: a first index of -10 with 21 points ends at 10.
    const std::array<int, 3> first{static_cast<int>(r.originbox[0]), static_cast<int>(r.originbox[1]), static_cast<int>(r.originbox[2])};
    const std::array<int, 3> last{first[0] + r.nbox[0] - 1, first[1] + r.nbox[1] - 1, first[2] + r.nbox[2] - 1};
    writgridxp(st, out, "X", "", "", r.ncell, first, last, r.nbox[0], r.nbox[1], r.nbox[2], r.grid, cell);
  }
  keep_output(st, out, outname);
  chk(st, "finished grid manip ");
}

}  // namespace vzerna
