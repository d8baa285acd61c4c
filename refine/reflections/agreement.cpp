// Agreement factors and goodness of fit: the driver of one agreement
// computation, the list of disagreeable reflections, and the services that
// callers use on their own (custom cut-offs, goodness of fit for a given
// number of parameters, weighted R factors, the F-or-I data check).
#include <cmath>

#include "core/errors.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"

namespace zerna {

using namespace refl;

void rfactorw(ZernaState& st, int mode) {
  chk(st, "Starting Subroutine RFACTORW");
  Data& d = st.data;
  Stats& s = st.stats;
  Options& o = st.options;
  if (st.wsig.weights_set == 0) weight_set(st);
  s.r_f = s.r_f_free = s.wr2_f = s.wr2_f_free = s.r_i = s.wr2_i = 0.0f;
  s.gof = 0.0f;
  d.nfree = 0;
  d.nref = 0;
  s.term.fill(0.0f);
  if (mode >= 1) rfactorw_bin(st);
  rfactorw_hkl(st, mode);
  rfactorw_reso(st, mode);
  if (mode >= 1) {
    rfactorw_int(st);
    rfactorw_fo_over_fc(st);
    rfactorw_yoyc(st);
  }
  // A VERB DELF line asks for the list once more, with its own limit.
  if (o.VERBDELFPOS > 0) {
    d.delf_list_on = 1;
    d.delf_list_lim = o.VERBDELF;
    o.VERBDELFPOS = 0;
  }
  if (d.delf_list_on > 0) rfactorw_delf(st);
  d.delf_list_on = 0;

  const bool onF = fpower(st) == 1;
  chkfmt(st, "(A,A,F12.2)", {"DELF Cutoff for DELeting ", "reflections  with |Fo-Fc|/sigF > DELF =", o.DELFCUT});
  lst(st, "Number of disagreable reflection(s) deleted:" + fio::fmt_i(d.noutlier, 6));
  lst(st, std::string(onF ? "   due to cutoff   |Fobs-Fcalc| / sigmaw(Fobs) >"
                          : "   due to cutoff   |Iobs-Icalc| / sigmaw(Iobs) >") +
              fio::fmt_f(o.DELFCUT, 12, 2));
  if (d.nycalc_low > 0)
    lst(st, "Number of  reflection(s) deleted:" + fio::fmt_i(d.nycalc_low, 6) +
                (onF ? "   due to cutoff Fcalc <" : "   due to cutoff Icalc <") + " " +
                fio::fmt_f(o.YCALC_MIN, 8, 3));
  lst(st, "Number of reflections remaining=" + fio::fmt_i(d.nref - d.nycalc_low, 7) + " /" + fio::fmt_i(d.nobs, 7));
  if (d.nref == 0 && d.noutlier > 0) {
    warning(st, UNIT_LISTING, "",
            "DELF value is too low: no reflections are left after  deltaF/sigma>DELF  deletions",
            "DELF=" + pad(fio::free_item(o.DELFCUT), 15) + "  number of deleted reflections: " +
                pad(fio::free_item(d.noutlier), 15));
    lst(st, "notice:  default (no DELF declaration)  is  DELF=99.");
  }
  const std::string scheme = pad(st.wsig.wsig_scheme, 4);
  if (scheme.compare(0, 3, "GOF") == 0 || o.WRITEWSIG == 1 || st.wsig.verb_wsig == 1) weight_calc(st);

  // The shell arrays live for one report; the amplitude-bin table and its
  // records stay until the next report.
  if (mode >= 1) {
    s.sterm.clear();
    s.nb.clear();
    s.nbfree.clear();
    s.nbf.clear();
    s.nbffree.clear();
    s.r_sh.clear();
    s.bins.clear();
    s.binf.clear();
    s.gof_sh.clear();
    s.gof_shf.clear();
  }
  chk(st, "done   Subroutine RFACTORW");
}

void rfactorw_delf(ZernaState& st) {
  const Data& d = st.data;
  const Options& o = st.options;
  const bool onF = fpower(st) == 1;
  const char* X = yletter(st);
  chk(st, "Starting Subroutine RFACTORW_DELF ");
  chk(st, std::string("refinement versus : ") + X);
  lst(st, "");
  lst(st, "");
  lst(st, std::string(66, '='));
  lst(st, "=====  List  of  disagreable  reflections   or with strong extinction");
  lst(st, std::string(66, '='));
  lst(st, "");
  const float lim = d.delf_list_lim, ext = o.EXTCUT;
  lst(st, fio::fmt("(A,F7.1,3X,A,F7.1,A)", {onF ? "--> Print  Reflections with |Fo-k*Fc|/wsigFo >"
                                                : "--> Print  Reflections with |Io-k*Ic|/wsigIo >",
                                            lim, "( VERB DELF", lim, " )"}));
  lst(st, fio::fmt("(A,F6.3,4X,A,F8.3,A)", {"--> Print  Reflections with extinction coef. <", ext, "( VERB EXT", ext, " )"}));
  lst(st, fio::fmt("(A,F7.1,3X,A,F12.2,A)", {onF ? "--> DELete Reflections with |Fo-k*Fc|/wsigFo >"
                                                 : "--> DELete Reflections with |Io-k*Ic|/wsigIo >",
                                             o.DELFCUT, "( DELF", o.DELFCUT, " )"}));
  lst(st, std::string("  k = Scale Factor") + std::string(7, ' ') + "refinement versus " + X);
  weight_print_short(st);
  lst(st, "");
  if (onF) {
    lst(st, "   h   k   l     Fo         k.Fc    sinT/L   sigFo   wsigFo    Fo-kFc Extinc delete");
    lst(st, std::string(63, ' ') + "/wsigFo");
  } else {
    lst(st, "   h   k   l     Io         k.Ic     sinT/L   sigIo   wsigIo    Io-kIc Extinc delete");
    lst(st, std::string(63, ' ') + "/wsigIo");
  }
  lst(st, std::string(74, '-'));

  bool to_check = false;
  auto out = [&](const std::string& line) {
    if (to_check)
      chk(st, line);
    else
      lst(st, line);
  };
  float dmin = 99.0f, dmax = -99.0f;
  int counted = 0;
  for (const Reflection& r : d.refl) {
    const float delta = (r.yobs - r.ycalc) / r.sigma_w;
    dmin = std::min(dmin, delta);
    dmax = std::max(dmax, delta);
    const bool big = std::fabs(delta) > lim;
    if (!(big || r.extinction_y < ext)) continue;
    // A trailing 2X writes nothing: the blanks before the extinction column
    // are added here, so that it does not run into the deviation.
    std::string line = fio::fmt("(3I4,2F12.3,F7.3,2F10.3,F9.2)",
                                {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l), r.yobs,
                                 r.ycalc, r.sint, r.sigma_obs, r.sigma_w, delta});
    line += "  ";
    line += r.extinction_y < ext ? fio::fmt_f(r.extinction_y, 5, 3) : std::string(5, ' ');
    line += "  ";
    line += std::fabs(delta) > o.DELFCUT ? "del" : "   ";
    out(line);
    if (big) {
      ++counted;
      if (counted == 100) {
        chk(st, "");
        chk(st, "Disagreable reflections 101 ... ");
        lst(st, "There are more than 100 printed reflections");
        lst(st, "The others are printed in file \"zerna.check\" ");
        to_check = true;
      }
    }
  }
  lst(st, fio::fmt("(A,2F10.4)", {onF ? "Minimal & Maximal  |Fo-k*Fc)/wsigF :              "
                                      : "Minimal & Maximal  (Io-k*Ic)/wsigY :              ",
                                  dmin, dmax}));
  if (d.nobs > 0) {
    size_t best = 0;
    float rmax = 0.0f;
    for (size_t i = 0; i < d.refl.size(); ++i) {
      const Reflection& r = d.refl[i];
      const float q = std::fabs(r.yobs / std::max(r.ycalc, 1e-8f));
      if (q > rmax) {
        rmax = q;
        best = i;
      }
    }
    const Reflection& r = d.refl[best];
    out("");
    // F10.3, 3I4 and 2F10.5 where the values fit; a value too wide for its
    // field (a ratio of 1e6, intensities of 1e8 on a large cell) is written
    // whole, one blank ahead, instead of as asterisks.
    out(std::string(onF ? "max Fo/Fc =" : "max Io/Ic =") + fio::fmt_f_apart(rmax, 10, 3) + "  for reflection " +
        fio::fmt_i_apart(static_cast<int>(r.h), 4) + fio::fmt_i_apart(static_cast<int>(r.k), 4) +
        fio::fmt_i_apart(static_cast<int>(r.l), 4) + "  obs & calc=" + fio::fmt_f_apart(r.yobs, 10, 5) +
        fio::fmt_f_apart(r.ycalc, 10, 5));
    out("");
  }
  chk(st, "done  RFACTORW_DELF ");
}

