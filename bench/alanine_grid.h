// A model of isolated L-alanine molecules (Cartesian, A) copied onto a
// grid 8 A apart, for the benchmarks of the per-atom kernels.
#pragma once

#include <sstream>
#include <string>

namespace benchdata {

// Builds the text of a parameter model by repeating one table of Cartesian atoms over a grid,
// turning each position into a fraction of a cell that grows with the grid.
const struct {
  const char* name;
  const char* chem;
  double x, y, z;
} kAlanine[] = {{"O1", "O", 4.310, 1.026, 3.617}, {"O2", "O", 2.614, 2.257, 4.411}, {"N1", "N", 3.837, 1.685, 1.059},
                {"H1", "H", 4.138, 0.796, 1.095},  {"H2", "H", 4.557, 2.241, 1.165}, {"H3", "H", 3.432, 1.789, 0.093},
                {"C1", "C", 2.764, 1.974, 2.056},  {"H4", "H", 2.510, 2.941, 1.990}, {"C2", "C", 1.541, 1.112, 1.757},
                {"H5", "H", 1.196, 1.334, 0.881},  {"H6", "H", 0.853, 1.319, 2.451}, {"H7", "H", 1.788, 0.119, 1.790},
                {"C3", "C", 3.284, 1.726, 3.476}};

inline std::string alanine_grid(int nx, int ny, int nz) {
  std::ostringstream s;
  // The 13 is the row count of kAlanine and must change with it, or the ATOMS count will disagree
  // with the records written.
  s << "CELL " << 8.0 * nx << " " << 8.0 * ny << " " << 8.0 * nz << " 90.0 90.0 90.0 0.71073\n"
    << "SYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS " << 13 * nx * ny * nz << "\n";
  // Atom numbers run on across molecules: in a 2 x 1 x 1 grid the second molecule holds atoms 14
  // to 26, residue 2.
  int n = 0, res = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        ++res;
        // With nx = 2 and i = 1, O1 gets x = (4.310 + 8) / 16, about 0.769.
        for (const auto& a : kAlanine)
          s << "ATOM " << ++n << " " << a.name << " ALA " << res << " " << (a.x + 8.0 * i) / (8.0 * nx) << " "
            << (a.y + 8.0 * j) / (8.0 * ny) << " " << (a.z + 8.0 * k) / (8.0 * nz) << " 1.0 1 " << a.chem
            << "\nZX C1 C2 MON K1\nUISO 0.02\n4.0 0.0\n";
      }
  s << "STOP\n";
  return s.str();
}

}  // namespace benchdata
