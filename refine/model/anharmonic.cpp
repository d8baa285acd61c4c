// Anharmonic (Gram-Charlier) terms: ANHAR and GRAMC sections, scaling.
#include "model/anharmonic.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

// Reads the anharmonic coefficient sets and their symmetry ties from the open parameter file,
// keeps them in st.param_anh and st.pointsym_anh, and applies the ties to the model. readparanh
// must run first: it fixes NANH and MAXANH, against which readpargram checks the indices it reads.
// Coefficients arrive in file scale through readanh and are stored after renormanh has multiplied
// them by kScale[order - 3]. gramc_ties turns the tie tables into a flat list, from which
// gramc_ride resets the tied coefficients and gramc_reference looks up a single one.
constexpr float kScale[4] = {0.041341707f, 0.00649394f, 0.00081605266f, 0.000085456835f};

// Coefficients up to and including order maxo: 10 of order 3, then 15, 21 and 28 more, so 10, 25,
// 46, 74. A value outside 3..5 gets 74, so maxo must have been limited to 3..6 beforehand, as
// readparanh does.
int maxanh_of(int maxo) { return maxo == 3 ? 10 : maxo == 4 ? 25 : maxo == 5 ? 46 : 74; }

// Reads "keyword n [m]" from an ANHAR header; `want` numbers.
void read_header(ZernaState& st, const std::string& l, int want, int& n, int& m, int nline) {
  std::string kw;
  fio::ListReader r(l);
  r >> kw >> n;
  if (want > 1) r >> m;
  if (!r) {
    if (ptext::nbwords(l) < want + 1)
      errw(st, 0, "--> UNEXPECTED END OF MOLECULAR PARAMETERS FILE in ANHARMONIC SECTION");
    errorw(st, nline, "--> READ ERROR IN MOLECULAR PARAMETERS FILE, LIGN:", l);
  }
}

}  // namespace

void renormanh(ZernaState& st, std::vector<float>& coef, int dir, int ia) {
  st.io.to_check(fio::free_line({dir > 0 ? "RENORMANH  anharmonic atom #" : "DENORMANH  anharmonic atom #", ia}));
  const int maxo = st.param_anh.MAXO;
  // Half-open index ranges of orders 3 to 6 in a coefficient set; they must agree with maxanh_of
  // and with the way readanh packs the values. Index 12 lies in 10..24 and so takes the order 4
  // factor.
  static const int kFirst[4] = {0, 10, 25, 46};
  static const int kLast[4] = {10, 25, 46, 74};
  for (int o = 3; o <= std::min(maxo, 6); ++o) {
    // A positive dir multiplies by the factor, 0 or a negative one by its reciprocal. Nothing
    // marks a set as converted, so a second call in the same direction would scale it twice.
    const float s = dir > 0 ? kScale[o - 3] : 1.0f / kScale[o - 3];
    for (int c = kFirst[o - 3]; c < kLast[o - 3] && c < static_cast<int>(coef.size()); ++c)
      coef[static_cast<size_t>(c)] *= s;
  }
}

