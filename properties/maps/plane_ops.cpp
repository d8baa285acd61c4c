// The plane-grid records and their file (one parser for single sections and
// stacks), and the GRID operations on them: sum, difference, product,
// quotient, scaling and statistics of two plane grids.
#include "properties/maps/plane_ops.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/maps/contour.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace fs = std::filesystem;

namespace {

// Bare name into gridfilesave; the name shown in messages.
std::string note_name(VZernaState& st, const std::string& path) {
  // Besides returning a name, this overwrites gridfilesave at every call, and combine reads its
  // labels from there. The folder is shown only when it differs from the working folder dirfile.
  std::string bare = vt::trim(path), folder;
  zlib::dirget(bare, folder);
  st.filemodule.gridfilesave = vt::trim(bare);
  return vt::trim(folder) == vt::trim(st.filemodule.dirfile) ? vt::trim(bare) : vt::trim(path);
}

// Taken by value, so the caller's line stays as read and can still be quoted in an error message.
std::string cleaned(std::string line) {
  zlib::charemoveleft(line);
  return line;
}

// Texts of one record kind's reading errors.
struct Texts {
  const char* who;       // header of get_dim errors
  const char* heading;   // read errors
  const char* no_title;
  const char* no_count_dim;
  const char* no_count_read;
  const char* no_dims_dim;
  const char* no_dims_read;
};
// The initialisers are positional: a new text must go in at the same place here, in kPlans and in
// Texts.
constexpr Texts kMap2d{"grid : GET_DIMAP2D", " read 2D grid: ", " end of file in grid file while reading grid title",
                       "end of file in grid file while reading: no._atoms,DX,DY,DZ ",
                       "end of file in 2D grid while reading: number_atoms DX DY DZ",
                       "end of grid file while reading:  NX NY NZ", "end of grid file while reading:  Nx Ny Nz"};
constexpr Texts kPlans{"grid : GET_DIMAP_PLANS", " read 2D grid: ", " end of file in grid file while reading grid title",
                       "end of file in grid file while reading: no._atoms,DX,DY,DZ",
                       "end of file in grid file while reading: no._atoms,DX,DY,DZ",
                       "end of grid file while reading:  NX NY NZ", "end of grid file while reading:  Nx Ny Nz"};

// First of two passes over the file: it finds the counts that create needs to size the arrays, and
// read_file later opens the file again for the contents.
void get_dims(VZernaState& st, Map2d& g, const Texts& t, bool stack) {
  const std::string shown = note_name(st, g.grdfil);
  std::ifstream in(vt::trim(g.grdfil));
  if (!in) errorw(st, 0, t.who, "Cannot open grid file", shown);
  lst(st, fio::fmt("(/2A)", {" opened  grid file : ", shown}));
  std::string line;
  if (!std::getline(in, line)) errorw(st, 0, t.who, t.no_title);
  // Only the leading atom count is taken from this line; the steps behind it are left to
  // read_file. Zero atoms is a valid count.
  if (!std::getline(in, line) || !fio::read_list(cleaned(line), g.nbatomgr) || g.nbatomgr < 0)
    errorw(st, 0, t.who, t.no_count_dim);
  // The atom lines are skipped just to reach the line with the dimensions.
  for (int i = 0; i < g.nbatomgr; ++i)
    if (!std::getline(in, line)) errorw(st, 0, t.who, " end of grid file while reading atoms,XYZ coord.");
  int nz = 1;
  if (!std::getline(in, line) || !fio::read_list(cleaned(line), g.nx, g.ny, nz) || g.nx < 1 || g.ny < 1)
    errorw(st, 0, t.who, t.no_dims_dim);
  // A single section keeps nz at 1 whatever the file announces, so its array holds one plane; a
  // stack keeps the announced number, with 1 as the least.
  g.nz = stack ? std::max(nz, 1) : 1;
  // Each value takes two characters at least: a count beyond what the file
  // holds is a damaged header, refused before anything is allocated.
  std::error_code ec;
  const double bytes = static_cast<double>(fs::file_size(vt::trim(g.grdfil), ec));
  // Multiplied as double, so that absurd counts can't overflow int. For example, 200 x 200 x 10
  // announces 400000 values and needs 800000 bytes, so a file of 500000 bytes is refused. If the
  // size can't be obtained, ec is set and the test is skipped.
  const double values = static_cast<double>(g.nx) * g.ny * g.nz;
  if (!ec && values > bytes / 2.0)
    errorw(st, 0, t.who, " the grid file holds fewer values than its NX NY NZ line announces : " + shown, line);
  st.gridmodule.nny = g.ny;
  // The shared state gets the section count from the file even when g.nz was held at 1.
  st.gridmodule.nnz = std::max(nz, 1);
}

// The counts nx, ny, nz and nbatomgr must be set beforehand, by get_dims or by hand. Title and
// steps are cleared here, so a caller that wants to fill them must do it afterwards.
void create(VZernaState& st, Map2d& g, const char* record) {
  const size_t n = static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny) * static_cast<size_t>(g.nz);
  try {
    g.grdval.assign(n, 0.0);
    g.labat.assign(static_cast<size_t>(g.nbatomgr), std::string(5, ' '));
    // Coordinates are stored flat, three in a row per atom: atom i starts at 3 * i.
    g.atomxyz.assign(3 * static_cast<size_t>(g.nbatomgr), 0.0);
  } catch (const std::bad_alloc&) {
    errorw(st, 0, std::string("Cannot allocate ") + record + "%grdval");
  }
  // This flag, not the array sizes, is what reading, initialising and destroying test.
  g.created = true;
  g.title.clear();
  g.du = g.dv = g.dw = 0.0;
}

