// Symmetry operators as x,y,z cards for the files written for other
// programs ('x, -y+1/2, z+1/2'): the expansion of the model's operators by
// the centre of symmetry and the lattice centring, and the small text
// routines that spell a translation and a rotation row.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Lib/spacegroups.h"
#include "model/records.h"

namespace zerna {

class ExportFile;

// Signed fraction of a translation: "" for zero or a whole number, else the
// sign and the fraction ("+1/2", "-1/3", "+1/8"), denominators up to 12.
std::string real2frac(float value);
// The translation a card shows for `value`: real2frac's fraction as a
// number (0 for ""); value less it is the whole cells the card leaves out.
double card_translation(float value);
// Signed axis letters of a rotation row ("-x+y", "+z").
std::string mat2pos(const std::array<float, 3>& row);

// The cards of one block: every operator with its rotation times `sign` and
// its translation plus `shift`, each between two delimiters.
std::vector<std::string> write_card(const SymmModule& sy, const std::array<float, 3>& shift, float sign,
                                    const std::string& delim);
// Every card of the full operator list in the order the ORTEP codes and the
// CIF site-symmetry numbers count them: the operators, their inverted
// partners when centrosymmetric, then per lattice translation the same.
std::vector<std::string> symmetry_cards(const SymmModule& sy, const std::string& delim);
// The same operators, in the same order, as exact operators for naming the
// group; empty when there are no cards, or a rotation entry is no whole
// number or a translation no multiple of 1/12.
std::vector<zlib::SymOp> full_operators(const SymmModule& sy);
// The space-group symbol the structure files name: the "SPACE GROUP"
// comment's, else that of the setting the operators are in ("P 21/c",
// "P 1 21/n 1"; an R group on rhombohedral axes by its bare symbol, as the
// import names it); the comment as it is when neither names a group.
std::string named_group(const SymmModule& sy);
// Writes symmetry_cards to the file, one per line.
void writesym(const SymmModule& sy, ExportFile& out, const std::string& delim);

// Lattice translation vectors of the centring letter, in block order (the
// zero vector not included).
std::vector<std::array<float, 3>> centring_shifts(char lattice);

}  // namespace zerna
