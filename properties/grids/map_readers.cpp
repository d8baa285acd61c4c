// Readers of XPLOR and Gaussian cube files into 3D map records, for the grid
// operations: headers parsed line by line with the error of each line named,
// values parsed in place from the file's text.
#include <charconv>
#include <cmath>
#include <istream>
#include <iterator>
#include <ostream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grid_records.h"
#include "properties/grids/map3d.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

bool getline_cr(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// One number of a value stream or a fixed field; Fortran's D exponents and a
// leading plus sign are accepted.
bool parse_number(const char* b, const char* e, double& v) {
  while (b < e && *b == ' ') ++b;
  while (e > b && e[-1] == ' ') --e;
  if (b == e) return false;
  if (*b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc() && r.ptr == e) return true;
  std::string t(b, e);
  for (char& c : t)
    if (c == 'D' || c == 'd') c = 'E';
  r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// The rest of a stream in one read when the stream knows its size.
std::string rest_of(std::istream& un) {
  std::string text;
  const std::streampos here = un.tellg();
  un.seekg(0, std::ios::end);
  const std::streampos end_pos = un.tellg();
  if (here != std::streampos(-1) && end_pos != std::streampos(-1) && end_pos >= here) {
    text.resize(static_cast<size_t>(end_pos - here));
    un.seekg(here);
    un.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(un.gcount()));
  } else {
    un.clear();
    if (here != std::streampos(-1)) un.seekg(here);
    text.assign(std::istreambuf_iterator<char>(un), std::istreambuf_iterator<char>());
  }
  return text;
}

// Bytes from the read position to the end of the stream (-1 when it
// cannot tell).
double remaining_bytes(std::istream& un) {
  // A header line that ran to the end of the file leaves nothing after it.
  if (un.eof()) return 0.0;
  const std::streampos here = un.tellg();
  if (here == std::streampos(-1)) return -1.0;
  un.seekg(0, std::ios::end);
  const std::streampos end_pos = un.tellg();
  un.seekg(here);
  return end_pos == std::streampos(-1) ? -1.0 : static_cast<double>(end_pos - here);
}

// Lines of a text in memory, without their carriage returns.
struct LineCursor {
  const std::string& t;
  size_t pos = 0;
  bool next(std::string_view& line) {
    if (pos >= t.size()) return false;
    size_t e = t.find('\n', pos);
    if (e == std::string::npos) e = t.size();
    line = std::string_view(t).substr(pos, e - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = e + 1;
    return true;
  }
};

// The symbol of the atom whose charge column reads q; a charge no atom has
// gives "X" (the cast of a huge charge would be undefined).
std::string atom_symbol(double q) {
  if (!(q >= 0.0 && q < 200.0)) return "X";
  switch (static_cast<int>(q)) {
    case 1: return "H";
    case 6: return "C";
    case 7: return "N";
    case 8: return "O";
    case 16: return "S";
    case 35: return "Br";
    case 15: return "P";
    default: return "X";
  }
}

// The point counts of a grid file: each at least 1 and at most what a grid
// may hold, else a fatal error naming the file and the line.
void check_counts(VZernaState& st, const std::array<long long, 3>& n, const zlib::NumberSource& src) {
  static const char* const kAxis[3] = {"NUMBER OF POINTS ALONG AXIS 1", "NUMBER OF POINTS ALONG AXIS 2",
                                       "NUMBER OF POINTS ALONG AXIS 3"};
  for (size_t k = 0; k < 3; ++k) check_number(st, static_cast<double>(n[k]), 1.0, kMostAxisPoints, src, kAxis[k]);
  check_number(st, static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]), 1.0,
               kMostGridPoints, src, "NUMBER OF GRID POINTS");
}

void check_values(VZernaState& st, std::initializer_list<double> values, const zlib::NumberSource& src,
                  const std::string& field) {
  for (double v : values) check_number(st, v, -zlib::kLargestInput, zlib::kLargestInput, src, field);
}

}  // namespace

