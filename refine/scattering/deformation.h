// Valence and deformation scattering of one pseudo-atom for one reflection
// and operator: Pval and P00, the multipoles of orders 1 to 5 with their
// phase factors i^l, the kappa and kappa' sums and the population
// derivatives.
//
// Levels (1-based, as the loops number them): 2 Pval, 3 P00, 4 + l' the
// multipoles of order l' + 1. Function numbers j = 1 .. 37 (Pval, P00, then
// 2l + 1 functions per order); arrays below are 0-based (element j - 1).
#pragma once

#include <cstdint>

namespace zerna {

// Size of the angular table: for l = 1 .. 5 a block of 2l + 1 rows of
// (l + 1)(l + 2)/2 monomial coefficients.
constexpr int kAngularTableSize = 475;

// Offset of the block of order l (1..5) in the angular table.
constexpr int kAngularOffset[6] = {0, 0, 9, 39, 109, 244};

// Builds the constant angular table (4 pi times real spherical harmonics in
// density normalisation, on unnormalised monomials).
void build_angular_table(float* table475);

// The angular table with its zero coefficients dropped, built once per
// pass: for function j (0-based over the 35 multipole functions, l = 1..5
// in table order) the terms first[j] .. first[j+1]-1, each a monomial index
// into the 55 of fcalc_prepoh and its coefficient.
struct AngularSparse {
  int first[36] = {};
  unsigned char mono[kAngularTableSize] = {};
  float coef[kAngularTableSize] = {};
};
void make_angular_sparse(const float* table475, AngularSparse& sp);

// Inputs and outputs of one call; pointers to arrays the loop owns.
struct DeformArgs {
  int L = 2;                        // level number (3 .. 8 contribute beyond Pval)
  const float* P = nullptr;         // populations, 37
  const float* M = nullptr;         // local frame, M[j*3 + i] = M(j, i): u_i = sum_j M(j, i) v_j
  const float* v = nullptr;         // rotated index triple hr
  const float* R = nullptr;         // radial factor per level, R[level - 1]
  const float* Kd = nullptr;        // its kappa derivative per level, Kd[level - 1]
  const int32_t* flags = nullptr;   // refinement flags of the 37 populations
  const float* angular = nullptr;   // angular table (475)
  const AngularSparse* sparse = nullptr;  // same table without its zeros (faster), or null
  bool level_mode = false;          // kappa mode "LEVEL": one kappa' per level
  int ncent = 1;                    // 2 centrosymmetric, 1 otherwise
  int nkp = 1;                      // elements of Kpr, Kpi
  // Population derivatives (accumulated), null for none.
  float* dA = nullptr;
  float* dB = nullptr;
  float ar = 0.0f, ai = 0.0f;       // complex factor of the atom's term
};

struct DeformOut {
  float Ssph = 0.0f;   // Pval R(2) + P00 R(3)
  float Dr = 0.0f;     // even orders
  float Di = 0.0f;     // odd orders
  float Kv = 0.0f;     // valence term of the kappa derivative
};

// Kpr, Kpi (nkp elements each) receive the kappa' sums, zeroed first.
void fcalc_deformation(const DeformArgs& a, DeformOut& out, float* Kpr, float* Kpi);

}  // namespace zerna
