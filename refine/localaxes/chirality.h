// Handedness of an atom's environment: the chirality volume ratio of an
// atom and three partners, the chirality signs of the model's atoms, and
// the multipole populations of the mirror-image environment.
#pragma once

#include <array>
#include <string>

namespace zerna {

struct AxesContext;
struct Connectivity;

// Triple product of the three unit vectors from the entries `ent` to the
// centre `iat` (bond-table entries, each placed by its symmetry code; an
// atom of the asymmetric unit is its own entry): +-0.77 for an ideal
// tetrahedral centre, 0 for a planar one, +-1 for orthogonal bonds.
float chirality(AxesContext& cx, int iat, const std::array<int, 3>& ent);

// Chirality sign of every atom 1..n with three or four partners, at most
// one of them hydrogen, in `bondtab` (the molecule's table when null):
// "+" above 0.3, "-" below -0.3, blank otherwise, from its first three
// partners. Other atoms keep their sign. Sets the run's "signs set" flag
// and traces every signed atom on the check file.
void set_chirality(AxesContext& cx, int n, const Connectivity* bondtab = nullptr);

// Changes the sign of the 24 populations (dipoles to hexadecapoles, in
// parameter order) that are odd in the axis that the mirror reverses for
// the given axes type: y for the ZX and XZ types, z for XY and YX, x for
// YZ and ZY, with their "-", "b", "n" (and "3ZX") variants. The type is
// compared without its blanks and without regard to case, so " ZX" and
// "ZX " are one type. Any other type changes nothing.
void chiral_inverse_mul(const std::string& axtype, float* plm);

}  // namespace zerna
