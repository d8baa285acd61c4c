// The connectivity record: the extended atom list (the asymmetric unit,
// then the symmetry copies of the EQUIV record) and, per entry, its bond
// partners with their element counts and environment key. A plain record,
// shared with the local-axes library and the import program, which read it;
// each program fills it with its own bond search.
//
// Index base: entries are numbered 1..natoms_ext and stored 0-based (entry
// e is element [e-1]); partner slots k = 1..12 are [e-1][k-1]. Entry numbers
// held INSIDE the arrays (bond, bonq_vir) and atom numbers (equiv) keep
// their 1-based values, 0 meaning an empty slot.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

inline constexpr int kMaxBonds = 12;  // partner slots per entry

using BondSlots = std::array<int32_t, kMaxBonds>;

// One connectivity record (`molec`, `molec_nodis`, `molec_virt`).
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
                                     // largest first (empty in molec_nodis)

  // A fresh record of n entries: every count and slot 0, codes blank.
  void reset(int n) {
    natoms_ext = n;
    const size_t m = static_cast<size_t>(std::max(n, 0));
    equiv.assign(m, 0);
    ibcent.assign(m, std::string(8, ' '));
    bond.assign(m, BondSlots{});
    bonq_vir.assign(m, BondSlots{});
    bondchemz.assign(m, BondSlots{});
    nbonds.assign(m, 0);
    nbond_h.assign(m, 0);
    nbond_c.assign(m, 0);
    nbond_o.assign(m, 0);
    nbond_n.assign(m, 0);
    nbond_q.assign(m, 0);
    envatom.assign(m, std::string());
  }
};

}  // namespace zerna
