// The words of a SELE group: atom qualifiers narrow a per-atom mask,
// parameter-class words set refinement flags for the atoms of the mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// Narrows atom_mask (one 0/1 entry per atom) by one 6-character word; a word
// that is no qualifier changes nothing. Qualifiers are upper case.
void decodeseleatom(ZernaState& st, const std::string& word, std::vector<int32_t>& atom_mask);

// Sets the flags (one per parameter position, cleared by the caller) of
// every class word among the first n_words 3-character words, for the atoms
// of atom_mask, in the fixed order of the classes.
void decodeseleparm(ZernaState& st, int n_words, const std::vector<std::string>& words, int n_positions,
                    std::vector<int32_t>& flags, const std::vector<int32_t>& atom_mask);

// True when key equals one of the first n entries of list (blank-padded
// comparison).
bool kwcomb(int n, const std::vector<std::string>& list, const std::string& key);

}  // namespace zerna