CustomRfac rfactorw_custom(ZernaState& st, float cut_dev, float cut_isig) {
  chk(st, "start  rfactorw_custom  ");
  CustomRfac c;
  const int fp = fpower(st);
  double A[2] = {}, B[2] = {}, C[2] = {}, D[2] = {}, E[2] = {}, G[2] = {}, H[2] = {}, K[2] = {};
  int cnt[2] = {0, 0};
  for (const Reflection& r : st.data.refl) {
    const AgreementTerms x = agreement_terms(r, fp);
    const float sI = fp == 1 ? 2.0f * r.sigma_obs * x.Fo : r.sigma_obs;
    const bool dev_ok = std::fabs(x.wF * (x.Fo - x.Fc)) <= cut_dev;
    if (!dev_ok) {
      ++c.ndel;
      continue;
    }
    if (!(x.Io >= cut_isig * sI)) continue;
    const int j = r.free == 1 ? 1 : 0;
    ++cnt[j];
    A[j] += std::fabs(x.Io);
    B[j] += x.Fo;
    C[j] += std::fabs(x.Io - x.Ic);
    D[j] += std::fabs(x.Fo - x.Fc);
    E[j] += std::pow(x.wF * (x.Fo - x.Fc), 2.0f);
    G[j] += std::pow(x.wI * (x.Io - x.Ic), 2.0f);
    H[j] += std::pow(x.wF * x.Fo, 2.0f);
    K[j] += std::pow(x.wI * x.Io, 2.0f);
  }
  auto ratio = [](double a, double b) { return b != 0.0 ? static_cast<float>(a / b) : 0.0f; };
  auto wratio = [](double a, double b) { return b != 0.0 ? static_cast<float>(std::sqrt(a / b)) : 0.0f; };
  c.rf = ratio(D[0], B[0]);
  c.ri = ratio(C[0], A[0]);
  c.wrf = wratio(E[0], H[0]);
  c.wri = wratio(G[0], K[0]);
  c.rf_free = ratio(D[1], B[1]);
  c.ri_free = ratio(C[1], A[1]);
  c.wrf_free = wratio(E[1], H[1]);
  c.wri_free = wratio(G[1], K[1]);
  c.counts = {cnt[0], cnt[1]};
  double m = static_cast<double>(st.restr.nrest_total) - independent_nvar(st.refinement) + cnt[0];
  if (m <= 1.0) m = 1.0;
  c.gof = static_cast<float>(std::sqrt(E[0] / m));
  c.gof_free = cnt[1] >= 1 ? static_cast<float>(std::sqrt(E[1] / cnt[1])) : 0.0f;
  chk(st, fio::fmt("(A,2I7)", {"NOOBS work & free", cnt[0], cnt[1]}));
  chk(st, fio::fmt("(A,2F9.5)", {"GOF & GOF_FRee", c.gof, c.gof_free}));
  chk(st, fio::fmt("(A,I6,A,2I8)", {"Number of disagreable reflection(s) deleted:", c.ndel, "     remaining:", cnt[0], cnt[1]}));
  chk(st, "done Subroutine RFACTORW_CUSTOM ");
  return c;
}

