// Opposite valence populations: an OPPVAL line keeps the Pval of its second
// atom at minus that of its first in every refinement cycle, by value and
// by eliminating the second variable from the normal equations.
#pragma once

namespace zerna {

struct ZernaState;

// Reading pass of a refinement cycle (after the accumulation, before the
// solution).
void con_opval(ZernaState& st);

// One pair: i1 kept, i2 opposite (atom numbers); nopp counts the pairs
// with a refined Pval.
void con_opp_val(ZernaState& st, int i1, int i2, int& nopp);

}  // namespace zerna
