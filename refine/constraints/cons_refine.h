// Constraints before a refinement: the hydrogens whose place CONDIS and
// CONANG lines fix together are taken out of the coordinate refinement.
#pragma once

namespace zerna {

struct ZernaState;

// Clears the coordinate refinement flags of every atom that is the moving
// atom of a CONDIS pair and a placed hydrogen of a CONANG AXYZH, AXYHH or
// AXYH line.
void conadrefi(ZernaState& st);

}  // namespace zerna
