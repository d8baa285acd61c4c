// The contour plot of one section of a plane grid file: reading the
// section, sizing the drawing, the header and title, the contour (or
// gradient, basin, bond-path) lines, the atoms and bonds; and the commands
// that end in it: PLOT and the plot after every plane map, with the start
// of the PostScript viewer named in "zerna.ini".
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/maps/contour.h"
#include "properties/maps/plot_lines.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

[[noreturn]] void read_fail(VZernaState& st, const std::string& t1, const std::string& t2 = "") {
  errorw(st, 0, t1, t2);
}

bool number_token(const std::string& tok, double& x) { return fio::read_list(tok, x); }

constexpr int kMostPlotAtoms = 1000000;
// Sides of a plotted section, in A, below which the 1 A bar leaves any page.
constexpr double kLeastSectionSide = 0.01;

// Values of the section after its dimension line: tokens as they stand,
// else with numbers written without a separating blank split at the "-".
std::vector<double> read_values(VZernaState& st, std::istream& in, size_t n) {
  std::vector<std::string> lines;
  std::vector<double> v;
  // A damaged count is found at the end of the file, not in the allocator.
  v.reserve(std::min<size_t>(n, size_t{1} << 20));
  bool plain = true;
  std::string line;
  while (v.size() < n && std::getline(in, line)) {
    lines.push_back(line);
    std::istringstream w(line);
    for (std::string tok; v.size() < n && w >> tok;) {
      double x = 0.0;
      if (!number_token(tok, x)) {
        plain = false;
        break;
      }
      v.push_back(x);
    }
    if (!plain) break;
  }
  if (plain && v.size() == n) return v;
  // Fallback: the lines again, a "-" after anything but a blank or an E
  // starting a new number.
  while (v.size() < n && std::getline(in, line)) lines.push_back(line);
  v.clear();
  for (size_t li = 0; li < lines.size() && v.size() < n; ++li) {
    std::string s;
    const std::string& l = lines[li];
    for (size_t i = 0; i < l.size(); ++i) {
      if (l[i] == '-' && i > 0 && l[i - 1] != ' ' && l[i - 1] != 'E' && l[i - 1] != 'e') s += ' ';
      s += l[i];
    }
    std::istringstream w(s);
    for (std::string tok; v.size() < n && w >> tok;) {
      double x = 0.0;
      if (!number_token(tok, x)) read_fail(st, "contour readgrid", "error while reading 2D grid values");
      v.push_back(x);
    }
    if (v.size() < n && li + 1 == lines.size()) {
      while (std::getline(in, line)) {
        lines.push_back(line);
        if (!vt::blank(line)) break;
      }
    }
  }
  if (v.size() < n) read_fail(st, " end of grid file while reading the NX*NY grid values ", " in contour routine ");
  chk(st, "contour:  done general reading of grid values");
  return v;
}

struct Section {
  std::string title;
  double xdim = 0.0, ydim = 0.0;
  int nx = 0, ny = 0, nz = 0;
  int section = 1;
};

int ask_section(VZernaState& st, int count) {
  for (;;) {
    con(st, fio::fmt("(/A,I3,/A)", {" Number of planes nz = ", count, " Give Section number to show : "}));
    std::string line;
    int k = 1;
    if (!read_terminal(st, line, 80) || !fio::read_list(line, k)) k = 1;
    if (k > count) {
      con(st, fio::fmt("(A,I3,A)", {" The maximum number of plane is ", count, "!"}));
      if (dialogue_at_end(st) && !st.run.terminal_tty) return count;
      continue;
    }
    if (k < 1) {
      con(st, " The minimum number of plane is 1!");
      continue;
    }
    con_free(st, {" plotting plane # ", k});
    return k;
  }
}