void read_3dmap(VZernaState& st, std::istream& un, Map3d& map, Molecule& molec, bool prtflag, std::ostream& uout,
                const std::string& maptype, const std::string& gridfnamei) {
  const std::string t = vt::trim(maptype);
  if (t == "xplo" || t == "XPLO") {
    get_xplor_info(st, un, map, prtflag, uout, gridfnamei);
    read_xplor_grid(st, un, map, prtflag, uout, gridfnamei);
  } else if (t == "cube" || t == "CUBE") {
    std::string name = vt::trim(gridfnamei), folder;
    std::string bare = name;
    zlib::dirget(bare, folder);
    if (vt::trim(folder) == vt::trim(st.filemodule.dirfile)) name = vt::trim(bare);
    get_cube_info(st, un, map, molec, prtflag, uout, name);
    read_cube_grid(st, un, map, prtflag, uout, name);
    const Mat3& o = map.orient;
    map.evol = o[0][0] * (o[1][1] * o[2][2] - o[1][2] * o[2][1]) - o[0][1] * (o[1][0] * o[2][2] - o[1][2] * o[2][0]) +
               o[0][2] * (o[1][0] * o[2][1] - o[1][1] * o[2][0]);
  }
}

void get_cube_info(VZernaState& st, std::istream& un, Map3d& map, Molecule& mol, bool prtflag, std::ostream& uout,
                   const std::string& gridfname) {
  initialize_molecule(mol);
  un.clear();
  un.seekg(0);
  const std::string context = "read_Map3D:  " + vt::trim(gridfname);
  const std::string name = vt::trim(gridfname);
  std::string line;
  // Reads one header line, cleaned; fatal at the end of the file.
  auto header = [&](const char* what) {
    if (!getline_cr(un, line)) errorw(st, 0, vt::trim(line), context, std::string(" end of file in grid file while reading") + what);
    if (line.size() > 300) line.resize(300);
    zlib::charemoveleft(line);
    line = vt::rtrim(line);
  };
  header("  title");
  if (!getline_cr(un, line)) errorw(st, 0, "", context, " end of file in grid file while reading  title");
  int natoms = 0;
  Vec3 origin{};
  header(" : no_atoms,orig.");
  if (!fio::read_list(line, natoms, origin[0], origin[1], origin[2]))
    errorw(st, 0, " error in reading no_atoms,orig. in grid file ", name, vt::trim(line));
  if (natoms < 0)
    errorw(st, 0, " error in reading no_atoms,orig. in grid file ", name,
           "a negative atom count (a cube of orbitals) is not read here");
  check_number(st, natoms, 0.0, 1.0e6, zlib::NumberSource{name, 3, line}, "NUMBER OF ATOMS");
  check_values(st, {origin[0], origin[1], origin[2]}, zlib::NumberSource{name, 3, line}, "ORIGIN");
  std::array<int, 3> n{};
  Mat3 steps{};
  for (int k = 0; k < 3; ++k) {
    header(" : map box orientation");
    if (!fio::read_list(line, n[static_cast<size_t>(k)], steps[static_cast<size_t>(k)][0], steps[static_cast<size_t>(k)][1],
                        steps[static_cast<size_t>(k)][2]) ||
        n[static_cast<size_t>(k)] < 1)
      errorw(st, 0, " error in reading map box orientation in grid file", name, vt::trim(line));
    const size_t K = static_cast<size_t>(k);
    check_values(st, {steps[K][0], steps[K][1], steps[K][2]}, zlib::NumberSource{name, 4 + k, line}, "GRID STEP");
  }
  check_counts(st, {n[0], n[1], n[2]}, zlib::NumberSource{name, 6, line});
  // Each value takes two characters at least: a header announcing more than
  // the file holds is refused before anything is allocated.
  {
    const double left = remaining_bytes(un);
    if (left >= 0.0 && static_cast<double>(n[0]) * n[1] * n[2] > left / 2.0)
      errorw(st, 0, " the grid file holds fewer values than its header announces", name,
             fio::free_line({"points:", n[0], n[1], n[2]}));
  }
  create_map(st, map, n, "Cubemap");
  create_molecule(mol, natoms, 0, 0, 0);
  map.originbox = origin;
  map.nbox = n;
  map.ncell = n;
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      map.orient[static_cast<size_t>(k)][static_cast<size_t>(c)] = steps[static_cast<size_t>(k)][static_cast<size_t>(c)] * constantes::bohr;
  do_cell_from_mat(map);
  mol.cell_abc = {map.mcell[0], map.mcell[1], map.mcell[2]};
  mol.cell_abg = {map.mcell[3], map.mcell[4], map.mcell[5]};
  set_matrix(st, mol);
  Mat3 f{};
  do_mat_from_cell(st, map, f);
  for (int a = 0; a < natoms; ++a) {
    header(" : atoms coord.");
    AtomType& at = mol.atom[static_cast<size_t>(a)];
    initialize_atomtype(at);
    int z = 0;
    double q = 0;
    Vec3 x{};
    if (!fio::read_list(line, z, q, x[0], x[1], x[2]))
      errorw(st, 0, " error in reading atoms coord. in grid file", name, vt::trim(line));
    check_values(st, {q, x[0], x[1], x[2]}, zlib::NumberSource{name, 7 + a, line}, "ATOM CHARGE OR POSITION");
    at.pa[0] = q;
    at.xyz = x;
    at.atom = atom_symbol(q);
    at.nres = 1;
    at.amino = "MOL";
  }
  if (prtflag) {
    // The cell of a cube is the box its points span, (n - 1) steps an edge:
    // the crystal's cell is not in the file.
    const auto& c = map.mcell;
    uout << fio::fmt("(A,6F8.3)", {" Cell spanned by grid = ", c[0], c[1], c[2], c[3], c[4], c[5]}) << "\n";
    uout << fio::fmt("(A,3I5)", {" No. of points/(a,b,c) = ", map.ncell[0], map.ncell[1], map.ncell[2]}) << "\n";
    uout << fio::fmt("(A,3I5)", {" Grid nb of points    = ", map.nbox[0], map.nbox[1], map.nbox[2]}) << "\n";
    uout << fio::fmt("(A,3F7.2)", {" Grid Origin          = ", map.originbox[0], map.originbox[1], map.originbox[2]}) << "\n";
  }
}

