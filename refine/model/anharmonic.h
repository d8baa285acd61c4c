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

// One GRAMC pair: coefficient s of anharmonic atom ia follows coefficient t,
// c_s = ratio * c_t (internal scaling), the relation under which the
// derivative of t carries that of s divided by the divisor.
struct GramcTie {
  int ia = 0, t = 0, s = 0;
  float ratio = 0.0f;
};
// The usable pairs of the GRAMC tables for the current model.
std::vector<GramcTie> gramc_ties(const ZernaState& st);
// Every tied coefficient set from its reference(s), so that the model is
// the one the folded derivatives describe.
void gramc_ride(ZernaState& st);
// The coefficient that coefficient k of anharmonic atom ia follows alone
// (0: not tied, or tied to several), with its ratio.
int gramc_reference(const std::vector<GramcTie>& ties, int ia, int k, float& ratio);

}  // namespace zerna
