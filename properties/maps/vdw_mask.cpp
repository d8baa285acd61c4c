// The SVDW and MASK commands: the grid dialogue and contributing atoms, the
// mask dialogue, the distance of every grid point to the van der Waals
// surface or the nuclei (or the nearest atom's atomic number), bands turned
// into 0/1 masks, and the output by grid kind; "zatomic.grd" holds the
// nearest atom's atomic number per point.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/fourier_maps.h"
#include "properties/grids/grids.h"
#include "properties/maps/contour.h"
#include "properties/maps/vdw_mask.h"
#include "properties/model/library.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Fills the current grid with one value per point, taken in most modes from the nearest
// contributing atom, and hands it to the output routine for the grid kind. pro_vdw_surf sets the
// order: prepar_vdwr prepares the contributing atoms, then charj2_vdwr asks for mode and band,
// calls dist_vdwr point by point and reworks gridvalue in place. Two arrays laid out like
// gridvalue carry the atomic number and the 1-based contributor position, 0 where no atom was
// found. Masks stay negative while they are worked on; the last loop of charj2_vdwr turns them
// positive.
void dist_vdwr(const VdwNeighbours& cells, const std::vector<int>& z, const std::vector<double>& radius,
               const Vec3& point, const std::string& type, double& value, int& zat, int& index) {
  const char t = type.empty() ? 'D' : type[0];
  double v[3] = {0, 0, 0};
  int i[3] = {0, 0, 0};
  const int found = cells.nearest(point, t == 'S' ? 3 : 1, v, i);
  // With no atom found the value 0 looks like a point on the surface; only index 0 tells the two
  // apart.
  if (found == 0) {
    value = 0.0;
    zat = 0;
    index = 0;
    return;
  }
  value = v[0];
  index = i[0] + 1;
  zat = z[static_cast<size_t>(i[0])];
  if (t == 'S') {
    // The second and third nearest atoms pull the surface out where they
    // come within 0.3 of the nearest one (10 when there is none).
    const double o = found > 1 ? std::min(v[1], 10.0) : 10.0;
    // With values 0.1 and 0.2, tt is -0.2 and the value drops to 0.1 - 0.04 = 0.06. The third atom
    // is then compared with this lowered value, not with 0.1.
    const double tt = o - value - 0.3;
    if (tt < 0.0) {
      value -= tt * tt;
      const double u = found > 2 ? std::min(v[2], 10.0) : 10.0;
      const double t2 = u - value - 0.3;
      if (t2 < 0.0) value -= t2 * t2;
    }
    // The S mode ranks atoms by d/R - 1, so the nearest atom's radius turns the result back into a
    // length: 0.06 with radius 1.5 gives 0.09.
    value *= radius[static_cast<size_t>(i[0])];
  }
  if (t == 'Z') value = zat;
}

// Must run before charj2_vdwr, which reads contrib_dens and natdens through contrib_elements.
void prepar_vdwr(VZernaState& st) {
  chk(st, "start prepar_vdwr.f");
  prepar_sym(st, "SVDW");
  prepargrid(st);
  SymmModule& sm = st.symmmodule;
  Molecule& mol = st.params.dens_molecul;
  AtomContribModule& ac = st.atom_contrib;
  const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
  symopatome2(st, sm.keep, mol, ac.contrib_dens, ac.natdens, "CONTRIB", sm.kwdsym, sm.keep.nsym * mol.natm,
              mol.maskatom, frame);
  chk(st, "done prepar_vdwr.f");
}

namespace {

// Atomic numbers and radii of the contributing atoms; entries without a
// tabulated van der Waals radius take no part.
void contrib_elements(VZernaState& st, std::vector<Vec3>& pos, std::vector<double>& radius, std::vector<int>& z,
                      std::vector<int>& entry) {
  const Molecule& mol = st.params.dens_molecul;
  const ContribList& list = st.atom_contrib.contrib_dens;
  // natdens is the count in use; the list itself may be longer, so both limits apply.
  for (size_t e = 0; e < list.size() && static_cast<int>(e) < st.atom_contrib.natdens; ++e) {
    const int n = list[e].id_nato;
    if (n < 1 || n > mol.natm) continue;
    const int za = zlib::zatomic(vt::pad(mol.atom[static_cast<size_t>(n - 1)].chemat, 4));
    // The range test guards the table lookup: an atomic number outside 1..nchem gets radius 0 and
    // is left out below.
    const double r = za >= 1 && za <= zlib::MendelModule::nchem ? zlib::mendelmodule.vdw_radii[static_cast<size_t>(za)] : 0.0;
    if (r <= 0.0) {
      prt(st, " no van der Waals radius for " + vt::trim(mol.atom[static_cast<size_t>(n - 1)].atom) + ": atom left out");
      continue;
    }
    pos.push_back(list[e].atomuv);
    radius.push_back(r);
    z.push_back(za);
    // Left-out atoms shift the positions in pos, so entry keeps the 1-based place in the
    // contributor list. If the second contributor is dropped, the third sits at position 1 of pos
    // with entry 3.
    entry.push_back(static_cast<int>(e) + 1);
  }
}

}  // namespace

