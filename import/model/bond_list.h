// The import program's covalent bonds over the symmetry-expanded atom list
// and their listing in the log, with extra non-bonded neighbours for atoms
// of fewer than two partners, so that every atom has two atoms to build
// its local axes on.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Lib/shared_sites.h"

namespace zimport {

// One atom of the asymmetric unit as the bond search sees it.
struct BondAtom {
  std::string name;     // 5 characters
  std::string resname;  // 3 characters
  std::string chem;     // chemical type, element first
  int resnum = 0;
  int disorder = 0;     // part: 0 none, 1..4 a..d; negative across a symmetry element
  float occ = 1.0f;     // of two atoms sharing one site, the larger holds it
};

// The atoms, the entries of the expanded list (entry e at [e-1]: its atom,
// 1-based, and its 8-character code), and the distance of two entries.
struct BondInput {
  std::vector<BondAtom> atoms;
  std::vector<int> entry_atom;
  std::vector<std::string> entry_code;
  std::function<float(int, int)> dist;
  std::function<void(const std::string&)> log;
};

inline constexpr int kImportMaxPartners = 8;
using zlib::kSharedOcc;
using zlib::kSharedSite;

// Partners of every entry (entry e at [e-1]), up to eight; `more` counts
// the bonded atoms past the eighth, which are not kept. Atoms sharing one
// site (a mixed site: within kSharedSite, occupancies summing to 1 at
// most) take one place: the atom of the
// larger occupancy, the first found on a tie.
struct ImportBonds {
  std::vector<std::array<int, kImportMaxPartners>> partner;
  std::vector<int> count;
  std::vector<int> more;
};

// The distance adjusted by element code (two characters): +0.3 for "H ",
// -0.3 for the heavier atoms that bond long; 0 stays 0.
float distmul(const std::string& code, float d);

// The bond search of one entry (1-based): candidate lines to the log;
// `more`, when given, receives the number of partners past the eighth.
void bondatom(const BondInput& in, int entry, std::array<int, kImportMaxPartners>& partners, int& count,
              int* more = nullptr);
// The bond search of every entry, after the column header.
ImportBonds import_bonds(const BondInput& in);
// Two extra neighbours of an entry (0 where none).
std::array<int, 2> boneighb(const BondInput& in, const ImportBonds& b, int entry);
// The log listing of the atoms' bonds; atoms of fewer than two bonds
// receive their extra neighbours as partners 1 and 2 (or 2), their bond
// counts unchanged.
void bondsprint(const BondInput& in, ImportBonds& b);

}  // namespace zimport