// Second pass: fills the arrays that create sized. The atom count, nx and ny are compared with
// those of the first pass, so the writes below stay within the arrays.
void read_file(VZernaState& st, Map2d& g, const Texts& t, bool stack) {
  if (!g.created) errorw(st, 0, stack ? "MAP_PLANS_grid not associated" : "MAP2D_grid not associated");
  const std::string shown = note_name(st, g.grdfil);
  const std::string head = t.heading + vt::trim(g.grdfil);
  std::ifstream in(vt::trim(g.grdfil));
  if (!in) errorw(st, 0, "Cannot open grid file", shown);
  lst(st, fio::fmt("(/2A)", {" opened  grid file : ", shown}));
  if (st.filemodule.inpexist)
    chk(st, fio::fmt("(/2A)", {" opened  grid file : ", shown}));
  else
    con(st, fio::fmt("(/2A)", {" opened  grid file : ", shown}));
  std::string line;
  if (!std::getline(in, line)) errorw(st, 0, head, stack ? " end of file in grid file while reading Title" : " end of file in grid file while reading Title");
  // Blanks at the end go before the cut to 128 characters, the same limit that combine puts on the
  // titles it builds.
  g.title = vt::head(vt::rtrim(cleaned(vt::head(line, 300))), 128);
  if (!std::getline(in, line)) errorw(st, 0, head, t.no_count_read);
  int nat = 0;
  // The file gives dv before du: a line "12 0.5 0.25 1.0" sets dv to 0.5, du to 0.25 and dw to
  // 1.0. write_file uses the same order, and the two must change together.
  if (!fio::read_list(cleaned(line), nat, g.dv, g.du, g.dw) || nat != g.nbatomgr)
    errorw(st, 0, head, "error in reading no._atoms DX DY DZ ", line);
  for (double v : {g.dv, g.du, g.dw})
    check_number(st, v, -zlib::kLargestInput, zlib::kLargestInput, {g.grdfil, 2, line}, "SECTION DIMENSION");
  for (int i = 0; i < g.nbatomgr; ++i) {
    if (!std::getline(in, line)) errorw(st, 0, head, " end of grid file while reading atoms,XYZ coord.");
    std::istringstream w(cleaned(line));
    std::string lab;
    double x = 0, y = 0, z = 0;
    // Fields are split at blanks, so a label can't contain one: with "C A 1.0 2.0 3.0" the x
    // coordinate would be read from "A" and the line is refused.
    if (!(w >> lab >> x >> y >> z)) errorw(st, 0, head, "error in reading atoms coordinates in grid file: ", line);
    for (double v : {x, y, z})
      check_number(st, v, -zlib::kLargestInput, zlib::kLargestInput, {g.grdfil, 3 + i, line}, "ATOM COORDINATE");
    // Labels are brought to exactly five characters, the width of the A5 field they are written
    // with.
    g.labat[static_cast<size_t>(i)] = vt::pad(vt::head(lab, 5), 5);
    g.atomxyz[3 * static_cast<size_t>(i)] = x;
    g.atomxyz[3 * static_cast<size_t>(i) + 1] = y;
    g.atomxyz[3 * static_cast<size_t>(i) + 2] = z;
  }
  if (!std::getline(in, line)) errorw(st, 0, head, t.no_dims_read);
  int nx = 0, ny = 0, nz = 1;
  if (!fio::read_list(cleaned(line), nx, ny, nz) || nx != g.nx || ny != g.ny)
    errorw(st, 0, head, "error in reading, dimensions of grid: nx ny nz ", line);
  // Tokens in free form over any lines; a plane grid reads every section's
  // tokens of the file and keeps the first.
  const size_t plane = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  // Without stack, a 10 x 10 file announcing 3 sections has all 300 tokens read and parsed,
  // although grdval has room for 100.
  const int planes = stack ? g.nz : std::max(nz, 1);
  size_t got = 0;
  std::string tok;
  for (int k = 0; k < planes; ++k) {
    size_t in_plane = 0;
    while (in_plane < plane) {
      // Extraction skips line ends like blanks, so the values may be laid out on lines of any
      // length.
      if (!(in >> tok)) {
        if (stack) errorw(st, 0, head, "plane #" + fio::fmt_i(k + 1, 4), "end in planes grid file while reading the values");
        errorw(st, 0, head, "end of 2D grid file while reading the values");
      }
      tok = vt::trim(cleaned(vt::head(tok, 20)));
      double v = 0.0;
      if (tok.empty() || !fio::read_list(tok, v)) {
        if (stack) errorw(st, 0, head, "plane #" + fio::fmt_i(k + 1, 4), "error while reading the grid values ");
        errorw(st, 0, head, "error while reading the grid values ");
      }
      // The bound drops the values of further sections once the first one is full, while the
      // counters go on so that the loops end at the right token.
      if (got < g.grdval.size()) g.grdval[got] = v;
      ++got;
      ++in_plane;
    }
  }
  // Checked on input too, since one infinite or NaN value would spread into the sums, means and
  // titles' results computed from this grid.
  refuse_nonfinite_grid(st, g.grdval, g.nx, g.ny, g.nz, g.grdfil, true);
  chk(st, stack ? " finished read_map2d " : " finished read_map2d.f ");
}

