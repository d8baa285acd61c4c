// Van der Waals coefficient files and energies (the VDW kind of ENER): the
// file's name decides its layout and the energy form (per-species
// Buckingham CHEM blocks, per-type Lennard-Jones EPS/R0 rows, or pair rows
// for either form); the energies sum over every pair of the two
// selections under their kept operators.
#pragma once

#include <array>
#include <istream>
#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// Buckingham terms of one chemical type.
struct VdwCoefAbc {
  std::string chem;  // 4 characters
  double disp_a = 0.0, rep_b = 0.0, rep_c = 0.0;
};

// EPS/R0 rows and pair rows, in file order.
struct VdwTables {
  static constexpr int kMaxChem = 50, kMaxPairs = 100;
  std::vector<std::string> chem_vdw;
  std::vector<double> eps_vdw, r0_vdw;
  std::vector<std::array<std::string, 2>> chemij_vdw;
  std::vector<double> disp_aij, repu_bij, repu_cij;
};

// Which form a file name (directory part ignored, any case) selects.
enum class VdwForm { none, buck_species, lj_er, buck_pairs, lj_pairs };
VdwForm vdw_form_of(const std::string& path);

// The CHEM block of type chem; a missing or incomplete block is fatal.
VdwCoefAbc read_vdwcoef(VZernaState& st, const std::string& chem, std::istream& in, const std::string& name);
// EPS/R0 rows; more than 50 refuse the file.
void read_vdw_coef_er(VZernaState& st, VdwTables& t, std::istream& in, const std::string& name);
// Pair rows with A B (ncoef 2) or A B C (ncoef 3); more than 100 refuse the file.
void read_vdw_coef_ij(VZernaState& st, int ncoef, VdwTables& t, std::istream& in, const std::string& name);

// The chemical type of an atom for the typed forms: H becomes Hn, Ho or Hc
// and C becomes C4 or C3 from the bonds of the molecule.
std::string vdw_chem_type(const Molecule& mol, int atom0);
// The bonds of the molecule (counts per atom, by neighbour element).
void bonds_create(VZernaState& st, Molecule& mol);

// The forms.
void vdw_energy_er(VZernaState& st, std::istream& in, const std::string& name, Molecule& mol);
void vdw_energy_abcij(VZernaState& st, std::istream& in, const std::string& name, const std::string& kind,
                      Molecule& mol);

}  // namespace vzerna
