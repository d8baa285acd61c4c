// Reading the suite's parameter file into the properties program's model:
// the header lines kept for later use, the dummy, kappa and symmetry blocks,
// and the atom records with their local-axes definitions resolved into atom
// numbers, and the list of chemical species of the model.
#pragma once

#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;
struct TextFile;

// Reads a parameter file into the model. `ask` false (start of a run): the
// name comes from "%" or from the first answer, and a blank answer reads
// nothing; true (PARA, and the commands that need a model): a name is
// required.
void readpar(VZernaState& st, bool ask);

// Number of operators of a SYMM record.
int get_lattice_nsym_tot(VZernaState& st, int ncards, bool centro, char mode);
void checkpar(std::vector<AtomType>& atoms, int natm);
// Splits "name_SYMcode" into the name and the code ("" when none).
void sym_cut(std::string& word, std::string& code);

// The blocks (file lines from `in`, line counter shared).
void readparkap(VZernaState& st, TextFile& in, int& nline, std::vector<KappaType>& kap, int nkap, bool level);
void readpardum(VZernaState& st, TextFile& in, int& nline, std::vector<DummyType>& dum, int ndum);
void readparatomv(VZernaState& st, TextFile& in, int& nline);

}  // namespace vzerna
