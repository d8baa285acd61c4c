// The residue dictionary: per residue of the residue databank its atoms,
// their axis-atom names and the pseudo-atom parameters to transfer.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zimport {

struct DbAtom {
  std::string name;           // 5
  std::string xname;          // X-axis atom
  std::string extra;          // a further word, unused
  std::string yname;          // Y-axis atom
  std::string axtype;         // " XY" once read
  float kappa = 1.0f, kappa2 = 1.0f;
  float kset = 0.0f;          // kappa-set number, truncated when transferred
  float pval = 0.0f;
  std::array<float, 25> pop{};  // P00, dipoles, quadrupoles, octupoles, hexadecapoles
};

struct DbResidue {
  std::string name;           // 3
  int natoms = 0;
  float charge = 0.0f;        // charge excess
  char neutral = ' ';         // 'N': neutralise when asked
  std::vector<DbAtom> slots = std::vector<DbAtom>(100);  // slot 0 keeps the initial values
};

struct ResidueDictionary {
  std::vector<DbResidue> entries;  // entry k at [k-1]
  char neutralise = 'N';           // the answer to the neutralise question
};

// Entry of a residue name among entries 1 to 99 (0: none).
int getamino(const ResidueDictionary& d, const std::string& residue);
// Slot of an atom name in a residue's entry (0: none); a final disorder
// letter a..d of the name is ignored.
int getatom(const ResidueDictionary& d, const std::string& residue, const std::string& name);

}  // namespace zimport
