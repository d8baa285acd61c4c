// Order of a neighbour list with the hydrogen atoms last, as the hydrogen
// geometry codes and the similarity generators expect it.
#pragma once

#include <cstdint>
#include <vector>

namespace zerna {

struct ZernaState;

// Reorders the bond-table entries so that every entry whose atom is not a
// hydrogen comes before every hydrogen (the non-hydrogen entries need not
// keep their order: H, C1, C2 becomes C2, C1, H).
void order_hyd(ZernaState& st, std::vector<int32_t>& list);

}  // namespace zerna