Section readgrid(VZernaState& st, std::istream& in, const std::string& name) {
  GridModule& g = st.gridmodule;
  ContourModule& c = st.contourmodule;
  Section s;
  std::string line;
  if (g.nnz > 1) {
    s.section = ask_section(st, g.nnz);
    if (s.section > 1) {
      bool found = false;
      while (std::getline(in, line)) {
        if (line.find("Grid") == std::string::npos) continue;
        long long k = 0;
        if (line.size() >= 11 && fio::read_int_field(vt::trim(line.substr(8, 3)), k) && k == s.section) {
          found = true;
          break;
        }
      }
      if (!found)
        read_fail(st, "end of grid file, plane section " + std::to_string(s.section) + ", searching for \"Grid\"");
    }
  }
  chk(st, " start to read grid for contouring ");
  if (!std::getline(in, line)) read_fail(st, "contour readgrid", "end of grid file while reading title in grid ");
  line = vt::head(line, 255);
  zlib::charemovenoleft(line);
  // The whole title: a file name at its end is not cut.
  s.title = line;
  chk(st, "title: " + vt::trim(s.title));
  if (!std::getline(in, line)) read_fail(st, "contour readgrid", "end of grid file while no._of atoms, DX DY DZ ");
  int natom = 0;
  double dz = 0.0;
  // The atoms are listed one per line: a count beyond the file's size is a
  // damaged header.
  if (!fio::read_list(line, natom, s.xdim, s.ydim, dz) || natom < 0 || natom > kMostPlotAtoms)
    read_fail(st, "error while reading no._atoms DX DY DZ ", line);
  // The section's size scales the whole drawing: it must be a size, and
  // one the plot's 1 A bar (16 cm over the larger side) can be drawn for.
  check_number(st, s.xdim, kLeastSectionSide, zlib::kLargestInput, {name, 0, line}, "SECTION SIZE DX");
  check_number(st, s.ydim, kLeastSectionSide, zlib::kLargestInput, {name, 0, line}, "SECTION SIZE DY");
  chk_free(st, {natom, s.xdim, s.ydim, dz});
  c.dz = dz;
  c.names.assign(static_cast<size_t>(natom), std::string(5, ' '));
  c.xa.assign(static_cast<size_t>(natom), 0.0);
  c.ya = c.za = c.xa;
  c.sgn.assign(static_cast<size_t>(natom), 0);
  chk(st, "now read_grid atomname xa ya za ");
  for (int i = 0; i < natom; ++i) {
    if (!std::getline(in, line)) read_fail(st, "contour readgrid", " end of grid file  while reading  atoms");
    zlib::charemoveleft(line);
    const std::string t = vt::trim(line);
    std::istringstream w(t);
    std::string name;
    double x = 0.0, y = 0.0, z = 0.0;
    // Each coordinate a whole number: a damaged one would move the atom's
    // mark and bonds without a word.
    std::string tx, ty, tz;
    w >> name >> tx >> ty >> tz;
    if (!number_token(tx, x) || !number_token(ty, y) || !number_token(tz, z))
      read_fail(st, "contour readgrid", "error while reading an atom line of the 2D grid: " + t);
    int sg = 0;
    const std::string tail = t.size() >= 2 ? t.substr(t.size() - 2) : t;
    const std::string tl = vt::trim(tail);
    if ((tl == "-1" || tl == "1" || tl == "-3" || tl == "3") && (tail[0] == ' ' || tail[0] == '-')) w >> sg;
    c.names[static_cast<size_t>(i)] = vt::pad(vt::head(name, 5), 5);
    c.xa[static_cast<size_t>(i)] = x;
    c.ya[static_cast<size_t>(i)] = y;
    c.za[static_cast<size_t>(i)] = z;
    c.sgn[static_cast<size_t>(i)] = sg;
  }
  if (!std::getline(in, line)) read_fail(st, "contour readgrid", "end of grid file while reading NX NY NZ values ");
  chk(st, "NX NY NZ : " + line);
  if (!fio::read_list(line, s.nx, s.ny, s.nz) || s.nx < 1 || s.ny < 1)
    read_fail(st, " error while reading NX NY NZ values", line);
  chk(st, fio::fmt("(3I5)", {s.nx, s.ny, s.nz}));
  c.ddd = read_values(st, in, static_cast<size_t>(s.nx) * static_cast<size_t>(s.ny));
  // The grid record describes the plotted section.
  g.nnx = s.nx;
  g.nny = s.ny;
  g.nnz = 1;
  g.gridvalue = c.ddd;
  g.atoms = c.names;
  g.crit_sgn = c.sgn;
  g.atomgrid.assign(static_cast<size_t>(natom), Vec3{});
  for (int i = 0; i < natom; ++i)
    g.atomgrid[static_cast<size_t>(i)] = Vec3{c.xa[static_cast<size_t>(i)], c.ya[static_cast<size_t>(i)], c.za[static_cast<size_t>(i)]};
  chk(st, "contour:   end of file while reading grid ");
  return s;
}

