// Chemical-environment strings against databank patterns with wildcards:
// the definitions of one atom type, whole-string and substring matching, and
// the cutting of bond-order marks out of a string.
//
// A definition text such as "X=C|N|O;y=Cl|Br;" names wildcard symbols and
// their alternatives. A lower-case letter is a single wildcard (exactly one
// alternative), any other symbol a repeating one (zero or more in a row).
// In a pattern "?" stands for any one character and "*" for the rest of the
// string; other characters stand for themselves. Matching is greedy and
// never backtracks: alternatives are tried two characters first, then one.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "databank/torva2.h"

namespace zerna {

// Replaces the definitions held in `w` by those of the text; loading stops
// silently at the first definition without ";" or without a symbol before
// "=".
void setwildcards(Wildcards& w, std::string_view definition);

// True when the pattern covers the string from its first character (a
// string used up before the pattern still matches). Both blank: true; one
// blank: false.
bool matchstring(const Wildcards& w, std::string_view string, std::string_view pattern);

// Characters of the string, from its first, that the pattern covers; 0 when
// both are blank; -1 when one is blank or the pattern does not fit.
int findsubstringend(const Wildcards& w, std::string_view string, std::string_view pattern);

// Positions (1-based, first and last) of the leftmost piece the pattern
// covers; (0, 0) when both are blank, (-1, -1) when one is blank or none.
std::pair<int, int> matchsubstring(const Wildcards& w, std::string_view string, std::string_view pattern);

// Cuts every piece the pattern covers out of the string, closing it up; the
// string keeps its width (blanks fill the end).
void removesubstring(const Wildcards& w, std::string& string, std::string_view pattern);

}  // namespace zerna
