// The atom half of the CIF: standard uncertainties of coordinates and
// displacement parameters from the last least-squares refinement, the CIF
// labels of the atoms, the hydrogen treatment, and the atom-site and
// anisotropic-displacement loops.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/records.h"

namespace zerna {

struct ZernaState;
class ExportFile;

// Per atom (0-based) the atom (1-based) whose shifts its coordinates copy in
// the last refinement (a hydrogen riding on its carrier under a distance
// constraint), 0 for none.
std::vector<int> riding_carriers(const ZernaState& st);
// True when the distance of atoms a and b (1-based) is held by such a
// constraint: it is written without s.u.
bool constrained_pair(const std::vector<int>& carrier, int a, int b);

// Variances of the refined variables (diagonal of the inverted matrix of
// the last least-squares cycle) with those of the variables that ride on
// another one (special positions, constraints) taken from their leader.
std::vector<float> linked_variances(const ZernaState& st);
// s.u. of the parameter at vector position p (1-based): S sqrt(var) after a
// least-squares refinement of that parameter, else 0 (also when a
// constraint holds it now); a population tied to another atom's has that
// one's, in the ratio of their values.
float parameter_su(const ZernaState& st, const std::vector<float>& var, int p);

// Displacement values and uncertainties of every atom.
struct CifAtomSu {
  std::vector<std::array<float, 3>> sxyz;
  std::vector<std::array<float, 6>> U, sU;
  std::vector<float> Ueq, sUeq;
  std::vector<float> socc;  // of the site occupancy the loop writes; 0 when fixed
};
CifAtomSu cif_atom_su(const ZernaState& st);

// How the last refinement treated each atom's site (0-based), for the
// hydrogen treatment and the refinement flags of the CIF.
struct CifSiteState {
  bool xyz_refined = false;  // a coordinate was a variable of its own
  bool u_refined = false;    // a displacement parameter was
  bool riding = false;       // its coordinates rode on a carrier or its geometry (R)
  bool u_riding = false;     // its displacement was set from a carrier's (CONURA)
  bool special_xyz = false;  // POINTS relations held coordinates (S)
  bool special_u = false;    // POINTS relations held Uij (T)
  bool restrained_xyz = false;  // a restraint between atoms acted on its coordinates (D)
  bool restrained_u = false;    // on its displacement parameters (U)
};
std::vector<CifSiteState> cif_site_states(const ZernaState& st);

// The coreCIF hydrogen treatment: "undef " (no hydrogen), "refall",
// "refxyz", "refU  ", "noref " (none refined nor constrained), "constr"
// (none refined, some constrained) or "mixed ".
std::string hydrogen_treatment(const ZernaState& st, const std::vector<CifSiteState>& sites);

// The coreCIF refinement flags of a site: position (letters of D R S in
// this order, "." for none) and displacement (T U, or ".").
std::string posn_flags(const CifSiteState& s);
std::string adp_flags(const CifSiteState& s);

// Fills exports.cifparam: single-residue flag, nd, one label per atom and
// one per dummy atom.
void cif_labels(ZernaState& st);

// The atom-site loop (positions under the operator R, t) and, when an atom
// is anisotropic, the anisotropic loop. With `axis_dummies` the dummy atoms
// that local axes name follow the atoms as dummy sites (calc flag dum,
// occupancy 0), so that the local-axes loop can place them.
void cif_atom_loops(ZernaState& st, ExportFile& f, const CifAtomSu& su, const Mat3f& R,
                    const std::array<float, 3>& t, bool axis_dummies = false);

}  // namespace zerna