// Segment number and factor written behind a file name.
void sfilno(const std::string& name, std::string& file, int& segment, double& factor) {
  segment = 0;
  factor = 1.0;
  file = name;
  const size_t blank = name.find(' ', 4);
  if (blank == std::string::npos || blank > 68) return;
  file = name.substr(0, blank);
  std::istringstream w(vt::head(name, 76).substr(blank));
  std::string seg, fac;
  if (w >> seg) {
    int k = 0;
    if (fio::read_list(vt::head(seg, 3), k)) segment = k;
  }
  if (w >> fac) {
    double f = 1.0;
    if (fio::read_list(fac, f)) factor = f;
  }
}

// Words of the viewer setting: a quoted first word may hold blanks.
std::vector<std::string> viewer_words(const std::string& setting) {
  std::vector<std::string> words;
  std::string s = vt::trim(setting);
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) break;
    std::string w;
    if (s[i] == '"') {
      const size_t e = s.find('"', i + 1);
      w = s.substr(i + 1, e == std::string::npos ? std::string::npos : e - i - 1);
      i = e == std::string::npos ? s.size() : e + 1;
    } else {
      const size_t e = s.find(' ', i);
      w = s.substr(i, e == std::string::npos ? std::string::npos : e - i);
      i = e == std::string::npos ? s.size() : e;
    }
    if (!w.empty()) words.push_back(w);
  }
  return words;
}

// Starts the viewer with the plot path as one argument (no shell between)
// and waits for it; its status is not examined.
void start_viewer(VZernaState& st, const std::vector<std::string>& words, const std::string& path) {
  if (words.empty()) return;
  std::vector<std::string> args = words;
  args.push_back(path);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  flush_all(st);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    ::_exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void pause_for(VZernaState& st, int seconds) {
  flush_all(st);
  if (st.run.pause) st.run.pause(seconds);
}

}  // namespace

void get_dimap2d(VZernaState& st, const std::string& name) {
  lst(st, " opened  grid file : " + vt::trim(name));
  std::ifstream in(vt::trim(name));
  if (!in) errorw(st, 0, " cannot open the grid file : ", vt::trim(name));
  std::string line;
  int natom = 0;
  double x = 0.0, y = 0.0, z = 0.0;
  GridModule& g = st.gridmodule;
  bool ok = static_cast<bool>(std::getline(in, line));
  g.gridtitle = vt::head(line, 80);
  ok = ok && std::getline(in, line) && fio::read_list(line, natom, x, y, z) && natom >= 0;
  for (int i = 0; ok && i < natom; ++i) ok = static_cast<bool>(std::getline(in, line));
  int nx = 0, ny = 0, nz = 0;
  ok = ok && std::getline(in, line) && fio::read_list(line, nx, ny, nz);
  if (!ok) errorw(st, 0, " cannot read the header of the grid file : ", vt::trim(name));
  g.nnx = nx;
  g.nny = ny;
  // Sections of the file: one "-- Grid" line before each after the first.
  int sections = 1;
  while (std::getline(in, line))
    if (line.compare(0, 7, "-- Grid") == 0) ++sections;
  g.nnz = sections;
}

