// A bond table: the extended atom list (the asymmetric unit, then the
// symmetry copies bonded to it) and, per entry, its bond partners with
// their element counts and environment key. The bond search that fills it
// belongs to each program; the local-axes library only reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

struct Connectivity {
  static constexpr int kSlots = 12;  // bond partners kept per entry

  int32_t natoms_ext = 0;  // entries 1..natoms_ext
  // Per entry e, element [e-1]; the 12 partner slots of entry e are
  // bond[(e-1)*12 .. (e-1)*12+11] (row by row, 0 after the last partner),
  // so that the table is also the neighbour matrix the graph walks take.
  std::vector<int32_t> bond;       // ordinary partners (entries)
  std::vector<int32_t> bonq_vir;   // partners of type "Q" or "Lp"
  std::vector<int32_t> bondchemz;  // atomic number of each partner of `bond`
  std::vector<int32_t> equiv;      // asymmetric-unit atom of the entry
  std::vector<int32_t> nbonds, nbond_h, nbond_c, nbond_o, nbond_n, nbond_q;
  std::vector<std::string> ibcent;   // 8: ORTEP code of the entry ("55501   ")
  std::vector<std::string> envatom;  // 20: partners' atomic numbers, two digits each, largest first

  // An empty record of n entries.
  void resize(int n) {
    natoms_ext = n < 0 ? 0 : n;
    const size_t m = static_cast<size_t>(natoms_ext);
    bond.assign(m * kSlots, 0);
    bonq_vir.assign(m * kSlots, 0);
    bondchemz.assign(m * kSlots, 0);
    equiv.assign(m, 0);
    for (auto* v : {&nbonds, &nbond_h, &nbond_c, &nbond_o, &nbond_n, &nbond_q}) v->assign(m, 0);
    ibcent.assign(m, std::string(8, ' '));
    envatom.assign(m, std::string(20, ' '));
  }
  bool has(int e) const { return e >= 1 && e <= natoms_ext; }
  // Partner k (1..12) of entry e; 0 outside the table.
  int32_t partner(int e, int k) const {
    return has(e) && k >= 1 && k <= kSlots ? bond[static_cast<size_t>(e - 1) * kSlots + (k - 1)] : 0;
  }
  int32_t count(int e) const { return has(e) ? nbonds[static_cast<size_t>(e - 1)] : 0; }
  int32_t hydrogens(int e) const { return has(e) ? nbond_h[static_cast<size_t>(e - 1)] : 0; }
  int32_t partner_z(int e, int k) const {
    return has(e) && k >= 1 && k <= kSlots ? bondchemz[static_cast<size_t>(e - 1) * kSlots + (k - 1)] : 0;
  }
  const std::string& key(int e) const {
    static const std::string blank(20, ' ');
    return has(e) ? envatom[static_cast<size_t>(e - 1)] : blank;
  }
};

}  // namespace zerna
