// The pass over the reflections of one agreement computation and the
// statistics derived from its sums: whole set, resolution shells and
// amplitude bins.
#include <algorithm>
#include <cmath>

#include "Lib/thread_team.h"
#include "core/errors.h"
#include "core/run_threads.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

namespace {

// |yobs - ycalc| / sigma_w above the DELF limit; a zero sigma_w makes any
// difference an outlier.
bool outlier(const Reflection& r, float lim) {
  const float dev = std::fabs(r.yobs - r.ycalc);
  if (r.sigma_w == 0.0f) return dev != 0.0f;
  // The comparison is strict: with lim 4, a difference of 8 at sigma_w 2 gives exactly 4 and the
  // reflection is kept.
  return dev / r.sigma_w > lim;
}

// A ratio of 1.25 becomes 0.9999 and is listed as 99.99 percent. A NaN fails the comparison and
// passes through unchanged.
float cap_r(float v) { return v >= 1.0f ? 0.9999f : v; }
float cap_gof(float v) { return v >= 99.99f ? 99.99f : v; }

// The argument order must match the columns of kSummaryHead. The R values are stored as fractions
// and scaled to percent here, while the two goodness-of-fit values go in unscaled.
std::string summary_line(const Stats& s, const char* marker, int nref) {
  return fio::fmt("(A3,F7.3,7F8.3,I7)", {marker, 100.0f * s.r_f, 100.0f * s.wr2_f, 100.0f * s.r_i,
                                          100.0f * s.wr2_i, s.gof, s.gof_free, 100.0f * s.r_f_free,
                                          100.0f * s.wr2_f_free, nref});
}

// True when edges 1..n are in ascending order (none NaN).
bool ascending(const std::vector<float>& e, int n) {
  // e[0] is left out because first_edge does not read it either. Writing the test as !(a <= b)
  // makes a NaN edge fail it. With n = 1 nothing is compared, which is harmless: first_edge then
  // returns 0 on both of its paths.
  for (int i = 1; i < n; ++i)
    if (!(e[static_cast<size_t>(i)] <= e[static_cast<size_t>(i + 1)])) return false;
  return true;
}

// The first i in [0, n) whose upper edge e[i + 1] satisfies below(e),
// else n - 1. below(e) is false up to some edge and true from there on
// for ascending edges: a binary search finds it; other edges are scanned.
template <class Below>
int first_edge(const float* e, int n, bool ascending_edges, const Below& below) {
  if (ascending_edges) {
    // The search covers e[1] to e[n], so the distance from e + 1 is the bin index. With edges 0,
    // 1, 2, 3 and a value of 1.5 tested as x < e, the first edge above is e[2], giving bin 1; a
    // value of 5 finds none and goes to the last bin, 2.
    const float* k = std::partition_point(e + 1, e + n + 1, [&below](float v) { return !below(v); });
    return k == e + n + 1 ? n - 1 : static_cast<int>(k - (e + 1));
  }
  for (int i = 0; i < n; ++i)
    if (below(e[i + 1])) return i;
  return n - 1;
}

const char* kSummaryHead = "(%)  RF     wR2F    RI     wR2I    gof_F  gof_Ffree  RF_fr  wR2F_fr  Nobs";

}  // namespace

// Gives callers outside this file the same criterion that rfactorw_hkl applies.
bool refl::reflection_is_outlier(const Reflection& r, float lim) { return outlier(r, lim); }

