// Values with standard uncertainties in the parenthesis notation of the CIF
// (12.3456(12)): the general formatter, whose caller states the width of
// the integer part and the decimals of a value without uncertainty, and the
// older one with a fixed table of widths.
#pragma once

#include <string>

namespace zerna {

// nn1: characters of the integer part with sign and point; nn2 (in): the
// decimals of a value without s.u., (out) the width the result takes. The
// result is at most 20 characters; `length` is the caller's text length.
std::string sig_cif_nn12(float value, float su, int nn1, int& nn2, int length = 20);
// ndig (in): decimals of a value without s.u. (0: four); (out) as the
// table of the older formatter leaves it.
std::string sig_cif(float value, float su, int& ndig, int length = 20);

}  // namespace zerna
