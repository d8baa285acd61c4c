// Checks on numbers as they are read from input files and commands: a value
// that is not finite, or that its quantity cannot take, ends the run where it
// is read, before it can reach the structure-factor loops or a written model.
// The tests and limits are the suite's (Lib/input_checks.h); these turn a
// refusal into the refinement program's fatal error.
#pragma once

#include <string>
#include <vector>

#include "Lib/input_checks.h"

namespace zerna {

struct ZernaState;

using zlib::NumberSource;
using zlib::number_within;
using zlib::is_directory;
using zlib::is_special_file;
using zlib::kLargestInput;

// Fatal error naming file, line and field unless v is finite and
// lo <= v <= hi. `field` names the quantity ("cell angle alpha", "sigma").
void check_number(ZernaState& st, double v, double lo, double hi, const NumberSource& where,
                  const std::string& field);

// Fatal error unless v is finite and strictly positive, below hi.
void check_positive(ZernaState& st, double v, double hi, const NumberSource& where,
                    const std::string& field);

// Fatal error naming file, line and field at the first number of the
// parameter file's lines written with a decimal comma.
void check_decimal_commas(ZernaState& st, const std::vector<std::string>& lines, const std::string& file);

// Fatal error when a file name is longer than the `limit` characters kept of
// it: a cut name would name another file. `where` says what sets the limit.
void check_name_length(ZernaState& st, const std::string& name, size_t limit, const std::string& where,
                       const std::string& line);

}  // namespace zerna
