// Steps of one structure factor that do not depend on the multipole model:
// the phase and anisotropic temperature factor of one atom under one
// operator (with its Gram-Charlier factor), the monomials of the angular
// functions, the resolution-dependent scale function, and the removal of
// systematically absent reflections from a generated list.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;
struct SymmModule;

constexpr float kTwoPiF = 6.283185f;

// One symmetry operator as the reflection loops apply it: hr = S h
// (S[i][j] row i, column j) and the translation t (fractions of the cell).
struct SymOp {
  float S[3][3];
  float t[3];
};

// The operators of the symmetry record (ROT_SYM holds R transposed, which
// is the matrix that turns h into hr).
std::vector<SymOp> symops_from(const SymmModule& sym);

// One atom, one operator, one reflection. b holds the six displacement
// coefficients of hr1^2, hr2^2, hr3^2, hr1hr2, hr1hr3, hr2hr3. utype > 1
// applies the anisotropic factor (exponent floored at -50). With anh_flag
// non-zero the Gram-Charlier factor of the coefficients anh (maximum order
// nmax) multiplies A and B; A0, B0 then hold the values before it and w the
// signed monomials. q receives the products of hr when they are formed.
// The products of a rotated index that the anisotropic and Gram-Charlier
// factors use: hr1^2, hr2^2, hr3^2, hr1 hr2, hr1 hr3, hr2 hr3 (float or a
// vector of them).
template <class T>
inline void index_products(const T* hr, T* q) {
  q[0] = hr[0] * hr[0];
  q[1] = hr[1] * hr[1];
  q[2] = hr[2] * hr[2];
  q[3] = hr[0] * hr[1];
  q[4] = hr[0] * hr[2];
  q[5] = hr[1] * hr[2];
}

void fcalc_structural(const SymOp& op, const float* h, const float* x, const float* b, float* hr, float* q,
                      float& A, float& B, int utype, int anh_flag, float& A0, float& B0, float* w,
                      const float* anh, int nmax);

// Monomials of (x, y, z) of orders 1 to 5, 55 values: x y z; x2 xy xz y2 yz
// z2; ... within an order x-exponent descending, then y-exponent.
void fcalc_prepoh(float x, float y, float z, float* m);

// Scale function of the SCALE record: kind "POL*" a polynomial
// K1 + K2 s + ... + K(n-1) s^(n-2) (the n-th value, FMULT, not used; p[0]
// must hold 1, p[1..n-2] receive the powers of s); kind "EXP " gives
// K1 + K2 exp(-K3 s); any other kind returns `value` unchanged.
float fcalc_scale(const std::string& kind, int n, const float* K, float s, float* p, float value);

// What a loop needs of one reflection (record n, 0-based, of the
// reflection table) and the scale function at its s.
struct ObsValues {
  float h[3] = {0, 0, 0};
  float yobs = 0, sigma = 0;   // observed value, weighting sigma
  float s = 0, s2 = 0;         // sin(theta)/lambda and its square
  float frac = 0;              // interpolation weight on the 90-point grid
  int index = 0;               // integer part of 20 s + 1
  float pos = 0;               // 20 s + 1
  float fsolv_a = 0, fsolv_b = 0;
  int free = 0;
  int iwavl = 1;
  float scale = 0;             // scale function (left as it was for an unknown kind)
};

// p: the powers of s of the polynomial scale (p[0] must hold 1).
void fcalc_observ(const ZernaState& st, int n, ObsValues& o, float* p);

// Removes the systematically absent reflections (noextin_is_absent) from
// the generated list: the kept records
// are copied whole, in order, into `compacted`, which is rebuilt on every
// call; the generated list's count becomes the number kept. R needs
// integer members h, k, l and real members A, B. Returns the count kept.
template <class R>
int fcalc_noextin(ZernaState& st, const std::vector<R>& generated, int& gen_count, std::vector<R>& compacted);

// Messages of fcalc_noextin (not templated).
void noextin_begin(ZernaState& st, bool have_list, int ngen);
void noextin_absent(ZernaState& st, int h, int k, int l, float F);
// Whether a generated reflection of amplitude F is absent: F below 1e-4 and
// an operator of the space group (or the centring) forbidding it, so that
// the zeros of atoms on special positions stay and absences with no zero
// index go; with no operators read, F and a zero index alone decide.
bool noextin_is_absent(const ZernaState& st, int h, int k, int l, float F);
void noextin_end(ZernaState& st, int count, bool created);

template <class R>
int fcalc_noextin(ZernaState& st, const std::vector<R>& generated, int& gen_count, std::vector<R>& compacted) {
  const int ngen = std::min<int>(gen_count, static_cast<int>(generated.size()));
  noextin_begin(st, ngen > 0 || !generated.empty(), ngen);
  int count = 0;
  if (ngen > 0 || !generated.empty()) {
    std::vector<char> absent(static_cast<size_t>(ngen), 0);
    int nabs = 0;
    for (int i = 0; i < ngen; ++i) {
      const R& r = generated[i];
      const float F = std::sqrt(r.A * r.A + r.B * r.B);
      if (noextin_is_absent(st, r.h, r.k, r.l, F)) {
        ++nabs;
        if (nabs < 99) noextin_absent(st, r.h, r.k, r.l, F);
        absent[i] = 1;
      }
    }
    // Rebuilt on every call, also when nothing is absent, so that a list
    // regenerated since the last call is never lost.
    count = ngen - nabs;
    compacted.clear();
    compacted.reserve(static_cast<size_t>(count));
    for (int i = 0; i < ngen; ++i)
      if (!absent[i]) compacted.push_back(generated[i]);
    gen_count = count;
    noextin_end(st, count, true);
    return count;
  }
  gen_count = 0;
  noextin_end(st, 0, false);
  return 0;
}

}  // namespace zerna
