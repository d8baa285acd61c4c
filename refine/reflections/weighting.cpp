// Weighting schemes: the WSIG line, the weighting uncertainty of every
// stored reflection, and the descriptions of the scheme in the listing.
#include "reflections/weighting.h"

#include <cmath>

#include "core/errors.h"
#include "commands/services.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"
#include "scattering/atomic_tables.h"

namespace zerna {

using namespace refl;

namespace {

// Lower limit for intensities, scales and variances ahead of a square root or a division. The
// warning about floor weights counts with the same limit that two_root clamps with, so the two
// must change together.
constexpr float kFloor = 1e-5f;

// Words of a WSIG line: blanks and commas separate.
std::vector<std::string> wsig_words(const std::string& line) {
  // A run of separators counts as one, so no empty word is ever stored. "WSIG 1,,0" yields WSIG, 1
  // and 0: a value left out between commas shifts the later ones to the left.
  std::vector<std::string> w;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last word has no separator behind it and would be lost without this push.
  if (!cur.empty()) w.push_back(cur);
  return w;
}

// Reads word i as a number and touches v only on success, so the caller's default survives a
// missing or unreadable word. A word whose reading ended at a slash counts as no number.
bool word_number(const std::vector<std::string>& w, size_t i, float& v) {
  if (i >= w.size()) return false;
  fio::ListReader r(w[i]);
  float x = 0.0f;
  r >> x;
  if (!r || r.ended_by_slash()) return false;
  v = x;
  return true;
}

void formula_lines(ZernaState& st, const WsigOptions& o) {
  lst(st, "sigwIo^2 =  [a*sigIo^2 + b*Fo^2] * D^c");
  lstfmt(st, "(A,F10.5,A,F10.5,A,F10.5)", {"  with a=", o.wsig_a, ", b=", o.wsig_b, ", c=", o.wsig_c});
}

// The last branch takes every name other than GOF1 and GOF2 for GOF3, so callers must have checked
// that the scheme is one of the GOF family.
void gof_lines(ZernaState& st, const WsigOptions& o) {
  if (o.wsig_scheme == "GOF1") {
    lstf(st, {"GOF1 Automatic Weighting Scheme for g.o.f. = 1 "});
    lstf(st, {"sigw^2 = a*sigYo^2  "});
    lstfmt(st, "(A,F10.5)", {"currently, a=", o.wsig_a});
  } else if (o.wsig_scheme == "GOF2") {
    lstf(st, {"GOF2 Automatic Weighting Scheme for g.o.f. = 1 "});
    lstf(st, {"sigw^2 = (a*sigYo^2 + b*Fo^2)  "});
    lstfmt(st, "(A,F10.5,A,F10.5)", {"currently a=", o.wsig_a, "   b=", o.wsig_b});
  } else {
    lstf(st, {"GOF3 Automatic Weighting Scheme for g.o.f.=1 "});
    lstf(st, {"sigw^2 = (a*sigYo^2 + b*Fo^2) * resolution^c "});
    lstfmt(st, "(A,F10.5,A,F10.5,A,F10.5)", {"currently a=", o.wsig_a, "   b=", o.wsig_b, "  c=", o.wsig_c});
  }
}

// Yo clamped for the schemes that work on 2 sqrt(Yo).
float two_root(float yo) { return 2.0f * std::sqrt(std::max(yo, kFloor)); }

// Weights on F for a refinement on F^2 (w = 1/(4 Io)) give an intensity at
// or below 0 the weight of the floor, thousands of times any other: said,
// with the way out.
void warn_floor_weights(ZernaState& st, const std::string& scheme) {
  // Counts the reflections that two_root lifts to, or that already lie at, the floor. Their weight
  // is 1 / (4 * 0.00001) = 25000, while an intensity of 100 gets 0.0025.
  int n = 0;
  for (const Reflection& r : st.data.refl) n += r.yobs <= kFloor ? 1 : 0;
  if (n == 0) return;
  warning(st, UNIT_LISTING, "WSIG " + scheme + " ON INTENSITIES",
          std::to_string(n) + " reflections with Io <= 0 weigh as Io = 1e-5 would (sigmaw(I) = 2 * F), far above the others",
          "SIGC 0 leaves them out; a scheme on sigma (WSIG 1 0 0, SHEL) weighs them by their sigma");
}

}  // namespace

// Only the declaration changes here; sigma_w keeps its old values until weight_set runs. A keyword
// selects a named scheme, and any other second word is tried as the first of the three numbers a,
// b and c.
void weight_read(ZernaState& st, const std::string& line) {
  WsigOptions& o = st.wsig;
  chk(st, "");
  chk(st, rtrim(line));
  lst(st, "");
  const std::vector<std::string> w = wsig_words(line);
  // A line without a second word leaves the scheme, the declaration count and the state of the
  // weights as they were.
  if (w.size() < 2) {
    lst(st, rtrim(line));
    warning(st, UNIT_LISTING, rtrim(line), "READ ERROR IN zerna.inp FILE !", "PREMATURE END OF COMMAND WSIG");
    return;
  }
  // Only the first four characters decide, so SHELXL selects SHEL. The comparison is
  // case-sensitive.
  const std::string scheme = w[1].substr(0, std::min<size_t>(4, w[1].size()));
  if (scheme == "UNIT") {
    o.wsig_scheme = "UNIT";
    lstf(st, {"Unitary Weighting Scheme   sigF = 1 "});
  } else if (scheme == "EBS2") {
    lst(st, "Weighting Scheme dependant on B and s");
    lst(st, " sigF =  exp(B*s**2)  ");
    float b = 0.0f;
    // The factor B has no default, and its absence is reported as an error. SHEL and the plain
    // numeric form fall back on defaults instead.
    if (!word_number(w, 2, b))
      errorw(st, 0, "Error in reading weighting scheme", "Expecting  WSIG  EBS2  Bfactor  ");
    o.wsig_scheme = "EBS2";
    o.wsig_bdw = b;
    lstfmt(st, "(A,F8.3)", {"Debye-Waller factor:  B=", b});
  } else if (scheme == "GOF1" || scheme == "GOF2" || scheme == "GOF3") {
    // The coefficients are left alone, so the automatic scheme starts from the a, b and c already
    // in the record, and the listing shows those.
    o.wsig_scheme = scheme;
    gof_lines(st, o);
  } else if (scheme == "SHEL") {
    o.wsig_scheme = "SHEL";
    lst(st, " Weighting Scheme (SHELXL) ");
    lst(st, " sigwIo^2 = sigIo^2 + (a*P)^2 + b*P ");
    lst(st, " with P = (Fo^2 + 2*Fc^2)/3  ");
    float a = 0.0f, b = 0.0f;
    // Reading stops at the first word that is not a number, and what follows keeps its default of
    // 0. With a and b both 0 the SHEL variance reduces to the squared sigma of the intensity.
    if (!word_number(w, 2, a))
      a = 0.0f;
    else if (!word_number(w, 3, b))
      b = 0.0f;
    o.shel_a = a;
    o.shel_b = b;
  } else if (scheme == "FIXD") {
    // Freezes the present coefficients: values reached under a GOF scheme stay in force, and
    // weight_calc no longer updates them because the scheme name has changed.
    o.wsig_scheme = "FIXD";
    lstf(st, {" Fixing Weighting Scheme : "});
    formula_lines(st, o);
  } else {
    float a = 1.0f, b = 0.0f, c = 0.0f;
    // The chain ends at the first unreadable word. "WSIG 1.5 0.001" gives a = 1.5, b = 0.001 and c
    // = 0; in "WSIG 2 x 1" the x ends the reading, so b and c both stay 0. An unreadable first
    // word leaves 1 0 0.
    if (!word_number(w, 1, a))
      a = 1.0f;
    else if (!word_number(w, 2, b))
      b = 0.0f;
    else if (!word_number(w, 3, c))
      c = 0.0f;
    o.wsig_scheme = "FIXD";
    o.wsig_a = a;
    o.wsig_b = b;
    o.wsig_c = c;
    lstf(st, {" Fixed Weighting Scheme : "});
    formula_lines(st, o);
  }
  if (o.wsig_scheme == "UNIT") {
    lst(st, " Weight(Fo) = 1    ");
    lst(st, " Weight(Io) = 2*Fo ");
  } else if (fpower(st) == 2) {
    lst(st, " Weight(Io) = 1/[sigw(Io)]^2 ");
  } else {
    lst(st, " Weight(Fo) = 1/[sigw(Fo)]^2 ");
    lst(st, " with  2*sigw(Fo)*Fo = sigw(Io) ");
  }
  // The count records that a scheme was declared, and the cleared flag makes sigma_w_scheme answer
  // with the new declaration rather than the applied one.
  o.wsig_decl += 1;
  o.weights_set = 0;
}

void weight_reset(ZernaState& st) {
  WsigOptions& o = st.wsig;
  // A default-constructed record supplies the start values, so a field added to WsigOptions is
  // reset too unless it is copied across below.
  WsigOptions fresh;
  // Listing options and the refinement's power of F are the run's.
  fresh.verb_wsig = o.verb_wsig;
  fresh.fpower = o.fpower;
  // The count goes on rising instead of starting over, so a reset shows as a change to code that
  // compares counts.
  fresh.wsig_decl = o.wsig_decl + 1;
  o = fresh;
}

// Chooses one of several paths: UNIT and EBS2 assign sigma_w directly and return, two special
// coefficient sets take a shortcut, and the rest go through a variance on the intensity scale that
// is converted back to the stored scale. A path that completes must set weights_set and applied,
// since sigma_w_scheme reads both.
void weight_set(ZernaState& st) {
  if (st.runstatus.NDATAFILE == 0) return;
  WsigOptions& o = st.wsig;
  const std::string scheme = pad(o.wsig_scheme, 4);
  chkf(st, {"Starting Subroutine WEIGHT_SET  ", scheme});
  lstf(st, {"Computing sigw's from weighting scheme   ", scheme});
  Data& d = st.data;
  // Loads the reflections when a file is declared but not yet read; the loops below need them in
  // memory.
  if (!d.refl_allocated) readdata_zer(st);
  const int fp = fpower(st);
  o.fpower = fp;

  // SHEL is the one scheme here whose variance contains the calculated intensity, so ycalc has to
  // be filled before the weights. The tables are read first if that has not been done.
  if (scheme == "SHEL") {
    if (st.runstatus.LOOPMODE < 2) {
      lst(st, "");
      lst(st, "computing Fcalc's for weighting scheme WSIG SHEL");
      if (st.currentstatus.NTABREAD == 0) readtab(st);
      call_service(st, "select_loof", ServiceArgs{"", "", 1});
    }
    double sum = 0.0;
    // A zero sum over the first ten reflections is taken to mean that no calculated values are
    // present yet. The probe looks at ten at most, which keeps it cheap for large data sets.
    for (int i = 0; i < std::min(d.nobs, 10); ++i) sum += d.refl[static_cast<size_t>(i)].ycalc;
    if (sum == 0.0 && d.nobs > 0) {
      lst(st, "");
      lst(st, "computing Fcalc's for weighting scheme");
      if (st.currentstatus.NTABREAD == 0) readtab(st);
      call_service(st, "select_loof", ServiceArgs{"", "", 1});
    }
    chkf(st, {"SIGW**2 = SIG**2 + (A*P)**2 + B*P    A=", o.shel_a, "  B=", o.shel_b});
  }

  if (scheme == "UNIT") {
    lstf(st, {"  using Unitary Weighting scheme ", ":  WSIG UNIT   sigmaw(F)=1 "});
    for (Reflection& r : d.refl) r.sigma_w = 1.0f;
    // A unit sigma on F becomes 2 F on the intensity, from dI = 2 F dF; an intensity of 100 gets
    // sigma_w = 20. This replaces the ones stored just above.
    if (fp == 2) {
      lstf(st, {"  Unitary Weighting scheme ", ":  WSIG UNIT   sigmaw(I)= 2 * F "});
      for (Reflection& r : d.refl) r.sigma_w = two_root(r.yobs);
      warn_floor_weights(st, scheme);
    }
    o.weights_set = 1;
    o.applied = coefficients_of(o);
    chk(st, "sigma(F) = 1    EXIT Subroutine WEIGHT_SET ");
    return;
  }
  if (scheme == "EBS2") {
    lst(st, "  using Weighting scheme with Thermal Motion" + std::string(9, ' ') +
                ":  WSIG  EBS2   sigma(F)=exp(B*s**2) ");
    for (Reflection& r : d.refl) {
      // The exponential acts on sigma, not on the weight. With B = 2 and sint = 0.5 it is exp(0.5)
      // = 1.649; for a refinement on intensities with Io = 100 the result is 20 * 1.649 = 32.97.
      const float e = std::exp(o.wsig_bdw * r.sint * r.sint);
      r.sigma_w = fp == 1 ? e : two_root(r.yobs) * e;
    }
    if (fp == 2) warn_floor_weights(st, scheme);
    o.weights_set = 1;
    o.applied = coefficients_of(o);
    chkf(st, {"sigma(F) = EBS2", o.wsig_bdw, " EXIT Subroutine WEIGHT_SET "});
    return;
  }

  const bool shel = scheme == "SHEL";
  bool shortcut = false;
  // Three zero coefficients would make every variance 0 and end in the SIGW error of the general
  // path, so they are handled here as unit weights.
  if (!shel && o.wsig_a == 0.0f && o.wsig_b == 0.0f && o.wsig_c == 0.0f) {
    lst(st, "  Using Unitary Weighting scheme W(Fo)=1" + std::string(9, ' ') + ":  WSIG UNIT ");
    for (Reflection& r : d.refl) r.sigma_w = 1.0f;
    shortcut = true;
  } else if (!shel && o.wsig_a == 1.0f && o.wsig_b == 0.0f && o.wsig_c == 0.0f) {
    // With 1 0 0 the measured sigma is copied exactly. The general path would change it slightly
    // on amplitudes: F = 10 with sigma 1 goes to the intensity and comes back as 1.001. GOF
    // schemes still at their start values pass through here as well.
    for (Reflection& r : d.refl) r.sigma_w = r.sigma_obs;
    shortcut = true;
  }
  if (!shortcut) {
    const float S = std::max(st.symmmodule.LATMULT, 1.0f);
    const float S2 = S * S;
    int shown = 0;
    for (Reflection& r : d.refl) {
      const float yo = r.yobs, yc = r.ycalc, sg = r.sigma_obs;
      float Io, Ic, sI;
      if (fp == 2) {
        Io = yo;
        Ic = yc;
        sI = sg;
      } else {
        Io = yo * yo;
        Ic = yc * yc;
        // The larger of |F| and sigma keeps the intensity sigma from vanishing as F goes to 0.
        sI = 2.0f * sg * std::max(std::fabs(yo), sg);
      }
      float swI;
      if (shel) {
        // The scale is divided by twice below, so it is kept above zero.
        const float k = std::max(r.scale_k, kFloor);
        // A negative measured intensity counts as 0 in P, as the scheme is
        // defined: a negative P would lower sigma_w below sigma and give
        // the noisiest reflections the largest weights.
        const float P = S2 * (std::max(Io, 0.0f) + 2.0f * Ic) / (3.0f * k);
        const float a = sI * S2 / k;
        // V is formed after dividing by the scale, and the root is multiplied back by k / S2. With
        // S2 = 1, k = 4, Io = Ic = 400, sI = 8, shel_a = 0.1 and shel_b = 0: P = 100, a = 2, V =
        // 104 and swI = 4 * 10.198 = 40.79.
        const float V = a * a + (o.shel_a * P) * (o.shel_a * P) + o.shel_b * P;
        swI = (k / S2) * std::sqrt(std::max(V, kFloor));
      } else {
        // The spacing is d = 1 / (2 s), limited to 500 by the floor. At s = 0.25 it is 2, so an
        // exponent of 1 doubles the variance there.
        const float dres = 0.5f / std::max(r.sint, 0.001f);
        const float V = (o.wsig_a * sI * sI + o.wsig_b * Io * Io) * std::pow(dres, o.wsig_c);
        // Written as a negation so that a NaN is caught as well. A negative b gets here on strong
        // reflections: a = 1, b = -0.001, sI = 2, Io = 100 and c = 0 give V = 4 - 10 = -6.
        if (!(V > 0.0f)) {
          lst(st, " SigwYo**2 = (a*SigYo**2 + b*Io**2) *D**c       :  Weighting  scheme");
          lstfmt(st, "(A,19X,A,3F9.5)", {" with coefficients (a,b,c)", ":", o.wsig_a, o.wsig_b, o.wsig_c});
          lst(st, "");
          lst(st, "Reflection ");
          lst(st, "  H   K   L    Yo     SIG     WSIG");
          lstf(st, {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l), yo, sg, V});
          errorw(st, 0, " SIGW NEGATIVE ", " Weighting scheme WSIG is unrealistic ",
                 " Check for NEGATIVE COEFFICIENT IN WEIGHTING SCHEME");
        }
        swI = std::sqrt(V);
      }
      if (fp == 2) {
        r.sigma_w = swI;
      } else if (swI > Io) {
        // A square root, as for any F from an intensity: a fourth root would
        // weight weak reflections by the units of the data.
        r.sigma_w = std::sqrt(swI / (3.0f - Io / swI));
      } else {
        // The width on F of the interval Io plus or minus half a sigma, close to swI / (2 F). With
        // Io = 100 and swI = 20 it is 10.488 - 9.487 = 1.001.
        r.sigma_w = std::sqrt(Io + 0.5f * swI) - std::sqrt(Io - 0.5f * swI);
      }
      if (shown < 2) {
        ++shown;
        chkfmt(st, "(A,3I3,3F14.4)", {"weight_set: Yo Sig SigW", static_cast<int>(r.h), static_cast<int>(r.k),
                                      static_cast<int>(r.l), yo, sg, r.sigma_w});
      }
    }
    weight_print(st);
  }
  chk(st, "Done     Subroutine WEIGHT_SET ");
  // Set only after the loop has finished. The copy in applied keeps the coefficients behind
  // sigma_w known even when weight_calc alters the declared ones later.
  o.weights_set = 1;
  o.applied = coefficients_of(o);
}

