// Interaction energies between two atom selections of the model (the ENER
// command): the energy-kind menu, the density and potential selections
// with their kept operators, and the point-charge energy.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "properties/model/contrib.h"
#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// Sums of a pairwise energy between the two selections.
struct PairEnergy {
  int n1 = 0, n2 = 0;  // atoms in the density and potential selections
  long long skipped = 0;  // pairs that are one atom under one operator
  double e2a = 0.0;    // e^2/A
};

void proenergy(VZernaState& st);
void menu_energy(VZernaState& st);
// kind "ENE" both selections, "DEN" or "POT" one of them.
void sele_energy(VZernaState& st, const std::string& kind);
PairEnergy point_energy(VZernaState& st, const Molecule& mol);

// Every pair of the two selections under their kept operators: atom j of
// the density selection (atom order; first_atom may count or refuse it),
// atom k of the potential selection (pair_ok may refuse the pair), then
// operator s1 and operator s2; term gets the distance (A) and the weight
// occ(j) occ(k) / (amu(j) amu(k)). An atom in both selections under one
// operator is no pair: counted in skipped, left out. A pair of atoms of
// two disorder parts that never coexist (by part alone, under any two
// operators, as the bonds of the contributing atoms are cut) is summed
// all the same and counted in apart; apart_pair tells term it is one.
struct PairWalk {
  int n1 = 0, n2 = 0;
  long long skipped = 0;
  long long apart = 0;
  bool apart_pair = false;
  double last_r = 0.0;
};
// The warning lines of the pairs skipped and of the pairs of alternative
// sites with their share (summed in unit) of the energy.
void report_pairs(const PairWalk& pw, double share, const std::string& unit,
                  const std::function<void(const std::string&)>& out);
void walk_pairs(VZernaState& st, const Molecule& mol, PairWalk& pw, const std::function<bool(int j)>& first_atom,
                const std::function<bool(int j, int k)>& pair_ok,
                const std::function<void(int j, int k, double r, double w)>& term);
// Every pair, counting the density atoms in n1 and the potential atoms
// met with the first density atom in n2.
void walk_all_pairs(VZernaState& st, const Molecule& mol, PairWalk& pw,
                    const std::function<void(int j, int k, double r, double w)>& term);

// Charge moments of one contributing copy (charge density: nuclei positive,
// electrons negative) in the frame of its position: e, e A, and the full
// symmetric traceless quadrupole, octupole and hexadecapole (Buckingham).
struct CopyMoments {
  Vec3 pos{};
  double q = 0.0;
  Vec3 mu{};
  std::array<double, 9> Q{};
  std::array<double, 27> O{};
  std::array<double, 81> H{};
};
// The moments that a density keyword (density_side) or a potential keyword
// gives each entry of a contributing list.
std::vector<CopyMoments> copy_moments(VZernaState& st, const ContribList& list, int n, const std::string& kw,
                                      bool density_side);
// Euler angles (radians) that take the local axes of atom `atom` (1-based),
// moved by the copy's operator S (fractional), onto the cell-fixed frame
// (x along a, y along b*); an improper S gives sign -1 and reversed axes.
// Writes the atom, its axes code and the angles to the check file.
struct EulerAngles {
  double alpha = 0.0, cosbeta = 1.0, gamma = 0.0;
  int sign = 1;
};
EulerAngles eulerian_rot(VZernaState& st, int atom, const Mat3& S);
// Series energy (e^2/A) of the density moments D in the potential of P.
double buckingham_pair(const CopyMoments& D, const CopyMoments& P);
// Energy (kJ/mol) of the density of contrib_dens in the potential of
// contrib_elec: spherical integration of every pair, or within 5 A only
// and the multipole series beyond (buckingham).
double energy_calculation(VZernaState& st, const std::string& dens, const std::string& pot, bool buckingham);
// Nuclei of contrib_dens within the current grid in the current potential,
// times conversion; zero for densities without nuclei.
double energy_nucleus(VZernaState& st, const std::string& dens, double conversion);
// The potential of the potential selection on top of a density set-up of
// the given list: the set-up of the energy-density map.
void energy_setup(VZernaState& st, const ContribList& list, int n);
// Fills the integration's potential hooks with this code.
void install_potential_services(VZernaState& st);

// Van der Waals energies (the VDW kind of ENER).
void vdw_energy(VZernaState& st, Molecule& mol);

}  // namespace vzerna