void read_cube_grid(VZernaState& st, std::istream& un, Map3d& map, bool prtflag, std::ostream& uout,
                    const std::string& gridfname) {
  const std::string context = "Read_MAP3D : " + vt::trim(gridfname);
  if (prtflag) uout << "\n Now reading density in map : \n\n Processing slices ... \n";
  const int n1 = map.nbox[0], n2 = map.nbox[1], n3 = map.nbox[2];
  const size_t N = map.points();
  // The rest of the file is one stream of values, wherever its lines break.
  const std::string text = rest_of(un);
  const char* p = text.data();
  const char* end = p + text.size();
  auto is_sep = [](char c) { return c == ' ' || c == ',' || c == '\n' || c == '\r' || c == '\t'; };
  size_t count = 0;
  for (int i1 = 1; i1 <= n1; ++i1)
    for (int i2 = 1; i2 <= n2; ++i2)
      for (int i3 = 1; i3 <= n3; ++i3) {
        while (p < end && is_sep(*p)) ++p;
        if (p == end) errorw(st, 0, "", context, "end of 3D grid file while reading the values");
        const char* b = p;
        while (p < end && !is_sep(*p)) ++p;
        double v = 0;
        if (!parse_number(b, p, v)) errorw(st, 0, "", context, "error while reading the grid values ");
        map.at(i1, i2, i3) = v;
        ++count;
      }
  (void)count;
  refuse_nonfinite_grid(st, map.grid, map.nbox[0], map.nbox[1], map.nbox[2], gridfname, true);
  double sum = 0, mn = 0, mx = 0;
  if (N > 0) mn = mx = map.grid[0];
  for (double v : map.grid) {
    sum += v;
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  const double nf = static_cast<double>(static_cast<float>(N));
  map.ave = sum / nf;
  double s2 = 0;
  for (double v : map.grid) s2 += (v - map.ave) * (v - map.ave);
  map.sig = std::sqrt(s2 / nf);
  refuse_nonfinite(st, {map.ave, map.sig}, "STATISTICS OF THE GRID FILE", vt::trim(gridfname));
  if (prtflag) {
    uout << "\n Map statistics \n";
    uout << fio::fmt("(A,F14.8)", {"   Average density = ", sum / nf}) << "\n";
    uout << fio::fmt("(A,2F14.8)", {"  Min & Max density =", mn, mx}) << "\n";
    uout << fio::fmt("(A,F14.8)", {" Standard Deviation =", map.sig}) << "\n";
  }
}

void get_xplor_info(VZernaState& st, std::istream& un, Map3d& map, bool prtflag, std::ostream& uout,
                    const std::string& name) {
  un.clear();
  un.seekg(0);
  // The section header is the line whose first field is "ZYX"; the grid and
  // cell lines are the two lines before it.
  std::string line, prev1, prev2;
  bool found = false;
  int lineno = 0;
  while (getline_cr(un, line)) {
    ++lineno;
    const std::string w = vt::first_word(line);
    if (!w.empty() && w[0] == 'Z' && vt::head(vt::ltrim(line), 3) == "ZYX") {
      found = true;
      break;
    }
    prev2 = prev1;
    prev1 = line;
  }
  if (!found) errorw(st, 0, "I want a Z-slices type map :/");
  std::array<int, 9> g{};
  std::array<double, 6> cell{};
  if (!fio::read_list(prev2, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]) ||
      !fio::read_list(prev1, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]))
    errorw(st, 0, "I want a Z-slices type map :/", "the grid and cell lines before ZYX cannot be read");
  {
    const zlib::NumberSource grid_line{name, lineno - 2, prev2}, cell_line{name, lineno - 1, prev1};
    auto extent = [&](int first, int last) { return static_cast<long long>(last) - first + 1; };
    check_counts(st, {extent(g[1], g[2]), extent(g[4], g[5]), extent(g[7], g[8])}, grid_line);
    for (int k : {0, 3, 6}) check_number(st, g[static_cast<size_t>(k)], 1.0, kMostAxisPoints, grid_line, "POINTS PER CELL EDGE");
    static const char* const kCell[6] = {"CELL EDGE a", "CELL EDGE b", "CELL EDGE c",
                                         "CELL ANGLE alpha", "CELL ANGLE beta", "CELL ANGLE gamma"};
    for (size_t k = 0; k < 3; ++k) check_positive(st, cell[k], zlib::kLargestCell, cell_line, kCell[k]);
    for (size_t k = 3; k < 6; ++k) check_number(st, cell[k], 1.0, 179.0, cell_line, kCell[k]);
    if (!zlib::cell_angles_possible(cell[3], cell[4], cell[5]))
      errorw(st, 0, "IMPOSSIBLE CELL ANGLES alpha beta gamma : NO CELL HAS THESE ANGLES", zlib::place_text(cell_line),
             "expecting angles whose metric is positive definite");
  }
  {
    // One line at least per six values of a section, and a section line.
    const double left = remaining_bytes(un);
    const double per = std::ceil((static_cast<double>(g[2]) - g[1] + 1.0) * (static_cast<double>(g[5]) - g[4] + 1.0) / 6.0);
    if (left >= 0.0 && (per + 1.0) * (static_cast<double>(g[8]) - g[7] + 1.0) > left)
      errorw(st, 0, " the grid file holds fewer values than its header announces", name, prev2);
  }
  create_map(st, map, {g[2] - g[1] + 1, g[5] - g[4] + 1, g[8] - g[7] + 1}, "xplormap");
  map.ncell = {g[0], g[3], g[6]};
  map.originbox = {double(g[1]), double(g[4]), double(g[7])};
  map.mcell = cell;
  map.title = " 3Dmap in Xplor format";
  map.evol = get_cell_volume(st, {cell[0] / g[0], cell[1] / g[3], cell[2] / g[6]}, {cell[3], cell[4], cell[5]});
  if (prtflag) {
    uout << fio::fmt("(A,6F7.2)", {"Crystal Cell         = ", cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]}) << "\n";
    uout << fio::fmt("(A,3I5)", {"Nb. points / (a,b,c) = ", map.ncell[0], map.ncell[1], map.ncell[2]}) << "\n";
    uout << fio::fmt("(A,3I5)", {"number of grid points= ", map.nbox[0], map.nbox[1], map.nbox[2]}) << "\n";
    uout << fio::fmt("(A,3F9.3)", {"Grid Origin          = ", map.originbox[0], map.originbox[1], map.originbox[2]}) << "\n";
    uout << fio::fmt("(A,3F9.3)", {"Elementary volume    = ", map.evol}) << "\n";
  }
}

