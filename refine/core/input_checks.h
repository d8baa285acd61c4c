// Checks on numbers as they are read from input files and commands: a value
// that is not finite, or that its quantity cannot take, ends the run where it
// is read, before it can reach the structure-factor loops or a written model.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Where a number came from, for the error message.
struct NumberSource {
  std::string file;   // file name, or "command file"
  int line = 0;       // 1-based line number; 0 when not known
  std::string text;   // the line as read (may be empty)
};

// True when v is finite and lo <= v <= hi.
bool number_within(double v, double lo, double hi);

// Fatal error naming file, line and field unless v is finite and
// lo <= v <= hi. `field` names the quantity ("cell angle alpha", "sigma").
void check_number(ZernaState& st, double v, double lo, double hi, const NumberSource& where,
                  const std::string& field);

// Fatal error unless v is finite and strictly positive, below hi.
void check_positive(ZernaState& st, double v, double hi, const NumberSource& where,
                    const std::string& field);

// True when `path` names a directory: opening one for reading succeeds but
// reads nothing, so every reader refuses it by name.
bool is_directory(const std::string& path);

// Largest magnitude accepted for a number that only has to stay finite
// through the products and squares of the arithmetic (float range is 3e38).
constexpr double kLargestInput = 1.0e15;

}  // namespace zerna
