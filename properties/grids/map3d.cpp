// The 3D map record: creation, emptying, printout, and the matrix printers
// the printout uses.
#include "properties/grids/map3d.h"

#include <cfloat>
#include <ostream>
#include <stdexcept>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Manages the life of a map record and prints it. create_map allocates the grid, sets has_grid and
// hands over to initialize_map, which stops with an error on a record without a grid; destroy_map
// frees the values and clears the flag. dump_map writes the geometry and statistics as text and
// sends the orientation matrix through write_mat, the template behind the three public matrix
// printers.
void initialize_map(VZernaState& st, Map3d& map, const std::array<int, 3>& iv) {
  if (!map.has_grid) errorw(st, 0, "map_grid not associated");
  std::fill(map.grid.begin(), map.grid.end(), 0.0);
  map.title.clear();
  // The grid is zeroed but not resized, so iv must describe the size it was allocated with:
  // Map3d::at takes its strides from nbox.
  map.nbox = iv;
  map.ncell = {0, 0, 0};
  map.mcell = {};
  map.orient = {};
  map.ave = map.sig = map.evol = 0.0;
  map.conv = 1.0;
}

// Makes a zeroed grid of iv[0] * iv[1] * iv[2] points, replacing one the record already holds. A
// blank gnam silences the console notes, though not the error on failed allocation.
void create_map(VZernaState& st, Map3d& map, const std::array<int, 3>& iv, const std::string& gnam) {
  if (map.has_grid) {
    // The old values are released before the new grid is requested, so that the two need not fit
    // in memory together.
    map.grid.clear();
    map.grid.shrink_to_fit();
    map.has_grid = false;
    if (!vt::blank(gnam)) con(st, fio::fmt("(/A,' exists already'/)", {vt::trim(gnam)}));
  }
  try {
    // A negative extent counts as 0 and gives an empty grid; cast straight to size_t it would
    // become a huge number.
    map.grid.assign(static_cast<size_t>(std::max(iv[0], 0)) * static_cast<size_t>(std::max(iv[1], 0)) *
                        static_cast<size_t>(std::max(iv[2], 0)),
                    0.0);
  } catch (const std::bad_alloc&) {
    if (!vt::blank(gnam)) con(st, fio::fmt("(/'Cannot allocate : ',A/)", {vt::trim(gnam)}));
    errorw(st, 0, "Cannot allocate map%grid in Create_Map");
  }
  // Must come before initialize_map, which refuses a record whose flag is not set.
  map.has_grid = true;
  initialize_map(st, map, iv);
}

// Frees only the values; title, extents and geometry stay in the record until the next
// initialize_map. A record without a grid just gets a console note.
void destroy_map(VZernaState& st, Map3d& map, const std::string& gnam) {
  if (map.has_grid) {
    map.grid.clear();
    map.grid.shrink_to_fit();
    map.has_grid = false;
    return;
  }
  con(st, fio::fmt("(/'Why should I nullify this unassociated pointer?'/)", {}));
  con(st, gnam);
}