void write_file(VZernaState& st, Map2d& g, bool stack) {
  const std::string shown = note_name(st, g.grdfil);
  // The values are checked before the output is opened, so a refused grid doesn't touch the file.
  refuse_nonfinite_grid(st, g.grdval, g.nx, g.ny, stack ? g.nz : 1, g.grdfil);
  std::ofstream out;
  if (!open_output(st, out, vt::trim(g.grdfil))) errorw(st, 0, "Cannot open grid file", shown, output_refusal(st));
  lst(st, fio::fmt("(/2A)", {" opened  grid file : ", shown}));
  if (st.filemodule.inpexist)
    chk(st, fio::fmt("(/2A)", {" opened  grid file : ", shown}));
  else
    con(st, fio::fmt("(/2A)", {" opened  grid file : ", shown}));
  out << vt::trim(g.title) << "\n";
  out << fio::fmt("(I5,3F10.4)", {g.nbatomgr, g.dv, g.du, g.dw}) << "\n";
  for (int i = 0; i < g.nbatomgr; ++i)
    out << fio::fmt("(1X,A5,F9.4,2F10.4)", {g.labat[static_cast<size_t>(i)], g.atomxyz[3 * static_cast<size_t>(i)],
                                           g.atomxyz[3 * static_cast<size_t>(i) + 1], g.atomxyz[3 * static_cast<size_t>(i) + 2]})
        << "\n";
  // A single section is written with a count of 1, matching the one plane that its array holds.
  const int nz = stack ? g.nz : 1;
  out << fio::fmt("(3I5)", {g.nx, g.ny, nz}) << "\n";
  std::string line;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < g.ny; ++j) {
      line.clear();
      for (int i = 0; i < g.nx; ++i) {
        // The first index runs fastest, then rows, then sections: with nx 10 and ny 20, point (3,
        // 2, 1) is at 3 + 10 * (2 + 20 * 1) = 223.
        const size_t p = static_cast<size_t>(i) + static_cast<size_t>(g.nx) * (static_cast<size_t>(j) + static_cast<size_t>(g.ny) * static_cast<size_t>(k));
        fio::append_e(line, g.grdval[p], 14, 6);
        // Five values of 14 characters fill a line, and the end of a row also ends the line: a row
        // of 12 values takes lines of 5, 5 and 2.
        if ((i + 1) % 5 == 0 || i + 1 == g.nx) {
          out << line << "\n";
          line.clear();
        }
      }
    }
  keep_output(st, out, vt::trim(g.grdfil));
  chk(st, stack ? " write_map2d " : " write_map2d.f ");
}

