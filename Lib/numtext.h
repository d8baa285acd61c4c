// Numbers into narrow fixed columns for listings and written files: each
// routine picks, for one value, the fixed-point layout with as many decimals
// as the column allows. All number writing goes through fortran_io.h, so a
// value that does not fit its layout shows as asterisks.
//
// Routines that fill a text of fixed width come in two forms: one returning
// the text, one writing into a caller's text (the text then has exactly the
// routine's width).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zlib {

// 10 columns: F10.7 down to F10.0, then I10, then 1PE9.2 and a blank.
std::string prt_num10(float x);
void prt_num10(std::string& text, float x);
// 7 columns: F7.5 down to F7.0, then " ******".
std::string prt_num7(float x);
void prt_num7(std::string& text, float x);
// 6 columns: F6.4 down to F6.0, then I6, then " *****".
std::string prt_num6(float x);
void prt_num6(std::string& text, float x);
// 4 columns for a double-precision value, trailing zeros after the point
// blanked (12.04 gives "12. ", 42 gives " 42 ", -0.25 gives "-.25").
std::string shortreal(double x);
void shortreal(std::string& text, double x);

// F9.2, F9.5 or E14.6 by magnitude; the text keeps its leading blanks and
// has no trailing blanks. The text form pads it to 15 characters.
std::string chareal(float x);
void chareal(std::string& text, float x);

// The integer as a left-justified text ("42"). The text form writes it
// into 15 characters; the forms with a length write it into that many
// characters (asterisks when the digits do not fit).
std::string char_int(int n);
void char_int(std::string& text, int n);
void char_int(std::string& text, int length, int n);
void char_int(int n, int length, std::string& text);

// The name (cleaned with charemoveleft), one blank and the integer:
// "C" and 12 give "C 12". The four-argument form cleans the caller's name
// in place, as the label routines expect.
std::string charnum(std::string_view name, int n);
void charnum(std::string& label, std::string& name, int n);

// Trailing "0" characters blanked, at least two characters kept
// ("100" -> "10", "1000" -> "10").
void remove_right_zero(std::string& text);
// As remove_right_zero, only for a text holding "." ("2.000" -> "2.").
void remove_zero_right(std::string& text);

// Column width for residue numbers: 0 when all values are equal (also for
// fewer than two), otherwise the decimal digits of the largest value + 1.
// The count form looks at the first n entries (at most the list's size).
int number_digits_nres(const std::vector<int>& list);
int number_digits_nres(int n, const std::vector<int>& list);

// Moves the non-zero entries to the front in their order, zeros after.
// The count form compacts the first n entries (at most the list's size).
void packint(std::vector<int>& list);
void packint(int n, std::vector<int>& list);

}  // namespace zlib
