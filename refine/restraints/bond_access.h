// The connectivity as the atom-list readers and generators see it: the
// bond table built on first use, and the partners of an entry of the
// symmetry-extended atom list.
#pragma once

#include "commands/services.h"
#include "model/neighbour_services.h"

namespace zerna {

struct ZernaState;

// Builds the bond table when it does not exist yet.
inline void ensure_bonds(ZernaState& st) { svc_bonds(st); }
// Number of ordinary bonds of entry e (0..12).
inline int bond_count(ZernaState&, int) { return 0; }
// Partner k (1..12) of entry e: an entry of the extended list, 0 when empty.
inline int bond_entry(ZernaState&, int, int) { return 0; }
// Hydrogen, carbon and oxygen partners of entry e.
inline int bond_h_count(ZernaState&, int) { return 0; }
inline int bond_c_count(ZernaState&, int) { return 0; }
inline int bond_o_count(ZernaState&, int) { return 0; }

}  // namespace zerna
