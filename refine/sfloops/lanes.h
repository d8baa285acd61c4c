// Reflections in vector lanes: the vector type of the structure-factor
// kernels, one reflection per lane, and the elementary functions the
// kernels need on it (sine and cosine of a phase given in turns, the
// exponential). Written with the compiler's generic vector types, so that
// every step works on all lanes at once whatever the instruction set; the
// lanes never mix, so a reflection's numbers do not depend on its
// neighbours in the block.
//
// The build targets the baseline instruction set, where an eight-float
// vector is two halves and a scalar spread over the lanes costs a trip
// through memory; the hot entries are therefore compiled twice, for the
// baseline and for AVX2, and zlib::simd_avx2() chooses at run time. Neither
// build fuses a multiply and an add, so both give the same numbers. Helpers
// take vectors by reference: a by-value eight-float vector has another
// calling convention in the two builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Lib/simd_choice.h"

namespace zerna::sf {


constexpr int kLanes = 8;
typedef float vf __attribute__((vector_size(32), aligned(32)));
typedef int32_t vi __attribute__((vector_size(32), aligned(32)));
typedef uint32_t vu __attribute__((vector_size(32), aligned(32)));

// A heap array of vectors, aligned for either build (a standard container
// would align them for the baseline build only).
class LaneArray {
 public:
  LaneArray() = default;
  explicit LaneArray(size_t n) { assign(n); }
  LaneArray(const LaneArray& o) { *this = o; }
  LaneArray(LaneArray&& o) noexcept : p_(o.p_), n_(o.n_) {
    o.p_ = nullptr;
    o.n_ = 0;
  }
  LaneArray& operator=(const LaneArray& o) {
    if (this != &o) {
      assign(o.n_);
      for (size_t i = 0; i < n_; ++i) p_[i] = o.p_[i];
    }
    return *this;
  }
  LaneArray& operator=(LaneArray&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~LaneArray() { release(); }
  // n vectors of zeros.
  void assign(size_t n) {
    if (n != n_) {
      release();
      if (n > 0) p_ = static_cast<vf*>(::operator new(n * sizeof(vf), std::align_val_t(alignof(vf))));
      n_ = n;
    }
    for (size_t i = 0; i < n_; ++i) p_[i] = vf{};
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  vf* data() { return p_; }
  const vf* data() const { return p_; }
  vf& operator[](size_t i) { return p_[i]; }
  const vf& operator[](size_t i) const { return p_[i]; }

 private:
  void release() {
    if (p_) ::operator delete(p_, std::align_val_t(alignof(vf)));
    p_ = nullptr;
    n_ = 0;
  }
  vf* p_ = nullptr;
  size_t n_ = 0;
};

ZERNA_ALWAYS_INLINE void vset(vf& v, float x) { v = vf{} + x; }

// r[i][j] <- r[j][i]: eight vectors of eight lanes turned into eight
// vectors of one lane each (lane-interleaving steps, then 128-bit halves).
ZERNA_ALWAYS_INLINE void transpose8(vf* r) {
#define ZSF_LO(a, b) __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13)
#define ZSF_HI(a, b) __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15)
#define ZSF_LO2(a, b) __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13)
#define ZSF_HI2(a, b) __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15)
#define ZSF_LO4(a, b) __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11)
#define ZSF_HI4(a, b) __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15)
  const vf t0 = ZSF_LO(r[0], r[1]), t1 = ZSF_HI(r[0], r[1]), t2 = ZSF_LO(r[2], r[3]), t3 = ZSF_HI(r[2], r[3]);
  const vf t4 = ZSF_LO(r[4], r[5]), t5 = ZSF_HI(r[4], r[5]), t6 = ZSF_LO(r[6], r[7]), t7 = ZSF_HI(r[6], r[7]);
  const vf u0 = ZSF_LO2(t0, t2), u1 = ZSF_HI2(t0, t2), u2 = ZSF_LO2(t1, t3), u3 = ZSF_HI2(t1, t3);
  const vf u4 = ZSF_LO2(t4, t6), u5 = ZSF_HI2(t4, t6), u6 = ZSF_LO2(t5, t7), u7 = ZSF_HI2(t5, t7);
  r[0] = ZSF_LO4(u0, u4);
  r[4] = ZSF_HI4(u0, u4);
  r[1] = ZSF_LO4(u1, u5);
  r[5] = ZSF_HI4(u1, u5);
  r[2] = ZSF_LO4(u2, u6);
  r[6] = ZSF_HI4(u2, u6);
  r[3] = ZSF_LO4(u3, u7);
  r[7] = ZSF_HI4(u3, u7);
#undef ZSF_LO
#undef ZSF_HI
#undef ZSF_LO2
#undef ZSF_HI2
#undef ZSF_LO4
#undef ZSF_HI4
}

// Lane-wise clamp to [lo, hi].
ZERNA_ALWAYS_INLINE void vclamp(vf& v, const vf& lo, const vf& hi) {
  v = v < lo ? lo : v;
  v = v > hi ? hi : v;
}

// Nearest integer (ties to even) of values below 2^22 in magnitude.
ZERNA_ALWAYS_INLINE void vround(const vf& x, vf& n) {
  constexpr float kShift = 12582912.0f;  // 1.5 * 2^23
  n = (x + kShift) - kShift;
}

// cos(2 pi f) and sin(2 pi f) of N independent vectors. The phase is
// reduced in turns before it is turned into an angle, so that a large
// index costs no accuracy, then to an eighth of a turn, where short
// polynomials are exact to float rounding (Cody and Waite's reduction,
// minimax coefficients as in Moshier's Cephes). Each step is taken across
// the N vectors before the next: the steps of one are a long chain of
// dependent operations, and side by side the chains overlap. Every lane
// gets the same operations for any N.
template <int N>
ZERNA_ALWAYS_INLINE void sincos_turns_n(const vf* f, vf* c, vf* s) {
  vf q[N], j[N], a[N], z[N], sp[N], cp[N];
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    vf n;
    vround(f[i], n);
    q[i] = (f[i] - n) * 4.0f;  // [-2, 2] quarter turns, exact
  }
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) vround(q[i], j[i]);  // quadrant -2..2
  // q - j is exact (Sterbenz), and float(pi/2) is float(2 pi) / 4: the
  // same bits as (r - j/4) * 2 pi, one multiply fewer.
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) a[i] = (q[i] - j[i]) * 1.57079633f;  // [-pi/4, pi/4]
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) z[i] = a[i] * a[i];
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i)
    sp[i] = a[i] + a[i] * z[i] * (-1.6666654611e-1f + z[i] * (8.3321608736e-3f + z[i] * -1.9515295891e-4f));
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i)
    cp[i] = (1.0f - 0.5f * z[i]) +
            z[i] * z[i] * (4.166664568298827e-2f + z[i] * (-1.388731625493765e-3f + z[i] * 2.443315711809948e-5f));
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    const vu q = (vu)__builtin_convertvector(j[i], vi);
    const vu swap = vu{} - (q & 1u);  // all bits set in the odd quadrants
    const vu cb = (vu)cp[i], sb = (vu)sp[i];
    vu cr = (swap & sb) | (~swap & cb);
    vu sr = (swap & cb) | (~swap & sb);
    cr ^= ((q + 1u) & 2u) << 30;  // cosine negative in quadrants 1 and +-2
    sr ^= (q & 2u) << 30;         // sine negative in quadrants -1 and +-2
    c[i] = (vf)cr;
    s[i] = (vf)sr;
  }
}

