// Reflection statistics of the CIF: sigma ratio, index limits, theta range,
// reflection counts, completeness by resolution shell and theta_full, the
// largest theta at which the data are at least 98 % complete.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "exports/cif_parts.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "reflections/reflections.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Writes the reflection items of the CIF and logs the counting behind them. cif_reflection_stats
// scans the reflections in memory, reading the data first if there are none, and returns the R
// factor taken with the 2 sigma threshold. cif_completeness compares observed with generated
// reflections, first by shell and then below a limit s_full that it lowers round by round. Both
// get theta from s = sin(theta)/lambda through the same ranges per wavelength. The completeness
// step may reread the data with another sigma cutoff, which replaces the agreement factors' basis,
// so writecif calls it last of the two.
constexpr double kDeg = 180.0 / 3.14159265358979323846;

// lambda * s is sin(theta): 0.71073 * 0.6 = 0.4264 gives 25.24 degrees. The clamp keeps a product
// just beyond 1 from making asin return NaN.
double theta_of(float lambda, double s) {
  const double x = std::clamp(static_cast<double>(lambda) * s, -1.0, 1.0);
  return std::asin(x) * kDeg;
}

// The s range of the reflections of each wavelength number (index 0 unused):
// a reflection's theta is that of its own wavelength.
struct WavelengthRange {
  float smin = 0.0f, smax = 0.0f;
  // False marks a slot without reflections, whose zero limits mean nothing; callers test it before
  // using smin or smax.
  bool any = false;
};

std::vector<WavelengthRange> wavelength_ranges(const Data& d) {
  std::vector<WavelengthRange> w(2);
  for (const Reflection& r : d.refl) {
    // Wavelength numbers below 1 are counted under number 1, so slot 0 stays empty.
    const size_t k = static_cast<size_t>(std::max(r.iwavl, 1));
    if (k >= w.size()) w.resize(k + 1);
    WavelengthRange& b = w[k];
    // The first reflection of a slot sets both limits; otherwise the initial 0 would win every
    // minimum.
    b.smin = b.any ? std::min(b.smin, r.sint) : r.sint;
    b.smax = b.any ? std::max(b.smax, r.sint) : r.sint;
    b.any = true;
  }
  return w;
}

// Theta at s_full: of the longest wavelength whose reflections reach it (the
// data are complete there whichever wavelength measured them; s_full never
// exceeds the largest s read, so one wavelength always does).
double theta_full_of(const ZernaState& st, const std::vector<WavelengthRange>& w, float s_full) {
  float lam = 0.0f;
  for (size_t k = 1; k < w.size(); ++k)
    if (w[k].any && w[k].smax >= s_full) lam = std::max(lam, reflection_wavelength(st, static_cast<int>(k)));
  // With no range reaching s_full, an empty reflection list for one, the cell's wavelength is
  // used.
  return theta_of(lam > 0.0f ? lam : st.cellmodule.WAVELENGTH, s_full);
}

void lst(ZernaState& st, const std::string& s) { st.io.to_listing(s); }
void lstf(ZernaState& st, std::initializer_list<fio::Value> v) { st.io.to_listing(fio::free_line(v)); }

// Observed counts by resolution shell against the generated ones.
void shell_table(ZernaState& st, const std::vector<float>& edge) {
  lst(st, "");
  lstf(st, {" Number of reflections by resolution shell "});
  lstf(st, {" #obs_Friedel : before merging Friedel pairs "});
  lstf(st, {" #obs_indep   : after  merging Friedel pairs "});
  lstf(st, {" s1 - s2   #obs_Friedel   #obs_indep   #calc ", " completeness"});
  long long sf = 0, si = 0, sc = 0;
  for (size_t j = 1; j < edge.size(); ++j) {
    int nf = 0, ni = 0, nc = 0;
    hkl_sint_count(st, edge[j - 1], edge[j], nf, ni, 0);
    fcal_sint_count(st, edge[j - 1], edge[j], nc);
    sf += nf;
    si += ni;
    sc += nc;
    lst(st, fio::fmt("(F5.3,A,F5.3,3I11,F12.3)",
                     {edge[j - 1], "-", edge[j], nf, ni, nc, static_cast<double>(ni) / std::max(nc, 1)}));
  }
  lst(st, "");
  // The total completeness is the ratio of the sums, not the mean of the shell ratios; the floor
  // of 1 avoids a division by zero when nothing was generated.
  lst(st, fio::fmt("(A,I19,2I11,F12.3)", {"All", sf, si, sc, static_cast<double>(si) / std::max(sc, 1LL)}));
}

}  // namespace

