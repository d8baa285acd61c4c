// Refined variables of a refinement: numbering, labels, the
// electroneutrality reference and the status copies.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Numbers the flagged positions as variables in position order, records
// the atom of each position and labels every variable.
void kidefinit(ZernaState& st);

// Electroneutrality reference: with a method other than LS and refined
// monopoles, one of them is fixed (and recorded in ref_atom / ref_param).
void selectpv(ZernaState& st);

// Copies of the status counters that tell the next refinement what changed.
void setold(ZernaState& st);

// The 8-character label of parameter-vector position p (1-based) as
// kidefinit gives it; blank for a position outside the vector.
std::string position_label(const ZernaState& st, int p);

}  // namespace zerna