// Sizes and clears the per-shell and per-bin arrays and lays out their edges. It has to run before
// rfactorw_hkl and rfactorw_reso are called with mode 1 or more, since they index these arrays up
// to NSHELL. The whole-set sums in st.stats.term and the counts nref and nfree are not reset here.
void rfactorw_bin(ZernaState& st) {
  Options& o = st.options;
  if (o.NSHELL < 1) o.NSHELL = 1;
  const int n = o.NSHELL;
  Stats& s = st.stats;
  const Data& d = st.data;
  s.sterm.assign(static_cast<size_t>(n), {});
  s.fterm.assign(static_cast<size_t>(n), {});
  // nb and nbfree count the working and free reflections of a resolution shell; nbf and nbffree do
  // the same for an amplitude bin.
  s.nb.assign(static_cast<size_t>(n), 0);
  s.nbfree.assign(static_cast<size_t>(n), 0);
  s.nbf.assign(static_cast<size_t>(n), 0);
  s.nbffree.assign(static_cast<size_t>(n), 0);
  s.r_sh.assign(static_cast<size_t>(n), RfacRec{});
  s.r_shf.assign(static_cast<size_t>(n), RfacRec{});
  s.gof_sh.assign(static_cast<size_t>(n), 0.0f);
  s.gof_shf.assign(static_cast<size_t>(n), 0.0f);
  s.bins.assign(static_cast<size_t>(n + 1), 0.0f);
  s.binf.assign(static_cast<size_t>(n + 1), 0.0f);

  // The edges are evenly spaced in s cubed, which gives shells of equal volume in reciprocal
  // space. With limits 0 and 1 and 8 shells the step is 0.125, so the first inner edge is its cube
  // root, 0.5.
  const float c0 = d.smin_used * d.smin_used * d.smin_used;
  const float c1 = d.smax_used * d.smax_used * d.smax_used;
  const float step = (c1 - c0) / static_cast<float>(n);
  s.bins[0] = c0;
  s.bins[static_cast<size_t>(n)] = c1;
  for (int i = 2; i <= n; ++i) s.bins[static_cast<size_t>(i - 1)] = c0 + static_cast<float>(i - 1) * step;
  for (float& b : s.bins) b = std::pow(b, 0.33333334f);

  float fmax = -3.4028235e38f;
  for (const Reflection& r : d.refl) fmax = std::max(fmax, r.yobs);
  // With fpower 2 the root brings the largest yobs to the amplitude scale on which Fo is binned;
  // fabs keeps the root real if that largest value is negative.
  if (fpower(st) == 2) fmax = std::sqrt(std::fabs(fmax));
  // This lowest edge takes no part in the bin search or in the listing, which both start from
  // binf[1]; anything below binf[1] falls in the first bin.
  s.binf[0] = -fmax;
  s.binf[static_cast<size_t>(n)] = fmax;
  for (int i = 2; i <= n; ++i) {
    // Each polynomial below maps 0 to 0 and 1 to 1, rises steadily and pulls values in between
    // downwards, so for a positive fmax the edges ascend and crowd towards weak amplitudes. With n
    // = 3, x = 0.5 ends near 0.023 of fmax and x = 0.75 near 0.053.
    const float x = static_cast<float>(i) / static_cast<float>(n + 1);
    const float a = (x * x + x) / 2.0f;
    const float b = (a * a * a + a) / 2.0f;
    const float c = (b * b * b * b + b) / 2.0f;
    const float dd = (2.0f * c * c * c - c * c + 2.0f * c) / 3.0f;
    const float e = (3.0f * dd * dd * dd - dd * dd + 3.0f * dd) / 5.0f;
    const float g = (4.0f * e * e * e - e * e + 4.0f * e) / 7.0f;
    s.binf[static_cast<size_t>(i - 1)] = fmax * g;
  }
}

