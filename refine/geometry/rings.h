// Rings of the structure (WRIT CYCL): depth-first paths of up to nine atoms
// through the connectivity table, ring closures recorded once each, rings
// that merely envelop two smaller fused rings dropped, and each ring listed
// with a planarity index and, when flat, a ready PLANAR restraint line.
#pragma once

#include <array>
#include <vector>

namespace zerna {

struct ZernaState;

// One ring: its entries of the extended atom list, 0-terminated.
using RingRow = std::array<int, 10>;

// The rings as listed (entries ascending within each ring).
std::vector<RingRow> find_rings(ZernaState& st);
// p^2 of a ring: 27 det(M) / trace(M)^3 of the Cartesian moment matrix of
// its atoms (0 for a planar ring, 1 for an isotropic cloud).
float plancycl(ZernaState& st, const RingRow& ring);
// WRIT CYCL.
void showcycl(ZernaState& st);

}  // namespace zerna