// The reflections DELF deleted and the free set took no part in the
// refinement: the goodness of fit and weighted R of the CIF and the weight
// fit leave them out, as the refinement's own agreement does.
float getgof(ZernaState& st, int npar) { return getgof_restrained(st, npar, 0.0f); }

float getgof_reflections(ZernaState& st, int npar) { return getgof_restrained(st, npar, 0.0f, false); }

float getgof_restrained(ZernaState& st, int npar, float restraint_sumsq, bool count_restraints) {
  double q = restraint_sumsq;
  int kept = 0;
  for (const Reflection& r : st.data.refl) {
    if (r.free == 1 || reflection_is_outlier(r, st.options.DELFCUT)) continue;
    const double x = (static_cast<double>(r.yobs) - r.ycalc) / std::max(r.sigma_w, 1e-5f);
    q += x * x;
    ++kept;
  }
  const double m = (count_restraints ? static_cast<double>(st.restr.nrest_total) : 0.0) + kept - npar;
  return m > 1.0 ? static_cast<float>(std::sqrt(q / m)) : 99.99f;
}

void get_wrfactor(ZernaState& st, float mult, float& wr_all, float& wr_obs) {
  wr_all = wr_obs = 0.0f;
  const Data& d = st.data;
  if (d.nobs == 1) return;
  double na = 0, da = 0, no = 0, dob = 0;
  int nobs_obs = 0;
  for (const Reflection& r : d.refl) {
    if (r.free == 1 || reflection_is_outlier(r, st.options.DELFCUT)) continue;
    const double sw = std::max(r.sigma_w, 1e-5f);
    const double w = 1.0 / (sw * sw);
    const double dy = static_cast<double>(r.yobs) - r.ycalc;
    na += w * dy * dy;
    da += w * static_cast<double>(r.yobs) * r.yobs;
    if (r.yobs >= mult * r.sigma_w) {
      ++nobs_obs;
      no += w * dy * dy;
      dob += w * static_cast<double>(r.yobs) * r.yobs;
    }
  }
  wr_all = static_cast<float>(std::sqrt(na / std::max(da, 1e-5)));
  if (nobs_obs > 0) wr_obs = static_cast<float>(std::sqrt(no / std::max(dob, 1e-5)));
}

