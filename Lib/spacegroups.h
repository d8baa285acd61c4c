// The table of the 230 space groups (Hermann-Mauguin and Hall symbols of the
// standard settings: origin choice 2 where there are two, hexagonal axes for
// the rhombohedral groups) and the generation of a group's operators from
// its Hall symbol.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zlib {

// Read-only table indexed by space-group number 0..nspg; entry 0 is blank.
// Symbols are blank-padded to their field widths (10 and 14 characters).
struct SpaceGroups {
  static constexpr int nspg = 230;
  // Short symbols with blank-separated parts: "P 21/c", "P 63/m m c".
  std::array<std::string_view, nspg + 1> spacegrp;
  // Hall symbols of the same settings: "-P 2ybc", "P 31 2 (0 0 4)".
  std::array<std::string_view, nspg + 1> spacegrp_hall;
  // Hall symbols of origin choice 1 of the 24 groups with two origin
  // choices ("F 2 2 -1d" for 70), blank for the others.
  std::array<std::string_view, nspg + 1> spacegrp_hall_origin1;
};

extern const SpaceGroups spacegroups;

// Number of the space group whose Hermann-Mauguin symbol equals the given
// one (trailing blanks ignored; case and inner blanks matter); 0 when none.
int spacegroup_number(std::string_view symbol);

// True for the 24 groups with two origin choices (the table holds choice 2,
// the inversion centre at the origin).
bool has_two_origins(int number);

// True for the 7 groups of the rhombohedral lattice (the table holds them
// on hexagonal axes).
bool is_rhombohedral(int number);

// ---- operators from Hall symbols --------------------------------------------------

// Translations are held in twelfths of the cell edges.
inline constexpr int kSymTransDen = 12;

// One symmetry operator x' = R x + t (fractional coordinates): r[i][j] is
// row i, column j; t in twelfths, reduced to 0..11.
struct SymOp {
  std::array<std::array<int, 3>, 3> r;
  std::array<int, 3> t;
  bool operator==(const SymOp& o) const { return r == o.r && t == o.t; }
  bool operator!=(const SymOp& o) const { return !(*this == o); }
};

// Every operator of the space group that the Hall symbol describes, lattice
// centrings included, the identity first. Understood: a leading "-" (centre
// of symmetry), the lattice letters P A B C I R S T F, matrix symbols with
// an optional "-", order 1 2 3 4 6, screw digit, axis x y z ' " * and
// translation letters a b c n u v w d, and an origin shift "(i j k)" in
// twelfths. An unreadable symbol gives an empty list.
std::vector<SymOp> hall_operators(std::string_view hall);

// The operator as a coordinate triplet, e.g. "-x+1/2,y,-z".
std::string symop_triplet(const SymOp& op);

// ---- naming a group from its operators ---------------------------------------------

// a after b (b applied first), translation reduced to 0..11.
SymOp compose(const SymOp& a, const SymOp& b);
bool contains(const std::vector<SymOp>& ops, const SymOp& op);

// The operators of space group n (1..230) in the table's standard setting;
// empty for any other n.
std::vector<SymOp> ops_from_number(int n);

// Closes a list of operators under composition (the identity first, each
// operator once, translations reduced); false, the list unchanged, when
// the closure passes 192 operators or an operator is of infinite order.
bool close_group(std::vector<SymOp>& ops);

// The number (1..230) of the table's standard setting whose group is the
// one `ops` generate; 0 when the operators are of no standard setting
// (another origin or axis choice) or generate no group.
int standard_number(const std::vector<SymOp>& ops);
// The Hermann-Mauguin symbol of that setting without trailing blanks
// ("P 21/c"); "" when there is none.
std::string standard_symbol(const std::vector<SymOp>& ops);

// A setting other than the table's standard one: axes permuted or another
// cell choice ("P 1 21/n 1", "P b n m"), origin choice 1 ("F d d d:1"),
// rhombohedral axes ("R -3 c:R").
struct OtherSetting {
  int number;
  std::string_view hm;
  std::string_view hall;
};
// Every such setting of the standard tables, in their order.
const std::vector<OtherSetting>& other_settings();

// The setting of the group that `ops` generate.
struct SettingName {
  int number = 0;         // 1..230; 0 when the operators are of no setting known
  std::string hm;         // the table's symbol ("P 21/c", "F d d d") or the other setting's
  std::string hall;       // without trailing blanks
  bool standard = false;  // the table's own setting (origin choice 2, hexagonal axes)
};
// The table's standard setting first, else the first other setting whose
// group it is; number 0 when there is none (an origin moved elsewhere).
SettingName setting_name(const std::vector<SymOp>& ops);

// ---- the symmetry cards of a parameter file ----------------------------------------

// One card as read: x' = R x + t, r[i][j] row i, column j, t in cell edges.
struct CardOp {
  std::array<std::array<int, 3>, 3> r;
  std::array<double, 3> t;
};
// What is wrong with a SYMM section: card is the 1-based card at fault
// (0 for the set as a whole); why empty when the cards are sound.
struct CardFault {
  int card = 0;
  std::string why;
};
// The cards with the lattice centring (P A B C I R F) and the centre of
// symmetry their header names must form a space group: each rotation of
// determinant +1 or -1, no operator twice (translations modulo 1), every
// product of two operators among them.
CardFault card_set_fault(const std::vector<CardOp>& cards, char lattice, bool centro);
// How far the cards are from keeping the metric of the cell (a b c alpha
// beta gamma): the largest change of a metric tensor element by a card,
// relative to sqrt(g_ii g_jj), and the 1-based card giving it (0 when none
// changes it). Only a warning: a cell refined without constraints is off.
struct MetricDeviation {
  int card = 0;
  double deviation = 0.0;
};
MetricDeviation card_metric_deviation(const std::vector<CardOp>& cards, const std::array<double, 6>& cell);
// A relative change above this is worth a warning.
constexpr double kCardMetricTolerance = 1e-2;

}  // namespace zlib
