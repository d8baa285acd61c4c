// The plane grid file read by the viewer's contour plotter: per plane a
// title, the plane's extent, the entries drawn on it (positions as
// fractions of the plane), the point counts and the values.
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Writes the finished grid as text, one block per plane: title, extent and entry count, entries,
// point counts, values. writegrid2d drives this; plane_title picks the heading from the
// calculation type, and fraction rescales entry positions to the plane. Limits, interval, labels
// and positions come from the grid module and must be set beforehand. Writing uses the grid up:
// the values, the positions and most of the label arrays are emptied at the end.
std::string potential_text(const std::string& pottype) {
  static const std::pair<const char*, const char*> kTexts[] = {
      {"TOT", "Total Electron Density  "},       {"NEU", "Neutral & spherical atoms  "},
      {"SPH", "Spherical charged atoms  "},      {"DEF", "Deformation  "},
      {"DFS", "Spherical Deformation  "},        {"DPS", "Spherical Deformation + Dipoles "},
      {"DFV", "Sperical Pval Deformation  "},    {"MUL", "Multipoles only  "},
      {"P00", "Selected multipoles only  "},     {"DIP", "Selected multipoles only  "},
      {"QUA", "Selected multipoles only  "},     {"OCT", "Selected multipoles only  "},
      {"HEX", "Selected multipoles only  "},     {"32P", "Selected multipoles only  "},
      {"64P", "Selected multipoles only  "},     {"VAL", "Valence electrons only  "},
      {"COR", "Core electrons of atoms  "},      {"NVA", "Spherical Neutral Valence electrons only  "},
      {"NUC", "Atoms nuclei  "},                 {"C+N", "Core electrons and Nuclei  "},
      {"CRY", "Crystal potential  "}};
  const std::string p = vt::trim(pottype);
  for (const auto& t : kTexts)
    if (p == t.first) return t.second;
  // An unknown potential type gives 80 blanks, which disappear when the title is trimmed for
  // output.
  return std::string(80, ' ');
}

// The first matching case wins, so the nuclear and potential variants must stay ahead of the
// general one for the same type. A calculation type with no case gives an empty title.
std::string plane_title(const VZernaState& st) {
  const CalculOption& co = st.calcul_option;
  const FileModule& fm = st.filemodule;
  const std::string c = vt::pad(co.calctyp, 4);
  const std::string P = vt::trim(fm.paramfilsav), R = vt::trim(fm.datafilesave);
  const std::string dt = vt::pad(co.denstype, 4);
  const bool nuclear = st.datamodule.nuclear;
  std::string t;
  if (c == "W   ")
    t = "-- distance to Atoms / van der Waals radii";
  else if (c == "M   ")
    t = "-- Mask around van der Waals surface --";
  else if (c == "D   ")
    t = "-- " + dt + " Static Density of: " + P;
  else if (c == "G   " && vt::trim(dt) == "STA")
    t = "-- Gradient Norm of Electron Density 10e/A4 of: " + P;
  else if (c == "G   " && vt::trim(dt) == "ELE")
    t = "-- Gradient Norm of Electrostatic Potential 10e/A2 of: " + P;  // of e/A, not of a density
  else if (c == "G   " && vt::trim(dt) == "FOU" && nuclear)
    t = "-- Gradient Norm of Fourier Nuclear Density, 10fm/A4, " + R + " of: " + P;
  else if (c == "G   " && vt::trim(dt) == "FOU")
    t = "-- Gradient Norm of Fourier Density, 10e/A4, " + R + " of: " + P;
  else if (c == "L   ")
    t = "-- Laplacian of Total Electron Density e/A5 of: " + P;
  else if (c == "LMIN")
    t = "minimal eigenvalue of Hessian Electron Density e/A5 of: " + P;
  else if (c == "LMAX")
    t = "maximal eigenvalue of Hessian Electron Density e/A5 of: " + P;
  else if (c == "LMED")
    t = "middle eigenvalue of Hessian Electron Density e/A5 of: " + P;
  else if (c == "NCI ")
    t = "NCI Non Covalent Interactions  grad_norm/rho**1.5 of  " + P;
  else if (c == "V   ")
    t = " -- Electrostatic Potential of: " + P + "- " + potential_text(co.pottype);
  else if (c == "F   " && nuclear)
    t = "-- Fourier Nuclear Density fm/A3: " + R + " of: " + P;
  else if (c == "F   " && st.datamodule.potential)
    t = " -- Electrostatic Potential of: " + R + " of: " + P;
  else if (c == "F   ")
    t = "-- Fourier Density e/A3: " + R + " of: " + P;
  else if (c == "E   ")
    t = "-- Electrostatic Energy Density (-rho V) of: " + P + "- " + potential_text(co.pottype);
  // Long file names are cut here: the title keeps its first 80 characters.
  return vt::head(t, 80);
}

