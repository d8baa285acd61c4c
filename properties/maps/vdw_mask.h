// The SVDW and MASK commands: distances to the van der Waals surface or to
// the nuclei on the current grid, bands of them as 0/1 masks, the nearest
// atom's atomic number, and the envelope pieces that reshape the field
// (flattened oxygen and hydrogen surfaces, hollowed interior, molecular
// envelope, model surfaces of one hydrogen or one oxygen).
#pragma once

#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// `magnat_module`: shape constants of the envelope pieces.
struct MagnatModule {
  double scale_mol = 0.7;
  double flat_ho = 0.5, flat_hn = 0.4, flat_o = 0.5, flat_n = 0.5;
  double rad_cyl_o = 0.4, rad_cyl_n = 0.4, rad_cyl_h = 0.4;
  double depf_cyl_o = 0.6, depf_cyl_n = 0.6, depf_cyl_h = 0.6;
  double margin_cyl_rad = static_cast<double>(0.05f);
  double rpol = 0.0, flat_h = 0.0;
  // Axes of the last oxygen point flattened (kept from point to point).
  Vec3 axis_e{}, axis_a{};
};

// Nearest atoms of a point by the value of a mask mode: 'D' d - R, 'R' (and
// 'S', 'Z') d/R - 1, anything else d. Atoms are binned in cubic cells so
// that a point visits only the cells that can still hold a smaller value;
// ties go to the first atom in list order.
class VdwNeighbours {
 public:
  VdwNeighbours(const std::vector<Vec3>& pos, const std::vector<double>& radius, char mode);
  // The k (1..3) smallest values with their list positions (0-based), in
  // increasing order; returns how many were found.
  int nearest(const Vec3& p, int k, double* value, int* index) const;
  double value_of(int atom, const Vec3& p) const;

 private:
  double bound(double distance) const;
  std::vector<Vec3> pos_;
  std::vector<double> r_;
  char mode_;
  double rmax_ = 0.0, h_ = 1.0;
  Vec3 lo_{};
  std::array<int, 3> n_{};
  std::vector<int> start_, atoms_;  // cell c holds atoms_[start_[c] .. start_[c+1])
};

// Value of one point (the smallest over the contributing atoms) with the
// nearest atom's atomic number and list position (1-based).
void dist_vdwr(const VdwNeighbours& cells, const std::vector<int>& z, const std::vector<double>& radius,
               const Vec3& point, const std::string& type, double& value, int& zat, int& index);

void pro_vdw_surf(VZernaState& st);
void prepar_vdwr(VZernaState& st);
void charj2_vdwr(VZernaState& st);
// "zatomic.grd": an integer grid in the XPLOR layout.
void write_grid_xp_int(VZernaState& st, int nx, int ny, int nz, const std::vector<int>& values);

// ---- envelope pieces (grids of nnx x nny x nnz, first index fastest) -----------
void bonds_create(VZernaState& st);
void surf_flat_h(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid);
void surf_flat_o(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid);
void surf_cyl_bottom_h(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid);
void surf_cyl_h(VZernaState& st, const std::vector<int>& zgrid, const std::vector<int>& igrid);
void surf_empty(VZernaState& st, int nx, int ny, int nz, std::vector<double>& values);
void surf_custom_h(VZernaState& st);
void surf_custom_o(VZernaState& st);
void dist_vdwr_hydrogen(VZernaState& st, std::vector<int>& hgrid);
void surf_molenv(VZernaState& st, std::vector<int>& flags);

}  // namespace vzerna
