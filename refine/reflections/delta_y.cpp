// Delta-Y (electric-field) refinement: pseudo-observations from the
// measured relative changes delY = (Yp - Ym)/(Yp + Ym) + 1, and the
// per-cycle report of the delY that the shifted model reproduces.
//
// Both compute the bare calculated value |F|^fpower of every reflection
// from the atom table with the building blocks of the reflection passes (same
// atomic contributions), but without scale factor, extinction, bulk solvent
// or symmetry multiplicity: the pseudo-observations must not depend on them.
#include "reflections/delta_y.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"
#include "sfloops/atom_sum.h"
#include "sfloops/sfloops.h"

namespace zerna {

using namespace refl;

namespace {

// Rows 1..kListed of a reflection table go to the listing, the others to
// the check file.
constexpr int kListed = 49;

// The current atom table as one pass reads it.
struct BareModel {
  sf::Model m;
  sf::Switches sw;    // no derivatives
  float eta = 1.0f;   // f'' multiplier: the last entry of the scale list
  bool centric = false;
  int n = 1;          // 1: Y = |F|, 2: Y = |F|^2
};

struct BareValue {
  float y = 0.0f, a = 0.0f, b = 0.0f;     // with anomalous dispersion: Y, A + iB
  float y0 = 0.0f, a0 = 0.0f, b0 = 0.0f;  // without
};

void bare_model(const ZernaState& st, BareModel& bm) {
  sf::BuildRules rules;  // the rules of the calculated-values pass
  sf::build_model(st, rules, bm.m);
  const Params& p = st.params;
  const int ns = std::min<int>(p.NSCALE, static_cast<int>(p.SCALEF.size()));
  bm.eta = ns >= 1 ? p.SCALEF[static_cast<size_t>(ns - 1)] : 1.0f;
  bm.centric = st.symmmodule.ISCENTRO != 0 || st.symmmodule.CENTRO != 0;
  bm.n = fpower(st);
}

// Bare values of the first n reflections.
std::vector<BareValue> bare_values(const ZernaState& st, const BareModel& bm, int n) {
  std::vector<BareValue> out(static_cast<size_t>(std::max(n, 0)));
  const sf::Model& m = bm.m;
  sf::ReflBlock b;
  sf::RadialBlock rad;
  rad.size_for(m);
  sf::AtomTerms t;
  for (int r0 = 0; r0 < n; r0 += sf::kLanes) {
    sf::block_of(m, st.scafacts, st.data.refl.data() + r0, std::min(sf::kLanes, n - r0), false, b, &rad);
    sf::BlockSums sums;
    for (int a = 0; a < m.natom; ++a) {
      const sf::Atom& at = m.atom[static_cast<size_t>(a)];
      if (std::fabs(at.occ) < 1.0e-5f) continue;
      sf::atom_terms(m, a, rad, at.occ / at.mult, bm.eta, t);
      if (bm.centric)
        sf::atom_block<true, false, true>(m, a, b, t, bm.sw, sums, nullptr, 0.0f);
      else
        sf::atom_block<false, false, true>(m, a, b, t, bm.sw, sums, nullptr, 1.0f);
    }
    for (int i = 0; i < b.n; ++i) {
      BareValue& v = out[static_cast<size_t>(r0 + i)];
      v.a = static_cast<float>(sums.A[i]);
      v.b = static_cast<float>(sums.B[i]);
      v.a0 = static_cast<float>(sums.A0[i]);
      v.b0 = static_cast<float>(sums.B0[i]);
      const float F = amplitude(v.a, v.b), F0 = amplitude(v.a0, v.b0);
      v.y = bm.n == 2 ? F * F : F;
      v.y0 = bm.n == 2 ? F0 * F0 : F0;
    }
  }
  return out;
}

// Row i (0-based) of a reflection table: the first rows on the listing,
// then a notice there and the rest on the check file.
void table_row(ZernaState& st, int i, const std::string& line) {
  if (i < kListed) {
    lst(st, line);
    return;
  }
  if (i == kListed) lst(st, "other reflections are printed in zerna.check");
  chk(st, line);
}

int rows(const ZernaState& st) { return std::max(0, std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size()))); }

}  // namespace

