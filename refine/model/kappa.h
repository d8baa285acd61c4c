// Kappa sets: the KAPPA section, the per-set atom count and the elliptical
// kappa update that precedes every copy into the parameter vector.
#pragma once

#include <array>
#include <string>

namespace zerna {

struct ZernaState;

// KAPPA header line in `line`; reads the set lines from the open file.
void readparkap(ZernaState& st, std::string& line, int& nline);
// First atom (1-based) using kappa set k; 0 when none.
int findkatom(const ZernaState& st, int k);
// Atoms per set; an atom whose set does not exist is fatal.
void katomsub(ZernaState& st);
// Scattering type (IFZ) of set k from the chemical type of its first atom,
// the type a reading of the parameter file gives it; 0 when no atom uses it.
void kappa_set_type(ZernaState& st, int k);
// A warning on the console and the listing, once per run, for each kappa
// set whose atoms with valence terms are of more than one chemical type:
// the structure factors give them all the radial functions of the set's
// scattering type (IFZ). Numbers are left as they are.
void warn_shared_kappa_sets(ZernaState& st);
// Elliptical sets keep one stored form: KAPA1(1:6) holds the kappa tensor
// K (components 11 22 33 12 13 23, as the file writes them); KPEL = K,
// RKPEL = K^-1 and KRK = RKPEL.G*.RKPEL are derived from it. The parameter
// vector carries the six components of RKPEL. update_kapel re-derives the
// matrices from KAPA1 (calling it twice changes nothing) and clears
// components 2..6 of every non-elliptical set.
void update_kapel(ZernaState& st);

// The six parameter-vector values of elliptical set k (1-based): RKPEL
// components 11 22 33 12 13 23, valid after update_kapel.
std::array<float, 6> kapel_to_vector(const ZernaState& st, int k);
// The copy back: six vector values (the inverse tensor) into set k's
// RKPEL, KPEL, KAPA1 and KRK.
void kapel_from_vector(ZernaState& st, int k, const std::array<float, 6>& v);

}  // namespace zerna
