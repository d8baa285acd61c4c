// Displacement constraints: a hydrogen's displacement tied to its carrier's
// by a ratio (CONURA), and an atom given the mean displacement of two
// others (MIDUIJ).
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Reading passes over every CONURA / MIDUIJ line.
void conu(ZernaState& st, const std::string& text);
void con_mu(ZernaState& st, const std::string& text);

// One CONURA pair: the hydrogen (or Q) atom of the pair takes `ratio`
// times its carrier's displacement and leaves the refinement.
void conura(ZernaState& st, int a1, int a2, float ratio, int& applied, const std::string& line, int& changed);

// One MIDUIJ set: atom 3 takes the mean displacement of atoms 1 and 2.
void con_miduij(ZernaState& st, int a1, int a2, int a3, int& applied, const std::string& line);

}  // namespace zerna
