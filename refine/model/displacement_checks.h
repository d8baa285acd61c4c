// Checks that keep the displacement parameters usable: after reading and
// after the copy back from the parameter vector (checkuij, in
// model_services.h), and after the shifts of every cycle (checkuijdefpos).
#pragma once

#include "model/model_services.h"

namespace zerna {

struct ZernaState;

// After the shifts of a cycle: negative isotropic B (floor -40), negative
// diagonal terms and mean (warnings), and a tensor that is not positive
// definite, brought to the nearest positive-definite one that keeps the
// relations of the atom's site (told once per refinement and atom).
void checkuijdefpos(ZernaState& st);

// Determinant of atom i's displacement tensor U (A^6) rebuilt from the
// internal values; for an isotropic atom its B.
float uijdet(const ZernaState& st, int i);

}  // namespace zerna
