// The parameter vector PARM: every refinable model value at a fixed
// position, with the index tables that list the positions of each kind.
//
// Layout (1-based positions): global block 1..NGLOB (scale factors, eta,
// overall displacement, KSOL, BSOL, extinction), kappa block up to NPARNA
// (per set: kappa or the six components of an elliptical set, then the
// kappa' values), atom block up to NPARAB (47 per atom: xyz, occupancy, six
// displacement values, Pval and 36 multipoles), anharmonic block up to NPAR.
//
// Elliptical kappa sets: the model holds the kappa tensor K (KAPA1(1:6) =
// K11 K22 K33 K12 K13 K23, the values of the file); the vector holds the
// six components of its inverse RKPEL, which the copy back after shifts
// inverts again. Both copies go through the same six positions, so a copy
// into the vector followed by a copy back returns the model unchanged.
#pragma once

#include "model/model_services.h"

namespace zerna {

struct ZernaState;

// First position (1-based) of atom i (1-based) in PARM.
int atom_block_start(const ZernaState& st, int i);
// Position b with kappa set k (1-based) owning b+1 .. b+6+NKP2.
int kappa_block_base(const ZernaState& st, int k);

// Copies PARM back into the model after the shifts of a cycle, then runs
// the displacement check (checkuij).
void parmtosb(ZernaState& st);

}  // namespace zerna
