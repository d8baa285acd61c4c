// Sections of the parameter file that describe the model as a whole:
// SCALE, BOVER/UOVER, FMULT, SBULK, SOLVT, EXTIN, WSIG and DUMMY.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// One keyword line of SCALE, BOVER, UOVER, FMULT, SBULK, SOLVT, EXTIN or WSIG.
void readparkwds(ZernaState& st, const std::string& keyword, const std::string& line, int nline);
// DUMMY line and its dummy-atom lines (read from the open file).
void readpardummy(ZernaState& st, const std::string& line, int& nline);

}  // namespace zerna