// Adds to the sums and to nref and nfree without clearing them, so they must be zero beforehand or
// two passes are summed together. Shell and bin sums are gathered when mode is 1 or more and rely
// on the arrays and edges set by rfactorw_bin.
void rfactorw_hkl(ZernaState& st, int mode) {
  const int fp = fpower(st);
  chkf(st, {"start  rfactorw loop over hkl.  IFSQ=", fp});
  Data& d = st.data;
  Stats& s = st.stats;
  const float lim = st.options.DELFCUT;
  const bool report = mode >= 1;
  const int n = std::max(st.options.NSHELL, 1);
  const size_t nr = d.refl.size();
  // Sized before the tasks start, so that each task can write the elements of its own index range
  // without any reallocation or locking.
  s.hkl_terms.resize(nr);
  s.hkl_kind.resize(nr);
  s.hkl_sigma_w.resize(nr);
  const bool sorted_s = report && ascending(s.bins, n), sorted_f = report && ascending(s.binf, n);
  // Each piece of reflections sums its own terms on the team; the pieces
  // are fixed by the data alone and added in their order, so the sums do
  // not depend on the thread count.
  constexpr size_t kPiece = 1024;
  // Rounds up: 2500 reflections make 3 pieces, the last with 452. No reflections make no pieces,
  // and the sums stay as they were.
  const size_t npiece = (nr + kPiece - 1) / kPiece;
  struct Piece {
    // Slots 0 to 4 belong to the free set: rF^2, |dF|, |Fo|, rF^2 again, (wF Fo)^2. Slots 5 to 13
    // belong to the working set: rF^2, |dF|, |Fo|, |dI|, |Io|, rF^2 again, (wF Fo)^2, rI^2, (wI
    // Io)^2. rfactorw_reso reads them by number, so both places must change together.
    std::array<float, 14> t{};
    int nref = 0, nfree = 0;
    // In S and F, slots 0 to 5 are free-set sums and 6 to 17 working-set sums. Slots 6 and 7
    // differ: S sums Io and Ic, F sums their squares. Slot 18, the sum of Fc, exists in S alone.
    std::vector<std::array<float, 19>> S;
    std::vector<std::array<float, 18>> F;
    std::vector<int32_t> nb, nbfree, nbf, nbffree;
  };
  std::vector<Piece> pieces(npiece);
  zlib::run_tasks(&run_team(st), static_cast<int>(npiece), [&](int task, int) {
    Piece& p = pieces[static_cast<size_t>(task)];
    if (report) {
      p.S.assign(static_cast<size_t>(n), {});
      p.F.assign(static_cast<size_t>(n), {});
      p.nb.assign(static_cast<size_t>(n), 0);
      p.nbfree.assign(static_cast<size_t>(n), 0);
      p.nbf.assign(static_cast<size_t>(n), 0);
      p.nbffree.assign(static_cast<size_t>(n), 0);
    }
    // Locals keep the whole set's sums in registers.
    float t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0, t6 = 0, t7 = 0, t8 = 0, t9 = 0, t10 = 0, t11 = 0,
          t12 = 0, t13 = 0;
    int nref = 0, nfree = 0;
    const size_t i1 = std::min(nr, (static_cast<size_t>(task) + 1) * kPiece);
    for (size_t i = static_cast<size_t>(task) * kPiece; i < i1; ++i) {
      const Reflection& r = d.refl[i];
      // An outlier's terms are kept too (out of the sums): REFI scores two
      // models on the same reflections.
      const AgreementTerms t = agreement_terms(r, fp);
      // rF^2, |dF|, |Fo|, |dI|, |Io|, rI^2, (wF Fo)^2, (wI Io)^2
      const std::array<float, 8> v = {t.rF * t.rF,           std::fabs(t.dF),  std::fabs(t.Fo),
                                      std::fabs(t.dI),       std::fabs(t.Io),  t.rI * t.rI,
                                      (t.wF * t.Fo) * (t.wF * t.Fo), (t.wI * t.Io) * (t.wI * t.Io)};
      s.hkl_terms[i] = v;
      s.hkl_sigma_w[i] = r.sigma_w;
      if (outlier(r, lim)) {
        // Kind 0 marks an outlier, 1 a working reflection and 2 a free one. The skip also keeps
        // outliers out of nref, nfree and the shell counts.
        s.hkl_kind[i] = 0;
        continue;
      }
      const bool work = r.free == 0;
      s.hkl_kind[i] = work ? 1 : 2;
      if (work) {
        ++nref;
        t5 += v[0];
        t6 += v[1];
        t7 += v[2];
        t8 += v[3];
        t9 += v[4];
        t10 += v[0];
        t11 += v[6];
        t12 += v[5];
        t13 += v[7];
      } else {
        ++nfree;
        t0 += v[0];
        t1 += v[1];
        t2 += v[2];
        t3 += v[0];
        t4 += v[6];
      }
      if (!report) continue;
      // The first shell whose upper edge lies above s (the first amplitude
      // bin whose upper edge is at or above Fo), else the last.
      const size_t sh = static_cast<size_t>(
          first_edge(s.bins.data(), n, sorted_s, [x = r.sint](float e) { return x < e; }));
      // The signed Fo picks the bin, although the sums use |Fo|; a negative Fo lands in the first
      // bin when the upper edges are positive.
      const size_t bn = static_cast<size_t>(
          first_edge(s.binf.data(), n, sorted_f, [x = t.Fo](float e) { return x <= e; }));
      if (work) {
        ++p.nb[sh];
        ++p.nbf[bn];
        auto& S = p.S[sh];
        auto& F = p.F[bn];
        S[6] += t.Io;
        S[7] += t.Ic;
        F[6] += t.Io * t.Io;
        F[7] += t.Ic * t.Ic;
        for (float* a : {S.data(), F.data()}) {
          a[8] += v[0];
          a[9] += t.rF;
          a[10] += v[1];
          a[11] += v[2];
          a[12] += v[3];
          a[13] += v[4];
          a[14] += v[0];
          a[15] += v[6];
          a[16] += v[5];
          a[17] += v[7];
        }
        S[18] += t.Fc;
      } else {
        ++p.nbfree[sh];
        ++p.nbffree[bn];
        for (float* a : {p.S[sh].data(), p.F[bn].data()}) {
          a[0] += v[0];
          a[1] += t.rF;
          a[2] += v[1];
          a[3] += v[2];
          a[4] += v[0];
          a[5] += v[6];
        }
      }
    }
    p.t = {t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13};
    p.nref = nref;
    p.nfree = nfree;
  });
  auto& T = s.term;
  for (const Piece& p : pieces) {
    // The loop length comes from the shared array, which therefore must not be longer than the 14
    // slots of a piece.
    for (size_t k = 0; k < T.size(); ++k) T[k] += p.t[k];
    d.nref += p.nref;
    d.nfree += p.nfree;
    if (!report) continue;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      for (size_t k = 0; k < 19; ++k) s.sterm[i][k] += p.S[i][k];
      for (size_t k = 0; k < 18; ++k) s.fterm[i][k] += p.F[i][k];
      s.nb[i] += p.nb[i];
      s.nbfree[i] += p.nbfree[i];
      s.nbf[i] += p.nbf[i];
      s.nbffree[i] += p.nbffree[i];
    }
  }
  chk(st, fio::fmt("(A,3I7)", {"done  rfactorw_hkl   NOOBS NOREF NOFREE", d.nobs, d.nref, d.nfree}));
}