void charj2_vdwr(VZernaState& st) {
  GridModule& g = st.gridmodule;
  chk(st, "start charj2_vdwr.f");
  std::fill(g.gridvalue.begin(), g.gridvalue.end(), 0.0);
  const size_t np = g.points();
  std::vector<int> zgrid(np, 0), igrid(np, 0);
  con_free(st, {"Do you want to compute a mask using: "});
  con_free(st, {"X=D : Distance to van der Waals surface "});
  con_free(st, {"X=R : Distance to van der Waals surface / vdW_Radius"});
  con_free(st, {"X=N : Distance to atom Nuclei "});
  std::string type;
  askanswer_char(st, type, 2, "D", true, " Your choice [D] R N ? ", "  Operation : ", 2,
                 {"D ", "R ", "N ", "S ", "DZ", "RZ", "Z ", "SZ", "DM", "RM", "NM", "SM", "E ", "EM", "H ", "O "});
  // Padding to two characters lets the code below read type[1] and compare with "H " and "O ".
  type = vt::pad(type, 2);
  st.calcul_option.vdwtype = type;
  for (const char* l : {"To define a 0/1 Mask of chosen width  around the van der Waals surface", "enter 2 numbers  ",
                        "example: 0. 1.  corresponds to volume outside  of molecule van der Waals surface, with  0 < X < 1 ",
                        "", " 1. 2.  corresponds to volume outside of molecule 1<X<2",
                        "-2. 0.  corresponds to the molecule interior     -2<X<0", "", "exception :",
                        " 0  0 answer:  the X value is stored in the grid "})
    con_free(st, {l});
  std::vector<double> band;
  askanswer_real(st, 2, band, "(2F6.2)", {0.0, 1.0}, " R1  R2  [ 0.  1.  ]     : ", " R1  R2  =  ");
  lst(st, fio::fmt("(A,2F9.2)", {"cut-offs around van der Waals surface:", band[0], band[1]}));
  con_free(st, {"mask type: ", type});
  // This mode leaves before the band, the atomic number file and the final sign change, so the
  // band just entered has no effect on the grid here.
  if (type[0] == 'E') {
    std::vector<int> flags(np, 0);
    surf_molenv(st, flags);
    return;
  }
  // The frame and steps of this command's grid, for every mode (the model
  // surfaces of H and O use the steps too).
  double u0 = 0.0, v0 = 0.0;
  matricedimopt(st, u0, v0);
  if (type != "H " && type != "O ") {
    std::vector<Vec3> pos;
    std::vector<double> radius;
    std::vector<int> z, entry;
    contrib_elements(st, pos, radius, z, entry);
    // The mode decides which atom counts as nearest. For radii 1.2 and 1.5 at distances 1.8 and
    // 2.2, D compares 0.6 with 0.7 and picks the first, while R compares 0.5 with 0.467 and picks
    // the second.
    const VdwNeighbours cells(pos, radius, type[0]);
    const Mat3 M = st.atoplan.matrpass;
    for (int k = 0; k < g.nnz; ++k) {
      loopnnz(st, k + 1);
      const double w = g.uuvvww[2] + k * g.duz;
      for (int i = 0; i < g.nnx; ++i)
        for (int j = 0; j < g.nny; ++j) {
          double v = 0.0;
          int za = 0, at = 0;
          dist_vdwr(cells, z, radius, mat_vec(M, {u0 + i * g.dux, v0 + j * g.duy, w}), type, v, za, at);
          // First index fastest: with nnx 10 and nny 20, point (3, 2, 1) goes to 3 + 10 * (2 + 20
          // * 1) = 223. The casts come before the products so that large grids do not overflow
          // int.
          const size_t p = static_cast<size_t>(i) + static_cast<size_t>(g.nnx) * (static_cast<size_t>(j) + static_cast<size_t>(g.nny) * static_cast<size_t>(k));
          g.gridvalue[p] = v;
          zgrid[p] = za;
          igrid[p] = at > 0 ? entry[static_cast<size_t>(at - 1)] : 0;
        }
    }
  }
  // Near-zero limits count as the "0 0" answer: 0 and 0.03 give 0.0009, so the values stay
  // unmasked.
  const bool banded = band[0] * band[0] + band[1] * band[1] > 0.001;
  if (banded) {
    st.calcul_option.calctyp = "M   ";
    const double lo = std::min(band[0], band[1]), hi = std::max(band[0], band[1]);
    // Both limits belong to the band, and they may be entered in either order.
    for (double& v : g.gridvalue) v = (v > hi || v < lo) ? 0.0 : -1.0;
  }
  if (type[1] == 'Z' || type[1] == 'M') {
    // A point nearest to a carbon becomes 6 * -1 = -6 inside the band and 0 outside; without a
    // band every point takes minus its atomic number.
    for (size_t p = 0; p < np; ++p) g.gridvalue[p] = banded ? zgrid[p] * g.gridvalue[p] : -zgrid[p];
    // The file gets zgrid itself, so its atomic numbers are not cut by the band.
    write_grid_xp_int(st, g.nnx, g.nny, g.nnz, zgrid);
  }
  if (type[1] == 'M') {
    bonds_create(st);
    std::vector<double> f;
    askanswer_real(st, 1, f, "(F9.4)", {1.0}, "scale factor ? [1.0] :", " Your choice: ");
    st.magnat.scale_mol = f[0];
    surf_flat_h(st, zgrid, igrid);
    surf_flat_o(st, zgrid, igrid);
    surf_empty(st, g.nnx, g.nny, g.nnz, g.gridvalue);
  } else if (type[0] == 'Z') {
    // Replaces whatever the band step left, so the plain Z mode ignores the limits.
    for (size_t p = 0; p < np; ++p) g.gridvalue[p] = -zgrid[p];
  } else if (type[0] == 'H') {
    surf_custom_h(st);
  } else if (type[0] == 'O') {
    surf_custom_o(st);
  }
  // Subtracting from 0.0 keeps empty points at +0.0, where a plain minus would give -0.0.
  for (double& v : g.gridvalue) v = 0.0 - v;
  chk(st, " end charj2_vdwr ");
}

