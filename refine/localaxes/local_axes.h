// The automatic local axes of one atom, and their comparison with the axes
// an atom carries.
//
// Callers: the constraint generators (PREP CONS: automatic kappa, multipole
// and local-symmetry equivalences), the restraint generators (PREP REST),
// the databank transfer (TRDB, on the virtual-atom bond table) and the
// import program. Each loops over the atoms of the asymmetric unit:
//
//   int a1, a2, a3; std::string type, label;
//   local_axes_calc(cx, i, a1, a2, a3, type, label, kAxesTolDist, kAxesTolAngle, kAxesTolVol);
//   int same = 0;
//   local_axes_compare(cx, i, a1, a2, a3, type, same, kAxesTolDist);
//
// and stores or compares the result itself (the axis atoms are entries of
// the bond table: unique_atom and ibcent_sym give the atom and its code).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zerna {

struct AxesContext;
struct Connectivity;

// Axes type (3 characters), axis atoms iax1, iax2 and iax3 (bond-table
// entries; iax3 = 0 unless the type is a three-atom type) and site-symmetry
// label (8 characters, "1" and blanks when the site has no symmetry)
// proposed for atom iat from its partners in `bondtab` (null: the
// molecule's table). Atoms without partners, terminal atoms and atoms with
// two nearly collinear partners take their second direction from partners
// of partners or from short contacts; atoms with more than six partners
// keep "bZX" on their first two partners, with a warning unless they belong
// to a water residue (HOH, WAT). Writes one trace line to the check file.
void local_axes_calc(AxesContext& cx, int iat, int& iax1, int& iax2, int& iax3, std::string& axtype,
                     std::string& symlabel, float tol_dist, float tol_angle, float tol_vol,
                     const Connectivity* bondtab = nullptr);

// The n atoms of the asymmetric unit nearest atom iat (iat excluded),
// nearest first, atoms at equal distance in atom order; n is capped at the
// atom count minus 1. Distances between the stored positions with whole-cell
// differences reduced toward zero, no symmetry.
std::vector<int> atom_contact(AxesContext& cx, int iat, int n);

// same = 1 when the axes atom iat carries are equivalent to the proposal
// (iax1, iax2, iax3, axtype) within distance tolerance tol: the same axis
// atoms at the same codes (or at codes that an operator of the atom's own
// crystallographic site maps onto each other), or hydrogen for hydrogen,
// or an alike pair given in the other order at equal distances, with the type's handedness variants
// ("m"/"n" for "b", "-" for blank) and, below quadrupoles, any second axis
// atom. Otherwise same = 0, and an atom at dipole level or above that is not
// a virtual atom is reported: a counted warning and one line on the listing.
// An atom with more than six partners is never equivalent and never
// reported.
void local_axes_compare(AxesContext& cx, int iat, int iax1, int iax2, int iax3, const std::string& axtype, int& same,
                        float tol);

// The same for a proposal the atom's crystallographic site set
// (site_frame: site_exchanged_axes moved it off the presets): such a frame
// is the import's own even when the atom has more than six partners (a
// cation with a cation across a shared face), so it is then compared too,
// silently.
void local_axes_compare_site(AxesContext& cx, int iat, int iax1, int iax2, int iax3, const std::string& axtype,
                             bool site_frame, int& same, float tol);

// The disorder part (group) of bond-table entry e's atom: 0 for an atom of
// no part, or when the context carries no disorder data.
int disorder_part(AxesContext& cx, int e);

// An entry of no part bonded to alternatives of two or more parts (the
// ordered C1 of an ethyl group whose C2 is split) keeps the partners of one
// part only: the part of the highest occupancy among those partners, the
// lowest-numbered part when equal. Counts, atomic numbers and environment
// key of the entry follow. The parts are alternatives, so its axes and its
// chemistry are those of one of them, never of both at once.
void keep_one_part_partners(AxesContext& cx, Connectivity& t);

// Takes the partners that `drop` names out of entry i's list of table t,
// with its element counts, atomic numbers and environment key; the order
// of the others is kept. The number of partners dropped.
int drop_partners(AxesContext& cx, Connectivity& t, int i, const std::function<bool(int)>& drop);

}  // namespace zerna
