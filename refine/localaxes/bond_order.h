// Bond order of two bonded atoms from their distance: single, aromatic or
// double, by the shortening against the single-bond length that the
// covalent radii and the electronegativity correction predict.
#pragma once

#include <string>

namespace zerna {

struct AxesContext;

// "1  ", "1.5" or "2  " for atoms ia and ib of the asymmetric unit: the
// shortening S - d, S = R(a) + R(b) - 0.08 |E(a) - E(b)|, up to 0.0838 A is
// single, from 0.184 A on double, in between aromatic. A virtual atom (atomic
// number 0) on one bond is single; on two bonds it takes the order of the
// bond between its two partners (one level: a virtual partner with two bonds
// of its own then counts as single). An element without tabulated values
// (no atomic number, or above 103) takes radius and electronegativity 0.
std::string get_bondorder(AxesContext& cx, int ia, int ib);

// The order text of a shortening S - d (A): "1  " up to 0.0838 inclusive
// (and for a shortening that is not a number), "2  " from 0.184 inclusive,
// "1.5" in between.
std::string bond_order_text(float shortening);

}  // namespace zerna
