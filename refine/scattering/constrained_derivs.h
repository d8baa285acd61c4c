// Folding of the derivatives of constrained atom parameters into those of
// the parameters they depend on: occupancy links, valence and multipole
// equalities, electroneutrality. One reflection's derivative arrays,
// changed in place. Atom numbers inside the links are 1-based; the arrays
// are 0-based (atom i at [i - 1]).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zerna {

struct Params;
struct ZernaState;

// d: one occupancy derivative per atom (NATOM).
void fcalc_constr_occ(const Params& par, float* d);

// d: na population derivatives per atom (Pval, P00, multipoles), atom
// after atom. A riding atom's derivatives reach its reference's with the
// factor riding_population_factor gives.
void fcalc_constr_def(const ZernaState& st, int na, float* d);

// Electroneutrality. r > 0: the Pval of atom r is the dependent parameter;
// r < 0: the P00 of atom -r. c: the coefficient of each atom. npv, np00:
// numbers of refined Pval and P00 variables. When both are refined (r > 0)
// the P00 derivatives of every atom, the reference atom's own included,
// are folded with the dependent Pval's derivative, read once before any
// change, as one sum over Pval and P00 requires.
void fcalc_constr_cgval(int natom, int na, int r, const float* c, int npv, int np00, float* d);

// For each refined variable (0-based), the atoms (1-based, ascending) whose
// own derivatives its derivative holds once the folds above have run with
// the current links and electroneutrality reference: its own atom, and
// the atoms a link or the reference carries it to. Empty for a variable of
// no atom. `matrix_folds` lists pairs (kept, folded) of variables
// (1-based) whose rows a fold of the normal matrix itself adds together:
// the kept variable then acts wherever the folded one does.
std::vector<std::vector<int32_t>> folded_atoms(const ZernaState& st,
                                               const std::vector<std::pair<int32_t, int32_t>>& matrix_folds = {});

}  // namespace zerna
