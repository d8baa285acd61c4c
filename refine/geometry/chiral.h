// Chiral volumes (WRIT CHIV): the signed volume spanned by three bond
// vectors of a central atom, for every choice of three bonded partners or
// for the atom quadruples named on the command line.
#pragma once

#include <string>

#include "geometry/geom_model.h"

namespace zerna {

struct ZernaState;

// Volume (A^3) spanned by the fractional vectors d1, d2, d3 (rows of a
// determinant times the cell volume); its sign follows their order.
float chiral_volume(const ZernaState& st, const zgeom::Vec3& d1, const zgeom::Vec3& d2, const zgeom::Vec3& d3);
void write_chiv(ZernaState& st, const std::string& line);

}  // namespace zerna
