// Delta-Y (electric-field) refinement: the preparation of the
// pseudo-observations from the measured relative changes delY, and the
// per-cycle report of the delY that the current model reproduces.
#pragma once

namespace zerna {

struct ZernaState;

// RADI DELY: Yobs = Ycalc * delY and sigma = Ycalc * sig(delY) for every
// reflection, Ycalc from the current (unperturbed) model without scale,
// extinction, solvent or symmetry multiplicity; keeps a copy of the atom
// table as the unperturbed model.
void hkl_dely(ZernaState& st);

// Per refinement cycle in delta-Y mode: lists Yobs, the Ycalc of the
// shifted model and the delY it reproduces. Changes no reflection field.
void hkl_print_dely(ZernaState& st);

}  // namespace zerna