void destroy(VZernaState& st, Map2d& g, const char* record) {
  // Destroying a record that was not created is reported on the console, once per array, and is
  // not an error.
  if (!g.created) {
    for (const char* a : {"grdval", "labat", "atomxyz"})
      con(st, fio::fmt("(/A)", {std::string("Cannot nullify unassociated ") + record + "%" + a + " pointer"}));
    return;
  }
  // Swapping with an empty temporary releases the memory, which clear() need not do. The counts
  // and the title stay in the record.
  std::vector<double>().swap(g.grdval);
  std::vector<std::string>().swap(g.labat);
  std::vector<double>().swap(g.atomxyz);
  g.created = false;
}

// Read one record from its file: counts, arrays, contents.
void load(VZernaState& st, Map2d& g, const std::string& name, bool stack) {
  // The order is fixed: the counts size the arrays, and reading refuses a record that has not been
  // created. Afterwards gridfilesave holds the bare name of this file.
  g.grdfil = vt::trim(name);
  if (stack) {
    get_dimap_plans(st, g);
    create_map_plans(st, g);
    read_map_plans(st, g);
  } else {
    get_dimap2d(st, g);
    create_map2d(st, g);
    read_map2d(st, g);
  }
}

// The operations shared by the plane-grid and the plane-map forms.
void combine(VZernaState& st, const std::string& oper, const std::string& file1, const std::string& file2,
             const std::string& fileout, double factor, bool stack) {
  // The two flags steer the whole function: notscal means that a second grid is needed, notstat
  // that a result grid is built and written.
  const bool notscal = oper != "SCAL";
  const bool notstat = oper != "STAT";
  chk_free(st, {" notscal = ", notscal, " notSTAT = ", notstat});
  Map2d g1, g2, go;
  load(st, g1, file1, stack);
  // The label must be saved before the second load, which overwrites gridfilesave.
  const std::string label1 = vt::trim(st.filemodule.gridfilesave);
  std::string label2;
  if (notscal) {
    chk(st, " get, create, read map2plan ");
    load(st, g2, file2, stack);
    label2 = vt::trim(st.filemodule.gridfilesave);
    // All loops below run over the size of g1 and index g2 with it, so a mismatch has to stop
    // here. Numbers of atoms may differ, since the output takes its atoms from g1.
    if (g1.nx != g2.nx || g1.ny != g2.ny)
      errorw(st, 0, " The 2 map NX  dimensions do not conform !",
             fio::free_line({"map1: ", g1.nx, " ", g1.ny, "map2: ", g2.nx, " ", g2.ny}));
    if (stack && g1.nz != g2.nz)
      errorw(st, 0, " The 2 map NZ  dimensions do not conform !",
             fio::free_line({"map1: ", g1.nz, g1.nz, "map2: ", g2.nz, g2.nz}));
  }
  if (notstat) {
    // The counts go in before create, which sizes the arrays from them; the steps and the title
    // follow it because create resets them.
    go.nbatomgr = g1.nbatomgr;
    go.nx = g1.nx;
    go.ny = g1.ny;
    go.nz = g1.nz;
    create(st, go, stack ? "GRID_PLANS" : "GRID2D");
    go.du = g1.du;
    go.dv = g1.dv;
    go.dw = g1.dw;
    go.grdfil = vt::trim(fileout);
    go.labat = g1.labat;
    go.atomxyz = g1.atomxyz;
    go.title = vt::trim(g1.title);
  }
  const size_t n = g1.grdval.size();
  std::string optext;
  if (oper == "SCAL") {
    for (size_t p = 0; p < n; ++p) go.grdval[p] = g1.grdval[p] * factor;
    // The title records how the grid was made: file a.grd with factor 2.5 gives "a.grd * 2.50".
    go.title = vt::head(label1 + " * " + vt::trim(fio::fmt("(F6.2)", {factor})), 128);
    // The second grid was not loaded for SCAL, so destroying it here would only print the console
    // messages.
    destroy(st, g1, "MAP2D");
  } else {
    // Lower-case names are accepted only for stacks.
    if (oper == "PLUS" || (stack && oper == "plus")) {
      optext = " + ";
      for (size_t p = 0; p < n; ++p) go.grdval[p] = g2.grdval[p] + g1.grdval[p];
    } else if (oper == "DIFF" || (stack && oper == "diff")) {
      optext = " - ";
      for (size_t p = 0; p < n; ++p) go.grdval[p] = g1.grdval[p] - g2.grdval[p];
    } else if (oper == "MULT" || (stack && oper == "mult")) {
      optext = " * ";
      for (size_t p = 0; p < n; ++p) go.grdval[p] = g1.grdval[p] * g2.grdval[p];
    } else if (oper == "DIVI" || (stack && oper == "divi")) {
      optext = " / ";
      bool floored = false;
      // The floor is put into g2 itself, which is a copy in memory, so the file keeps its zeros.
      // The quotient stays finite for ordinary values, and the warning comes once however many
      // points were raised.
      for (double& v : g2.grdval)
        if (std::fabs(v) < 1e-12) {
          v = 1e-12;
          floored = true;
        }
      if (floored) con_free(st, {"Warning: division by 0!"});
      for (size_t p = 0; p < n; ++p) go.grdval[p] = g1.grdval[p] / g2.grdval[p];
    } else if (oper == "STAT") {
      std::ostream& out = stream_of(st, st.filemodule.inpexist ? Stream::listing : Stream::console);
      statistic_dim3(g1.nx, g1.ny, g1.nz, g1.grdval, g2.grdval, out);
    }
    // STAT leaves optext empty, and its output record was not created, so no title is built for
    // it.
    if (!optext.empty()) go.title = vt::head(label1 + optext + label2, 128);
    chk(st, "destroy map1");
    destroy(st, g1, "MAP2D");
    chk(st, "destroy map2");
    destroy(st, g2, "MAP2D");
  }
  // Written before it is destroyed, as the writer takes its values from the arrays. For STAT there
  // is nothing to write or release.
  if (notstat) {
    if (stack)
      write_map_plans(st, go);
    else
      write_map2d(st, go);
    chk(st, "destroy mapo");
    destroy(st, go, "MAP2D");
  }
}

}  // namespace