ZERNA_ALWAYS_INLINE void sincos_turns(const vf& f, vf& c, vf& s) { sincos_turns_n<1>(&f, &c, &s); }

// exp(x) for -87 <= x <= 88 of N independent vectors, step by step across
// them (as sincos_turns_n): 2^n times a polynomial on [-ln2/2, ln2/2].
template <int N>
ZERNA_ALWAYS_INLINE void vexp_n(const vf* x, vf* e) {
  vf n[N], r[N], z[N], p[N];
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) vround(x[i] * 1.44269504f, n[i]);
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) r[i] = (x[i] - n[i] * 0.693359375f) - n[i] * -2.12194440e-4f;
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) z[i] = r[i] * r[i];
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i)
    p[i] = ((((1.9875691500e-4f * r[i] + 1.3981999507e-3f) * r[i] + 8.3334519073e-3f) * r[i] + 4.1665795894e-2f) *
                r[i] +
            1.6666665459e-1f) *
               r[i] +
           5.0000001201e-1f;
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    const vf y = p[i] * z[i] + r[i] + 1.0f;
    const vu scale = ((vu)(__builtin_convertvector(n[i], vi) + 127)) << 23;
    e[i] = y * (vf)scale;
  }
}

ZERNA_ALWAYS_INLINE void vexp(const vf& x, vf& e) { vexp_n<1>(&x, &e); }

// exp of x clamped to [lo, hi] (lo >= -87, hi <= 88), the bounds in
// every lane; N vectors side by side.
template <int N>
ZERNA_ALWAYS_INLINE void vexp_clamped_n(const vf* x, const vf& lo, const vf& hi, vf* e) {
  vf y[N];
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    y[i] = x[i];
    vclamp(y[i], lo, hi);
  }
  vexp_n<N>(y, e);
}

ZERNA_ALWAYS_INLINE void vexp_clamped(const vf& x, const vf& lo, const vf& hi, vf& e) {
  vexp_clamped_n<1>(&x, lo, hi, &e);
}

// The same, the bounds given as numbers.
ZERNA_ALWAYS_INLINE void vexp_clamped(const vf& x, float lo, float hi, vf& e) {
  vexp_clamped(x, vf{} + lo, vf{} + hi, e);
}

}  // namespace zerna::sf
