// PREP CONS generators: constraint lines written from the model into a
// generated block at the head of the constraints file.
#pragma once

#include <cstddef>
#include <vector>

namespace zerna {

struct ZernaState;
struct SpaceOp;

// The constraints file a generator writes to: without FILE CONS, the
// default "CONSTRAIN.txt" in the working folder, with the generator's
// notice ('A' to 'D'); the file then counts as declared for the rest of
// the run (not for notice 'C'). True when the name was defaulted.
bool generator_consfile(ZernaState& st, char notice);

// PREP CONS FIXY: a POINTS line for every relation that the site of an atom
// imposes on its coordinates and, for an anisotropic atom, its Uij (the
// operators of the model's group that leave the atom in place).
void prep_cons_fixyz(ZernaState& st);
// Site relations of atom a (from 0) that no POINTS line of the last
// constraints pass holds: those of its coordinates when `xyz` is asked, of
// the Uij of an anisotropic atom when `uij` is; `order` is that of its site
// symmetry under `ops` (the group's), 0 when nothing asked was left to test.
struct UnheldSiteRelations {
  size_t order = 0;
  bool xyz = false;
  bool uij = false;
};
UnheldSiteRelations unheld_site_relations(const ZernaState& st, const std::vector<SpaceOp>& ops, size_t a, bool xyz,
                                          bool uij);
// Number of atoms on a special position some of whose site relations
// (coordinates, or the Uij of an anisotropic atom) no POINTS line of the
// last constraints pass holds.
int atoms_lacking_site_relations(const ZernaState& st);
// PREP CONS OCC: CONOCC and SUMOCC lines for the partly occupied atoms of
// disorder parts, and a SUMOCC line for two atoms that share one site and
// fill it (a comment for a site they do not fill or of more atoms).
void prep_cons_occ(ZernaState& st);

// PREP CONS ANGL: a CONANG line for every atom that carries hydrogens.
void prep_cons_angl(ZernaState& st);
// PREP CONS DIST (X-ray targets with `xray`): a CONDIS line per X-H bond.
void prep_cons_dist(ZernaState& st, bool xray);
// PREP CONS URAT: a CONURA line per X-H bond.
void prep_cons_urat(ZernaState& st);

}  // namespace zerna
