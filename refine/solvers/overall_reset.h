// Folding the overall displacement parameter into the atoms.
#pragma once

#include <array>
#include <cstdint>

namespace zerna {

struct ZernaState;

// Adds an overall displacement to every atom. kind 1 (isotropic): b is the
// overall B; the anisotropic atoms receive its beta form
// (b F11, b F22, b F33, 2 b F12, 2 b F13, 2 b F23), F the cell's
// isotropic-to-anisotropic factors, and the isotropic atoms receive b.
// Any other kind: beta holds the six beta coefficients, added as they are
// to the anisotropic atoms, while the isotropic atoms receive biso, their
// equivalent B. Atoms of other kinds are left alone. Returns the beta
// increment of the anisotropic atoms.
std::array<float, 6> fold_overall_displacement(int kind, float b, const std::array<float, 6>& beta,
                                               float biso, const std::array<float, 6>& F, int natom,
                                               const int32_t* atom_kind, std::array<float, 6>* displacement);

// The model's overall displacement (OVERU) folded into its atoms and reset
// to zero; nothing happens when it is zero already. Writes two trace lines
// to the check file.
void overall_displacement_reset(ZernaState& st);

}  // namespace zerna
