// WRIT ORTH: the model written as a parameter file in an artificial
// orthogonal cell, beside the numbered series.
#pragma once

#include <array>
#include <string>

namespace zerna {

struct ZernaState;

// WRIT ORTH [a [b c]]: new cell a', b', c' with right angles (default: a
// cube of the longest current edge); atoms and dummies keep their places in
// space. Writes <next-version name without .par>_orth.par; the model and
// the version names are not changed.
void writeparorth(ZernaState& st, const std::string& line);

// Name of the orthogonal file for a next-version name.
std::string orth_file_name(const std::string& next_version);

}  // namespace zerna
