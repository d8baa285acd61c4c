// The digit form of an ORTEP symmetry code ("55501", "45602+C"), read the way
// the refinement program reads it, so that every program that takes codes
// from a parameter file names the same copy of an atom.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zlib {

// The digits of a code: the cell shift along a, b and c, and the two-digit
// operator number as written (50 added: the card times -1; 0 is not
// mapped). A digit d shifts by d - 5 cells; 0 and a blank mean no shift,
// like 5, so shifts run from -4 to +4.
struct OrtepDigits {
  std::array<int, 3> shift{};
  int number = 0;
};

// Reads characters 1 to 3 as the shift digits and 4 to 5 as the number
// (digits or blanks, blanks skipped in the number; a code shorter than
// five characters reads as padded with blanks). False when one of them is not a digit or a blank; what
// follows character 5 is the caller's.
bool read_ortep_digits(std::string_view code, OrtepDigits& d);

// The one spelling of a code, so that codes can be compared as texts: the
// shift digits 1 to 9 (a 0 or a blank written 5), the number as two digits
// (blanks skipped, not renumbered), then what follows character 5 as given
// ("+C"). An operator number alone ("2", "01") is written 555 and its two
// digits; 0 and a signed number stay as given, the programs reading them
// differently. Blanks around the code are dropped; a text that is no code
// comes back otherwise unchanged. "05501", "55001", "5551" and "1" all
// become "55501".
std::string canonical_ortep_code(std::string_view code);

// A blank code or a spelling of 55501: the atom itself.
bool is_identity_code(std::string_view code);

// The code of a copy for comparisons: its one spelling, empty for the atom
// itself (blank or 55501 in any spelling).
std::string copy_code(std::string_view code);

}  // namespace zlib