void readanh(ZernaState& st, int ia, int atomno, int maxo, int maxanh, std::vector<float>& coef,
             int& nline) {
  // The caller reuses one vector for successive atoms; the refill drops the previous atom's
  // values. maxanh must cover the orders up to maxo, since the loop below writes by position
  // without a bound test.
  coef.assign(static_cast<size_t>(maxanh), 0.0f);
  // Values per line for each order, at most eight: 8 + 2 = 10, 8 + 7 = 15, 8 + 8 + 5 = 21, 8 + 8 +
  // 8 + 4 = 28. The sums must match the steps in maxanh_of.
  static const std::vector<int> kLines[4] = {{8, 2}, {8, 7}, {8, 8, 5}, {8, 8, 8, 4}};
  static const char* kHead[4] = {"3rd Order ", "4th Order:", "5th Order:", "6th Order:"};
  size_t pos = 0;
  for (int o = 3; o <= maxo; ++o) {
    bool first_of_order = true;
    for (int count : kLines[o - 3]) {
      std::string raw;
      if (!par_getline(st, raw, 72))
        errorw(st, ia, " while reading anharmonic coefficients  set#", "UNEXPECTED END OF PARAMETERs FILE",
               " atom : " + fullatom(st, atomno));
      ++nline;
      const std::string l = ptext::clean_noleft(raw);
      st.io.to_check(l);
      std::vector<fio::Value> echo;
      for (int f = 0; f < count; ++f) {
        double v = 0.0;
        // Value f sits in the nine columns from 9 * f, so the eighth ends at column 72, the width
        // asked of par_getline. The size test keeps substr from throwing on a short line, whose
        // remaining fields become blanks.
        const std::string fld =
            ptext::pad(l.size() > static_cast<size_t>(9 * f) ? l.substr(static_cast<size_t>(9 * f), 9) : std::string(),
                       9);
        // A field that is no number (a line written in other columns than
        // nine a value) would leave the values after it at 0 and take pieces
        // of two numbers for others: the model would be wrong.
        if (!fio::read_real_field(fld, 2, v))
          errorw(st, nline, "--> READ ERROR IN MOLECULAR PARAMETERS FILE LINE # :", rtrim(l),
                 "ANHARMONIC coefficients of atom " + fullatom(st, atomno) + ": fields of nine columns (8E9.2), field " +
                     std::to_string(f + 1) + " '" + fld + "'");
        coef[pos + static_cast<size_t>(f)] = static_cast<float>(v);
        echo.emplace_back(coef[pos + static_cast<size_t>(f)]);
      }
      // pos runs on across the orders, so order 4 starts at 10, order 5 at 25 and order 6 at 46,
      // the starts renormanh uses.
      pos += static_cast<size_t>(count);
      if (first_of_order) {
        if (o == 3)
          st.io.to_check(fio::free_line({"For atom No", atomno, " Gram-Charlier Expansion is used"}));
        std::vector<fio::Value> v{kHead[o - 3]};
        for (auto& e : echo) v.push_back(e);
        st.io.to_check(fio::free_line(v));
      } else {
        st.io.to_check(fio::fmt("(8E9.2)", echo));
      }
      first_of_order = false;
    }
  }
}

void readparanh(ZernaState& st, std::string& line, int& nline) {
  ParamAnh& a = st.param_anh;
  Params& p = st.params;
  st.io.to_check("READPARANH ");
  // Off until the header has passed its tests: gramc_ties returns nothing while ANHSWITCH is 0,
  // and readpargram refuses a GRAMC section while NANH is 0.
  a.NANH = 0;
  a.ANHSWITCH = 0;
  const std::string l = ptext::clean_left(line.substr(0, std::min<size_t>(72, line.size())));
  int n = 0, m = 0;
  // Only the count is read at first, so a header with 0 atoms need not give an order; the second
  // read_header call takes both numbers.
  read_header(st, l, 1, n, m, nline);
  {
    std::vector<std::string> w = ptext::words(l);
    st.io.to_check(fio::fmt("(2A,I4)", {w.empty() ? std::string() : w[0].substr(0, 5),
                                        " Number of ANHARMONIC ATOMs=", n}));
  }
  if (n == 0) {
    a.MAXO = 3;
    a.MAXANH = 10;
    return;
  }
  read_header(st, l, 2, n, m, nline);
  st.io.to_check(l);
  st.io.to_check(fio::free_line({"ANHARMONIC Max ORDER   :", m}));
  st.io.to_check(fio::free_line({"ANHARMONIC Number Atoms:", n}));
  if (st.checkpars.FLAG_ATOMS == 0 || p.ATOME.empty())
    errw(st, 0, "'ANHAR' PART MUST BE PLACED AFTER 'ATOMS'");
  if (n < 0 || n > p.NATOM) errw(st, n, "INVALID NUMBER OF ANHARMONIC ATOMS:");
  if (m != 0 && (m < 3 || m > 6)) {
    st.io.to_listing(fio::free_line({" anharmonic maximim order MAXO = ", m, "SHOULD BE AMONG 3 4 5 6"}));
    errw(st, m, "INVALID ANHARMONIC MAX ORDER:");
  }
  if (m == 0) m = 3;
  a.NANH = n;
  a.MAXO = m;
  a.MAXANH = maxanh_of(m);
  a.NATNO.assign(static_cast<size_t>(n), 0);
  a.ANCOEF.assign(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(a.MAXANH), 0.0f));
  st.io.to_check(fio::free_line({"anharmonicity: maxanh nanh_dim", a.MAXANH, a.NANH}));
  a.ANHSWITCH = 1;
  std::vector<float> work;
  for (int ia = 1; ia <= n; ++ia) {
    std::string raw;
    if (!par_getline(st, raw, 72))
      errw(st, ia, "premature end of parameters file while reading anharmonic atom #");
    const std::string al = ptext::clean_left(raw);
    st.io.to_check(al);
    int atom = 0;
    fio::read_list(al, atom);
    ++nline;
    a.NATNO[static_cast<size_t>(ia - 1)] = atom;
    st.io.to_check(al);
    st.io.to_check(fio::free_line({"ANHARMONIC ATOM   #", atom}));
    // This test has to come before ANHARM is indexed with atom - 1; the starting value 0 fails it
    // too.
    if (atom <= 0 || atom > p.NATOM) {
      st.io.to_listing(fio::free_line({"ATOM #", atom}));
      errw(st, atom, "INVALID ANHARMONIC ATOM NUMBER:");
    }
    a.ANHARM[static_cast<size_t>(atom - 1)] = 1;
    readanh(st, ia, atom, a.MAXO, a.MAXANH, work, nline);
    // From file to internal scale before storing, so ANCOEF holds internal values.
    renormanh(st, work, 1, ia);
    a.ANCOEF[static_cast<size_t>(ia - 1)] = work;
  }
}

