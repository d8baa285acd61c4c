// Classes of chemically equivalent atoms for the equivalence generators:
// each class is a reference atom (the first of the class in file order)
// and the later atoms that share its environment, local symmetry, axes
// type and, for the geometric kinds, its bond lengths and angles.
#pragma once

#include <array>
#include <vector>

namespace zerna {

struct AxesContext;

// One row per atom, one column per equivalence kind (1..3).
using KindTable = std::vector<std::array<int, 3>>;

// Fills column `kind` for the atoms of group `mode` (1 non-hydrogen, 2
// hydrogen): ref_of[j][kind-1] = reference of j's class (0: none, also for
// a reference itself); class_size[i][kind-1] = number of members of every
// atom i taken as a reference in this call. An atom placed in a class of
// any kind is never placed again. Kinds 1 and 2 compare the geometry
// within tol_dist (A) and tol_angle (degrees); kind 2 uses the shorter
// environment.
void reference_atom(AxesContext& cx, int mode, int kind, float tol_dist, float tol_angle, KindTable& ref_of,
                    KindTable& class_size);

}  // namespace zerna
