// WRIT WILS (Wilson plot of the observed intensities) and WRIT SCAL (the
// model's scale factor as a function of resolution).
#include <cmath>

#include "core/errors.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

namespace {

// Positions count from 1. One outside the field is moved to its nearest end, so callers may pass
// unclamped plot columns, but the field must not be empty. A later mark overwrites an earlier one
// in the same column.
void put_mark(std::string& field, int pos, char c) {
  pos = std::min(std::max(pos, 1), static_cast<int>(field.size()));
  field[static_cast<size_t>(pos - 1)] = c;
}

}  // namespace

// Sorts the reflections into NSHELL shells, fits a straight line to the logarithm of the shell
// mean intensity against the shell mean of s^2, and derives B from the slope. Shells are numbered
// from 1 to N; slot 0 of the arrays is unused except in edge, where it holds the lower limit of
// the first shell.
void writwilson(ZernaState& st) {
  lst(st, "");
  lst(st, std::string(65, '='));
  lst(st, "");
  lst(st, "Wilson Plot Analysis  Yobs vs (Sinthl/Lambda)**2");
  chkf(st, {"  Write R-factors by resolution shell "});
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (!st.data.refl_allocated) readdata_zer(st);
  const Data& d = st.data;
  const int N = std::max(st.options.NSHELL, 1);
  float smin = 0.0f, smax = 0.0f;
  if (d.nobs > 0) {
    // The range must start from a real reflection: starting at 0 would pin smin there. Without
    // data both limits stay 0 and the shells are listed empty.
    smin = smax = d.refl.front().sint;
    for (const Reflection& r : d.refl) {
      smin = std::min(smin, r.sint);
      smax = std::max(smax, r.sint);
    }
  }
  std::vector<float> edge(static_cast<size_t>(N + 1));
  // Edges are equally spaced in s^2, not in s. For s from 0 to 1 and four shells they are 0, 0.5,
  // 0.707, 0.866 and 1.
  const float e0 = smin * smin, step = (smax * smax - smin * smin) / static_cast<float>(N);
  for (int k = 0; k <= N; ++k) edge[static_cast<size_t>(k)] = std::sqrt(e0 + static_cast<float>(k) * step);
  std::vector<int> n(static_cast<size_t>(N + 1), 0);
  std::vector<float> isum(static_cast<size_t>(N + 1), 0.0f), s2sum(static_cast<size_t>(N + 1), 0.0f);
  // Each reflection's sin(theta)^2 at its own wavelength, and the shell's
  // wavelength while all its reflections share one.
  std::vector<float> sin2sum(static_cast<size_t>(N + 1), 0.0f), shell_lam(static_cast<size_t>(N + 1), 0.0f);
  std::vector<char> mixed(static_cast<size_t>(N + 1), 0);
  const int fp = fpower(st);
  for (const Reflection& r : d.refl) {
    // Starting at N catches a reflection that rounding in the square root leaves just above the
    // last edge. One lying exactly on an edge belongs to the lower shell.
    int k = N;
    for (int q = 1; q <= N; ++q)
      if (r.sint <= edge[static_cast<size_t>(q)]) {
        k = q;
        break;
      }
    ++n[static_cast<size_t>(k)];
    // Amplitudes are squared so that the plot is of intensities in either case.
    isum[static_cast<size_t>(k)] += fp == 1 ? r.yobs * r.yobs : r.yobs;
    s2sum[static_cast<size_t>(k)] += r.sint * r.sint;
    const float lam = reflection_wavelength(st, r.iwavl);
    sin2sum[static_cast<size_t>(k)] += lam * lam * r.sint * r.sint;
    // The first reflection of a shell sets its wavelength. A later one that differs marks the
    // shell as mixed for good, and its angle is then taken from the summed sin(theta)^2.
    if (n[static_cast<size_t>(k)] == 1)
      shell_lam[static_cast<size_t>(k)] = lam;
    else if (shell_lam[static_cast<size_t>(k)] != lam)
      mixed[static_cast<size_t>(k)] = 1;
  }
  const float nobs1 = static_cast<float>(std::max(d.nobs, 1));
  float m = 0.0f;
  for (int k = 1; k <= N; ++k) m += s2sum[static_cast<size_t>(k)];
  m /= nobs1;
  std::vector<float> S(static_cast<size_t>(N + 1)), Y(static_cast<size_t>(N + 1)), L(static_cast<size_t>(N + 1)),
      F(static_cast<size_t>(N + 1)), dres(static_cast<size_t>(N + 1));
  float Lm = 0.0f;
  for (int k = 1; k <= N; ++k) {
    const size_t q = static_cast<size_t>(k);
    // An empty shell divides by 1 instead of 0 and ends with zero for its means.
    const float np = static_cast<float>(std::max(n[q], 1));
    S[q] = s2sum[q] / np;
    Y[q] = isum[q] / np;
    // The logarithm exists only for a positive mean; other shells are entered as 0.
    L[q] = Y[q] > 0.0f ? std::log(Y[q]) : 0.0f;
    Lm += static_cast<float>(n[q]) * L[q];
  }
  Lm /= nobs1;
  float num = 0.0f, den = 0.0f;
  for (int k = 1; k <= N; ++k) {
    const size_t q = static_cast<size_t>(k);
    // Each shell enters the line fit with its number of reflections as weight, so empty shells
    // have no influence on the slope.
    num += static_cast<float>(n[q]) * (S[q] - m) * (L[q] - Lm);
    den += static_cast<float>(n[q]) * (S[q] - m) * (S[q] - m);
  }
  // With a single shell the spread of s^2 is zero; the floor then gives a flat line instead of a
  // division by zero.
  const float b = num / std::max(den, 0.001f);
  for (int k = 1; k <= N; ++k) {
    const size_t q = static_cast<size_t>(k);
    // The line is written about the weighted mean point, so no separate intercept is needed.
    F[q] = Lm + b * (S[q] - m);
    dres[q] = 0.5f / std::max(std::sqrt(S[q]), 0.01f);
  }
  // The logarithm of the mean intensity falls as -2 B s^2, because the amplitude carries exp(-B
  // s^2). A slope of -6 therefore means B = 3.
  const float B = -b / 2.0f;
  lst(st, fio::fmt("(/A,F9.3,A)", {" Wilson Plot  <Y> = exp(-2B.s^2)   B=", B, " A^2 "}));
  lst(st, "");
  lst(st, "   S1    S2   <resol>    Nobs      <Yo>    LOGn<Yo> LinearFit ");
  for (int k = 1; k <= N; ++k) {
    const size_t q = static_cast<size_t>(k);
    lst(st, fio::fmt("(3F7.3,I8,F13.3,2F8.3)", {edge[q - 1], edge[q], dres[q], n[q], Y[q], L[q], F[q]}));
  }

  // Character plot of the shell means and the fitted line.
  const int W = std::min(static_cast<int>(40.0f * std::sqrt(0.05f * static_cast<float>(N))), 60);
  // The plot width grows with the root of the number of shells and stops at 60: 20 shells give 40
  // columns and a middle of 20. The limit also keeps the header inserts and the marks inside their
  // 90 characters.
  const int c = static_cast<int>(static_cast<float>(W) * 0.5f);
  float Lmin = L[1], Lmax = L[1];
  for (int k = 1; k <= N; ++k) {
    Lmin = std::min(Lmin, L[static_cast<size_t>(k)]);
    Lmax = std::max(Lmax, L[static_cast<size_t>(k)]);
  }
  // The small addition keeps the column scale finite when the shell logarithms are equal.
  const float R = Lmax - Lmin + 0.0001f;
  lst(st, "");
  lst(st, " Wilson Plot  Log<Yobs> = f(sinTheta/lambda)");
  lst(st, "");
  lst(st, " * = LOGn<Y>       . = linear_fit ");
  std::string head(90, ' ');
  const std::string h0 = " <s^2>   s   reso  log<Y>   min ";
  head.replace(0, h0.size(), h0);
  head.replace(static_cast<size_t>(c + 24), 4, "mean");
  head.replace(static_cast<size_t>(W + 24), 3, "max");
  lst(st, "");
  lst(st, head);
  for (int k = 1; k <= N; ++k) {
    const size_t q = static_cast<size_t>(k);
    std::string field(90, ' ');
    put_mark(field, 2, '|');
    put_mark(field, c + 3, '|');
    put_mark(field, W + 3, '|');
    // The fitted line can leave the range of the shell values, since the range is taken from L
    // alone; its mark is then held at the edge of the field. The star is put last so that it stays
    // visible where it meets the line or a border.
    put_mark(field, std::max(3 + static_cast<int>((F[q] - Lmin) * static_cast<float>(W) / R), 1), '.');
    put_mark(field, 3 + static_cast<int>((L[q] - Lmin) * static_cast<float>(W) / R), '*');
    lst(st, fio::fmt("(4F6.2,5X,A)", {S[q], std::sqrt(S[q]), dres[q], L[q], rtrim(field)}));
  }
  lst(st, "");
  lst(st, std::string(65, '='));
  lst(st, "");
  lst(st, " <s^2>  2Theta <Yo>/Yfit Log[<Yobs>/<Yfit>] ");
  std::vector<float> rr(static_cast<size_t>(N + 1)), qq(static_cast<size_t>(N + 1));
  // As qmax starts at 0, the upper end of the scale never lies below a ratio of 1.
  float qmin = 10.0f, qmax = 0.0f;
  for (int k = 1; k <= N; ++k) {
    const size_t q = static_cast<size_t>(k);
    rr[q] = std::exp(L[q]) / std::exp(F[q]);
    // This equals L - F, the vertical distance of the shell from the fitted line.
    qq[q] = std::log(rr[q]);
    qmin = std::min(qmin, qq[q]);
    qmax = std::max(qmax, qq[q]);
  }
  const float Q = std::max(qmax - qmin, 0.001f);
  for (int k = 1; k <= N; ++k) {
    const size_t q = static_cast<size_t>(k);
    // 2theta at the shell's root-mean-square sin(theta); for a shell of one
    // wavelength that is lambda * sqrt(S_k), taken as such. An empty shell
    // has the cell's wavelength.
    const float lam = n[q] == 0 ? st.cellmodule.WAVELENGTH : shell_lam[q];
    // A shell can become mixed only from its second reflection on, so the division by its count is
    // never by zero.
    const float sin_rms =
        mixed[q] ? std::sqrt(sin2sum[q] / static_cast<float>(n[q])) : lam * std::sqrt(S[q]);
    // Held at 180 degrees beyond sin(theta) = 1.
    const float x = std::min(sin_rms, 1.0f);
    // The arcsine gives theta in radians, and the factors turn it into 2theta in degrees. A
    // wavelength of 1 and a mean s^2 of 0.25 give sin(theta) = 0.5 and 2theta = 60.
    const float two_theta = 2.0f * std::asin(x) * 57.29578f;
    std::string field(22, ' ');
    put_mark(field, 1 + static_cast<int>(21.0f * (qq[q] - qmin) / Q), '*');
    lst(st, fio::fmt("(F6.2,3F8.3,5X,A)", {S[q], two_theta, rr[q], qq[q], field}));
  }
  lst(st, fio::fmt("(35X,A)", {".    .    .    .    ."}));
  lst(st, "");
  lst(st, std::string(65, '='));
  chk(st, "done  WRIT WILSON PLOT ");
}

