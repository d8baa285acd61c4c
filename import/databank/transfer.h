// The residue-databank transfer (its switch is off in every run of the
// program; tests switch it on): after the automatic axes, every atom takes
// the parameters and axis atoms its residue's entry gives.
#pragma once

#include <string>
#include <vector>

namespace zimport {

struct ImportState;
struct ImpAtom;

// The whole stage on the import model: `partners` per atom its bonded
// atoms (the extra neighbours of atoms of fewer than two bonds after
// them), `bonds` its bond count. Axis atoms it cannot name stay 0 or
// fall outside 1..atoms: the caller keeps the automatic ones there.
void transfer(ImportState& st, const std::vector<std::vector<int>>& partners, const std::vector<int>& bonds);
// Pval, populations, kappa-set number and kappa pair of a dictionary slot
// (slot 0: the empty atom) into atom `atom` (1-based).
void transapl(ImportState& st, int atom, int entry, int slot);
// The atom of residue `residue` named `name` whose disorder flag suits
// atom `atom`'s (else the last of that name, else 0).
int getnat(const std::vector<ImpAtom>& at, int atom, const std::string& name, int residue);
// Residue number before / after residue n in list order.
int nres_prec(const std::vector<ImpAtom>& at, int n);
int nres_next(const std::vector<ImpAtom>& at, int n);

}  // namespace zimport