WsigCoefficients sigma_w_scheme(const ZernaState& st) {
  // Returned by value, so the caller's copy does not follow later changes of the record.
  return st.wsig.weights_set == 1 ? st.wsig.applied : coefficients_of(st.wsig);
}

void weight_print(ZernaState& st) {
  const WsigOptions& o = st.wsig;
  const std::string scheme = pad(o.wsig_scheme, 4);
  chk(st, "");
  chk(st, "Print weight ");
  if (scheme == "UNIT") {
    lst(st, "Unitary Weighting Scheme   sigF = 1 ");
  } else if (scheme == "EBS2") {
    lst(st, "Weighting Scheme dependant on B and s");
    lst(st, " sigF =  exp(B*s**2)  ");
    lstfmt(st, "(A,F8.3)", {"Debye-Waller factor:  B=", o.wsig_bdw});
  } else if (scheme.compare(0, 3, "GOF") == 0) {
    gof_lines(st, o);
  } else if (scheme == "SHEL") {
    lst(st, "Weighting Scheme (SHELXL):   sigwIo^2 = sigIo^2 + (a*P)^2 + b*P ");
    lstfmt(st, "(A,A,F10.5,A,F10.5)", {"with P = (Fo^2 + 2*Fc^2)/3", "   a=", o.shel_a, ", b=", o.shel_b});
  } else {
    lstf(st, {" Fixed Weighting Scheme : ", "sigwIo^2 =  [a*sigIo^2 + b*Fo^2] * D^c"});
    lstfmt(st, "(A,F12.5,A,F12.5,A,F12.5)", {"  with a=", o.wsig_a, ", b=", o.wsig_b, ", c=", o.wsig_c});
  }
  if (scheme == "UNIT") {
    lst(st, " Weight(Fo) = 1    ");
    lst(st, " Weight(Io) = 2*Fo ");
  } else if (fpower(st) == 2) {
    lst(st, " Weight(Io) = 1/[sigw(Io)]^2 ");
  } else {
    lst(st, "  Weight(Fo) = 1/[sigw(Fo)]^2    with  2*sigw(Fo)*Fo = sigw(Io) ");
  }
}