void contourv(VZernaState& st) {
  FileModule& fm = st.filemodule;
  ContourModule& c = st.contourmodule;
  GridModule& g = st.gridmodule;
  CalculOption& co = st.calcul_option;
  const bool interactive = !fm.inpexist;
  std::string file;
  int segment = 0;
  double factor = 1.0;
  // The name is the whole answer, blanks and all, as the file question took
  // it; only a name that is no file may carry a segment and a factor.
  const std::string whole = vt::trim(fm.gridfile);
  std::error_code ec;
  if (std::filesystem::is_regular_file(whole, ec))
    file = whole;
  else
    sfilno(whole, file, segment, factor);
  chk(st, "opening grid file: " + vt::trim(file));
  std::ifstream in(file);
  if (!in) errorw(st, 0, "GRID FILE NOT FOUND", vt::trim(file));
  if (vt::blank(co.calctyp)) {
    std::string first;
    std::getline(in, first);
    g.gridtitle = vt::head(first, 80);
    in.clear();
    in.seekg(0);
  }
  // The plot's record of its section and atoms is scratch that no one reads
  // back: kept in memory, a failed or stopped plot leaves no file behind
  // and no file of the folder is written over.
  std::ostringstream ud;
  c.dimax = 16.0;
  std::string four1, four2;
  if (vt::pad(co.calctyp, 4) == "F   ") {
    const DataModule& d = st.datamodule;
    four1 = fio::fmt("(A,I8,I9)", {d.extended_hkl ? "# reflections independant/extended_in_hemisphere "
                                                  : "# reflections independant/extended_in_Ewald_sphere",
                                   d.noall_merged, d.noall_hemisph});
    four2 = fio::fmt("(F7.2,A4,F7.2,A4)", {d.resmin, " <d<", d.resmax, " (A)"});
  }
  if (vt::trim(file) == "STOP" || segment < 0) return;
  segment = std::max(segment, 1);
  std::string bare = file;
  std::string folder;
  zlib::dirget(bare, folder);
  fm.gridfilesave = vt::trim(bare);
  ud << fio::fmt("(/,' File Name : ',A20,'  Segment No.',I2,/,'     Multiply function by : ',F6.2)",
                 {vt::trim(bare), segment, factor})
     << '\n';
  const Section s = readgrid(st, in, vt::trim(file));
  // Automatic contour levels would run to an infinite value.
  refuse_nonfinite_grid(st, c.ddd, s.nx, s.ny, 1, file, true);
  if (!std::isfinite(factor))
    errorw(st, 0, " NON-FINITE FACTOR OF THE GRID FILE : " + vt::trim(file), fio::free_line({" factor ", factor}));
  const int natom = static_cast<int>(c.names.size());
  if (interactive) {
    con(st, fio::fmt("(' Grid Section No.',I4,/,' values from grid file: ',A,/,1X,A)",
                     {s.section, vt::trim(bare), vt::trim(s.title)}));
    con_free(st, {" Number of Atoms: ", natom});
    con(st, fio::fmt("(A,2F7.3)", {" Dimension of Section X*Y (Angstrom):", s.xdim, s.ydim}));
  }
  ud << fio::free_line({" from Grid File:  Number of Atoms", natom}) << '\n';
  ud << fio::free_line({" Dimension of Section:", s.xdim, s.ydim, " AxA"}) << '\n';
  ud << "   Atom        x         y\n";
  for (int i = 0; i < natom; ++i)
    ud << fio::fmt("(3X,A5,2X,2F10.4)", {c.names[static_cast<size_t>(i)], c.xa[static_cast<size_t>(i)], c.ya[static_cast<size_t>(i)]})
       << '\n';
  const std::string spacing =
      fio::fmt("(3X,'Number of Gridpoints  NX*NY ',I5,'*',I5,/,3X,'Distance between Gridpoints   dx=',F10.5,', dy=',F10.5)",
               {s.nx, s.ny, s.xdim / std::max(s.nx - 1, 1), s.ydim / std::max(s.ny - 1, 1)});
  ud << spacing << '\n';
  chk(st, spacing);
  // Values: the last grid row becomes the first plot row.
  const size_t nx = static_cast<size_t>(s.nx), ny = static_cast<size_t>(s.ny);
  std::vector<double> dens(nx * ny);
  for (size_t j = 0; j < ny; ++j)
    for (size_t i = 0; i < nx; ++i) dens[j * nx + i] = factor * c.ddd[(ny - 1 - j) * nx + i];
  // Extremes and their positions (in-plane, A) for the header.
  g.grmin = *std::min_element(dens.begin(), dens.end());
  g.grmax = *std::max_element(dens.begin(), dens.end());
  {
    const size_t imin = static_cast<size_t>(std::min_element(c.ddd.begin(), c.ddd.end()) - c.ddd.begin());
    const size_t imax = static_cast<size_t>(std::max_element(c.ddd.begin(), c.ddd.end()) - c.ddd.begin());
    const double sx = s.xdim / std::max(s.nx - 1, 1), sy = s.ydim / std::max(s.ny - 1, 1);
    if (factor < 0.0) {
      g.xdmin = static_cast<double>(imax % nx) * sx, g.ydmin = static_cast<double>(imax / nx) * sy;
      g.xdmax = static_cast<double>(imin % nx) * sx, g.ydmax = static_cast<double>(imin / nx) * sy;
    } else {
      g.xdmin = static_cast<double>(imin % nx) * sx, g.ydmin = static_cast<double>(imin / nx) * sy;
      g.xdmax = static_cast<double>(imax % nx) * sx, g.ydmax = static_cast<double>(imax / nx) * sy;
    }
    // In the plane's own frame (origin at its first atom), as the listing
    // gives them, when the limits of the plane are known.
    if (g.plane_written) {
      const double x0 = g.uuvvww[1], y0 = -g.uuvvww[3];
      g.xdmin += x0, g.xdmax += x0;
      g.ydmin += y0, g.ydmax += y0;
    }
  }
  // Levels from the plotted section's own range (no range left by an
  // earlier map); the grid file names the kind when no map was computed.
  const std::string saved_gridfile = fm.gridfile;
  fm.gridfile = file;
  contdefault(st);
  fm.gridfile = saved_gridfile;
  // Geometry.
  const double big = std::max(s.xdim, s.ydim);
  const double scale = big > 0.0 ? c.dimax / big : 16.0;
  const double W = s.xdim * scale, H = s.ydim * scale;
  const double dx = s.xdim / std::max(s.nx - 1, 1) * scale, dy = s.ydim / std::max(s.ny - 1, 1) * scale;
  const std::string geom = fio::fmt("(/,/,3X,'Max.Dim. of Plot ',F6.1,'cm',/,3X,'Dimension  x*y ',F6.1,'cm *',F6.1,'cm')",
                                    {c.dimax, W, H});
  ud << geom << '\n';
  chk(st, geom);
  if (interactive) con(st, geom);
  // Page, title and scale bar.
  plinit(st);
  newpen(st, 1);
  plinew(st, 1.0);
  const std::string title = vt::trim(s.title);
  const size_t L = title.size();
  double base = H + 2.3;
  const size_t of = title.find("of:");
  if (of == std::string::npos) {
    if (L < 72) {
      pswrite(st, 0.0, base, title, static_cast<int>(std::max<size_t>(L, 1)), 0.3, 0.0);
    } else {
      pswrite(st, 0.0, base + 1.0, title.substr(0, 71), 71, 0.3, 0.0);
      pswrite(st, 0.0, base, title.substr(71), static_cast<int>(L - 71), 0.3, 0.0);
    }
  } else {
    const std::string upper = title.substr(0, of), lower = of + 4 < L ? title.substr(of + 4) : " ";
    pswrite(st, 0.0, base + 1.0, upper, static_cast<int>(std::max<size_t>(upper.size(), 1)), 0.3, 0.0);
    pswrite(st, 0.0, base, lower, static_cast<int>(lower.size()), 0.3, 0.0);
  }
  base -= 0.8;
  if (!four1.empty()) {
    pswrite(st, 0.5, base, four1, 70, 0.3, 0.0);
    pswrite(st, 0.5, base - 0.8, four2, 25, 0.3, 0.0);
  }
  base -= 0.8;
  pswrite(st, W / 2.0 - 0.5, base, "1A", 2, 0.5, 0.0);
  {
    const double top = base - 0.2, yb = top - 0.125;
    plot(st, W / 2.0 - scale / 2.0, yb, 3);
    plot(st, W / 2.0 + scale / 2.0, yb, 2);
    plot(st, W / 2.0 - scale / 2.0, top, 3);
    plot(st, W / 2.0 - scale / 2.0, top - 0.25, 2);
    plot(st, W / 2.0 + scale / 2.0, top, 3);
    plot(st, W / 2.0 + scale / 2.0, top - 0.25, 2);
    plot(st, 0.0, 0.0, 3);
  }
  // Contour lines. The levels are drawn slightly off the stored ones so
  // that no grid value equals a level; the stored levels stay as set.
  pscomment(st, "--- Contouring ---", 18);
  const std::string cg = vt::blank(co.calctyp) ? vt::trim(co.contgrad) : vt::trim(co.contgrad);
  PlotSection sec{s.xdim, s.ydim, s.nx, s.ny, dx, dy, scale, &c.ddd};
  if (cg == "G") {
    gradient_lines(st, sec);
  } else if (cg == "B") {
    basin_lines(st, sec);
  } else if (cg == "P") {
    st.contourmodule.plotfile << fio::free_line({"black"}) << '\n';
  } else {
    for (int k = 0; k < 3; ++k) {
      const size_t K = static_cast<size_t>(k);
      newpen(st, c.ipen[K]);
      for (int i = 0; i < std::min(c.nbcont[K], ContourModule::maxlev); ++i)
        isoval(st, c.impr[K], c.level[K][static_cast<size_t>(i)] * 1.0001, c.ds[K], c.h[K], dens, s.nx, s.ny, dx, dy);
    }
  }
  chk(st, " drawing contour");
  plot(st, 0.0, 0.0, 3);
  pscomment(st, "--- Contouring Finished ---", 27);
  chk(st, " Contouring Finished ");
  // Atoms and bonds.
  c.ipen.fill(1);
  newpen(st, 1);
  chk(st, " Mark Atom Positions on Plot ");
  std::vector<PagePoint> pos(static_cast<size_t>(natom));
  for (size_t i = 0; i < static_cast<size_t>(natom); ++i) {
    c.ya[i] = 1.0 - c.ya[i];
    pos[i] = {c.xa[i] * W, c.ya[i] * H};
  }
  const double zf = std::fabs(c.dz) > 0.001 ? c.dz : 1.0;
  std::vector<std::pair<int, int>> bonds;
  if (interactive) con(st, " Bonds between atoms & distances (Angstrom)  ");
  chk(st, " Bonds between atoms & distances (Angstrom)  ");
  std::string row;
  int inrow = 0;
  for (int i = 0; i < natom; ++i)
    for (int j = i + 1; j < natom; ++j) {
      const size_t I = static_cast<size_t>(i), J = static_cast<size_t>(j);
      const std::array<double, 3> p1{c.xa[I], c.ya[I], c.za[I] * zf}, p2{c.xa[J], c.ya[J], c.za[J] * zf};
      if (bond_select(c.names[I], c.names[J], p1, p2, s.xdim, s.ydim) != 1) continue;
      bonds.emplace_back(i + 1, j + 1);
      if (!interactive) {
        const double d = std::sqrt(std::pow((p2[0] - p1[0]) * s.xdim, 2) + std::pow((p2[1] - p1[1]) * s.ydim, 2) +
                                   std::pow(p2[2] - p1[2], 2));
        row += fio::fmt("(2X,A5,' & ',A5,F6.3,3X)", {c.names[I], c.names[J], d});
        if (++inrow == 3) {
          lst(st, row);
          row.clear();
          inrow = 0;
        }
      }
    }
  if (!row.empty()) lst(st, row);
  chk(st, "  end search of bonds ");
  plinew(st, 1.6);
  pscomment(st, " --- Bonds --- ", 15);
  bplot(st, bonds, pos, W, H);
  const double height = std::min(0.025 * c.dimax, 0.5);
  tplot(st, W, H, height, pos, c.names, c.sgn);
  plinew(st, 0.6);
  if (cg == "P") bond_paths(st, sec, pos);
  plot(st, 0.0, 0.0, 999);
  chk(st, "  end PLOTGRID ");
}

