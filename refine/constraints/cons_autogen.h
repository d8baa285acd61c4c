// PREP CONS SYMP, EQUI and KAPP: SYMPLM lines from each atom's local
// symmetry, and AVEPVM / AVEPLM / AVEVAL / CONKAP lines for the classes of
// chemically equivalent atoms.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

void autosymmetries(ZernaState& st, const std::string& line);
void autopvmequivalences(ZernaState& st, const std::string& line);
void autokappaequivalences(ZernaState& st, const std::string& line);

}  // namespace zerna
