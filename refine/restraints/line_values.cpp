// Range checks of the values of constraint and restraint lines.
#include "restraints/line_values.h"

#include "core/errors.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

struct Range {
  double lo, hi;
  bool above_lo;  // lo (always 0 then) itself refused
};

Range range_of(LineValue kind) {
  switch (kind) {
    case LineValue::distance: return {0.0, kLargestTargetDistance, true};
    case LineValue::distance_or_zero: return {0.0, kLargestTargetDistance, false};
    case LineValue::angle: return {0.0, 180.0, false};
    case LineValue::sigma: return {0.0, kLargestInput, false};
    case LineValue::ratio: return {0.0, 100.0, true};
    case LineValue::chiral_volume: return {-100.0, 100.0, false};
    case LineValue::coordinate: return {-100.0, 100.0, false};
    case LineValue::population: return {-1000.0, 1000.0, false};
    case LineValue::kappa: return {0.0, 100.0, true};
    case LineValue::displacement: return {-10.0, 10.0, false};
    case LineValue::b_value: return {0.0, 1000.0, false};
  }
  return {-kLargestInput, kLargestInput, false};
}

}  // namespace

void set_line_source(ZernaState& st, const std::string& file, int line, const std::string& text) {
  // Assigned in place: the buffers of the previous line are reused.
  NumberSource& s = st.atomread.source;
  s.file.assign(file);
  s.line = line;
  s.text.assign(text);
}

const NumberSource& line_source(const ZernaState& st) { return st.atomread.source; }

void check_line_value(ZernaState& st, LineValue kind, double v, const std::string& field) {
  const Range r = range_of(kind);
  if (r.above_lo)
    check_positive(st, v, r.hi, line_source(st), field);
  else
    check_number(st, v, r.lo, r.hi, line_source(st), field);
}

namespace {

std::string place_of(const NumberSource& w) {
  std::string place = "file: " + ptext::trim(w.file);
  if (w.line > 0) place += "   line " + std::to_string(w.line);
  return place + " : " + ptext::trim(w.text);
}

}  // namespace

void refuse_unread_value(ZernaState& st, const std::string& field) {
  errorw(st, 0, "CANNOT READ THE " + field, place_of(line_source(st)), "expecting a number after the atoms");
}

void check_line_symmetry_code(ZernaState& st, const std::string& code) {
  std::string why;
  if (ortep_code_valid(st, code, why)) return;
  errorw(st, 0, "WRONG SYMMETRY CODE " + ptext::trim(code), place_of(line_source(st)), why);
}

}  // namespace zerna
