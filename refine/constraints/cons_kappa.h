// Kappa equivalences: CONKAP lines merge the kappa sets of atoms, CONKAP ALL
// IDEN merges those of like-named atoms of like-named residues, CONS NO KAP
// gives every atom a set of its own again. Every change of the set count
// is followed by the per-set atom count, the parameter vector and the
// refinement bookkeeping.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// Reading pass over the CONKAP lines. On entry neff = -1 marks a call from
// CONS KAPP (warn when no file is declared, always report). On return neff
// is the number of equivalences read, nnew the merges that joined sets.
void con_kap(ZernaState& st, int& neff, int& nnew);
// The same for callers that want no counts (FILE PARA, FILE CONS, SELE).
void con_kap(ZernaState& st);

// Merges the kappa set of atom iat2 into that of atom iat1; nnew counts a
// real merge. kapsave: the set numbers at the start of the pass (log only).
void conkap(ZernaState& st, int iat1, int iat2, int& nnew, const std::vector<int>& kapsave);

// CONKAP ALL IDEN.
void conkiden(ZernaState& st, const std::string& line);

// One kappa set per atom; "NOH" in the line re-applies the hydrogen lines.
void deconkap(ZernaState& st, const std::string& line);

}  // namespace zerna
