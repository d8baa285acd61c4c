// The connectivity as the atom-list readers and generators see it: the
// bond table built on first use, and the partners of an entry of the
// symmetry-extended atom list.
#pragma once

#include "geometry/connectivity.h"

namespace zerna {

struct ZernaState;

// Builds the bond table when it does not exist yet.
inline void ensure_bonds(ZernaState& st) { molec(st); }

namespace bondaccess {
inline bool valid(const Connectivity& c, int e) { return e >= 1 && e <= c.natoms_ext; }
}  // namespace bondaccess

// Number of ordinary bonds of entry e (0..12).
inline int bond_count(ZernaState& st, int e) {
  const Connectivity& c = molec(st);
  return bondaccess::valid(c, e) ? c.nbonds[static_cast<size_t>(e - 1)] : 0;
}
// Partner k (1..12) of entry e: an entry of the extended list, 0 when empty.
inline int bond_entry(ZernaState& st, int e, int k) {
  const Connectivity& c = molec(st);
  return bondaccess::valid(c, e) && k >= 1 && k <= kMaxBonds ? c.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(k - 1)]
                                                              : 0;
}
// Hydrogen, carbon and oxygen partners of entry e.
inline int bond_h_count(ZernaState& st, int e) {
  const Connectivity& c = molec(st);
  return bondaccess::valid(c, e) ? c.nbond_h[static_cast<size_t>(e - 1)] : 0;
}
inline int bond_c_count(ZernaState& st, int e) {
  const Connectivity& c = molec(st);
  return bondaccess::valid(c, e) ? c.nbond_c[static_cast<size_t>(e - 1)] : 0;
}
inline int bond_o_count(ZernaState& st, int e) {
  const Connectivity& c = molec(st);
  return bondaccess::valid(c, e) ? c.nbond_o[static_cast<size_t>(e - 1)] : 0;
}

}  // namespace zerna