void clear_gramc(ZernaState& st) { st.pointsym_anh = PointsymAnh{}; }

namespace {

// One GRAMC row: IA in columns 1-5, then up to ten pairs (divisor F4.0, JA I3).
bool read_gram_row(const std::string& l, int& ia, std::array<int, 10>& aa, std::array<int, 10>& ja) {
  // Padding to 75 columns lets the substr calls run on a short row. Pair p has its divisor from
  // column 5 + 7p and its index from 9 + 7p, counted from 0, so pair 1 uses 12..15 and 16..18.
  const std::string row = ptext::pad(l, 5 + 70);
  long long v = 0;
  if (!fio::read_int_field(row.substr(0, 5), v)) return false;
  ia = static_cast<int>(v);
  for (size_t p = 0; p < 10; ++p) {
    double d = 0.0;
    if (!fio::read_real_field(row.substr(5 + 7 * p, 4), 0, d)) return false;
    if (!fio::read_int_field(row.substr(9 + 7 * p, 3), v)) return false;
    // Divisors are rounded to whole numbers: 1.6 becomes 2, and 0.4 becomes 0, which read_block
    // refuses for a pair in use.
    aa[p] = static_cast<int>(std::lround(d));
    ja[p] = static_cast<int>(v);
  }
  return true;
}

template <size_t R>
void read_block(ZernaState& st, int s, std::array<int32_t, R>& IA,
                std::array<std::array<int32_t, R>, R>& JA, std::array<std::array<int32_t, R>, R>& AA,
                int& nline) {
  const int maxanh = st.param_anh.MAXANH;
  // One turn more than there are rows: a block ends with a row whose first index is 0, and after R
  // full rows that closing row must still be read. R may be at most 10, the size of aa and ja.
  for (size_t k = 0; k <= R; ++k) {
    std::string raw;
    if (!par_getline(st, raw, 199)) errw(st, 0, "--> UNEXPECTED END OF PARAMETER FILE!!!");
    ++nline;
    int ia = 0;
    std::array<int, 10> aa{}, ja{};
    if (!read_gram_row(raw, ia, aa, ja)) errw(st, nline, "--> READ ERROR IN PARAMETER FILE, LIGN: ");
    if (ia == 0) {
      if (k < R) IA[k] = 0;
      return;
    }
    if (k == R) errw(st, 0, "ERROR IN POINT SYMMETRY DEFINITION (GRAMC)");
    // Every index names a coefficient of the atom and every divisor is usable.
    bool bad = ia < 1 || ia > maxanh;
    // The pairs end at the first index 0, here as in order_ties. Indices count from 1 through the
    // atom's whole set, not within an order, so the bound is maxanh in each block.
    for (size_t j = 0; j < R && !bad; ++j) {
      if (ja[j] == 0) break;
      bad = ja[j] < 0 || ja[j] > maxanh || aa[j] == 0;
    }
    if (bad)
      errorw(st, nline, "INVALID COEFFICIENT INDEX OR DIVISOR IN GRAMC DEFINITION " +
                            std::to_string(s) + ", LINE:",
             "line: " + rtrim(raw),
             "file: " + par_name(st) + "   (indices 1.." + std::to_string(maxanh) + ", divisor not 0)");
    IA[k] = ia;
    for (size_t j = 0; j < R; ++j) {
      JA[k][j] = ja[j];
      AA[k][j] = aa[j];
    }
  }
}

}  // namespace

