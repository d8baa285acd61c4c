// Fit of the automatic weighting schemes: the intensity variance model
// sigw(I)^2 = (a sigI^2 + b Io^2) d^c is fitted to the squared residuals of
// the last structure-factor pass, and the coefficients are damped towards
// the fit so that the goodness of fit approaches 1.
#include <cmath>

#include "core/errors.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

namespace {

// Number of scale, coordinate, displacement, anharmonic and extinction
// parameters that the model holds (the count the CIF writer reports).
int model_parameter_count(const ZernaState& st) {
  const Params& p = st.params;
  // The last of the NSCALE slots is kept out of this count and judged on its own below, so NSCALE
  // = 3 gives 2 here.
  int n = std::max(p.NSCALE - 1, 0);
  if (p.NSCALE >= 1) {
    const float fm = p.SCALEF[static_cast<size_t>(p.NSCALE - 1)];
    // The last slot adds a parameter only when it differs from 0, 1 and -1: with NSCALE = 3 and
    // SCALEF[2] = 0.5 the scale part comes to 3, with SCALEF[2] = 1 it stays 2.
    if (fm != 0.0f && fm != 1.0f && fm != -1.0f) n += 1;
  }
  for (float e : p.EXTINC)
    if (e != 0.0f) ++n;
  for (int i = 0; i < p.NATOM && i < static_cast<int>(p.ATOME.size()); ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    // Each atom counts three coordinates whatever their values. The occupancy needs both a value
    // other than 1 and a nonzero QLINK, and displacement terms count only when nonzero.
    n += 3;
    if (a.OCC != 1.0f && a.QLINK != 0) ++n;
    for (float u : a.UIJ)
      if (u != 0.0f) ++n;
  }
  for (const auto& c : st.param_anh.ANCOEF)
    for (float v : c)
      if (v != 0.0f) ++n;
  return n;
}

}  // namespace