// values must hold at least nx * ny * nz numbers, x fastest, then y, then z.
void write_grid_xp_int(VZernaState& st, int nx, int ny, int nz, const std::vector<int>& values) {
  chk_free(st, {"start write_grid_xp_int.f"});
  const std::string name = in_workdir(st, "zatomic.grd");
  con(st, fio::fmt("(/2A)", {" writing grid file: ", name}));
  std::ofstream out;
  if (!open_output(st, out, name)) errorw(st, 0, " cannot open the grid file : ", name, output_refusal(st));
  out << fio::fmt("(3A)", {"REMARK ", "Z atomic number of closest atoms:", " integer"}) << "\n";
  out << fio::fmt("(2A)", {"REMARK ", "  Map written by VZerna ---- " + zlib::printdatim()}) << "\n";
  out << fio::fmt("(3I5)", {nx, ny, nz}) << "\n";
  out << "ZYX\n";
  const size_t plane = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  std::string line;
  for (int k = 0; k < nz; ++k) {
    out << fio::free_line({k}) << "\n";
    line.clear();
    for (size_t p = 0; p < plane; ++p) {
      fio::append_i(line, values[static_cast<size_t>(k) * plane + p], 3);
      // Six numbers to a line, and the end of a section also closes a line: a plane of 8 points
      // gives lines of 6 and 2.
      if ((p + 1) % 6 == 0 || p + 1 == plane) {
        out << line << "\n";
        line.clear();
      }
    }
  }
  out << fio::fmt("(I8)", {-9999}) << "\n\n";
  keep_output(st, out, name);
  chk_free(st, {"done write_grid_xp_int.f"});
}

void pro_vdw_surf(VZernaState& st) {
  CalculOption& co = st.calcul_option;
  // Set before charj2_vdwr, which changes it to "M   " when a band is applied; setting it later
  // would lose that.
  co.calctyp = "W   ";
  co.cal_typ_prop = "M";
  set_library(st);
  prepar_vdwr(st);
  charj2_vdwr(st);
  // A grid mode other than these three writes no map here, though the grid stays filled in the
  // state.
  const std::string k = vt::pad(co.grdmode, 2);
  if (k == "PL") {
    plane_map_output(st);
  } else if (k == "XP") {
    gridxp(st);
  } else if (k == "CU") {
    gridcube(st);
  }
}

}  // namespace vzerna