void rfactorw_i_or_f(ZernaState& st) {
  Data& d = st.data;
  if (d.fi_test_done != 0) return;
  d.fi_test_done = 1;
  chk(st, "Entering RFACTORW_I_or_F ");
  double mo = 0, mc = 0;
  int n = 0;
  for (const Reflection& r : d.refl)
    if (r.ycalc >= 1.0f && r.yobs >= 1.0f) {
      mo += std::log(r.yobs);
      mc += std::log(r.ycalc);
      ++n;
    }
  if (n == 0) return;
  mo /= n;
  mc /= n;
  double so = 0, sc = 0;
  for (const Reflection& r : d.refl)
    if (r.ycalc >= 1.0f && r.yobs >= 1.0f) {
      so += std::fabs(std::log(r.yobs) - mo);
      sc += std::fabs(std::log(r.ycalc) - mc);
    }
  const float p = sc > 0.0 ? static_cast<float>(so / sc) : 0.0f;
  const std::string kind(1, st.options.OBSLETTER == 'F' ? 'F' : 'I');
  lst(st, "");
  lstfmt(st, "(A,F8.4)", {"Slope Log(hkl_Obs) vs Log(hkl_calc)=", p});
  lst(st, "Input reflections data are declared as " + kind + "hkl's");
  if (std::fabs(p - 1.0f) < 0.2f) {
    lst(st, "Reflections data are indeed " + kind + "hkl's");
  } else if (std::fabs(p - 2.0f) < 0.3f && kind == "F") {
    warning(st, UNIT_LISTING, "", "hkl data are not Fhkl structure factors",
            "use Option  HKLI I to declare input data are Ihkl intensities");
  } else if (std::fabs(p - 0.5f) < 0.2f && kind == "I") {
    warning(st, UNIT_LISTING, "", "hkl data are not Ihkl intensities",
            "use Option  HKLI F  to declare input data are Fhkl structure factors");
  } else {
    warning(st, UNIT_LISTING, "", "Slope Log(hkl_Obs) vs Log(hkl_Calc) data is far from 1.");
  }
  chk(st, "... Done RFACTORW_I_or_F ");
}

}  // namespace zerna