// A plane coordinate as a fraction of the plane's extent; a plane of no
// extent (equal limits) puts every entry at its origin.
double fraction(double x, double dim, double offset) {
  // The limit also catches the 1.0e-7 extent limitgrid2d gives a section with equal Y limits.
  if (std::fabs(dim) < 1.0e-5) return 0.0;
  // The offset is minus the lower limit. For X from -2 to 3, x = 0.5 gives 0.5 / 5 + 2 / 5 = 0.5,
  // the middle of the plane.
  return x / dim + offset / dim;
}

}  // namespace

void writegrid2d(VZernaState& st) {
  FileModule& fm = st.filemodule;
  GridModule& g = st.gridmodule;
  chk(st, "writegrid2d");
  fm.gridfile = vt::trim(fm.dirfile) + vt::trim(fm.defaultg2d);
  chooseoutputfile(st);
  // The check runs before the first line goes out, and after the file is chosen because it takes
  // the file name.
  refuse_nonfinite_grid(st, g.gridvalue, g.nnx, g.nny, g.nnz, fm.gridfile);
  std::ostream& out = g.unit31;
  chk_free(st, {"calctyp ", st.calcul_option.calctyp});
  g.gridtitle = plane_title(st);
  const auto& u = g.uuvvww;
  // The extent the points span: an interval that does not divide the
  // asked limits ends the grid short of Xmax (or beyond it), and a reader
  // spreads the nodes evenly over dimX.
  const double dimX = g.nnx > 1 ? (g.nnx - 1) * g.dpuv : u[4] - u[1];
  // Four rows at 0.3 A span 0.9 A, even if 1.0 A was asked for. With one row the product would be
  // 0, so the asked limits are used.
  const double dimY = g.nny > 1 ? (g.nny - 1) * g.dpuv : u[3] - u[0];
  std::string line;
  for (int k = 1; k <= g.nnz; ++k) {
    const double z = (k - 1) * g.duz + u[2];
    // The first plane has no such separator; it opens directly with its title.
    if (k > 1) out << fio::fmt("(A8,I3)", {"-- Grid ", k}) << '\n';
    out << fio::fmt("(2A,F9.5)", {vt::trim(g.gridtitle), "  ; Z = ", z}) << '\n';
    // The entries of this plane.
    std::vector<int> shown;
    // The same depth allowance atom_show added to the Z limits when it selected the entries.
    const double reach = g.margin + g.marg;
    for (int i = 0; i < g.nbatomgrid; ++i) {
      const double Z = g.atomgrid[static_cast<size_t>(i)][2];
      // A single plane lists all stored entries, since atom_show has already limited their depth.
      // In a stack each plane takes those within reach of its own elevation, so one atom can
      // appear under several neighbouring planes.
      if (g.nnz == 1 || (Z >= z - reach && Z <= z + reach)) shown.push_back(i);
    }
    // The third number changes meaning: the Z extent for a single plane, the elevation of this
    // plane in a stack.
    const double dimZ = g.nnz == 1 ? u[5] - u[2] : z;
    // The count precedes the entries in the file, which is why shown is collected in a pass of its
    // own.
    out << fio::fmt("(I5,3F10.4,A)", {static_cast<int>(shown.size()), dimX, dimY, dimZ,
                                      "   !  #atoms  dimX dimY dimZ (Angstrom)"})
        << '\n';
    // The column legend goes out with the first entry at most; each branch then replaces it with
    // blanks of the same width.
    std::string comment = vt::pad(" X/dimX Y/dimY Z ", 20);
    for (size_t q = 0; q < shown.size(); ++q) {
      const int i = shown[q];
      const Vec3& p = g.atomgrid[static_cast<size_t>(i)];
      const std::string label = vt::pad(g.lab1[static_cast<size_t>(i)], 5);
      if (g.nnz == 1)
        lst(st, fio::fmt("(2A,3F12.4,A)", {"ATOM xyz in grid  ", label, p[0], p[1], p[2], " ! X/dimX  Y/dimY  Z"}));
      else
        lst(st, fio::fmt("(2A,3F12.4)", {" ATOM xyz in grid  ", label, p[0], p[1], p[2]}));
      const double fx = fraction(p[0], dimX, -u[1]);
      // u[3] is minus Ymin, so it is already the offset needed. For Y from -1 to 4, y = 1.5 gives
      // (1.5 + 1) / 5 = 0.5.
      const double fy = fraction(p[1], dimY, u[3]);
      const std::string head = fio::fmt("(1X,A5,3F12.4)", {label, fx, fy, p[2]});
      // Critical points are recognised by a label starting with lower-case "cp", and carry their
      // sign where atoms carry a running number.
      if (vt::head(vt::ltrim(label), 2) == "cp") {
        int sg = static_cast<size_t>(i) < g.crit_sgn.size() ? g.crit_sgn[static_cast<size_t>(i)] : 0;
        // 0 means no sign was recorded for the point; it is written as -1.
        if (sg == 0) sg = -1;
        line = head + fio::fmt_i(sg, 6);
        out << line << '\n';
        chk(st, line);
        comment = std::string(20, ' ');
        continue;
      }
      if (g.nnz == 1) {
        const char c0 = vt::ltrim(label).empty() ? ' ' : vt::ltrim(label)[0];
        const bool dummy = c0 == 'D' || c0 == 'd';
        // The number is the place in this plane's list, counted from 1 and including critical
        // points, not the atom number of the model.
        line = head + fio::fmt_i(static_cast<long long>(q + 1), 6) + "   " + (dummy ? "  dummy " : "  Atom ") + comment;
        out << line << '\n';
        chk(st, head);
      } else {
        out << head << '\n';
        chk(st, head);
      }
      comment = std::string(20, ' ');
    }
    out << fio::fmt("(3I5,A)", {g.nnx, g.nny, g.nnz, "   ! NX  NY  NZ "}) << '\n';
    const bool single = g.nnz == 1 && g.nny == 1;
    // X runs fastest and each row starts on a new line. The grid is indexed from 0, hence k - 1
    // for the plane.
    for (int j = 0; j < g.nny; ++j) {
      line.clear();
      for (int i = 0; i < g.nnx; ++i) {
        fio::append_e(line, g.at(i, j, k - 1), 14, 6);
        // Five values to a line, with a break at the end of the row: 7 columns give lines of 5 and
        // 2. When the row length is a multiple of 5 both conditions meet on the last value and
        // still add one break. A lone row on a lone plane is written one value to a line.
        if (single || i % 5 == 4 || i + 1 == g.nnx) line += '\n';
      }
      out << line;
    }
    out << fio::fmt("(A,I3,A,F9.5)", {"--End of Section #", k, "  ; Z = ", z}) << '\n';
  }
  // Swapping with an empty vector gives the memory back, which clear() need not do. The grid has
  // to be computed again before another write.
  std::vector<double>().swap(g.gridvalue);
  g.atomgrid.clear();
  g.lab1.clear();
  g.lab2.clear();
  g.lab3.clear();
  g.crit_sgn.clear();
  close_grid_file(st);
  // Set only after the file is closed, so the flag stands for a completed write.
  g.plane_written = true;
  chk(st, " done subroutine WRITGRID2D ");
}

}  // namespace vzerna