void readpargram(ZernaState& st, std::string& line, int& nline) {
  st.io.to_check("Starting Subroutine READPARGRAM ");
  PointsymAnh& g = st.pointsym_anh;
  int n = 0;
  {
    std::string kw;
    fio::ListReader r(line);
    r >> kw >> n;
    if (!r) {
      if (ptext::nbwords(line) < 2) errw(st, 0, "--> UNEXPECTED END OF PARAMETER FILE!!!");
      errw(st, nline, "--> READ ERROR IN PARAMETER FILE, LIGN: ");
    }
  }
  if (n <= 0) errw(st, 0, "INCORRECT POINT SYMMETRY CONSTRAINT DEF. FOR ANHARMONICITY");
  if (st.param_anh.NANH == 0) errw(st, 0, "'GRAMC' MUST BE PLACED AFTER 'ANHAR' KEYWORD");
  clear_gramc(st);
  const size_t ns = static_cast<size_t>(n);
  g.IANHC.assign(ns, 0);
  g.IA3.assign(ns, {});
  g.IA4.assign(ns, {});
  g.IA5.assign(ns, {});
  g.IA6.assign(ns, {});
  g.JA3.assign(ns, {});
  g.AA3.assign(ns, {});
  g.JA4.assign(ns, {});
  g.AA4.assign(ns, {});
  g.JA5.assign(ns, {});
  g.AA5.assign(ns, {});
  g.JA6.assign(ns, {});
  g.AA6.assign(ns, {});
  g.NSYMANH = n;
  for (size_t s = 0; s < ns; ++s) {
    std::string raw;
    if (!par_getline(st, raw, 199)) errw(st, 0, "--> UNEXPECTED END OF PARAMETER FILE!!!");
    ++nline;
    long long v = 0;
    if (!fio::read_int_field(ptext::pad(raw, 5).substr(0, 5), v))
      errw(st, nline, "--> READ ERROR IN PARAMETER FILE, LIGN: ");
    // v is a place in the ANHAR list, not an atom number; gramc_ties uses it to index ANCOEF.
    if (v < 1 || v > st.param_anh.NANH)
      errorw(st, nline, "INVALID ANHARMONIC ATOM " + std::to_string(v) + " IN GRAMC DEFINITION, LINE:",
             "line: " + rtrim(raw),
             "file: " + par_name(st) + "   (expecting 1.." + std::to_string(st.param_anh.NANH) + ")");
    g.IANHC[s] = static_cast<int32_t>(v);
    const int si = static_cast<int>(s) + 1;
    // Four blocks are read whatever MAXO is. With order 3 the three higher ones must still be
    // there, at least as their closing rows, or the next definition would be read out of step.
    read_block(st, si, g.IA3[s], g.JA3[s], g.AA3[s], nline);
    read_block(st, si, g.IA4[s], g.JA4[s], g.AA4[s], nline);
    read_block(st, si, g.IA5[s], g.JA5[s], g.AA5[s], nline);
    read_block(st, si, g.IA6[s], g.JA6[s], g.AA6[s], nline);
  }
}

