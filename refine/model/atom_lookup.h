// Atom words to atom numbers and atom numbers to labels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace zerna {

struct ZernaState;

// Name + residue -> first atom, and dummy name -> first dummy, built once for
// lookups in bulk (reading a whole atom section stays n log n). Sorted
// lists: each reading pass builds one, in a few allocations.
class AtomIndex {
 public:
  explicit AtomIndex(const ZernaState& st);
  // First atom (1-based) named `name` in residue nres; 0 when none.
  int atom(std::string_view name, int nres) const;
  // NATOM + j of the first dummy named `name`; 0 when none.
  int dummy(std::string_view name) const;

 private:
  struct Entry {
    std::string name;  // trimmed
    int nres;          // 0 for a dummy
    int number;
  };
  // By residue, name and number: the first of equal keys is the first
  // occurrence.
  std::vector<Entry> atoms_, dummies_;
  int natom_ = 0;
};

// 14-character label of atom i (dummies included); blank outside the table.
std::string fullatom(const ZernaState& st, int i);
// 23-character label of entry k of the extended bond table.
std::string fullatomwithsymmetry(ZernaState& st, int k);
// 10-character labels: name first / residue number first.
std::string atom_nres(const ZernaState& st, int i);
std::string nres_atom(const ZernaState& st, int i);
// Atom word (number, name, nres_name, name_nres, leading '-') -> signed atom number.
int findnatom(const ZernaState& st, const std::string& word, int nres,
              const AtomIndex* index = nullptr);
// Atom name in residue nres -> signed atom number; dummies when nres is 0.
int findnatr(const ZernaState& st, const std::string& name, int nres,
             const AtomIndex* index = nullptr);
// First of the first natom records of `table` with this name and residue.
int getx(const std::string& name, int nres, const std::vector<AtomRec>& table, int natom);
// Index 1..27 of a residue code in the built-in list; 0 when not listed.
int getamino(const std::string& res);
// The text without blanks and NUL characters.
void reformat(std::string& text);

}  // namespace zerna
