// Small helpers shared by the reflection routines: output shorthands, the
// refinement quantity, s from the cell metric, and the rotations of the
// symmetry record applied to Miller indices.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "state/zerna_state.h"

namespace zerna::refl {

inline void lst(ZernaState& st, const std::string& s) { st.io.to_listing(s); }
inline void chk(ZernaState& st, const std::string& s) { st.io.to_check(s); }
inline void lstf(ZernaState& st, std::initializer_list<fio::Value> v) { st.io.to_listing(fio::free_line(v)); }
inline void chkf(ZernaState& st, std::initializer_list<fio::Value> v) { st.io.to_check(fio::free_line(v)); }
inline void lstfmt(ZernaState& st, const char* f, std::initializer_list<fio::Value> v) {
  st.io.to_listing(fio::fmt(f, v));
}
inline void chkfmt(ZernaState& st, const char* f, std::initializer_list<fio::Value> v) {
  st.io.to_check(fio::fmt(f, v));
}

// Refinement quantity: 1 refinement on F, 2 on F^2.
inline int fpower(const ZernaState& st) { return st.options.NREFMODE == 2 ? 2 : 1; }
// Letter of the refinement quantity in messages.
inline const char* yletter(const ZernaState& st) { return fpower(st) == 2 ? "I" : "F"; }

inline std::string rtrim(const std::string& s) {
  size_t n = s.find_last_not_of(' ');
  return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}
inline std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}
inline std::string pad(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(n, s.size()));
  r.resize(n, ' ');
  return r;
}

// s = sin(theta)/lambda from the metric coefficients of the cell, single
// precision as the records keep it.
inline float sint_of(const CellModule& c, float h, float k, float l) {
  const auto& g = c.PRCP;
  const float s2 = h * h * g[0] + k * k * g[1] + l * l * g[2] +
                   2.0f * (h * k * g[3] + h * l * g[4] + k * l * g[5]);
  return std::sqrt(std::max(s2, 0.0f));
}

// Whether s lies at or below a limit taken from measured s values: the same
// length computed from other indices (an equivalent, a generated
// representative) may come out a few units of the last place above it.
inline bool at_or_below(float s, float limit) { return s <= limit * (1.0f + 1e-6f); }

// Whether the lattice centring (letter of the SYMM line) forbids h k l:
// the translations of the lattice then cancel in the structure factor. R is
// the obverse setting of the hexagonal axes (translations 2/3 1/3 1/3 and
// 1/3 2/3 2/3).
inline bool lattice_absent(char lattice, int h, int k, int l) {
  switch (lattice) {
    case 'A': return (k + l) % 2 != 0;
    case 'B': return (h + l) % 2 != 0;
    case 'C': return (h + k) % 2 != 0;
    case 'I': return (h + k + l) % 2 != 0;
    case 'F': return (h + k) % 2 != 0 || (h + l) % 2 != 0 || (k + l) % 2 != 0;
    case 'R': return (-h + k + l) % 3 != 0;
    default: return false;
  }
}

// Rotation n (0-based) of the symmetry record rounded to integers, as it
// acts on a column of Miller indices: h'_i = sum_j R[i][j] h_j. The record
// stores the transpose of the coordinate matrix, which is exactly the matrix
// that acts on indices.
using IMat3 = std::array<std::array<int, 3>, 3>;
inline IMat3 index_rotation(const SymmModule& s, int n, bool truncate = false) {
  IMat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const float v = s.ROT_SYM[static_cast<size_t>(n)][static_cast<size_t>(i)][static_cast<size_t>(j)];
      r[i][j] = truncate ? static_cast<int>(v) : static_cast<int>(std::lround(v));
    }
  return r;
}
inline std::array<int, 3> apply(const IMat3& r, int h, int k, int l) {
  return {r[0][0] * h + r[0][1] * k + r[0][2] * l, r[1][0] * h + r[1][1] * k + r[1][2] * l,
          r[2][0] * h + r[2][1] * k + r[2][2] * l};
}