namespace {

template <size_t L>
void order_ties(int ia, const std::array<int32_t, L>& IA, const std::array<std::array<int32_t, L>, L>& JA,
                const std::array<std::array<int32_t, L>, L>& AA, int nterm, std::vector<GramcTie>& out) {
  for (size_t k = 0; k < L && IA[k] != 0; ++k) {
    const int t = IA[k];
    for (size_t m = 0; m < L && JA[k][m] != 0; ++m) {
      const int s = JA[k][m], div = AA[k][m];
      // The row index is the reference t and each pair names a follower s. Row 1 with divisor 2
      // and index 4 gives c_4 = 0.5 * c_1. A pair naming its own row is the reference itself and
      // makes no tie.
      if (t < 1 || t > nterm || s < 1 || s > nterm || div == 0 || s == t) continue;
      out.push_back({ia, t, s, 1.0f / static_cast<float>(div)});
    }
  }
}

}  // namespace

std::vector<GramcTie> gramc_ties(const ZernaState& st) {
  const PointsymAnh& g = st.pointsym_anh;
  const ParamAnh& h = st.param_anh;
  std::vector<GramcTie> out;
  if (h.ANHSWITCH == 0 || h.NANH <= 0) return out;
  const size_t n = std::min({static_cast<size_t>(std::max(g.NSYMANH, 0)), g.IANHC.size(), g.IA3.size(), g.IA4.size(),
                             g.IA5.size(), g.IA6.size(), g.JA3.size(), g.JA4.size(), g.JA5.size(), g.JA6.size(),
                             g.AA3.size(), g.AA4.size(), g.AA5.size(), g.AA6.size()});
  for (size_t j = 0; j < n; ++j) {
    const int ia = g.IANHC[j];
    if (ia < 1 || ia > h.NANH || static_cast<size_t>(ia) > h.ANCOEF.size()) continue;
    const int nterm = std::min(h.MAXANH, static_cast<int>(h.ANCOEF[static_cast<size_t>(ia - 1)].size()));
    order_ties(ia, g.IA3[j], g.JA3[j], g.AA3[j], nterm, out);
    order_ties(ia, g.IA4[j], g.JA4[j], g.AA4[j], nterm, out);
    order_ties(ia, g.IA5[j], g.JA5[j], g.AA5[j], nterm, out);
    order_ties(ia, g.IA6[j], g.JA6[j], g.AA6[j], nterm, out);
  }
  return out;
}

void gramc_ride(ZernaState& st) {
  const std::vector<GramcTie> ties = gramc_ties(st);
  if (ties.empty()) return;
  // New values from the old ones: a coefficient named by several pairs is
  // their sum.
  std::map<std::pair<int, int>, double> value;
  for (const GramcTie& t : ties)
    value[{t.ia, t.s}] +=
        static_cast<double>(t.ratio) * st.param_anh.ANCOEF[static_cast<size_t>(t.ia - 1)][static_cast<size_t>(t.t - 1)];
  // Written back only after the sums are complete, so a reference that is itself tied contributes
  // its old value. With references of 4 at ratio 0.5 and 1 at ratio -1, the follower becomes 2 - 1
  // = 1.
  for (const auto& [key, v] : value)
    st.param_anh.ANCOEF[static_cast<size_t>(key.first - 1)][static_cast<size_t>(key.second - 1)] = static_cast<float>(v);
}

// Counts the ties of k and returns the reference only when there is exactly one. ratio is
// untouched when none is found and holds the last tie's value when there are several, so use it
// only with a nonzero result.
int gramc_reference(const std::vector<GramcTie>& ties, int ia, int k, float& ratio) {
  int ref = 0, n = 0;
  for (const GramcTie& t : ties)
    if (t.ia == ia && t.s == k) {
      ref = t.t;
      ratio = t.ratio;
      ++n;
    }
  return n == 1 ? ref : 0;
}

}  // namespace zerna
