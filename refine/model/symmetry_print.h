// Symmetry operators as text ("-X ; Y+1/2 ; -Z+1/2") and the WRIT SYM
// listing of the ORTEP codes whose images reach into a box of the cell.
#pragma once

#include <array>
#include <string>

#include "model/records.h"

namespace zerna {

struct ZernaState;

// Operator x' = R x + t as text, cut or blank-padded to `length` characters.
std::string printop(const std::array<float, 3>& t, const Mat3f& R, int length);

// WRIT SYM [Xmax Ymax Zmax]: lists every ORTEP code that puts at least one
// atom of the model inside the box 0..Xmax, 0..Ymax, 0..Zmax (default 1, 1, 1).
void write_symm_zone(ZernaState& st, const std::string& line);

}  // namespace zerna