// Whether the operators of the symmetry record forbid h k l: the centring,
// or an operator (a screw axis, a glide plane; with its centrosymmetric
// partner when the cards hold half the group) that maps h k l onto itself
// with a phase shift h.t that is not a whole turn. A zero of the spherical
// atoms' structure factor alone (atoms on special positions) is no absence:
// the aspherical density can make such a reflection observable. The
// rotations are rounded once, for the test of a whole reflection list.
class AbsenceTest {
 public:
  explicit AbsenceTest(const SymmModule& s)
      : lattice_(s.LATTICE.empty() ? 'P' : s.LATTICE[0]), centric_(s.CENTRO == 1 || s.ISCENTRO != 0) {
    const int n = std::min(s.NSYM, SymmModule::kMaxCards);
    for (int op = 0; op < n; ++op) {
      const auto& t = s.TRAN_SYM[static_cast<size_t>(op)];
      ops_.push_back({index_rotation(s, op),
                      {static_cast<double>(t[0]), static_cast<double>(t[1]), static_cast<double>(t[2])}});
    }
  }
  bool operator()(int h, int k, int l) const {
    if (lattice_absent(lattice_, h, k, l)) return true;
    for (const Op& op : ops_) {
      const double ht = h * op.t[0] + k * op.t[1] + l * op.t[2];
      if (!(std::fabs(ht - std::round(ht)) > 1.0e-3)) continue;
      const auto m = apply(op.r, h, k, l);
      if (m[0] == h && m[1] == k && m[2] == l) return true;
      if (centric_ && m[0] == -h && m[1] == -k && m[2] == -l) return true;
    }
    return false;
  }

 private:
  struct Op {
    IMat3 r;
    std::array<double, 3> t;
  };
  char lattice_;
  bool centric_;
  std::vector<Op> ops_;
};
inline bool symmetry_absent(const SymmModule& s, int h, int k, int l) { return AbsenceTest(s)(h, k, l); }

// Terms of one reflection for the agreement sums, 32-bit as the sums keep
// them: both forms (F and F^2) of the observed and calculated values, their
// weights (w = 1/sigma, sigma_w the weighting uncertainty), differences and
// weighted residuals; fp is the refinement quantity.
struct AgreementTerms {
  float Fo, Fc, Io, Ic, wF, wI, dF, dI, rF, rI;
};

inline AgreementTerms agreement_terms(const Reflection& r, int fp) {
  AgreementTerms t{};
  const float su = r.sigma_w;
  if (fp == 1) {
    t.Fo = r.yobs;
    t.Fc = r.ycalc;
    t.Io = t.Fo * t.Fo;
    t.Ic = t.Fc * t.Fc;
    if (su != 0.0f) {
      t.wF = 1.0f / su;
      const float root = std::sqrt(2.0f * su * su * su * su + 4.0f * t.Io * su * su);
      t.wI = 1.0f / root;
    }
  } else {
    t.Fo = std::sqrt(std::fabs(r.yobs));
    t.Fc = std::sqrt(std::fabs(r.ycalc));
    t.Io = r.yobs;
    t.Ic = r.ycalc;
    if (su != 0.0f) {
      t.wF = 2.0f * t.Fo / su;
      t.wI = 1.0f / su;
    }
  }
  t.dF = t.Fo - t.Fc;
  t.dI = t.Io - t.Ic;
  t.rF = t.wF * t.dF;
  t.rI = t.wI * t.dI;
  return t;
}

// |yobs - ycalc| / sigma_w above the DELF limit (any difference counts when
// sigma_w is 0).
bool reflection_is_outlier(const Reflection& r, float lim);

// Name of a reflection-side output file in the working directory.
inline std::string work_path(const ZernaState& st, const std::string& name) {
  return rtrim(st.filenames.DIR) + name;
}

// Smallest float above |x| that makes a divisor safe.
inline float floor_abs(float x, float lo) { return std::max(std::fabs(x), lo); }

}  // namespace zerna::refl
