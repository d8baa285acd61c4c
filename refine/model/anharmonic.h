// Anharmonic (Gram-Charlier) terms: the ANHAR and GRAMC sections and the
// conversion between file and internal scaling.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// ANHAR header in `line`; reads the anharmonic atoms from the open file.
void readparanh(ZernaState& st, std::string& line, int& nline);
// Coefficient lines of one anharmonic atom into coef (maxanh values).
void readanh(ZernaState& st, int ia, int atomno, int maxo, int maxanh, std::vector<float>& coef,
             int& nline);
// Multiplies order-n coefficients by s(n)^dir (dir 1 file -> internal, -1 back).
void renormanh(ZernaState& st, std::vector<float>& coef, int dir, int ia);
// GRAMC header in `line`; reads the definitions from the open file.
void readpargram(ZernaState& st, std::string& line, int& nline);
// Empties the GRAMC tables.
void clear_gramc(ZernaState& st);

}  // namespace zerna
