// Resolution limits (RESO, SINT), generation of the unique reflections of
// the structure, the point-group classes that the generation needs, and the
// constant angular tables of the multipole terms.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/errors.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

namespace {

// Nearest multiple of 0.001, halves away from zero.
float round3(float x) { return std::round(x * 1000.0f) / 1000.0f; }

// A symmetry read since the flags were found invalidates them: a model of
// lower symmetry must not inherit the classes of an earlier one.
void refresh_flag_generation(ZernaState& st) {
  SymmModule& s = st.symmmodule;
  if (st.data.symflags_read == st.currentstatus.NSYMMREAD) return;
  s.sym_2a = s.sym_2b = s.sym_2c = s.sym_hk = s.sym_cubic = s.sym_hexa = 0;
  st.data.symflags_read = st.currentstatus.NSYMMREAD;
}

}  // namespace

void hkl_resol(ZernaState& st, const std::string& keyword, const std::string& line) {
  Options& o = st.options;
  const float old_min = o.RESO[0], old_max = o.RESO[1];
  lst(st, "Apply a resolution cutoff on hkl data");
  const std::string kw = upper(pad(keyword, 4));
  float& smin = o.RESO[0];
  float& smax = o.RESO[1];
  float& d1 = o.RESO[2];
  float& d2 = o.RESO[3];
  if (kw == "RESO") {
    std::string w;
    fio::ListReader r(line);
    r >> w >> d1 >> d2;
    if (!r) warning(st, UNIT_LISTING, "RDRESO", rtrim(line));
    d1 = std::max(d1, 0.001f);
    d2 = std::max(d2, 0.001f);
    smin = 0.5f / d1;
    smax = 0.5f / d2;
    if (smax < smin) std::swap(smin, smax);
  } else if (kw == "SINT") {
    std::string w;
    fio::ListReader r(line);
    r >> w >> smin >> smax;
    if (!r) warning(st, UNIT_LISTING, "RDSINT", rtrim(line));
    smin = std::min(smin, 10.0f);
    smax = std::min(smax, 10.0f);
    if (smax < smin) std::swap(smin, smax);
    d1 = 0.5f / std::max(smin, 0.0005f);
    d2 = 0.5f / std::max(smax, 0.0005f);
  }
  // The s limits of RESO stay those of the d asked for: rounded, a limit
  // of 0.77 A (s 0.64935) would drop the reflections between 0.770 and
  // 0.7704 A. They are printed to three decimals all the same.
  if (kw != "RESO") {
    smin = round3(smin);
    smax = round3(smax);
  }
  d1 = round3(d1);
  d2 = round3(d2);
  // A few units of the last place outward, so that a reflection at a limit
  // is kept although its s comes from the single-precision metric.
  if (kw == "RESO" || kw == "SINT") {
    for (int i = 0; i < 3; ++i) {
      smin = std::nextafter(smin, 0.0f);
      smax = std::nextafter(smax, HUGE_VALF);
    }
  }
  lstfmt(st, "(A,F8.3,A,F7.3,A)", {" Resolution range   Direct :", d1, " - ", d2, " Angstrom"});
  lstfmt(st, "(A,F8.3,A,F7.3,A)", {" Reciprocal sinTheta/Lambda:", smin, " - ", smax, " A^-1"});
  lst(st, "");
  if (kw == "RESO" || kw == "SINT") {
    st.data.reso_given = 1;
    st.data.reso_default = 0;
  }
  if (std::fabs(smin - old_min) > 0.001f || std::fabs(smax - old_max) > 0.001f) {
    ++st.runstatus.IRESO;
    if (st.runstatus.NDATAFILE > 0) readdata_zer(st);
  }
}

