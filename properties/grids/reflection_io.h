// Line handling shared by the reflection-file readers: one line of a file
// cut to the width a reader takes, the lines every reader passes over, the
// sorting key and sin(theta)/lambda of a reflection, the list allocation
// and the range of the list as read.
#pragma once

#include <array>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "Lib/input_checks.h"
#include "properties/grids/reflections.h"

namespace vzerna {
namespace refl {

// The next line without its carriage return, cut to `width`.
bool next_line(std::istream& f, std::string& line, size_t width);
// Blank lines and comments ("!" first).
bool skipped_line(const std::string& line);
void rewind(std::fstream& f);
// The sorting key |h| 10^6 + |k| 10^3 + |l|: unique for indices of at most
// kLargestIndex in size.
int norm_of(const std::array<int, 3>& h);
constexpr int kLargestIndex = zlib::kLargestMillerIndex;
// One line of a reflection file: false for a line that holds no reflection
// (blank, a comment, a title or header: not three integers followed by
// numbers); otherwise h k l and the numbers named by `fields` (values[i]
// for fields[i]). A reflection line whose index or number does not read, is
// missing, or is no integer (1.5, nan, -99999999999) is a fatal error that
// names the reflection file, the line (1-based) and the field: a line taken
// for a header must not go silently.
bool read_reflection(VZernaState& st, const std::string& line, int lineno, std::array<int, 3>& h,
                     std::initializer_list<const char*> fields, double* values);
// The checks of a reflection as read: indices of at most kLargestIndex in
// size and finite values (each named) of at most Lib's kLargestInput, else
// a fatal error naming the reflection file, the line (1-based) and the field.
void check_reflection(VZernaState& st, const std::array<int, 3>& h,
                      std::initializer_list<std::pair<const char*, double>> values, int lineno, const std::string& line);
// sin(theta)/lambda of h k l from the cell's prcp.
double sint_of(const VZernaState& st, const std::array<int, 3>& h);
// The working list with room for `lines` x nsym zeroed entries.
void allocate_list(VZernaState& st, int lines);
// sintmin (0 0 0 first entry passed over), sintmax and their originals.
void set_range(DataModule& d);
// observ_orig, nobs and the not-extended flag after reading.
void keep_as_read(DataModule& d);
// A line for the user: the terminal in an interactive run, the check file
// in a run that reads a command file.
void usr(VZernaState& st, const std::string& line);

}  // namespace refl
}  // namespace vzerna