void read_slices(VZernaState& st, std::istream& un, std::vector<std::vector<double>>& grid, const std::array<int, 3>& nb,
                 int nrx, const std::string& forma, bool zfl, bool prtflag, std::ostream& u2) {
  if (nrx == 0) return;
  const size_t m = static_cast<size_t>(nb[0]) * static_cast<size_t>(nb[1]);
  try {
    grid.assign(static_cast<size_t>(nb[2]), std::vector<double>(m, 0.0));
  } catch (const std::bad_alloc&) {
    errorw(st, 0, "Can't allocate 2D slices grid");
  }
  // Field width and decimals of the edit descriptor ("E12.5").
  const std::string f = vt::upper(vt::trim(forma));
  int w = 12, d = 5;
  {
    const size_t a = f.find_first_of("0123456789");
    const size_t dot = f.find('.');
    if (a != std::string::npos) w = std::stoi(f.substr(a, dot == std::string::npos ? std::string::npos : dot - a));
    if (dot != std::string::npos) d = std::stoi(f.substr(dot + 1));
  }
  if (prtflag) u2 << "\n Now reading density in map : \n\n Processing slices ... \n";
  const std::string text = rest_of(un);
  LineCursor cur{text};
  std::string_view line;
  auto fail = [&]() { errorw(st, 0, "end of the grid file or unreadable values while reading the sections"); };
  for (int s = 0; s < nb[2]; ++s) {
    if (zfl) {
      do {
        if (!cur.next(line)) fail();
      } while (vt::blank(line));
    }
    if (prtflag && (s + 1) % 10 == 0) u2 << "Z-slice nb " << fio::fmt_i(s + 1 + 10, 4) << "\n";
    std::vector<double>& row = grid[static_cast<size_t>(s)];
    size_t k = 0;
    while (k < m) {
      if (!cur.next(line)) fail();
      const size_t on_line = std::min(static_cast<size_t>(nrx), m - k);
      for (size_t i = 0; i < on_line; ++i, ++k) {
        const size_t b = i * static_cast<size_t>(w);
        double v = 0.0;
        if (b < line.size()) {
          const char* fb = line.data() + b;
          const char* fe = line.data() + std::min(line.size(), b + static_cast<size_t>(w));
          if (!parse_number(fb, fe, v)) {
            bool blank = true;
            for (const char* c = fb; c < fe; ++c) blank = blank && *c == ' ';
            if (!blank && !fio::read_real_field(std::string_view(fb, static_cast<size_t>(fe - fb)), d, v)) fail();
          }
        }
        row[k] = v;
      }
    }
  }
}