// Tabulates the scale at 41 values of s from 0 to 2 in steps of 0.05 and draws it beside the
// table. The rows run to the end, while the marks stop at the data limit.
void write_scale(ZernaState& st) {
  const Params& p = st.params;
  const std::string mode = pad(p.SCALEMODE, 4);
  lstf(st, {"print scale factor K as a function of sinTheta/Lambda"});
  lstf(st, {" scale factor mode:   ", mode});
  lstf(st, {mode == "POLI" ? " Yobs = K * Ycal  " : " Fobs = K * Fcal  "});
  std::vector<fio::Value> v{" scale factors :   "};
  // The coefficients of the curve are the first NSCALE - 1 entries; the last slot does not belong
  // to it.
  for (int j = 0; j < p.NSCALE - 1; ++j) v.emplace_back(p.SCALEF[static_cast<size_t>(j)]);
  lst(st, fio::fmt("(A,9F10.6)", v));
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  // A limit of 0 is taken as the sign that the reflections have not been read yet.
  if (st.data.smax_read == 0.0f) readdata_zer(st);
  const float smax = st.data.smax_read;
  std::array<float, 41> K{};
  int last = 0;
  for (int i = 0; i <= 40; ++i) {
    const float s = 0.05f * static_cast<float>(i);
    // Remembers the last grid point inside the data. Minimum and maximum are taken only up to
    // there, so a polynomial running away beyond the data cannot flatten the plot. With smax =
    // 0.72 that point is i = 14, s = 0.70.
    if (s < smax) last = i;
    float k = 0.0f;
    // The sum runs upward in powers of s with pw as the running power: coefficients 2 and 0.5 give
    // K = 2.5 at s = 1. The prefix test accepts POLI and other names beginning with POL.
    if (mode.compare(0, 3, "POL") == 0) {
      float pw = 1.0f;
      for (int j = 0; j < p.NSCALE - 1; ++j) {
        k += p.SCALEF[static_cast<size_t>(j)] * pw;
        pw *= s;
      }
    } else if (mode == "EXP ") {
      // A constant plus an exponential that is linear in s, not in s^2. The trailing blank in the
      // mode name comes from the padding to four characters. Modes matching neither form leave K
      // at 0.
      k = p.SCALEF[0] + p.SCALEF[1] * std::exp(-p.SCALEF[2] * s);
    }
    K[static_cast<size_t>(i)] = k;
  }
  float kmin = K[0], kmax = K[0];
  for (int i = 0; i <= last; ++i) {
    kmin = std::min(kmin, K[static_cast<size_t>(i)]);
    kmax = std::max(kmax, K[static_cast<size_t>(i)]);
  }
  lst(st, fio::fmt("(/A,2F12.5)", {" min & max Scale factors", kmin, kmax}));
  // A constant scale has no spread; the floor avoids dividing by zero and puts its marks in the
  // first column.
  const float G = std::max(kmax - kmin, 0.00001f);
  lst(st, fio::fmt("(A,F8.3)", {" sin(Theta_max)/Lambda=", smax}));
  lst(st, "");
  lst(st, "sinTheta  Resolution Scale   Ratio ");
  lst(st, "/Lambda     (A)      Factor   ");
  for (int i = 0; i <= 40; ++i) {
    const float s = 0.05f * static_cast<float>(i);
    std::string field(21, ' ');
    // Maps kmin to column 1 and kmax to about column 21, the width of the field. Rows beyond the
    // data keep their numbers but get no mark.
    if (s <= smax) put_mark(field, 1 + static_cast<int>(20.0f * (K[static_cast<size_t>(i)] - kmin) / G), '*');
    // A zero constant term has no meaningful ratio; it is shown as 0.
    const float ratio = K[0] != 0.0f ? K[static_cast<size_t>(i)] / K[0] : 0.0f;
    // 100 A at s = 0 fills F7.3: one column more keeps it apart from s.
    lst(st, fio::fmt("(F7.3,F8.3,F13.6,F9.4,2X,A)", {s, 0.5f / std::max(s, 0.005f), K[static_cast<size_t>(i)], ratio, field}));
  }
}

}  // namespace zerna