float cif_reflection_stats(ZernaState& st, ExportFile& f) {
  Data& d = st.data;
  if (d.nobs == 0 || d.refl.empty()) readdata_zer(st);
  double ssig = 0.0, sy = 0.0;
  int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (size_t i = 0; i < d.refl.size(); ++i) {
    const Reflection& r = d.refl[i];
    ssig += r.sigma_obs;
    sy += r.yobs;
    const int v[3] = {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)};
    for (int c = 0; c < 3; ++c) {
      // Seeding from the first reflection matters when an index never reaches 0: h from 2 to 9
      // must give the limits 2 and 9, not 0 and 9.
      lo[c] = i == 0 ? v[c] : std::min(lo[c], v[c]);
      hi[c] = i == 0 ? v[c] : std::max(hi[c], v[c]);
    }
  }
  // Sum of sigmas over sum of intensities, not the mean of the single ratios; a zero sum is
  // written as 0.
  f.line("_diffrn_reflns_av_sigmaI/netI" + f.F(sy != 0.0 ? ssig / sy : 0.0, 15, 5, "av_sigmaI/netI"));
  static const char* names[6] = {"_diffrn_reflns_limit_h_min", "_diffrn_reflns_limit_h_max", "_diffrn_reflns_limit_k_min",
                                 "_diffrn_reflns_limit_k_max", "_diffrn_reflns_limit_l_min", "_diffrn_reflns_limit_l_max"};
  for (int c = 0; c < 3; ++c) {
    f.line(names[2 * c] + f.I(lo[c], 12, "index limit"));
    f.line(names[2 * c + 1] + f.I(hi[c], 12, "index limit"));
  }
  double tmin = 0.0, tmax = 0.0;
  bool first = true;
  const std::vector<WavelengthRange> w = wavelength_ranges(d);
  for (size_t k = 1; k < w.size(); ++k) {
    if (!w[k].any) continue;
    const float lam = reflection_wavelength(st, static_cast<int>(k));
    // The limits are compared as angles because s alone does not order them across wavelengths: s
    // = 0.5 at 1.0 A is 30 degrees, s = 0.6 at 0.7 A only 24.8.
    tmin = first ? theta_of(lam, w[k].smin) : std::min(tmin, theta_of(lam, w[k].smin));
    tmax = first ? theta_of(lam, w[k].smax) : std::max(tmax, theta_of(lam, w[k].smax));
    first = false;
  }
  f.line("_diffrn_reflns_theta_min" + f.F(tmin, 16, 2, "theta_min"));
  f.line("_diffrn_reflns_theta_max" + f.F(tmax, 16, 2, "theta_max"));
  // The 2.0 here selects the reflections for number_gt and the returned R factor; the threshold
  // expression written below repeats it and must change with it.
  const CustomRfac gt = rfactorw_custom(st, st.options.DELFCUT, 2.0f);
  hkl_determ_sym(st);
  int nf = 0, ni = 0;
  hkl_sint_count(st, 0.001f, d.smax_used, nf, ni, 0);
  // The completeness counts a reflection measured at several wavelengths
  // once; the reflection list (and so number_gt and the refinement's count)
  // holds it once per wavelength, and so does the total.
  if (d.nwavl > 1) {
    // The count is redone over the list itself with the same s limits, so a reflection held at two
    // wavelengths adds 2.
    nf = 0;
    for (const Reflection& r : d.refl)
      if (r.sint > 0.001f && r.sint <= d.smax_used) ++nf;
  }
  f.line("_reflns_number_total" + f.I(nf, 22, "reflns_number_total"));
  f.line("_reflns_number_gt   " + f.I(gt.counts[0], 22, "reflns_number_gt"));
  f.line("_reflns_threshold_expression         >" + fio::fmt_f(2.0, 3, 1) + "sigma(I)");
  return gt.rf;
}

