// Distance constraints (CONDIS lines): atoms moved to their distances, and
// in every refinement cycle the coordinates of coincident and
// distance-constrained atoms folded into the normal equations.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// The geometric pass over every CONDIS line; `text` is the caller's
// command text ("CONS ..." gives the file line, "auto" the text itself).
void cond(ZernaState& st, const std::string& text);

// Sets the distance of one pair (1-based atoms). `count` grows by one per
// pair handled, `changed` is set when the distance was off by more than
// 1e-5 A; a non-blank `line` logs the move.
void condis(ZernaState& st, int a1, int a2, float target, int& count, const std::string& line, int& changed);

// Normal-matrix passes of a refinement cycle: zero targets (coordinates
// of the second atom ride on the first's) and non-zero targets (the bond
// direction of the moving atom's shift taken out). cond_nul with mode
// "APPL" runs after the shift: it gives the eliminated coordinates their
// variable numbers back for the next cycle.
void cond_nul(ZernaState& st, const std::string& mode = "");
void cond_nonul(ZernaState& st);

// One pair of each elimination; `count` grows per axis (zero) or per pair.
void con_dist_nul(ZernaState& st, int a1, int a2, int& count);
void con_dist_mat(ZernaState& st, int a1, int a2, int& count);

// Priority of an atom in a distance pair: 1 for Q, 2 for H, 3 for a
// partly occupied atom, 4 otherwise; the lower number moves.
int cond_priority(const ZernaState& st, int a);

}  // namespace zerna