// Turns the sums of rfactorw_hkl into factors, so it must follow that pass with the same mode.
// Mode 0 lists one line for the cycle; the other modes list the shell table, and mode 2 also
// records the free factors by free-set start.
void rfactorw_reso(ZernaState& st, int mode) {
  chkf(st, {"  Write rfactors by resolution shell "});
  Stats& s = st.stats;
  Data& d = st.data;
  const auto& T = s.term;
  auto ratio_line = [&](const char* label, float num, float den, float v) {
    chkf(st, {label, num, " /", den, v});
  };
  // With a zero denominator the member keeps its earlier value. Sums of 5 over 100 give 0.05,
  // listed as 5.000.
  if (T[7] > 0.0f) s.r_f = T[6] / T[7];
  ratio_line("RFACTOR_R =", T[6], T[7], s.r_f);
  if (T[9] > 0.0f) s.r_i = T[8] / T[9];
  ratio_line("RFACTOR_R2 =", T[8], T[9], s.r_i);
  if (T[11] > 0.0f) s.wr2_f = std::sqrt(T[10] / T[11]);
  ratio_line("RFACTOR_WR =", T[10], T[11], s.wr2_f);
  if (T[13] > 0.0f) s.wr2_i = std::sqrt(T[12] / T[13]);
  ratio_line("RFACTOR_WR2 =", T[12], T[13], s.wr2_i);
  if (d.nfree > 0) {
    if (T[2] > 0.0f) s.r_f_free = T[1] / T[2];
    if (T[4] > 0.0f) s.wr2_f_free = std::sqrt(T[3] / T[4]);
  } else {
    s.r_f_free = 0.0f;
    s.wr2_f_free = 0.0f;
  }
  const int n = std::max(st.options.NSHELL, 1);
  const bool report = mode >= 1;
  if (report) {
    for (int i = 0; i < n; ++i) {
      RfacRec& r = s.r_sh[static_cast<size_t>(i)];
      // A guard that fails below leaves its field untouched, so the record has to start from its
      // defaults.
      r = RfacRec{};
      const auto& S = s.sterm[static_cast<size_t>(i)];
      // The local nbf is the free count of this resolution shell, not the amplitude-bin member of
      // the same name.
      const int nb = s.nb[static_cast<size_t>(i)], nbf = s.nbfree[static_cast<size_t>(i)];
      // rF is summed with its sign, so this mean shows a bias: residuals of +2 and -2 cancel to 0,
      // while both add to the goodness of fit.
      if (nb > 0) r.mean_wdf = S[9] / static_cast<float>(nb);
      if (S[11] != 0.0f) r.r_f = S[10] / S[11];
      if (S[15] != 0.0f) r.wr2_f = std::sqrt(S[14] / S[15]);
      if (S[13] != 0.0f) r.r_i = S[12] / S[13];
      if (S[17] > 0.0f) r.wr2_i = std::sqrt(S[16] / S[17]);
      if (nbf > 0 && S[3] != 0.0f) r.r_f_free = S[2] / S[3];
      if (nbf > 0 && S[5] > 0.0f) r.wr2_f_free = std::sqrt(S[4]) / std::sqrt(S[5]);
    }
  }
  // Restraints count as observations and independent parameters are deducted. 1000 reflections, 50
  // restraints and 250 parameters leave 800; a T[5] of 1152 then gives sqrt(1.44) = 1.2. When
  // nothing is left, the result is set to 0 instead of dividing.
  const float m = static_cast<float>(d.nref + st.restr.nrest_total - independent_nvar(st.refinement));
  s.gof = m > 0.0f ? std::sqrt(T[5] / m) : 0.0f;
  // gof_F weighs the amplitude residuals; refined on F^2 the minimised
  // residuals are those of the intensities.
  s.gof_refined = m > 0.0f ? std::sqrt((fpower(st) == 2 ? T[12] : T[5]) / m) : 0.0f;
  // No parameters are deducted here, unlike in the working-set value.
  if (d.nfree > 0) s.gof_free = std::sqrt(T[0] / static_cast<float>(d.nfree));
  s.r_f = cap_r(s.r_f);
  s.r_f_free = cap_r(s.r_f_free);
  s.wr2_f = cap_r(s.wr2_f);
  s.wr2_f_free = cap_r(s.wr2_f_free);
  s.r_i = cap_r(s.r_i);
  s.wr2_i = cap_r(s.wr2_i);
  s.gof = cap_gof(s.gof);
  s.gof_free = cap_gof(s.gof_free);
  s.gof_refined = cap_gof(s.gof_refined);

  if (mode == 0) {
    // The residual the least squares minimise: on F^2 that of the intensities.
    s.sum_wres2 = fpower(st) == 2 ? T[12] : T[5];
    lst(st, "");
    lst(st, std::string(68, '='));
    lst(st, "==================  CYCLE :" + fio::fmt_i(st.options.REFCYCLE, 4) + " /" +
                fio::fmt_i(st.options.REFNCYCLES, 3));
    lst(st, std::string(68, '='));
    lst(st, "");
    lst(st, kSummaryHead);
    lst(st, summary_line(s, ">> ", d.nref));
    chkfmt(st, "(A,I8,A,F6.2,A,F6.2,A,F6.2)", {"Nobs=", d.nref, "  RF=", 100.0f * s.r_f, "  wR2F=",
                                               100.0f * s.wr2_f, "  gof=", s.gof});
    if (d.nfree > 0) lst(st, "N_free" + fio::fmt_i(d.nfree, 6));
  } else {
    for (int i = 0; i < n; ++i) {
      const int nb = s.nb[static_cast<size_t>(i)];
      // Divides by the shell's count alone, with no share of restraints or parameters, so shell
      // values are not on the same footing as the overall gof. An empty shell keeps the 0 set by
      // rfactorw_bin.
      if (nb > 0) s.gof_sh[static_cast<size_t>(i)] = std::sqrt(s.sterm[static_cast<size_t>(i)][8] / static_cast<float>(nb));
    }
    lst(st, std::string(69, '='));
    lst(st, "================== Agreement factors after last cycle");
    lst(st, std::string(69, '='));
    lst(st, "");
    lst(st, "---> Analysis in sinTheta/Lambda shells (A^-1)");
    lst(st, "");
    lst(st, std::string(42, ' ') + "s shell");
    lst(st, "    RF (%)  wR2F    RI      wR2I    gof_F   s1 : s2     Nref Nfree RFfr wR2Ffr");
    for (int i = 0; i < n; ++i) {
      // Taken by reference, so the capped values also stay in r_sh after the listing.
      RfacRec& r = s.r_sh[static_cast<size_t>(i)];
      r.r_f = cap_r(r.r_f);
      r.wr2_f = cap_r(r.wr2_f);
      r.r_i = cap_r(r.r_i);
      r.wr2_i = cap_r(r.wr2_i);
      r.r_f_free = cap_r(r.r_f_free);
      r.wr2_f_free = cap_r(r.wr2_f_free);
      const int nbfree = s.nbfree[static_cast<size_t>(i)];
      std::string line = fio::fmt("(F9.3,4F8.3,F6.3,A1,F5.3,I7)",
                                  {100.0f * r.r_f, 100.0f * r.wr2_f, 100.0f * r.r_i, 100.0f * r.wr2_i,
                                   s.gof_sh[static_cast<size_t>(i)], s.bins[static_cast<size_t>(i)], "-",
                                   s.bins[static_cast<size_t>(i + 1)], s.nb[static_cast<size_t>(i)]});
      if (nbfree > 0)
        line += fio::fmt("(I6,2F7.3)", {nbfree, 100.0f * r.r_f_free, 100.0f * r.wr2_f_free});
      lst(st, line);
    }
    lst(st, "");
    lst(st, kSummaryHead);
    lst(st, summary_line(s, mode == 2 ? "#>>" : ">>>", d.nref));
  }
  // The test sees the capped value, but 0.9999 still exceeds the limit, so capping does not hide a
  // very poor fit.
  if (s.r_f > 0.9f) rfactorw_i_or_f(st);
  chkf(st, {"done  RFACTORW_RESO", mode});

  if (mode == 2) {
    const int p = d.free_start;
    if (p >= 1 && p <= 100) {
      // Free-set starts count from 1, so start 1 fills element 0. These tables hold percentages.
      const size_t k = static_cast<size_t>(p - 1);
      d.freetab_rf_free[k] = 100.0f * s.r_f_free;
      d.freetab_wr2f_free[k] = 100.0f * s.wr2_f_free;
      d.freetab_rf[k] = 100.0f * s.r_f;
      d.freetab_wr2f[k] = 100.0f * s.wr2_f;
      d.freetab_recorded[k] = true;
    } else {
      // The result tables hold free-set starts 1 to 100 only.
      warning(st, UNIT_LISTING, "", "free R factors not recorded: free-set start #" + std::to_string(p),
              "outside the table of free-set starts 1 to 100");
    }
  }

  // The parameter-file header reports these.
  ModelWrite& mw = st.modelwrite;
  // These are the capped fractions, not percentages: 0.045 here is 4.5 in the free-set tables.
  mw.RF = s.r_f;
  mw.RI = s.r_i;
  mw.WR2F = s.wr2_f;
  mw.WR2I = s.wr2_i;
  mw.WR2F_FREE = s.wr2_f_free;
  mw.RF_FREE = s.r_f_free;
  // This takes gof_refined, so with fpower 2 it can differ from the gof_F in the listing.
  mw.GOF = s.gof_refined;
  mw.NREF = d.nref;
  mw.NFREE = d.nfree;
  mw.SMIN = d.smin_used;
  mw.SMAX = d.smax_used;
  st.wsig.fpower = fpower(st);
}