// These wrappers for single sections and the ones for stacks below share the same code; the stack
// flag and the set of texts make the difference.
void get_dimap2d(VZernaState& st, Map2d& g) { get_dims(st, g, kMap2d, false); }
void create_map2d(VZernaState& st, Map2d& g) { create(st, g, "GRID2D"); }
// Puts the contents back to zero and blanks but keeps the sizes, the steps and the created flag,
// so the record can be filled again without a new create.
void initialize_map2d(VZernaState& st, Map2d& g) {
  if (!g.created) errorw(st, 0, "MAP2D_grid%grdval not associated");
  std::fill(g.grdval.begin(), g.grdval.end(), 0.0);
  std::fill(g.labat.begin(), g.labat.end(), std::string(5, ' '));
  std::fill(g.atomxyz.begin(), g.atomxyz.end(), 0.0);
  g.title.clear();
}
void read_map2d(VZernaState& st, Map2d& g) { read_file(st, g, kMap2d, false); }
void write_map2d(VZernaState& st, Map2d& g) { write_file(st, g, false); }
void destroy_map2d(VZernaState& st, Map2d& g) { destroy(st, g, "MAP2D"); }
void get_dimap_plans(VZernaState& st, MapPlans& g) { get_dims(st, g, kPlans, true); }
void create_map_plans(VZernaState& st, MapPlans& g) { create(st, g, "GRID_PLANS"); }
void read_map_plans(VZernaState& st, MapPlans& g) { read_file(st, g, kPlans, true); }
void write_map_plans(VZernaState& st, MapPlans& g) { write_file(st, g, true); }
void destroy_map_plans(VZernaState& st, MapPlans& g) { destroy(st, g, "MAP_PLANS"); }