void hkl_dely(ZernaState& st) {
  chk(st, "Entering HKL_DELY: compute Fcalc's and derive Yobs");
  // A reflection file declared and not read yet must be read before it is
  // turned into pseudo-observations, whatever ran before.
  const bool unread_file = st.runstatus.NDATAFILE != st.data.data_used;
  if (!st.run.ATOME_INIT.empty() && !unread_file) {
    // The table already holds Ycalc * delY: preparing again would multiply
    // the pseudo-observations by Ycalc once more.
    warning(st, UNIT_LISTING, "", "RADI DELY: the reflections already hold the pseudo-observations",
            "RADI DELY ignored (declare the delY file again with FILE DATA to prepare anew)");
    chk(st, "done HKL_DELY (piezo preparation)");
    return;
  }
  lstf(st, {"for piezoelectric refinement of structure"});
  lstf(st, {" input h k l  delY  sig(delY)"});
  lstf(st, {"where delY = ( Yp - Ym ) / ( Yp + Ym ) + 1.  "});
  lstf(st, {"Yobs      is replaced by  Ycalc * delY "});
  lst(st, "Sig(Yobs) is replaced by  Ycalc * SigYo ");
  lst(st, "");

  const Params& p = st.params;
  if (p.NSCALE >= 1 && !p.SCALEF.empty()) {
    const float k1 = p.SCALEF[0];
    if (std::fabs(k1 - 1.0f) > 0.001f) {
      warning(st, UNIT_LISTING, "", "RADI DELY requires Scale factor = 1. in molecular file");
      lstfmt(st, "(A,F9.4)", {"scale factor = ", k1});
    }
  }
  if (st.runstatus.IREFI == 0) {
    chk(st, "IREFI == 0   ==> PREPDATA  ");
    prepdata(st);
    st.runstatus.IREFI = 1;
  } else if (unread_file) {
    prepdata(st);
  }

  const int n = rows(st);
  lst(st, "");
  lst(st, std::string("Yobs derived from delY values ") + "  Yobs=(1+delY/Y)*Ycalc");
  lst(st, "");
  lst(st, std::string("   h   k   l      Yobs     ") + " sigYo      Ycalc     1+delY/Y  N_lambda");
  if (n > 50) {
    chkf(st, {"Yobs derived from delY values  Yobs=delY*Ycalc"});
    chk(st, "");
    chk(st, std::string("   h   k   l     Yobs    ") + " sigYo      Ycalc     1+delY/Y  N_lambda");
  }

  BareModel bm;
  bare_model(st, bm);
  const std::vector<BareValue> values = bare_values(st, bm, n);
  st.data.refl_as_read.clear();  // Yobs is now derived, no longer the file's
  for (int i = 0; i < n; ++i) {
    Reflection& r = st.data.refl[static_cast<size_t>(i)];
    const BareValue& v = values[static_cast<size_t>(i)];
    const float dely = r.yobs, sd = r.sigma_w;
    r.yobs = v.y * dely;
    r.sigma_w = r.sigma_obs = v.y * sd;
    r.ycalc = v.y;
    r.calc_a = v.a;
    r.calc_b = v.b;
    r.ycalc_noanom = v.y0;
    r.noanom_a = v.a0;
    r.noanom_b = v.b0;
    r.scale_k = 1.0f;
    r.extinction_y = 1.0f;
    table_row(st, i,
              fio::fmt("(3I4,F12.4,F9.4,F12.4,F9.5,I3)", {static_cast<int>(r.h), static_cast<int>(r.k),
                                                          static_cast<int>(r.l), r.yobs, r.sigma_w, v.y, dely,
                                                          static_cast<int>(r.iwavl)}));
  }
  // The unperturbed model, for the shift table at the end of the run.
  st.run.ATOME_INIT = st.params.ATOME;
  chk(st, "done HKL_DELY (piezo preparation)");
}

void hkl_print_dely(ZernaState& st) {
  chk(st, "Entering HKL_PRINT_DELY: compute updated delY");
  const int n = rows(st);
  lstf(st, {"for piezoelectric refinement of structure"});
  lstf(st, {" input h k l  delY  sig(delY)"});
  lstf(st, {"where delY = ( Yp - Ym ) / ( Yp + Ym ) + 1.  "});
  lstf(st, {"Yobs      was replaced by  Ycalc * delY "});
  lst(st, "Sig(Yobs) was replaced by  Ycalc * Sig(delY) ");
  lst(st, "");
  const char* derived = "Yobs was derived from delY values  Yobs = delY*Ycalc_initial";
  const char* update = "Here: update of Ycalc & delY_calc values ";
  const char* formula = "delY_calc = (Yobs - Ycalc_current)/Yobs + 1. ";
  for (const char* l : {"", derived, "", update, formula, ""}) lst(st, l);
  lst(st, std::string("   h   k   l     Yobs     ") + "   Ycalc     sigYo    delY    (Yo-Yc)/sig  N_lambda");
  if (n > 50) {
    for (const char* l : {"", derived, "", update, formula, ""}) chk(st, l);
    chk(st, std::string("   h   k   l     Yobs     ") + "    Ycalc     sigYo    delY   (Yo-Yc)/sig  N_lambda");
  }

  BareModel bm;
  bare_model(st, bm);
  const std::vector<BareValue> values = bare_values(st, bm, n);
  st.data.refl_as_read.clear();  // Yobs is now derived, no longer the file's
  double sum_diff = 0.0, sum_sigma = 0.0;
  for (int i = 0; i < n; ++i) {
    const Reflection& r = st.data.refl[static_cast<size_t>(i)];
    const float yo = r.yobs, sg = r.sigma_w;
    const float yc = values[static_cast<size_t>(i)].y;
    // Floors keep a zero observation or sigma from reaching the listing as
    // an infinity.
    const float dely = (yo - yc) / std::max(yo, 1.0e-4f) + 1.0f;
    const float dev = (yo - yc) / std::max(sg, 1.0e-6f);
    sum_diff += std::fabs(static_cast<double>(yo) - yc);
    sum_sigma += sg;
    table_row(st, i,
              fio::fmt("(3I4,2F12.4,F9.4,F9.5,F10.4,I3)", {static_cast<int>(r.h), static_cast<int>(r.k),
                                                            static_cast<int>(r.l), yo, yc, sg, dely, dev,
                                                            static_cast<int>(r.iwavl)}));
  }
  lstfmt(st, "(A,F10.4)",
         {"average|Yo-Yc|/average(sigma)=", static_cast<float>(sum_diff / std::max(sum_sigma, 1.0e-7))});
  chk(st, "done HKL_PRINT_DELY (piezo print)");
}

}  // namespace zerna
