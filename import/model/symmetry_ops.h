// Symmetry of an imported structure: operators from coordinate triplets,
// from a space-group symbol or from SHELXL's LATT and SYMM, the SYMM section
// written for Zerna (lattice letter, centre of symmetry, one card per
// remaining operator) and the order of an atom's site-symmetry group.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Lib/spacegroups.h"

namespace zimport {

using zlib::SymOp;

inline constexpr double kPi = 3.14159265358979323846;

// "-x+1/2, y, 1/2-Z" (also "0.5-X", "x-y", "-y+x") as an operator; false
// with `why` set when the text is not three components of x, y, z and
// fractions.
bool parse_triplet(const std::string& text, SymOp& op, std::string& why);

// The operators of the group with this Hermann-Mauguin symbol (blanks and
// case as in "P 21 21 21", "P21/c", "p 21 21 21", full symbols as
// "F 2/d 2/d 2/d", origin choice 1 of a group with two as "F d d d :1" or
// "F d d d S"); empty when unknown.
std::vector<SymOp> ops_from_symbol(const std::string& symbol);
// The number (1..230) of the table's group written so, 0 when none. A
// choice after a colon is the table's setting only when it is the table's
// own: ":2" (or a last word Z) of a group with two origin choices, ":H" of
// an R group.
int table_number(const std::string& symbol);
// The number of the group with two origin choices whose origin choice 1
// is written so ("F d d d:1", "F 2/d 2/d 2/d S"), 0 for any other symbol.
int origin1_number(const std::string& symbol);
// The symbol in short form with its origin choice after a colon: a full
// symbol shortened ("P 42/n 2/b 2/c" -> "P 42/n b c"), a last word S or Z
// (origin choice 1 or 2) as ":1" or ":2", the five old names of the
// e-glide groups as the table has them ("C m c a" -> "C m c e"); other
// symbols as written.
std::string short_spelling(const std::string& symbol);

// The other setting of the standard tables ("P 1 21/n 1", "P b n m",
// "A b a a:2") that the symbol names, blanks and case aside, in full or
// short form ("P 21/n", "P 2/b 2/n 2/m"); nullptr when none. A choice
// after a colon is named only when written.
const zlib::OtherSetting* other_setting_named(const std::string& symbol);

using zlib::has_two_origins;

// The operators of a group given on hexagonal axes (obverse setting, the R
// centrings among them) on the primitive rhombohedral axes
// a_r = (2a + b + c)/3, b_r = (-a + b + c)/3, c_r = (-a - 2b + c)/3, each
// once; empty when an operator has no integral form there.
std::vector<SymOp> rhombohedral_ops(const std::vector<SymOp>& hexagonal);
// The number of the R group (146 .. 167) of which `ops` are the operators
// on rhombohedral axes; 0 when none.
int rhombohedral_group(const std::vector<SymOp>& ops);
// The table's symbol of the group the operators make: that of its standard
// setting, or of an R group on rhombohedral axes ("R -3 c"), else that of
// another setting of the standard tables ("P 1 21/n 1"); "" for none.
std::string group_symbol(const std::vector<SymOp>& ops);
// The number of the R group that a symbol with the choice ":R" names
// ("R -3 c :R", "R-3c:R"); 0 for any other symbol.
int rhombohedral_symbol_number(const std::string& symbol);

// The pure translations of a centred lattice (A B C I F R, R on hexagonal
// axes), none for P or any other letter.
std::vector<SymOp> centring_ops(char lattice);

// True when the two lists, each closed by zlib::close_group, are the same
// group.
bool same_group(const std::vector<SymOp>& a, const std::vector<SymOp>& b);

// True when the closed group b is the closed group a with its origin moved
// by some multiple of 1/24 of the cell edges (origin choices 1 and 2).
bool same_group_moved(const std::vector<SymOp>& a, const std::vector<SymOp>& b);

// True when the two closed groups have as many operators of each rotation
// kind (determinant and trace, which no change of axes or origin alters):
// what two settings of one space group have in common.
bool same_rotation_kinds(const std::vector<SymOp>& a, const std::vector<SymOp>& b);

// True when the distinct rotation parts of the two closed groups are of the
// same kinds: the same point group, whatever the axes, origin or centring
// (R on hexagonal or on rhombohedral axes alike).
bool same_point_kinds(const std::vector<SymOp>& a, const std::vector<SymOp>& b);

// True when `symbol` is written as a Hermann-Mauguin symbol (a lattice
// letter, then axes and planes: "P 1 21/n 1", "I 1 2/a 1", "P n n n :1")
// with the lattice letter of the Hall symbol `hall`.
bool symbol_names_hall_lattice(const std::string& symbol, const std::string& hall);

// The SYMM section of a group: lattice letter (P A B C I F R), CENTRO when
// the inversion through the origin belongs to the group, and the cards of
// the operators left once the centring translations and that inversion are
// factored out, as " 1/2-X, -Y, 1/2+Z".
struct SymmSection {
  char lattice = 'P';
  bool centro = false;
  std::vector<std::string> cards;
};
SymmSection symm_section(const std::vector<SymOp>& ops);

// A card in the parameter file's form.
std::string card_text(const SymOp& op);

// Squared distance (A^2, metric G) between the image of fractional `from`
// by `op` and fractional `to`, the nearest lattice translate taken.
double image_distance2(const SymOp& op, const std::array<std::array<double, 3>, 3>& G, const std::array<double, 3>& from,
                       const std::array<double, 3>& to);

// The number of operators of `ops` that map the fractional position x onto
// itself (modulo whole cells) within tol_A angstroms, with the cell's
// metric (a b c alpha beta gamma, degrees).
int site_order(const std::vector<SymOp>& ops, const std::array<double, 6>& cell, const std::array<double, 3>& x,
               double tol_A = 0.01);

// True when every rotation of `ops` keeps the cell's metric (R^T G R = G
// within a relative tolerance): false for operators of another axis
// system, such as hexagonal-axes operators on a rhombohedral cell.
bool ops_fit_cell(const std::vector<SymOp>& ops, const std::array<double, 6>& cell, double rel_tol = 0.01);

// The metric tensor G of the cell (A^2).
std::array<std::array<double, 3>, 3> metric(const std::array<double, 6>& cell);

}  // namespace zimport