void display(VZernaState& st) {
  FileModule& fm = st.filemodule;
  if (st.gridmodule.nny == 1) {
    con(st, " grid is 1-dimensional : no postscript file generated");
    return;
  }
  fm.plotfilename = vt::trim(fm.dirfile) + vt::trim(fm.defaultplot);
  std::fstream f;
  const std::string deflt = fm.plotfilename;
  askopenfile(st, 91, f, fm.plotfilename, "---> Plot File Name ? : ", "new", true, deflt);
  std::string bare = vt::trim(fm.plotfilename), folder;
  zlib::dirget(bare, folder);
  fm.plotfilenamesave = vt::trim(bare);
  const std::string shown = vt::trim(folder) == vt::trim(fm.dirfile) ? vt::trim(bare) : vt::trim(fm.plotfilename);
  if (!fm.inpexist) con(st, fio::fmt("(A,A/)", {" PostScript File is : ", shown}));
  chk(st, "Now closing and deleting postscript file");
  flush_all(st);
  // The plotter writes the plot under the name's temporary; an older file
  // of that name stays until the new one is whole, and no plot leaves none.
  discard_output(st, f, fm.plotfilename);
  contourv(st);
  std::string answer;
  askanswer_char(st, answer, 1, "Y", true, "  Do you want to display the postscript file ? [Y]/N : ", "  Your choice : ",
                 1, {"Y", "N"});
  if (vt::trim(answer) != "Y") return;
  chk(st, "");
  chk(st, "programs usable to display postscript image:");
  chk(st, "xv         on  DEC alpha ");
  chk(st, "ghostview  on  DEC alpha ");
  chk(st, "kghostview on  linux     ");
  chk(st, "");
  chk(st, "GSview     on  PC windows ");
  chk(st, "use version 2000 GSview   release v3.6");
  chk(st, "see the GSview home page to obtain it");
  std::string viewer = fm.dispfil;
  zlib::charemoveleft(viewer);
  const std::vector<std::string> words = viewer_words(viewer);
  if (words.empty()) {
    con(st, "");
    con(st, " No program to  display PostScript  files is declared");
    con(st, "In ZernaViewer see menu:  Options -> Preferences ");
    con(st, "");
    con(st, std::string(" Display program should be declared in ") + "\"" + vt::trim(fm.zerna_fil_ini) + "\"" + "  file");
    con(st, " with command line:  FILE DISP  program.exe  ");
    pause_for(st, 10);
    return;
  }
  const std::string path = vt::trim(fm.plotfilename);
  const std::string os = zlib::get_os();
  chk(st, "operating system  : " + os);
  const std::string V = vt::trim(viewer);
  std::string shown_cmd;
  if (os == "linux" || os == "macos") {
    fm.displaycom = V + " " + path + " ";
    shown_cmd = V + " " + fm.plotfilenamesave + " ";
  } else {
    fm.displaycom = V + " \"" + path + "\"";
    shown_cmd = V + " \"" + fm.plotfilenamesave + "\"";
  }
  start_viewer(st, words, path);
  con(st, fio::fmt("(/2X,A/)", {shown_cmd}));
  lst(st, "Command used to Display PostScript file: " + vt::trim(fm.displaycom));
  if (fm.inpexist) pause_for(st, 15);
}

void plot_command(VZernaState& st) {
  FileModule& fm = st.filemodule;
  const std::string def = in_workdir(st, "grid");
  std::ifstream probe(def);
  fm.gridfile = probe ? def : "";
  probe.close();
  std::fstream f;
  askopenfile(st, 31, f, fm.gridfile, "--> Grid file name ? ", "old", !fm.gridfile.empty());
  f.close();
  plot_grid_file(st, vt::trim(fm.gridfile));
}

void plot_grid_file(VZernaState& st, const std::string& name) {
  st.filemodule.gridfile = name;
  st.gridmodule.plane_written = false;
  get_dimap2d(st, name);
  // The file says what it holds, not the map computed last; the Laplacian
  // level mode of CONT keeps its Laplacian kind.
  st.calcul_option.calctyp = st.contourmodule.contauto == "P" ? "L   " : "    ";
  display(st);
}

}  // namespace vzerna
