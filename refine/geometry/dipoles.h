// Dipole moments of the model or of a fragment (WRIT DIPO, SHOW DIPO) from
// the refined atomic net charges and atomic dipole populations, about the
// centre of mass and the centre of coordinates.
#pragma once

#include <string>
#include <vector>

#include "geometry/geom_model.h"

namespace zerna {

struct ZernaState;

// Atomic dipole of every atom (Debye), components along a, b, c.
void prepdipo(ZernaState& st, std::vector<zgeom::Vec3>& dipoles);
void showdipo(ZernaState& st, const std::string& line);

}  // namespace zerna
