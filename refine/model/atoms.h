// Atom blocks of the parameter file: ATOM line, local-axes line with its
// kappa and constraint words, displacement line, population lines; the
// internal displacement form and equivalent B.
#pragma once

#include <array>
#include <string>

namespace zerna {

struct ZernaState;

// Reads the NATOM atom blocks into ATOME (allocparam has sized it).
void readparatom3(ZernaState& st, int& niso, int& naniso, int& nline);
// Converts displacement values: dir 1 file (U) -> internal (B / beta), -1 back.
void convertb(ZernaState& st, int dir);
// Equivalent isotropic B of atom i (1-based); 0 outside 1..NATOM.
float bequiv(const ZernaState& st, int i);
// Equivalent isotropic B of six beta coefficients.
float bequivbeta(const ZernaState& st, const std::array<float, 6>& b);
// Alternate-location letter of an atom name: mode 0 split, 1 restore.
void atmultipl(int mode, std::string& name, char& letter, int& pos);
// Resolves every atom's axis texts AXSPEC into AXAT / AXSYM.
void atomaxes(ZernaState& st);
// Sorts one word of the axes line: kappa word or occupancy word.
void att_constr(const std::string& word, std::string& kapword, std::string& cpva,
                std::string& cmul, std::string& cocc);
// Resolves the constraint words into VLINK, MLINK, QLINK.
void atomconstr(ZernaState& st);

// The populations are held multiplied by the occupancy: false when the
// occupancy is too small (0 above all) for the products to keep them.
bool occupancy_holds_populations(float occ);
// Re-expresses the held populations of atom i (1-based), held at the
// occupancy `from`, at the occupancy `to`; below what the products carry
// the populations per unit occupancy are kept in POPUNIT.
void reoccupy_populations(ZernaState& st, int i, float from, float to);
// MULT / OCC, from held populations (and their shifts) to populations per
// atom; `floor` stands in only for an occupancy that holds none.
float population_scale(float occ, float mult, float floor);
// The 37 populations per atom (file values) of atom i (1-based): the held
// ones times MULT / OCC, or those kept per unit occupancy where OCC holds none.
std::array<float, 37> populations_per_atom(const ZernaState& st, int i);

}  // namespace zerna
