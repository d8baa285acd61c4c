// Gram-Charlier (anharmonic) factor of one atom for one reflection and
// operator, and the derivatives of the atom's term with respect to the
// coefficients.
//
// Coefficient and monomial numbering k = 0 .. 73 (0-based): order 3 at
// 0..9, order 4 at 10..24, order 5 at 25..45, order 6 at 46..73; within an
// order the three pure powers first, then the other multi-indices in
// ascending lexical order (111 222 333 112 122 113 133 223 233 123 ...).
#pragma once

namespace zerna {

// Terms up to a maximum order nmax (3..6): 10, 25, 46 or 74.
constexpr int kAnhTerms[7] = {0, 0, 0, 10, 25, 46, 74};
inline int anh_terms(int nmax) { return nmax >= 3 && nmax <= 6 ? kAnhTerms[nmax] : 10; }

// Exponents (of h1, h2, h3) of monomial k.
void anh_exponents(int k, int& e1, int& e2, int& e3);

// g = 1 + sum over orders n of i^n * C(n-terms) . monomials(h); w receives
// the signed monomials (dg/dC, imaginary for odd orders), up to nmax only.
// q holds h1^2, h2^2, h3^2, h1h2, h1h3, h2h3 of the same h.
void gramcharlier(const float* h, const float* q, float& gr, float& gi, float* w, const float* C,
                  int nmax);

// Accumulates into the atom's columns dA, dB (indexed like w) the
// derivatives of (fr + i fi)(A0 + i B0) g with respect to each coefficient;
// c (1 or 0) enters the third-order terms only.
void fcalc_dadb_anh(float* dA, float* dB, const float* w, float A0, float B0, float fr, float fi, float c,
                    int nmax);

}  // namespace zerna
