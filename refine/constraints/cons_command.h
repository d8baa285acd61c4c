// The CONS command (switching constraint kinds on and off and applying one
// at once) and the application of the whole constraints file after FILE CONS.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// CONS command: `text` is the command line (upper-cased here).
void constrainappl(ZernaState& st, std::string text);

// FILE CONS with a parameter file loaded: every kind once, in the fixed
// order (occupancies, kappas, equivalences, SYMPLM, CONDIS, CONANG,
// CONPLA, COLINR, CONURA, MIDUIJ, POINTS, SYMANH).
void apply_constraints_file(ZernaState& st);

// A kind that this build does not apply: when the constraints file holds
// lines of it, one warning on the listing, so that no constraint is dropped
// without notice.
void cons_kind_not_built(ZernaState& st, const std::string& keyword);

}  // namespace zerna
