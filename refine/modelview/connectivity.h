// A bond table: the extended atom list (the asymmetric unit, then the
// symmetry copies bonded to it) and, per entry, its bond partners with
// their element counts and environment key. The bond search that fills it
// belongs to each program; the local-axes library only reads it, through
// the readers below.
//
// Index base: entries are numbered 1..natoms_ext and stored 0-based (entry
// e is element [e-1]); partner slots k = 1..12 are [e-1][k-1]. Entry and
// atom numbers held inside the arrays keep their 1-based values, 0 meaning
// an empty slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Lib/graph.h"

namespace zerna {

inline constexpr int kMaxBonds = 12;  // partner slots per entry

using BondSlots = std::array<int32_t, kMaxBonds>;

struct Connectivity {
  int32_t natoms_ext = 0;            // entries of the extended atom list
  std::vector<int32_t> equiv;        // asymmetric-unit atom of each entry
  std::vector<std::string> ibcent;   // 8: ORTEP code of each entry ("55501   ")
  std::vector<BondSlots> bond;       // ordinary partners, slots 1..nbonds
  std::vector<BondSlots> bonq_vir;   // partners of type "Q" or "Lp", 1..nbond_q
  std::vector<BondSlots> bondchemz;  // atomic number of each bond slot
  std::vector<int32_t> nbonds;       // ordinary partners, 0..12
  std::vector<int32_t> nbond_h, nbond_c, nbond_o, nbond_n;  // ordinary partners by element
  std::vector<int32_t> nbond_q;      // virtual partners
  std::vector<std::string> envatom;  // 20: atomic numbers of the partners, two digits each,
                                     // largest first
};

// ---- readers: 0 (or a blank key) for an entry or slot outside the table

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
