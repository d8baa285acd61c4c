// The table of multipole populations that a local point symmetry forbids,
// shared by the SYMPLM constraints, the RSYMUL restraints, WRIT DEVS and
// the databank transfer. A few keywords also tie components: the cubic
// "m-3m" and "-43m", whose one hexadecapole is x^4 + y^4 + z^4 - 3/5, and the
// three-fold axes along x and y ("3x", "3y").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// Flags of the 35 multipole components (dipoles to 32-poles, order of the
// parameter file): 1 allowed, 0 forbidden.
using PlmFlags = std::array<int32_t, 35>;

// Clears the flag of every component that the local-symmetry keyword
// (lower case, at most 9 characters) forbids; the others are left as they
// are. `atom` labels the messages, which go to stream `unit` (UNIT_*); an
// unknown keyword is reported there and changes nothing.
void sym_plm_nul(ZernaState& st, const std::string& keyword, PlmFlags& flags, int atom, int unit);

// The keyword of the table for a local-symmetry label of the local-axes
// choice: the label itself, except for the two groups the table lacks,
// which become the nearest group it has (in the label's own frame) that
// keeps every component theirs allows: "Oh" -> "4mmz" (P20 left free; the
// site check gives "m-3m" on a cubic site),
// "-42m" -> "mxmy" (P10, P22+, P30 and P42+ left free). Trailing blanks
// are dropped.
std::string symplm_keyword(const std::string& label);

// The cubic site m-3m with its four-fold axes along the local axes: of the
// components up to l = 4 only P40 and P44+ stay, tied as P44+ = r P40 (r =
// N40 / N44, the density normalisations of the two functions), the one
// combination that the cubic rotations leave alone. The flags keep both;
// the refinement holds the tie.
bool symplm_cubic(const std::string& keyword);
constexpr float kCubicP44Ratio = 0.740450f;
// Components (1-based, the flag order) of P40 and P44+.
constexpr int kCubicP40 = 16, kCubicP44 = 23;

// A population that rides on another of the same atom, P(dep) = ratio
// P(free) (components 1-based, the flag order); the flags keep both.
struct PlmTie {
  int free, dep;
  float ratio;
};
// The ties of a keyword (lower case): empty for all but "m-3m", "-43m"
// (the same hexadecapole, P44+ = -r P40 in its frame turned by 45 degrees
// about z), "3x", "3y".
const std::vector<PlmTie>& symplm_ties(const std::string& keyword);

}  // namespace zerna
