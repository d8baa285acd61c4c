// Line handling shared by the reflection-file readers: one line of a file
// cut to the width a reader takes, the lines every reader passes over, the
// sorting key and sin(theta)/lambda of a reflection, the list allocation
// and the range of the list as read.
#pragma once

#include <array>
#include <fstream>
#include <string>

#include "properties/grids/reflections.h"

namespace vzerna {
namespace refl {

// The next line without its carriage return, cut to `width`.
bool next_line(std::istream& f, std::string& line, size_t width);
// Blank lines and comments ("!" first).
bool skipped_line(const std::string& line);
void rewind(std::fstream& f);
int norm_of(const std::array<int, 3>& h);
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