void cif_completeness(ZernaState& st, ExportFile& f) {
  Data& d = st.data;
  Options& o = st.options;
  lst(st, "");
  lstf(st, {"-------------Counting of reflections-------", "-------------"});
  lst(st, "");
  const float s_file = d.smax_read, s_used = d.smax_used;
  lst(st, fio::fmt("(A,F8.3,A)", {"sinTheta/lambda_Max in diffraction data file", s_file, " (A^-1)"}));
  lst(st, fio::fmt("(A,F38.3,A)", {"resolution :  ", 0.5f / std::max(0.001f, s_file), " (A)"}));
  // A reference into the shared export state: each lowering in the search below is stored there
  // and outlasts this call.
  float& s_full = st.exports.s_full;
  s_full = std::min(s_used, s_file);
  lst(st, "");
  lstf(st, {"Notice: when computing completeness"});
  lstf(st, {"Zerna assumes that reflections are merged."});
  lstf(st, {"Friedel pairs may be merged or not"});
  lst(st, "");
  // The full list of unique reflections up to s_full with their structure
  // factors (absences are told by the calculated amplitudes).
  hklgen(st, 0.0001f, s_full);
  // All three pairs of amplitude parts start from zero before the neutron or X-ray branch fills in
  // the list.
  for (GenRefl& g : d.gen_refl) g.gen_a1 = g.gen_b1 = g.gen_a2 = g.gen_b2 = g.gen_a3 = g.gen_b3 = 0.0f;
  if (o.NEUTRON != 0)
    loof_fcal_neutron(st, 0, d.gen_refl, d.ngen);
  else
    l_loof_fdef(st, 0);
  st.exports.noextin_done = 1;

  const float saved_cut = o.SIGCUT;
  bool reread = false;
  lst(st, "");
  lstf(st, {"Extinct reflections are supposed ", "to be removed from observed hkl file"});
  int n_allowed = 0, n_extinct = 0;
  fobs_extin_count(st, n_allowed, n_extinct);
  lst(st, fio::fmt("(A,I7)", {" Number of Extinct observed reflections :", n_extinct}));

  const int nsh = std::max(o.NSHELL, 1);
  std::vector<float> edge(static_cast<size_t>(nsh) + 1);
  // The cube root makes shells of equal reciprocal volume, hence of roughly equal reflection
  // counts. With 8 shells and s_used = 0.8 the first edge is 0.8 * 0.5 = 0.4 and the last 0.8.
  for (int j = 0; j <= nsh; ++j)
    edge[static_cast<size_t>(j)] = s_used * static_cast<float>(std::cbrt(static_cast<double>(j) / nsh));
  shell_table(st, edge);
  // Weak reflections dropped by the I/sigma cutoff would count as unmeasured, so the data are read
  // again with a cutoff of -3. The table is repeated once, after the first reread.
  for (int pass = 0; pass < 2 && d.nrej_isig > 0; ++pass) {
    o.SIGCUT = -3.0f;
    reread = true;
    lst(st, "");
    lst(st, fio::fmt("(A,A,F7.2)", {"Some reflections were rejected due", " to I/sigma cutoff=", saved_cut}));
    lstf(st, {"Reading again data with a I/sigmaI cutoff=-3"});
    lstf(st, {"to evaluate completeness of data"});
    readdata_zer(st);
    if (pass == 0) shell_table(st, edge);
  }

  double C = 0.0, theta_full = 0.0;
  // Taken after any reread, so the ranges describe the same reflections that the rounds below
  // count.
  const std::vector<WavelengthRange> w = wavelength_ranges(d);
  for (int it = 1; it <= 99; ++it) {
    lst(st, "");
    lst(st, fio::fmt("(A,A,I2)", {"-----evaluating completeness of reflections", "----------------- iteration #", it}));
    int nf = 0, nobs = 0, ncalc = 0;
    hkl_sint_count(st, 0.0001f, s_full, nf, nobs, 0);
    if (it == 1) lstf(st, {"# Friedel reflections", nf});
    // The first round needs no cut, the list having been generated up to s_full; later rounds trim
    // it to the lowered limit before counting.
    if (it > 1) hklfc_truncate_s(st, s_full);
    fcal_sint_count(st, 0.0001f, s_full, ncalc);
    d.nfcal = ncalc;
    const double dd = 0.5 / std::max(0.001f, s_full);
    const double theta = theta_full_of(st, w, s_full);
    lst(st, "");
    lst(st, fio::fmt("(A,2I7,A)", {"number observed & calculated reflections", nobs, ncalc, " (extinct excluded) "}));
    lst(st, fio::fmt("(A,F8.3,A,F7.3,A,F6.3,A,A,F8.3)",
                     {"at sinTheta/Lambda:", 0.0001, " to", s_full, "  (d<", dd, " Angstrom)", "   THETA= ", theta}));
    C = static_cast<double>(nobs) / std::max(ncalc, 1);
    lst(st, "");
    lst(st, fio::fmt("(A,F10.4)", {"diffraction  data completeness :", C}));
    st.io.to_check("");
    st.io.to_check(fio::fmt("(A,F7.3,A,F7.3,A,I6)", {"diffraction data completeness=", C, " at s<", s_full, "  Nobs=", nobs}));
    // Kept with C from the same round, so that the theta and the fraction written after the loop
    // belong together whichever exit is taken.
    theta_full = theta;
    // Only the first round covers the whole range, so its completeness is the fraction at
    // theta_max.
    if (it == 1) {
      f.line("");
      f.line("_diffrn_measured_fraction_theta_max" + f.F(C, 10, 3, "fraction_theta_max"));
      if (C > 1.0) {
        lst(st, "");
        lst(st, "the program assumes currently that Friedel pairs are merged for computing completeness");
        warning(st, UNIT_LISTING, "completeness is larger than one", "check if hkl data are correctly merged.",
                "If space group is CENTROsymmetric: specify it in molecular file & nsym->nsym/2");
      }
    }
    // The comparison is strict: exactly 0.98 goes on to another round.
    if (C > 0.98) break;
    lst(st, fio::fmt("(A,F4.2,A)", {"Decreasing Smax to find a completeness >", 0.98, " as required by CHECKCIF"}));
    st.io.listing.flush();
    st.io.check.flush();
    // The step grows with the shortfall: 0.01 from 0.96 up, 0.03 from 0.94 to 0.96, 0.05 below
    // 0.94. At C = 0.93 a limit of 0.70 drops to 0.65.
    s_full -= 0.01f;
    if (C < 0.94) s_full -= 0.02f;
    if (C < 0.96) s_full -= 0.02f;
    // This floor lies above the 0.6 one only when s_used exceeds 1.8; for s_used = 2.1 it is 0.7.
    if (s_full < s_used / 3.0f) {
      lstf(st, {"completion", 0.98, " not reached at S=Smax/3: abandon"});
      break;
    }
    // Data that end below 0.6 stop here after one round if incomplete, and theta_full is then the
    // theta of their full range.
    if (s_full < 0.6f) {
      lst(st, "");
      lst(st, "s > 0.6 A**-1 is required by CHECKCIF for Theta_full:  exit the search ");
      lst(st, "");
      break;
    }
    lstf(st, {});
  }
  f.line("_diffrn_reflns_theta_full" + f.F(theta_full, 20, 2, "theta_full"));
  f.line("_diffrn_measured_fraction_theta_full" + f.F(C, 9, 3, "fraction_theta_full"));
  // Puts back the user's cutoff and the reflections it selects, which later steps would otherwise
  // find replaced by the -3 set. With LOOPMODE at 0, the next writecif computes the structure
  // factors anew.
  if (reread) {
    o.SIGCUT = saved_cut;
    lst(st, fio::fmt("(A,A,F7.2)", {"Reading again all hkl data with", " the initial I/sigmaI cutoff=", saved_cut}));
    readdata_zer(st);
    st.runstatus.LOOPMODE = 0;  // the agreement factors are no longer current
  }
}

}  // namespace zerna
