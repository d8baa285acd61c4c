// Atoms named on the command lines of the geometry commands, read with the
// atom-list grammar of the restraint files (name and residue pairs, or a
// residue word and names; ALL, ++ and -- patterns), returned as plain lists.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// Groups of 2, 3 or 4 atoms after `nskip` words (0 for a name not found);
// empty when the line holds no atom list.
std::vector<std::array<int, 2>> read_pairs(ZernaState& st, const std::string& line, int nskip);
std::vector<std::array<int, 3>> read_triples(ZernaState& st, const std::string& line, int nskip);
std::vector<std::array<int, 4>> read_quads(ZernaState& st, const std::string& line, int nskip);
// n atoms in the plain forms after `nskip` words (0 for a name not found).
std::vector<int> read_atoms(ZernaState& st, const std::string& line, int nskip, int n);
// The atoms of a plane: the atom count is word `count_pos`; one list per
// residue instance (empty when the list cannot be read). count receives
// the count word's value (-1 when unreadable).
std::vector<std::vector<int>> read_plane_atoms(ZernaState& st, const std::string& line, int count_pos, int& count);

}  // namespace zerna
