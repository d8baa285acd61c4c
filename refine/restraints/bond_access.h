// The connectivity as the atom-list readers and generators see it: the
// bond table built on first use, and the partners of an entry of the
// symmetry-extended atom list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// A hydrogen shared by two atoms (the donor and the acceptor of a short
// hydrogen bond): bonded to two heavy atoms, or within kSharedHA of an N, O
// or F atom besides its bonded one. No generator writes a rule of a free
// X-H bond for it.
inline constexpr float kSharedHA = 1.40f;  // A, H...A of the shortest hydrogen bonds
struct HPartner {
  int atom = 0;       // 1-based atom of the asymmetric unit
  std::string code;   // its ORTEP code ("" for the atom itself)
  float d = 0.0f;     // distance to the hydrogen, A
  bool bonded = false;
};
// The shared hydrogens (1-based) with their heavy partners, the nearest
// first.
std::map<int, std::vector<HPartner>> shared_hydrogens(ZernaState& st);
// "H1 1 is bonded to O1 1 at 1.215 A and O2 1 (55502) at 1.230 A": the
// text of the notices about such a hydrogen.
std::string shared_hydrogen_text(ZernaState& st, int h, const std::vector<HPartner>& partners);

// Hydrogens of one carrier on one site (a hydroxyl or amine site shared by
// H and D in partial deuteration, no disorder part between them) are one
// hydrogen to the carrier's chemistry. The tolerance takes in rounding and
// the drift of a free refinement and stays far below any H...H contact of
// two hydrogens of one atom (1.5 A and more).
inline constexpr float kSiteTwinTol = 0.10f;  // A
// For each partner entry of l, the index in l of the first hydrogen on its
// site: its own index unless it is a twin of an earlier one.
std::vector<size_t> site_leads(ZernaState& st, const std::vector<int32_t>& l);
// The partner lists of one geometry: first with one hydrogen of each site,
// then one list for each further hydrogen on a shared site (the D of an H/D
// site), in its twin's place. Without such sites, l itself.
std::vector<std::vector<int32_t>> site_variants(ZernaState& st, const std::vector<int32_t>& l);
// Number of hydrogen partners of entry x that are twins of an earlier one.
int site_twin_count(ZernaState& st, int x);
// The partner lists of ordered carrier x, one for each disorder part its
// partners belong to (a CH2 with its hydrogens in two parts is a CH2 in each,
// not a carbon with four hydrogens), each with the partners of no part; with
// partners of fewer than two parts, l itself.
std::vector<std::vector<int32_t>> part_views(ZernaState& st, int x, const std::vector<int32_t>& l);

// Partners of carrier x, hydrogens and carbons among them, as hydrogen h
// sees them: an ordered carrier bonded to two disorder parts (a CH2 beside
// a disordered methyl) is a CH2 in each part, not a carbon with four
// hydrogens. Without a partner of another part, the table's own counts.
// Hydrogens on one site (H and D of a partly deuterated site) count once.
struct XhCounts {
  int nb = 0, nh = 0, nc = 0;
};
XhCounts xh_counts(ZernaState& st, int x, int h);

// The hydroxyl oxygen x of an acid (O=C-O-H): besides its hydrogen, one
// partner, a carbon that carries a second oxygen of x's own part (the
// alternative of a disordered hydroxyl is no second oxygen). `nb` is the
// oxygen's bond count as xh_counts gives it.
bool acid_hydroxyl(ZernaState& st, int x, int nb);

}  // namespace zerna
