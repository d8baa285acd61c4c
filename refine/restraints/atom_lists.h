// Atom-list readers: the atom lists of restraint, constraint and analysis
// lines turned into atom numbers. Every reader leaves its result in
// `st.atomread` (groups of natgroup atoms, or the identity list) for the
// caller to read straight after the call.
//
// Common arguments: `line` is the whole line (each reader looks at its own
// prefix); `nskip` the number of leading words (keyword and what the caller
// has consumed); `nval` the values expected after the atoms (1: target,
// 2: target and sigma); `status` a 4-character word set to "ATOM", "SIGT"
// or "TARG" when the atoms or the values cannot be read, else left as the
// caller put it.
#pragma once

#include <string>

#include "restraints/reader_support.h"

namespace zerna {

struct ZernaState;

// ---- atom specifications and group search ---------------------------------

// Pattern forms after the skipped words: "++"/"--" neighbouring residues,
// ALL, or a residue name followed by natgroup atom names. Needs natgroup.
void readatres(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
               std::string& status);
void readatplus(ZernaState& st, const std::string& line, int nskip, float& target, float& sigma,
                std::string& status);
void readatall(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
               std::string& status);
// Residues of the given name (3 characters), counted as changes of residue
// number along the atoms of that name.
int nb_resid(const ZernaState& st, const std::string& resname);

// ---- atom lists of restraint and analysis lines ----------------------------

// Plain forms: n name/residue pairs, or one residue number and n names,
// then target and sigma. Entries 1..n of `atoms` receive the atoms (0 for a
// name not found); a line of more than 30 atoms is refused.
void readatoms(ZernaState& st, const std::string& line, int nskip, int n, AtomList30& atoms, float& target,
               float& sigma);
// Groups of two (also ALL BON / ALL ANG after RIGIDB, SIMUIJ, RIGUIJ),
// three and four atoms.
void readatom2res(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
                  std::string& status);
void readatom3res(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
                  std::string& status);
void readatom4res(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
                  std::string& status);
// A list of single atoms (one per group) of a similarity line.
void readatom1res(ZernaState& st, const std::string& line, int nval, float& v1, float& v2, std::string& status);
// One atom (or a pattern of single atoms, or a CHEM type) after nskip words.
void read1atom(ZernaState& st, int nskip, const std::string& line);
// CHEM type, or CHEM typeA_typeB: atoms of a chemical type (bonded to B).
void read_1atom_chem(ZernaState& st, int nskip, const std::string& line);
// ALL BON / ALL ANG: bonded pairs, or pairs two bonds apart.
void readatallbon(ZernaState& st, const std::string& line, const std::string& kind, float& target, float& sigma,
                  std::string& status);

// ---- similarity lists and residue-name patterns ----------------------------

void readatsim1r(ZernaState& st, const std::string& line, int nskip, float& v1, float& v2, std::string& status);
void readatsim2(ZernaState& st, const std::string& line, int nskip, float& sigma, std::string& status);
void readatsim2r(ZernaState& st, const std::string& line, int nskip, float& sigma, std::string& status);
void readatsim3(ZernaState& st, const std::string& line, int nskip, float& sigma, std::string& status);
void readatsim3r(ZernaState& st, const std::string& line, int nskip, float& v1, float& v2);
// SIMDIS and SIMANG lines: the form is chosen by the word count.
void readatsimdis(ZernaState& st, const std::string& line, float& sigma, std::string& status);
void readatsimang(ZernaState& st, const std::string& line, float& sigma, std::string& status);

// ---- atom lists of constraint lines ----------------------------------------

// Sets of atoms into the identity list (ascending, each once). `count`
// receives the number of pairs or names read.
void readatomscon(ZernaState& st, const std::string& line, int nskip, int& count);
void readatequiv(ZernaState& st, const std::string& line, int nskip, int& count);
void readatom1con(ZernaState& st, const std::string& line, int nskip);
// The ordered atoms of a plane: the word at position `count_pos` is the
// atom count. `unit` is the message stream (UNIT_RESTRAINTS_LOG for the
// plane restraint).
void readatomsplan(ZernaState& st, const std::string& line, int count_pos, int nval, float& target, int unit,
                   std::string& status);

// ---- atom references -------------------------------------------------------

// nat atoms in the name/residue or the residue/names form; no values.
void read_atom(ZernaState& st, const std::string& line, int n, int nat, AtomList30& atoms);
// nat name/residue pairs, then two values (read_atom_nres).
void read_at_nr(ZernaState& st, const std::string& line, int n, int nat, AtomList30& atoms, float& v1, float& v2);
// One residue number and nat names, then two values (read_nres_atom).
void read_nr_at(ZernaState& st, const std::string& line, int n, int nat, AtomList30& atoms, float& v1, float& v2);
// An atom pair and three values (UIJPLU).
void read_2atom_nval(ZernaState& st, const std::string& line, int n, int nval, float& v1, float& v2, float& v3,
                     std::string& status);
// Keeps the valid atoms of column 1, one per kappa set; returns their count.
int reduce_kap_iatr(ZernaState& st);
// Rewrites the groups as distinct single atoms, pairs or triples (m = 1, 2, 3).
void reorderat(ZernaState& st, int m);

}  // namespace zerna