// Fits a and b by weighted linear least squares on intensities, then c from the logarithms of what
// is left, and moves the declared coefficients of a GOF scheme. It relies on the ycalc values
// already stored with the reflections. With no reflections it returns at once, which also protects
// the later divisions by nobs.
void weight_calc(ZernaState& st) {
  chk(st, "Subroutine WEIGHT_CALC: computing ideal weighting scheme");
  const Data& d = st.data;
  if (d.nobs == 0) return;
  WsigOptions& o = st.wsig;
  // The stored sigma_w must be current before the sums, because the fit weights W are built from
  // it.
  weight_set(st);
  const int fp = fpower(st);
  const std::string scheme = pad(o.wsig_scheme, 4);
  const bool verb = st.options.WRITEWSIG == 1 || o.verb_wsig == 1;

  long double Sss = 0, Sqq = 0, Ssq = 0, Sds = 0, Sdq = 0;
  for (const Reflection& r : d.refl) {
    const long double yo = r.yobs, yc = r.ycalc, sg = r.sigma_obs, sw = r.sigma_w;
    long double swI, sI, Io, Ic;
    if (fp == 1) {
      // An amplitude sigma becomes an intensity sigma through dI = 2 F dF. Taking the larger of yo
      // and sg keeps the result above zero for very weak amplitudes: yo = 0 and sg = 2 give sI =
      // 8.
      const long double m = std::max(yo, sg);
      swI = 2 * sw * m;
      sI = 2 * sg * m;
      Io = yo * yo;
      Ic = yc * yc;
    } else {
      swI = sw;
      sI = sg;
      Io = yo;
      Ic = yc;
    }
    const long double D = (Io - Ic) * (Io - Ic), S = sI * sI, Q = Io * Io;
    // W is the inverse fourth power of sigma because D is itself a squared residual. The two
    // floors stop a tiny sigma_w from letting one reflection dominate or dividing by zero.
    long double t = std::max(1e-4L * Io, swI);
    t = std::max(t, 1e-5L);
    const long double W = 1.0L / (t * t * t * t);
    Sss += W * S * S;
    Sqq += W * Q * Q;
    Ssq += W * S * Q;
    Sds += W * D * S;
    Sdq += W * D * Q;
  }
  // The normal equations of D = a S + b Q are solved by Cramer's rule. The determinant vanishes
  // when S and Q are proportional over the data, as with a single reflection, hence the floor.
  long double det = Sss * Sqq - Ssq * Ssq;
  if (det < 1e-9L) det = 1e-9L;
  float a_fit = static_cast<float>((Sqq * Sds - Ssq * Sdq) / det);
  float b_fit = static_cast<float>((Sss * Sdq - Ssq * Sds) / det);

  // Means of ln r and ln d on the stored values.
  const long double nobs = d.nobs;
  long double Lr = 0, Ld = 0;
  for (const Reflection& r : d.refl) {
    const long double s = std::max(static_cast<long double>(r.sint), 0.01L), dd = 0.5L / s;
    const long double sg = r.sigma_obs, yo = r.yobs, yc = r.ycalc;
    long double V = a_fit * sg * sg + b_fit * yo * yo;
    // The negated comparison also replaces a NaN by the floor, which a plain less-than test would
    // let through.
    if (!(V > 0.1L * sg)) V = 0.1L * sg;
    long double E = (yo - yc) * (yo - yc);
    if (!(E > 0.01L * sg)) E = 0.01L * sg;
    // Ratios are held between 0.01 and 100, so one outlier moves the mean logarithm by at most
    // about 4.6 / nobs.
    const long double rr = std::min(std::max(E / V, 0.01L), 100.0L);
    Lr += std::log(rr);
    Ld += std::log(dd);
  }
  Lr /= nobs;
  Ld /= nobs;
  float c_fit = 0.0f;
  // The exponent costs another pass over the data and is computed only where it is used or listed.
  // It works with a_fit and b_fit as solved, before the limits below are applied.
  if (scheme == "GOF3" || verb) {
    long double Sxy = 0, Sxx = 0;
    for (const Reflection& r : d.refl) {
      const long double s = std::max(static_cast<long double>(r.sint), 0.01L), dd = 0.5L / s;
      const long double sg = r.sigma_obs, yo = r.yobs, yc = r.ycalc;
      long double V = a_fit * sg * sg + b_fit * yo * yo;
      if (!(V > 0.1L * sg)) V = 0.1L * sg;
      if (!(V > 1e-5L)) V = 1e-5L;
      const long double E = (yo - yc) * (yo - yc);
      const long double rr = std::min(std::max(E / V, 0.01L), 100.0L);
      const long double x = std::log(rr) - Lr, y = std::log(dd) - Ld;
      Sxy += x * y;
      Sxx += x * x;
    }
    if (Sxx == 0) Sxx = 1e-9L;
    c_fit = static_cast<float>(Sxy / Sxx);
  }
  // The fitted a is held to 0.5 through 100 and b to -0.0001 through 0.1, so a poor fit cannot
  // carry the damped coefficients far. A solved b of -0.02, for example, enters the update as
  // -0.0001.
  if (a_fit >= 100.0f) a_fit = 100.0f;
  if (a_fit < 0.5f) a_fit = 0.5f;
  if (b_fit < -1e-4f) b_fit = -1e-4f;
  if (b_fit >= 0.1f) b_fit = 0.1f;

  float& g = st.stats.weight_g;
  if (scheme == "GOF1") {
    g = getgof(st, model_parameter_count(st));
    // The goodness of fit varies as 1 / sigma_w, thus as 1 / sqrt(a). With a = 1 and g = 2 the new
    // a is 4, which doubles sigma_w and halves the goodness of fit to 1.
    o.wsig_a = o.wsig_a * g * g;
  } else if (scheme == "GOF2" || scheme == "GOF3") {
    // Three parts of the fit and one part of the old value: an old a of 1 and a fit of 2 give
    // 1.75. The exponent is taken over undamped, and GOF2 sets it to 0 because weight_set applies
    // wsig_c to that scheme too.
    o.wsig_a = (3.0f * a_fit + o.wsig_a) / 4.0f;
    o.wsig_b = (3.0f * b_fit + o.wsig_b) / 4.0f;
    o.wsig_c = scheme == "GOF3" ? c_fit : 0.0f;
  }

  if (scheme.compare(0, 3, "GOF") == 0 && verb) {
    chk(st, "Weighting scheme based on minimization of ");
    chk(st, "minimization of  sum  W * ( |Io-Ic|**2 - sigw**2 )**2 ");
    lst(st, "");
    lst(st, "VERB WSIG   ---> ");
    lst(st, "Suggested ideal weighting schemes for goodness of fit = 1");
    lstf(st, {"Weight(Ihkl) = 1/[wsig(Io)]^2  "});
    if (fp == 1) {
      lst(st, "wsigFo is obtained from  2*Fo*wsigFo=wsigIo");
      lst(st, "Weight(Fhkl) = 1/[wsig(Fo)]^2  ");
    }
    lst(st, "");
    lst(st, "GOF1:   wsigIo^2 = a*sigIo^2");
    lstfmt(st, "(A,F16.5)", {"WSIG   GOF1", o.wsig_a * g});
    chk(st, "---> Suggested weighting schemes for goodness of fit = 1 :");
    chkf(st, {"chi**2  <w*DelI**2>/<w*SigIo^2>    WSIG", g});
    auto negative_note = [&]() {
      if (a_fit < 0.0f || b_fit < 0.0f) {
        lst(st, "some coefficients are negative ");
        lst(st, "this Weighting scheme is unrealistic !!! ");
        lst(st, "It is recommended to try  WSIG GOF1 : sigwIo^2 = a*sigIo^2");
        lst(st, "");
      }
    };
    lst(st, "");
    lst(st, "GOF2:   wsigIo^2 = a*sigIo^2 + b*Io^2");
    lstfmt(st, "(A,2F12.5)", {"WSIG  GOF2  ", a_fit, b_fit});
    negative_note();
    lst(st, "");
    lst(st, "sigwIo^2 =(a*SigIo^2 + b*Io^2) * D^c");
    lstfmt(st, "(A,3F12.5)", {"WSIG  GOF3", a_fit, b_fit, o.wsig_c});
    lst(st, "");
    negative_note();
    // Brings sigma_w into line with the coefficients just changed. On the path without the listing
    // they wait for the next weight_set, and while weights_set stays 1 sigma_w_scheme goes on
    // returning the set applied before.
    weight_set(st);
    chkf(st, {"Done Weight_calc ", scheme});
  }
}

}  // namespace zerna
