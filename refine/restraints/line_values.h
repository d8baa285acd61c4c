// Values of constraint and restraint lines checked where they are read: a
// target or sigma that is not finite, or that its quantity cannot take, ends
// the run with the file, the line and the field, before it can move atoms or
// reach the normal equations.
#pragma once

#include <string>

#include "core/input_checks.h"

namespace zerna {

struct ZernaState;

// What a value of a line is, each with the range it can take.
enum class LineValue {
  distance,          // target distance (A), above 0
  distance_or_zero,  // target distance (A), 0 asks for coincident atoms
  angle,             // degrees, 0 to 180
  sigma,             // standard deviation: 0 (the line is then ignored with its warning) or above
  ratio,             // ratio of two displacements, above 0
  chiral_volume,     // A^3, either sign
  coordinate,        // fractional coordinate
  population,        // valence or multipole population
  kappa,             // expansion-contraction coefficient, above 0
  displacement,      // U value (A^2) or an increment of one
  b_value,           // B value (A^2), 0 or above
};

// Largest target distance of a constraint or restraint: bonds, 1-3 distances
// and contacts are all well below it.
constexpr double kLargestTargetDistance = 10.0;

// The line being read by a constraint pass or a restraint run.
void set_line_source(ZernaState& st, const std::string& file, int line, const std::string& text);
const NumberSource& line_source(const ZernaState& st);

// Fatal error naming file, line and field unless v is finite and possible
// for its kind.
void check_line_value(ZernaState& st, LineValue kind, double v, const std::string& field);

// Fatal error naming file, line and field: the value is not on the line or
// is no number.
[[noreturn]] void refuse_unread_value(ZernaState& st, const std::string& field);

// Fatal error naming file and line unless the ORTEP code after SYM names
// an operator of the model.
void check_line_symmetry_code(ZernaState& st, const std::string& code);

}  // namespace zerna
