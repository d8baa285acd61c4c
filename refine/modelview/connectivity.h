// Readers of a bond table (the connectivity record of the geometry side):
// entries, partners, counts and environment keys, each 0 (or a blank key)
// for an entry or slot outside the table. The local-axes library reads bond
// tables only through these.
#pragma once

#include <string>

#include "Lib/graph.h"
#include "geometry/connectivity_record.h"

namespace zerna {

inline bool has_entry(const Connectivity& t, int e) { return e >= 1 && e <= t.natoms_ext; }
inline int32_t bond_count(const Connectivity& t, int e) {
  return has_entry(t, e) ? t.nbonds[static_cast<size_t>(e - 1)] : 0;
}
inline int32_t hydrogen_partners(const Connectivity& t, int e) {
  return has_entry(t, e) ? t.nbond_h[static_cast<size_t>(e - 1)] : 0;
}
// Partner k (1..12) of entry e.
inline int32_t bond_partner(const Connectivity& t, int e, int k) {
  return has_entry(t, e) && k >= 1 && k <= kMaxBonds ? t.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(k - 1)]
                                                     : 0;
}
// Atomic number of partner k of entry e.
inline int32_t partner_z(const Connectivity& t, int e, int k) {
  return has_entry(t, e) && k >= 1 && k <= kMaxBonds
             ? t.bondchemz[static_cast<size_t>(e - 1)][static_cast<size_t>(k - 1)]
             : 0;
}
// Environment key of entry e, blank-padded to 20 characters.
inline std::string env_key(const Connectivity& t, int e) {
  std::string k = has_entry(t, e) && static_cast<size_t>(e) <= t.envatom.size() ? t.envatom[static_cast<size_t>(e - 1)]
                                                                               : std::string();
  k.resize(20, ' ');
  return k;
}
// The partner slots as the neighbour matrix of the graph walks.
inline zlib::ConnView neighbour_matrix(const Connectivity& t) {
  return t.bond.empty() ? zlib::ConnView() : zlib::ConnView(t.bond.front().data(), t.natoms_ext, kMaxBonds);
}

}  // namespace zerna