void hkl_determ_sym(ZernaState& st) {
  refresh_flag_generation(st);
  SymmModule& s = st.symmmodule;
  for (int n = 0; n < s.NSYM; ++n) {
    const auto r = apply(index_rotation(s, n), 3, 4, 5);
    auto is = [&](int a, int b, int c) { return r[0] == a && r[1] == b && r[2] == c; };
    if (is(3, -4, -5)) s.sym_2a = 1;
    if (is(-3, 4, -5)) s.sym_2b = 1;
    if (is(-3, -4, 5)) s.sym_2c = 1;
    if (is(4, 3, 5)) s.sym_hk = 1;
    if (is(4, 5, 3) || is(5, 3, 4)) s.sym_cubic = 1;
  }
  chk(st, "done HKL DETERM SYM ");
}

void hklgen(ZernaState& st, float smin, float smax) {
  chk(st, "HKLGEN for WRIT FDEF of for WRIT FCAL or  WRIT CIF ");
  chk(st, "(completeness): generate unique reflections");
  float s_lo = std::max(smin, 0.001f);
  lst(st, "");
  lstfmt(st, "(A,2F7.3,A)", {"Reciprocal resolution limits sinTheta/Lambda", s_lo, smax, " A^-1 "});
  float s_hi = smax;
  if (smax > 3.0f) {
    warning(st, UNIT_LISTING, "", "too large sinTheta/Lambda max = " + fio::fmt_f(smax, 7, 2),
            " Smax reset to 3. A^-1 ");
    s_hi = 3.0f;
  }
  s_lo = std::min(s_lo, 3.0f);

  hkl_determ_sym(st);
  const SymmModule& sy = st.symmmodule;
  // The preferred part of the Friedel half, from the classes found now
  // (never those of an earlier model). A class that the cell's metric
  // suggests (sym_hexa) need not be one of the group: the part is only
  // preferred, and a reflection none of whose equivalents lies in it is
  // still generated.
  const bool hk = sy.sym_hk != 0 || sy.sym_hexa != 0;
  const bool neg_k = !(sy.sym_2b != 0 || hk);
  const bool neg_l = !(sy.sym_2c != 0 || hk);
  st.data.symflags_read = st.currentstatus.NSYMMREAD;

  // The Laue group on indices: each operator's rotation and its negative
  // (Friedel's law; the centre of a centrosymmetric group).
  std::vector<IMat3> laue;
  for (int n = 0; n < sy.NSYM; ++n) {
    const IMat3 r = index_rotation(sy, n);
    IMat3 m = r;
    for (auto& row : m)
      for (int& v : row) v = -v;
    for (const IMat3& x : {r, m})
      if (std::find(laue.begin(), laue.end(), x) == laue.end()) laue.push_back(x);
  }
  auto friedel_half = [](int h, int k, int l) { return h > 0 || (h == 0 && l > 0) || (h == 0 && l == 0 && k >= 0); };
  auto preferred = [&](int h, int k, int l) {
    if ((!neg_k && k < 0) || (!neg_l && l < 0)) return false;
    if (hk && k > h) return false;
    if (sy.sym_cubic != 0 && (k > h || l > k)) return false;
    return true;
  };
  // One reflection of each set of equivalents: the first in the order of
  // generation (h, then k, then l rising) in the preferred part, else in
  // the Friedel half.
  auto representative = [&](int h, int k, int l) {
    std::array<int, 3> best{}, fallback{};
    bool found = false, found_fallback = false;
    for (const IMat3& r : laue) {
      const std::array<int, 3> e = apply(r, h, k, l);
      if (!friedel_half(e[0], e[1], e[2])) continue;
      if (!found_fallback || e < fallback) fallback = e;
      found_fallback = true;
      if (!preferred(e[0], e[1], e[2])) continue;
      if (!found || e < best) best = e;
      found = true;
    }
    return found ? best : fallback;
  };

  const CellModule& c = st.cellmodule;
  // |h| <= 2 s a, an integer when the limit is that of an axial reflection
  // (h 0 0 of a cubic cell): rounded down in single precision it lost h.
  const float reach = 2.0f * s_hi * (1.0f + 1e-6f);
  const int hmax = static_cast<int>(reach * c.CELLPAR[0]);
  const int kmax = static_cast<int>(reach * c.CELLPAR[1]);
  const int lmax = static_cast<int>(reach * c.CELLPAR[2]);
  lstf(st, {"H K L  max : ", hmax, kmax, lmax});
  const char lat = sy.LATTICE.empty() ? 'P' : sy.LATTICE[0];

  auto scan = [&](std::vector<GenRefl>* out) {
    int count = 0;
    for (int h = 0; h <= hmax; ++h)
      for (int k = -kmax; k <= kmax; ++k)
        for (int l = -lmax; l <= lmax; ++l) {
          if (!friedel_half(h, k, l)) continue;
          if (lattice_absent(lat, h, k, l)) continue;
          const float s = sint_of(c, static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
          if (s < s_lo || !at_or_below(s, s_hi)) continue;
          if (laue.size() > 2 || !preferred(h, k, l)) {
            if (representative(h, k, l) != std::array<int, 3>{h, k, l}) continue;
          }
          ++count;
          if (out) {
            GenRefl g;
            g.gen_h = h;
            g.gen_k = k;
            g.gen_l = l;
            g.gen_sint = s;
            out->push_back(g);
          }
        }
    return count;
  };
  Data& d = st.data;
  d.ngen = scan(nullptr);
  chkf(st, {"# unique calc reflections (extinct included) :", d.ngen});
  d.gen_refl.clear();
  d.gen_refl.reserve(static_cast<size_t>(d.ngen));
  scan(&d.gen_refl);
  d.gen_allocated = true;
  d.gen_by_fcal = false;
  d.noextin_built = false;
  chkf(st, {"done HKLGEN   Nhkl_calc=", d.ngen});
}

namespace {

// Column of a monomial written as letters ("xxyz") among the monomials of
// its degree, ordered by decreasing power of x, then of y.
int monomial_index(const std::string& m) {
  int a = 0, b = 0, c = 0;
  for (char ch : m) {
    if (ch == 'x') ++a;
    if (ch == 'y') ++b;
    if (ch == 'z') ++c;
  }
  const int n = a + b + c;
  // Monomials before x^a: for each a' from n down to a+1 there are n - a' + 1.
  int idx = 0;
  for (int ap = n; ap > a; --ap) idx += n - ap + 1;
  idx += (n - a) - b;  // within x^a: b from n - a downwards
  return idx;
}

template <size_t N>
void put(std::array<float, N>& t, int ncol, int row, const std::string& m, float v) {
  t[static_cast<size_t>((row - 1) * ncol + monomial_index(m))] = v;
}

}  // namespace

void hklpro(ZernaState& st) {
  HarmonicTables& t = st.harmonics;
  t = HarmonicTables{};
  for (int i = 0; i < 3; ++i) t.T1[static_cast<size_t>(i * 3 + i)] = 4.0f;

  auto& T2 = t.T2;
  put(T2, 6, 1, "xx", 2.5981f); put(T2, 6, 1, "yy", 2.5981f); put(T2, 6, 1, "zz", -5.1961f);
  put(T2, 6, 2, "xz", -9.4248f);
  put(T2, 6, 3, "yz", -9.4248f);
  put(T2, 6, 4, "xx", -4.7124f); put(T2, 6, 4, "yy", 4.7124f);
  put(T2, 6, 5, "xy", -9.4248f);

  auto& T3 = t.T3;
  put(T3, 10, 1, "xxz", 9.2308f); put(T3, 10, 1, "yyz", 9.2308f); put(T3, 10, 1, "zzz", -6.1538f);
  put(T3, 10, 2, "xxx", 4.025424f); put(T3, 10, 2, "xyy", 4.025424f); put(T3, 10, 2, "xzz", -16.1017f);
  put(T3, 10, 3, "xxy", 4.025424f); put(T3, 10, 3, "yyy", 4.025424f); put(T3, 10, 3, "yzz", -16.1017f);
  put(T3, 10, 4, "xxz", -12.5664f); put(T3, 10, 4, "yyz", 12.5664f);
  put(T3, 10, 5, "xyz", -25.1327f);
  put(T3, 10, 6, "xxx", -5.33333f); put(T3, 10, 6, "xyy", 16.0f);
  put(T3, 10, 7, "xxy", 16.0f); put(T3, 10, 7, "yyy", -5.33333f);

  auto& T4 = t.T4;
  put(T4, 15, 1, "xxxx", 2.616979f); put(T4, 15, 1, "xxyy", 5.233958f); put(T4, 15, 1, "xxzz", -20.93583f);
  put(T4, 15, 1, "yyyy", 2.616979f); put(T4, 15, 1, "yyzz", -20.93583f); put(T4, 15, 1, "zzzz", 6.978611f);
  put(T4, 15, 2, "xxxz", -23.9153f); put(T4, 15, 2, "xyyz", -23.9153f); put(T4, 15, 2, "xzzz", 31.8871f);
  put(T4, 15, 3, "xxyz", -23.9153f); put(T4, 15, 3, "yyyz", -23.9153f); put(T4, 15, 3, "yzzz", 31.8871f);
  put(T4, 15, 4, "xxxx", -4.154333f); put(T4, 15, 4, "xxzz", 24.926f); put(T4, 15, 4, "yyyy", 4.154333f);
  put(T4, 15, 4, "yyzz", -24.926f);
  put(T4, 15, 5, "xxxy", -8.30867f); put(T4, 15, 5, "xyyy", -8.30867f); put(T4, 15, 5, "xyzz", 49.852f);
  put(T4, 15, 6, "xxxz", 15.708f); put(T4, 15, 6, "xyyz", -47.1239f);
  put(T4, 15, 7, "xxyz", -47.1239f); put(T4, 15, 7, "yyyz", 15.708f);
  put(T4, 15, 8, "xxxx", 5.89049f); put(T4, 15, 8, "xxyy", -35.3429f); put(T4, 15, 8, "yyyy", 5.89049f);
  put(T4, 15, 9, "xxxy", 23.5619f); put(T4, 15, 9, "xyyy", -23.5619f);

  const float pi = 3.14159265f;
  const float f[12] = {0, 0.07674f, 0.32298f, 0.32298f, 1.6875f, 1.6875f, 0.34515f,
                       0.34515f, 1.5f, 1.5f, 0.5093f, 0.5093f};
  struct E { int row; const char* m; int c; };
  const E e5[] = {
      {1, "xxxxz", -15}, {1, "xxyyz", -30}, {1, "xxzzz", 40}, {1, "yyyyz", -15}, {1, "yyzzz", 40}, {1, "zzzzz", -8},
      {2, "xxxxx", -1}, {2, "xxxyy", -2}, {2, "xxxzz", 12}, {2, "xyyyy", -1}, {2, "xyyzz", 12}, {2, "xzzzz", -8},
      {3, "xxxxy", -1}, {3, "xxyyy", -2}, {3, "xxyzz", 12}, {3, "yyyyy", -1}, {3, "yyyzz", 12}, {3, "yzzzz", -8},
      {4, "xxxxz", 1}, {4, "xxzzz", -2}, {4, "yyyyz", -1}, {4, "yyzzz", 2},
      {5, "xxxyz", 2}, {5, "xyyyz", 2}, {5, "xyzzz", -4},
      {6, "xxxxx", 1}, {6, "xxxyy", -2}, {6, "xxxzz", -8}, {6, "xyyyy", -3}, {6, "xyyzz", 24},
      {7, "xxxxy", 3}, {7, "xxyyy", 2}, {7, "xxyzz", -24}, {7, "yyyyy", -1}, {7, "yyyzz", 8},
      {8, "xxxxz", -1}, {8, "xxyyz", 6}, {8, "yyyyz", -1},
      {9, "xxxyz", -4}, {9, "xyyyz", 4},
      {10, "xxxxx", -1}, {10, "xxxyy", 10}, {10, "xyyyy", -5},
      {11, "xxxxy", -5}, {11, "xxyyy", 10}, {11, "yyyyy", -1},
  };
  for (const E& x : e5) put(t.T5, 21, x.row, x.m, 4.0f * pi * f[x.row] * static_cast<float>(x.c));
  t.filled = true;
}

}  // namespace zerna