void gridmaniplan(VZernaState& st, const std::string& oper, const std::string& name1, const std::string& name2,
                  const std::string& outname, double factor) {
  combine(st, vt::trim(oper), name1, name2, outname, factor, false);
  chk(st, "finished grid manip plan ");
  // The plane grid written is plotted as every plane map is.
  if (vt::trim(oper) != "STAT") plot_grid_file(st, vt::trim(outname));
}

void grid_manip_planes(VZernaState& st, const std::string& oper, const std::string& file1, const std::string& file2,
                       const std::string& fileout, double factor) {
  // Cutting to four characters keeps the case, which is why combine also knows the lower-case
  // names. No plot follows here.
  combine(st, vt::head(oper, 4), file1, file2, fileout, factor, true);
  chk(st, "finished grid_manip_planes ");
}

void statistic_plan(int nx, int ny, const std::vector<double>& a, const std::vector<double>& b, std::ostream& out) {
  statistic_dim3(nx, ny, 1, a, b, out);
}

// Both vectors must hold at least nx * ny * nz values, as the loops index them unchecked. With a
// dimension of zero or less nothing is printed.
void statistic_dim3(int nx, int ny, int nz, const std::vector<double>& a, const std::vector<double>& b,
                    std::ostream& out) {
  if (nx <= 0 || ny <= 0 || nz <= 0) return;
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
  // Going through float rounds counts above 16777216: 16777217 points are divided as 16777216.
  const double N = static_cast<double>(static_cast<float>(n));
  double mean[2] = {0, 0}, rmsd[2] = {0, 0};
  const std::vector<double>* v[2] = {&a, &b};
  for (int g = 0; g < 2; ++g) {
    const std::vector<double>& x = *v[g];
    // The limits start at opposite extremes so that the first value replaces both. The upper one
    // starts from -max() because min() of a floating type is the smallest positive value.
    double s = 0.0, s2 = 0.0, lo = std::numeric_limits<double>::max(), hi = -std::numeric_limits<double>::max();
    for (size_t p = 0; p < n; ++p) {
      s += x[p];
      s2 += x[p] * x[p];
      lo = std::min(lo, x[p]);
      hi = std::max(hi, x[p]);
    }
    mean[g] = s / N;
    double d = 0.0;
    // A second walk is needed because the deviations depend on the finished mean. Values 1 and 3
    // give mean 2, rmsd 1 and rms sqrt(5) = 2.236; the divisor is N, not N - 1.
    for (size_t p = 0; p < n; ++p) d += (x[p] - mean[g]) * (x[p] - mean[g]);
    rmsd[g] = std::sqrt(d / N);
    out << fio::fmt(g == 0 ? "(A)" : "(/A)", {g == 0 ? " grid #1 " : " grid #2 "}) << "\n";
    out << fio::fmt("(A,F15.5)", {" mean=", mean[g]}) << "\n";
    out << fio::fmt("(A,2F15.6)", {" minimum & maximum values ", lo, hi}) << "\n";
    out << fio::fmt("(2(A,F15.5))", {" rms =", std::sqrt(s2 / N), "   rmsd =", rmsd[g]}) << "\n";
  }
  double c = 0.0;
  // Sum of the products of deviations; divided by N and by both rmsd it is the linear correlation.
  // For a = 1, 3 and b = 2, 6 the sum is 4, and 4 / 2 / (1 * 2) = 1.
  for (size_t p = 0; p < n; ++p) c += (a[p] - mean[0]) * (b[p] - mean[1]);
  // A constant grid has an rmsd of 0. The floor keeps the divisor above zero, so with deviations
  // of exactly 0 the correlation is printed as 0 instead of NaN.
  const double floor = static_cast<double>(1e-20f);
  out << fio::fmt("(A,F15.5)", {" correlation map1*map2 = ", c / N / (std::max(rmsd[0], floor) * std::max(rmsd[1], floor))})
      << "\n";
}

}  // namespace vzerna
