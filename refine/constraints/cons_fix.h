// Fixed parameters: FIXKAP, FIXVAL, FIXPLM, FIXPVM and FIXUIJ lines take
// chosen parameters out of the refinement at variable selection, whatever
// SELE selected, and may give them a value.
#pragma once

namespace zerna {

struct ZernaState;

void fixkap(ZernaState& st);
void fixpvplm(ZernaState& st);
void fix_uij(ZernaState& st);

}  // namespace zerna