void read_xplor_grid(VZernaState& st, std::istream& un, Map3d& map, bool prtflag, std::ostream& uout,
                     const std::string& name) {
  std::vector<std::vector<double>> slices;
  read_slices(st, un, slices, map.nbox, 6, "E12.5", true, prtflag, uout);
  // The end marker and the line after it are not checked.
  std::fill(map.grid.begin(), map.grid.end(), 0.0);
  const size_t m = static_cast<size_t>(map.nbox[0]) * static_cast<size_t>(map.nbox[1]);
  for (size_t s = 0; s < slices.size(); ++s) std::copy(slices[s].begin(), slices[s].end(), map.grid.begin() + static_cast<long>(s * m));
  const size_t N = map.points();
  refuse_nonfinite_grid(st, map.grid, map.nbox[0], map.nbox[1], map.nbox[2], name, true);
  double sum = 0, mn = N ? map.grid[0] : 0.0, mx = mn;
  for (double v : map.grid) {
    sum += v;
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  map.ave = sum / static_cast<double>(N);
  double s2 = 0;
  for (double v : map.grid) s2 += (v - map.ave) * (v - map.ave);
  map.sig = std::sqrt(s2 / static_cast<double>(N));
  refuse_nonfinite(st, {map.ave, map.sig}, "STATISTICS OF THE GRID FILE", name);
  if (prtflag) {
    uout << "\n Map statistics \n\n";
    uout << fio::fmt("(A,F14.8)", {" Average density = ", map.ave}) << "\n";
    uout << fio::fmt("(A,2F12.6)", {" Min & Max density =", mn, mx}) << "\n";
    uout << fio::fmt("(A,F12.6)", {" Standard Deviation =", map.sig}) << "\n";
  }
}

}  // namespace vzerna