void dump_map(VZernaState& st, std::ostream& un, const Map3d& map, const std::string& gnam) {
  const std::string dashes(49, '-');
  un << "\n" << fio::free_line({dashes}) << "\n"
     << fio::free_line({" Printout of ", vt::trim(gnam), " map informations"}) << "\n"
     << fio::free_line({dashes}) << "\n\n";
  un << "\n" << fio::fmt("(A,A)", {" Map Title             =", vt::rtrim(map.title)}) << "\n";
  un << "\n" << fio::fmt("(A,3I5)", {" Map nbox              =", map.nbox[0], map.nbox[1], map.nbox[2]}) << "\n";
  un << "\n"
     << fio::fmt("(A,3F5.2)", {" Map origin            =", map.originbox[0], map.originbox[1], map.originbox[2]}) << "\n";
  un << "\n" << fio::fmt("(A,3I5)", {" Map ncell             =", map.ncell[0], map.ncell[1], map.ncell[2]}) << "\n";
  un << "\n"
     << fio::fmt("(A,6F8.4)", {" Map mcell             =", map.mcell[0], map.mcell[1], map.mcell[2], map.mcell[3],
                               map.mcell[4], map.mcell[5]})
     << "\n";
  // orient(k, :) is row k; stored column by column for the printer.
  double cols[9];
  // orient[0][1] goes to cols[3], for instance. As the printer puts one column on a line, line j
  // shows component j of the three step vectors.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) cols[j * 3 + i] = map.orient[static_cast<size_t>(i)][static_cast<size_t>(j)];
  write_mat_real8(st, un, 3, 3, cols, "F9.6", "Map Orient matrix");
  // The extremes are taken afresh from the grid, while the average and deviation below are printed
  // as stored. Starting at -DBL_MAX lets a map of negative values report its true maximum; an
  // empty grid prints the two starting values.
  double mx = -DBL_MAX, mn = DBL_MAX;
  for (double v : map.grid) {
    mx = std::max(mx, v);
    mn = std::min(mn, v);
  }
  // front() and back() are undefined on an empty vector, so 0 is printed instead.
  const double first = map.grid.empty() ? 0.0 : map.grid.front();
  const double last = map.grid.empty() ? 0.0 : map.grid.back();
  un << fio::fmt("(A,E14.6)", {" Map average           =", map.ave}) << "\n";
  un << "\n" << fio::fmt("(A,E14.6)", {" Map std dev           =", map.sig}) << "\n";
  un << "\n" << fio::fmt("(A,E14.6)", {" Map max val           =", mx}) << "\n";
  un << "\n" << fio::fmt("(A,E14.6)", {" Map min val           =", mn}) << "\n";
  un << "\n" << fio::fmt("(A,E14.6)", {" Map conv. factor      =", map.conv}) << "\n";
  un << "\n" << fio::fmt("(A,E14.6)", {" Map elementary volume =", map.evol}) << "\n";
  un << "\n" << fio::fmt("(A,E14.6)", {" First element in grid =", first}) << "\n";
  un << "\n" << fio::fmt("(A,E14.6)", {" Last  element in grid =", last}) << "\n";
}

namespace {

template <class T>
void write_mat(VZernaState& st, std::ostream& un, int rows, int cols, const T* mat, const std::string& frmt,
               const std::string& matname) {
  // A line holds one column, that is rows values, so rows is the repeat count: 3 and "F9.6" make
  // "(3F9.6)".
  const std::string format = "(" + std::to_string(rows) + vt::trim(frmt) + ")";
  const std::string dashes(44, '-');
  un << "\n" << dashes << "\n";
  // An empty name, the default in the header, drops the title and its second rule.
  if (!matname.empty()) un << " Matrix = " << vt::trim(matname) << "\n" << dashes << "\n";
  for (int j = 0; j < cols; ++j) {
    std::vector<fio::Value> v;
    for (int i = 0; i < rows; ++i) v.emplace_back(mat[static_cast<size_t>(j) * static_cast<size_t>(rows) + static_cast<size_t>(i)]);
    // A descriptor that does not suit the element type may throw while formatting; it is reported
    // with the descriptor the caller gave.
    try {
      un << fio::fmt(format, v) << "\n";
    } catch (const std::exception&) {
      errorw(st, 0, "Something wrong either with matrix or with format : ", vt::trim(frmt));
    }
  }
  un << dashes << "\n\n";
}

}  // namespace

// The template is local to this source, so other sources reach it through these three typed
// functions.
void write_mat_real8(VZernaState& st, std::ostream& un, int rows, int cols, const double* mat, const std::string& frmt,
                     const std::string& matname) {
  write_mat(st, un, rows, cols, mat, frmt, matname);
}
void write_mat_real(VZernaState& st, std::ostream& un, int rows, int cols, const float* mat, const std::string& frmt,
                    const std::string& matname) {
  write_mat(st, un, rows, cols, mat, frmt, matname);
}
// As with the other two, mat must hold rows * cols elements; the size is not checked.
void write_mat_integer(VZernaState& st, std::ostream& un, int rows, int cols, const int* mat, const std::string& frmt,
                       const std::string& matname) {
  write_mat(st, un, rows, cols, mat, frmt, matname);
}

}  // namespace vzerna
