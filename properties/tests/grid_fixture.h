// Models and helpers of the grid and density tests: a parameter file read
// into a fresh batch session, kept operators without the symmetry
// question, and a grid filled with a known function.
#pragma once

#include <string>

#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
#include "vz_test_support.h"

namespace vzerna::vztest {

inline std::string atom_block(int n, const std::string& name, int nres, const std::string& xyz, const std::string& chem,
                              const std::string& axes, const std::string& pops = "4.0 0.0",
                              const std::string& u = "UISO 0.02") {
  return "ATOM " + std::to_string(n) + " " + name + " RES " + std::to_string(nres) + " " + xyz + " 1.0 1 " + chem +
         "\n" + axes + "\n" + u + "\n" + pops + "\n";
}

// A monoclinic cell (beta = 100) in P 1 21 1 with three atoms away from
// the cell origin.
inline std::string monoclinic_model() {
  return "CELL 8.0 9.0 10.0 90.0 100.0 90.0 0.71073\nSYMM 2 P\n X,Y,Z\n -X,Y+1/2,-Z\nKAPPA 1\n 1.0 1.0\n"
         "DUMMY 1\nDUMY 0.55 0.45 0.62 DQ1\nATOMS 3\n" +
         atom_block(1, "C1", 1, "0.50 0.40 0.60", "C", "ZX C2 C3 MON K1") +
         atom_block(2, "C2", 1, "0.62 0.42 0.58", "C", "ZX C1 C3 MON K1") +
         atom_block(3, "O1", 1, "0.48 0.52 0.66", "O", "ZX C1 C2 MON K1", "6.0 0.0");
}

inline const Molecule& load_model(Session& s, const std::string& text, const std::string& name = "m.par") {
  s.dir().write(name, text);
  s.st().filemodule.paramfil = "%" + s.dir().file(name);
  readpar(s.st(), false);
  return s.st().params.dens_molecul;
}

// Keeps the given ORTEP codes without asking.
inline void keep_codes(Session& s, const std::string& codes) { sym_to_keep_defined(s.st(), codes); }

// Fills the current grid with f(i, j, k) (0-based indices).
template <class F>
void fill_grid(VZernaState& st, int nx, int ny, int nz, F f) {
  GridModule& g = st.gridmodule;
  g.nnx = nx;
  g.nny = ny;
  g.nnz = nz;
  g.allocate(st, nx, ny, nz, "test");
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) g.at(i, j, k) = f(i, j, k);
}

}  // namespace vzerna::vztest
