// The connectivity table: which atoms are bonded, found by a covalent-radius
// criterion over the asymmetric unit extended by the symmetry copies of the
// EQUIV record. Constraints, restraints, local axes, environments, databank
// transfer, hydrogen placement and the geometry listings all read it; it is
// built once per parameter file, on first use.
//
// Index base: entries are numbered 1..natoms_ext and stored 0-based (entry
// e is element [e-1]); partner slots k = 1..12 are [e-1][k-1]. Entry numbers
// held INSIDE the arrays (bond, bonq_vir) and atom numbers (equiv) keep
// their 1-based values, 0 meaning an empty slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/connectivity_record.h"

namespace zerna {

struct ZernaState;

// `bondsmol`: the table and its two variants.
struct BondsMol {
  int32_t bonds_built = 0;   // molec exists; cleared when a parameter file is prepared
  Connectivity molec;        // the connectivity table
  Connectivity molec_nodis;  // without alternative disorder sites
  Connectivity molec_virt;   // working copy of the databank side
  // Element [a-1]: the atom that holds atom a's site (a itself but on a
  // mixed site, Lib/shared_sites.h); made with molec.
  std::vector<int32_t> site_holder;
};

// Builds molec from the current model (always; callers test bonds_built
// or use molec()), then molec_nodis. Atoms sharing one site are one
// partner of their neighbours, the atom that holds the site (the H and D
// of one site are each their carrier's partner), and the others take its
// partners; atoms of one site are never bonded.
void bonds(ZernaState& st);
// The table, built first when it does not exist.
const Connectivity& molec(ZernaState& st);

// Asymmetric-unit atom of entry i; 0 outside 1..natoms_ext.
int32_t unique_atom(ZernaState& st, int i);
// Code of entry i; 8 blanks outside.
std::string ibcent_sym(ZernaState& st, int i);
// Ordinary partners of entry i that lie in the asymmetric unit (code blank
// or "55501"); 0 out of range.
int32_t nbonds_uniq(ZernaState& st, int i);
// For a terminal entry i whose partner b has exactly two partners, b's
// other partner; else 0. i must be a valid entry.
int32_t bondsecond(ZernaState& st, int i);

// Whether asymmetric-unit atoms a and b (1-based) at d A would be partners
// in the table's bond lists, from either side, with the table's entry
// count (a virtual Q or Lp partner is no bond of its owner); an atom of a
// shared site bonds as the atom that holds it.
bool bonded_atoms(ZernaState& st, int a, int b, float d);

// Whether entries e1 and e2 (with their codes) stand on one site, nearer
// than the shortest bond: H and D sharing a hydroxyl site are one atom to
// their carrier, never bonded, and no angle has them for its two ends.
bool entries_share_site(ZernaState& st, int e1, int e2);

// Whether entry e's partners hold entry f: a bond found from one side only
// (an alkali-metal partner, an atom that shares its holder's site) is
// listed from that side.
bool entry_lists(const Connectivity& c, int e, int f);

// Fragment number (1, 2, ...) of each asymmetric-unit atom, element [a-1]:
// atoms joined by bonds of the table, also through an EQUIV copy, share one.
std::vector<int32_t> fragments(ZernaState& st);

// Environment keys of every entry, then each entry's partners in their
// fixed order: heavier first, then the greater key, then the nearer (dists
// holds each slot's distance), then the order they stand in.
void bondsort(ZernaState& st, Connectivity& c, const std::vector<std::array<float, kMaxBonds>>& dists);

// Fills conn (molec_nodis) from molec, dropping alternative disorder sites
// from the partner lists of ordered entries.
void modif_bonds(ZernaState& st, Connectivity& conn);
// Databank walk over atom iat: hides the direct bond between the two
// partners of a bond charge "Q", restores the lists after it.
void bonds_modif_virt(ZernaState& st, int iat, const Connectivity& conn);
// dest = src.
void connectivity_clone(Connectivity& dest, const Connectivity& src);

// The atom (1-based) that holds atom a's site: a itself but on a site
// that atoms share (Lib/shared_sites.h); the table's, built first when it
// does not exist.
int32_t site_holder(ZernaState& st, int a);
// The same for every atom (element [a-1]), from the model as it stands,
// without the table.
std::vector<int32_t> site_holders(ZernaState& st);

// Covalent radius (A) of an atomic number; 0 outside 1..96, an unknown
// symbol included.
float covalent_radius(int z);

}  // namespace zerna
