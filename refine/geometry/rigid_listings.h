// Rigid-bond test listings (WRIT RIGB, RIGU; SHOW RIGB, RIGD): one named
// pair of atoms, or every bond between anisotropic atoms with uncertainties
// from the inverted normal matrix.
#pragma once

#include <ostream>
#include <string>

namespace zerna {

struct ZernaState;

void showrigidb(ZernaState& st, const std::string& line);
void showrigidu(ZernaState& st, const std::string& line);
// All-bonds tables on `out` (nullptr: the listing); WRIT LIST passes its file.
void rigbsig(ZernaState& st, std::ostream* out = nullptr);
void rigusig(ZernaState& st, std::ostream* out = nullptr);

}  // namespace zerna
