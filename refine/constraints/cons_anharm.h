// Anharmonic equivalences: a CONANH line ties the Gram-Charlier
// coefficients of its atoms to those of its first atom, by value and, in a
// refinement cycle where both coefficients are refined, by merging the two
// variables in the normal equations.
#pragma once

namespace zerna {

struct ZernaState;

// Reading pass. in_cycle: called between the accumulation and the solution
// of a refinement cycle (variables are merged); otherwise (SELE) only the
// values are copied, the direction taken from the refinement flags.
void con_anh(ZernaState& st, int ireport, bool in_cycle);

// One atom tied to the reference atom; neff counts merged pairs.
void con_anh_at(ZernaState& st, int iatom, int iref, int& neff, bool in_cycle);

// Selection: coefficients tied by the GRAMC section follow their reference
// and are not refined beside it (their derivative is already folded into
// the reference's).
void gramc_tie_flags(ZernaState& st);

}  // namespace zerna
