// Checks on numbers read from input files and commands.
#include "core/input_checks.h"

#include "core/errors.h"

namespace zerna {

namespace {

// Never returns: errorw throws ZernaError, so each check comes back to its caller only when its
// value was accepted. The number 0 keeps errorw from printing a number after the first text.
[[noreturn]] void refuse(ZernaState& st, const zlib::Refusal& r) { errorw(st, 0, r.what, r.where, r.expected); }

}  // namespace

void check_number(ZernaState& st, double v, double lo, double hi, const NumberSource& where,
                  const std::string& field) {
  if (auto r = zlib::number_refusal(v, lo, hi, where, field)) refuse(st, *r);
}

void check_positive(ZernaState& st, double v, double hi, const NumberSource& where, const std::string& field) {
  if (auto r = zlib::positive_refusal(v, hi, where, field)) refuse(st, *r);
}

void check_decimal_commas(ZernaState& st, const std::vector<std::string>& lines, const std::string& file) {
  zlib::DecimalComma d;
  if (const size_t n = zlib::first_decimal_comma_line(lines, d))
    refuse(st, zlib::decimal_comma_refusal(d, NumberSource{file, static_cast<int>(n), lines[n - 1]}));
}

void check_name_length(ZernaState& st, const std::string& name, size_t limit, const std::string& where,
                       const std::string& line) {
  if (auto r = zlib::name_length_refusal(name, limit, where, line)) refuse(st, *r);
}

}  // namespace zerna