// Uses the amplitude-bin sums, so it needs a preceding rfactorw_hkl pass with mode 1 or more. Each
// field gets an explicit 0 when its denominator is unusable, so nothing survives from an earlier
// call.
void rfactorw_int(ZernaState& st) {
  chkf(st, {" Write Rfactor  by Intensity shells "});
  Stats& s = st.stats;
  const int n = std::max(st.options.NSHELL, 1);
  for (int b = 0; b < n; ++b) {
    RfacRec& r = s.r_shf[static_cast<size_t>(b)];
    const auto& F = s.fterm[static_cast<size_t>(b)];
    r.r_f = F[11] != 0.0f ? F[10] / F[11] : 0.0f;
    r.wr2_f = F[15] != 0.0f ? std::sqrt(F[14] / F[15]) : 0.0f;
    r.r_i = F[13] != 0.0f ? F[12] / F[13] : 0.0f;
    r.wr2_i = F[17] != 0.0f ? std::sqrt(F[16]) / std::sqrt(F[17]) : 0.0f;
    const bool fr = s.nbffree[static_cast<size_t>(b)] != 0;
    r.r_f_free = fr && F[3] > 0.0f ? F[2] / F[3] : 0.0f;
    r.wr2_f_free = fr && F[5] > 0.0f ? std::sqrt(F[4]) / std::sqrt(F[5]) : 0.0f;
  }
  for (int b = 0; b < n; ++b) {
    const int nb = s.nbf[static_cast<size_t>(b)];
    if (nb > 0) s.gof_shf[static_cast<size_t>(b)] = std::sqrt(s.fterm[static_cast<size_t>(b)][8] / static_cast<float>(nb));
  }
  lst(st, "");
  lst(st, "");
  lst(st, "---> Analysis in shells of increasing Intensity");
  lst(st, "");
  lst(st, "   Shell" + std::string(7, ' ') + "Nobs    RF (%) wR2F   RI    wR2I   gof_F  Nfree RF_fr wR2F_fr");
  for (int b = 0; b < n; ++b) {
    RfacRec& r = s.r_shf[static_cast<size_t>(b)];
    r.r_f = cap_r(r.r_f);
    r.wr2_f = cap_r(r.wr2_f);
    r.r_i = cap_r(r.r_i);
    r.wr2_i = cap_r(r.wr2_i);
    r.r_f_free = cap_r(r.r_f_free);
    r.wr2_f_free = cap_r(r.wr2_f_free);
    // The printed edge is the bin's upper one, and a reflection with Fo exactly on it is counted
    // in this line, because the bin search accepts equality.
    lst(st, fio::fmt("(A2,F10.3,I7,5F7.2,A3,I4,2F7.2)",
                     {"F<", s.binf[static_cast<size_t>(b + 1)], s.nbf[static_cast<size_t>(b)], 100.0f * r.r_f,
                      100.0f * r.wr2_f, 100.0f * r.r_i, 100.0f * r.wr2_i, s.gof_shf[static_cast<size_t>(b)], " | ",
                      s.nbffree[static_cast<size_t>(b)], 100.0f * r.r_f_free, 100.0f * r.wr2_f_free}));
  }
  chkf(st, {"done  Rfactor Analysis by  Intensity Shells "});
}

}  // namespace zerna
