// The table of multipole populations that a local point symmetry forbids,
// shared by the SYMPLM constraints, the RSYMUL restraints, WRIT DEVS and
// the databank transfer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
// keeps every component theirs allows: "Oh" -> "4mmz" (P20 left free),
// "-42m" -> "mxmy" (P10, P22+, P30 and P42+ left free). Trailing blanks
// are dropped.
std::string symplm_keyword(const std::string& label);

}  // namespace zerna
