// Planarity measure of an atom and three others: the absolute chirality
// volume ratio, 0 when the four are coplanar, 1 for three orthogonal bonds.
#pragma once

#include <array>

namespace zerna {

struct AxesContext;

// |chirality| of the centre and the three entries. The centre is a
// bond-table entry placed by its symmetry code like the other three, so a
// partner that is a symmetry copy may serve as the centre (the four-partner
// callers pass the fourth partner so).
float volrat(AxesContext& cx, int iat, const std::array<int, 3>& trio);

}  // namespace zerna
