// Checks that keep the displacement parameters usable: after reading and
// after the copy back from the parameter vector (checkuij, in
// model_services.h), and after the shifts of every cycle (checkuijdefpos).
#pragma once

#include "model/model_services.h"

namespace zerna {

struct ZernaState;

// After the shifts of a cycle: negative isotropic B (floor -40), negative
// diagonal terms and mean, and a negative determinant, repaired by
// dropping the off-diagonal terms.
void checkuijdefpos(ZernaState& st);

// Determinant of atom i's displacement tensor U (A^6) rebuilt from the
// internal values; for an isotropic atom its B.
float uijdet(const ZernaState& st, int i);

}  // namespace zerna
