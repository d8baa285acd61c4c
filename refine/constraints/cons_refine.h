// Constraints before a refinement: the hydrogens whose place CONDIS and
// CONANG lines fix together are taken out of the coordinate refinement.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zerna {

struct ZernaState;

// Clears the coordinate refinement flags of every atom that is the moving
// atom of a CONDIS pair and a placed hydrogen of a CONANG AXYZH, AXYHH or
// AXYH line.
void conadrefi(ZernaState& st);

// The pairs (kept, folded) of refined variables (1-based) whose rows the
// normal-matrix passes of a cycle add together for the lines of the
// constraints file: CONDIS (zero and non-zero targets), OPPVAL and CONANH.
// Read before the first cycle, without the passes' messages; empty without
// a constraints file.
std::vector<std::pair<int32_t, int32_t>> cons_fold_links(ZernaState& st);

}  // namespace zerna