// Lists nothing for UNIT, which has no coefficients. FIXD, with no branch of its own, is described
// by the last one.
void weight_print_short(ZernaState& st) {
  const WsigOptions& o = st.wsig;
  const std::string scheme = pad(o.wsig_scheme, 4);
  if (scheme == "SHEL") {
    lstfmt(st, "(A,A,F9.5,A,F9.5)", {" Weighting Scheme:", "WSIG SHEL   a=", o.shel_a, ", b=", o.shel_b});
    lst(st, " wsig(Io)^2 = sig(Io)^2 + (a*P)^2 + b*P ");
  } else if (scheme == "EBS2") {
    lstfmt(st, "(A,F8.3)", {"Weighting scheme  W = exp(-B*S^2)   B=", o.wsig_bdw});
  } else if (scheme == "GOF1") {
    lst(st, scheme + "  Current Weighting Scheme:");
    lstfmt(st, "(A,A,F10.5)", {"sigwIo^2 = a*sigIo^2 ", "   with a=", o.wsig_a});
  } else if (scheme == "GOF2") {
    lst(st, scheme + "  Current Weighting Scheme:");
    lstfmt(st, "(A,A,F10.5,A,F10.5)", {"sigwIo^2 = a*sigIo^2 + b*Fo^2 ", "  with a=", o.wsig_a, ", b=", o.wsig_b});
  } else if (scheme == "GOF3") {
    lst(st, scheme + "  Current Weighting Scheme:");
    lst(st, "sigwIo^2 =  [a*sigIo^2 + b*Fo^2] * D^c");
    lstfmt(st, "(A,F10.5,A,F10.5,A,F10.5)", {"  with a=", o.wsig_a, ", b=", o.wsig_b, ", c=", o.wsig_c});
  } else if (scheme != "UNIT") {
    lst(st, scheme + "  Weighting Scheme: ");
    lstfmt(st, "(A,F12.5,A,F12.5,A,F12.5)", {"   a=", o.wsig_a, " , b=", o.wsig_b, " , c=", o.wsig_c});
    lst(st, "sigwIo^2 =  [a*sigIo^2 + b*Fo^2] * D^c");
  }
}

}  // namespace zerna
