// WRIT FLAC: Friedel pairs of an unmerged-Friedel reflection file, their
// internal and external agreement, and the weighted R factor of the pairs as
// a function of the Flack parameter x of the twin model.
#include <cmath>

#include "core/errors.h"
#include "commands/services.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"
#include "sfloops/sfloops.h"

namespace zerna {

using namespace refl;

// Judges from the loaded reflections whether Friedel mates favour one hand of the structure.
// rfactorw_flack drives the work: it brings the data up to date, picks an index that occurs with
// both signs, sorts reflections by its magnitude and matches mates inside each group through the
// symmetry rotations. The matched values go to rfacfried as flat arrays, n first mates followed by
// their n partners in the same order, once for each trial x. anomalous_signal_absent is asked
// after the scan, and its answer can replace the reported minimum by a warning.
float rfacfried(int n, const float* fo, const float* fc, const float* sg, const float* ph, float x) {
  if (n <= 0) return 0.0f;
  double num = 0.0, den = 0.0;
  // The two fractions sum to 1, so x = 0 leaves the model as it is and x = 1 exchanges the mates'
  // calculated moduli.
  const float y = 1.0f - x;
  for (int p = 0; p < n; ++p) {
    const float fo1 = fo[p], fo2 = fo[n + p], sg1 = sg[p], sg2 = sg[n + p];
    const float A1 = fc[p] * std::cos(ph[p]), B1 = fc[p] * std::sin(ph[p]);
    const float A2 = fc[n + p] * std::cos(ph[n + p]), B2 = fc[n + p] * std::sin(ph[n + p]);
    // The partner enters as its complex conjugate, hence the plus between the real parts and the
    // minus between the imaginary ones. Without f'' the conjugate equals the reflection's own
    // value and the result would not depend on x.
    const float fp = std::sqrt((y * A1 + x * A2) * (y * A1 + x * A2) + (y * B1 - x * B2) * (y * B1 - x * B2));
    const float fm = std::sqrt((y * A2 + x * A1) * (y * A2 + x * A1) + (y * B2 - x * B1) * (y * B2 - x * B1));
    // Sigmas are blended in the same proportions as the structure factors, so the weights change
    // with x too. With sg1 = 2, sg2 = 4 and x = 0.5, dp is 3 and the first mate's divisor is 3*2 =
    // 6; at x = 0 it is the plain square, 4.
    const float dp = y * sg1 + x * sg2, dm = y * sg2 + x * sg1;
    num += static_cast<double>(fp - fo1) * (fp - fo1) / (static_cast<double>(dp) * sg1) +
           static_cast<double>(fm - fo2) * (fm - fo2) / (static_cast<double>(dm) * sg2);
    den += static_cast<double>(fo1) * fo1 / (static_cast<double>(dp) * sg1) +
           static_cast<double>(fo2) * fo2 / (static_cast<double>(dm) * sg2);
  }
  // The floor keeps the quotient finite when the observed values are all zero.
  return static_cast<float>(std::sqrt(num / std::max(den, 0.001)));
}

// Both pointers may be null and are written only when the result is true. The tests run in a fixed
// order and the first that applies supplies the reason, so a neutron run on a centrosymmetric
// crystal reports neutron data.
bool anomalous_signal_absent(const ZernaState& st, std::string* why, std::string* key) {
  // Nuclear scattering lengths are real: |F(h)| = |F(-h)|.
  if (st.options.NEUTRON != 0) {
    if (why) *why = " neutron data (real scattering lengths, no f'': no difference between Friedel mates)";
    if (key) *key = "neutron";
    return true;
  }
  // With every f'' of the table 0 the mates' moduli are equal.
  const ScaFacts& sf = st.scafacts;
  if (st.currentstatus.NTABREAD != 0 && sf.ntab > 0) {
    // The table holds two floats per atom type and wavelength with f'' in the second, so the loop
    // below visits odd positions: 3 types at 1 wavelength give n = 6 and positions 1, 3 and 5. The
    // clamp stops a negative wavelength count from wrapping to a huge size.
    const size_t n = static_cast<size_t>(std::max(sf.nlam_tab, 0)) * static_cast<size_t>(sf.ntab) * 2;
    // A table with no wavelengths, or shorter than its counts require, is treated as having no
    // f''; this also keeps the loop from reading past its end.
    bool none = sf.nlam_tab <= 0 || sf.fdifanom.size() < n;
    if (!none) {
      none = true;
      for (size_t i = 1; i < n; i += 2) none = none && sf.fdifanom[i] == 0.0f;
    }
    if (none) {
      if (why) *why = " every f'' of the atom types is 0 (no anomalous scattering)";
      if (key) *key = "no f''";
      return true;
    }
  }
  const SymmModule& sy = st.symmmodule;
  if (sy.CENTRO != 0 || sy.ISCENTRO != 0) {
    if (why) *why = " the crystal is centrosymmetric (no anomalous difference between Friedel mates)";
    if (key) *key = "centrosymmetric";
    return true;
  }
  // False means only that none of these three conditions holds, not that the signal is large
  // enough to measure.
  return false;
}

void rfactorw_flack(ZernaState& st) {
  chk(st, "start  rfactorw_flack ");
  lstf(st, {"Compute Rfactor as a function of Flack parameter "});
  lstf(st, {"Equivalent reflections are supposed to be merged"});
  lstf(st, {"Friedel pairs are supposed to be  NOT merged"});
  const char* c = yletter(st);
  const SymmModule& sy = st.symmmodule;
  std::vector<IMat3> rot;
  for (int n = 0; n < sy.NSYM; ++n) {
    const IMat3 R = index_rotation(sy, n, true);
    // Stored in operation order, because rot[n] is later used together with TRAN_SYM[n].
    rot.push_back(R);
    // Shown as they act on indices, row by row.
    lst(st, fio::fmt("(A,I2,8X,3I3,4X,3I3,4X,3I3)", {"rotation matrix #", n + 1, R[0][0], R[0][1], R[0][2], R[1][0],
                                                       R[1][1], R[1][2], R[2][0], R[2][1], R[2][2]}));
  }
  RunStatus& rs = st.runstatus;
  if (rs.IREFI == 0 || rs.NDATAFILE != st.data.data_used) prepdata(st);
  if (rs.IRESO != rs.IRESO_OLD) prepdata(st);
  if (rs.ISIGCUT != rs.ISIGCUT_OLD) prepdata(st);
  if (rs.LOOPMODE < 3) {
    call_service(st, "select_loof", ServiceArgs{"", "", 1});
    rfactorw(st, 1);
  }
  lst(st, "");
  lst(st, "***********Flack parameter: Friedel pairs analysis*********");
  lst(st, "");

  const Data& d = st.data;
  // Index that separates the mates: k, then l, then h.
  const int order[3] = {1, 2, 0};
  const char* names[3] = {"H", "K", "L"};
  int chosen = -1, vmax = 0;
  for (int q : order) {
    float lo = 3.4028235e38f, hi = -3.4028235e38f;
    for (const Reflection& r : d.refl) {
      const float v = q == 0 ? r.h : q == 1 ? r.k : r.l;
      lo = std::min(lo, std::trunc(v));
      hi = std::max(hi, std::trunc(v));
    }
    // The product is negative only if the index takes both signs: -7 to 9 qualifies, 0 to 12 gives
    // 0 and does not. The nobs test is needed because the starting values of lo and hi would
    // themselves pass with no reflections.
    if (d.nobs > 0 && lo * hi < 0.0f) {
      chosen = q;
      lstf(st, {std::string("HKL reflections, ") + names[q] + " index min & max:", lo, hi});
      // The largest magnitude reached on both sides of zero; a range of -7 to 9 gives 7.
      vmax = static_cast<int>(std::min(std::fabs(lo), hi));
      break;
    }
  }
  if (chosen < 0) {
    lstf(st, {"No unmerged Friedel pairs found in HKL file"});
    return;
  }

  // Pairs, grown as they are found.
  std::vector<float> fo1, fo2, fc1, fc2, sg1, sg2, ph1, ph2;
  // Sums over pairs: A and Bs take absolute observed and calculated differences, C the mean misfit
  // to the model, D and E the sigma-weighted squares of those differences and misfits. W, Ysum and
  // Ssum are the matching norms, halved so that a pair counts once rather than twice.
  float A = 0, Bs = 0, C = 0, D = 0, E = 0, W = 0, Ysum = 0, Ssum = 0;
  const float two_pi = 6.2831853f;
  struct Sub {
    std::array<int, 3> h;
    float y, yc, sw, ph;
    int iwavl;
  };
  // Grouping by magnitude limits the quadratic pair search to reflections that share it. The extra
  // slot is for index 0.
  std::vector<std::vector<Sub>> by_value(static_cast<size_t>(vmax + 1));
  // Pairs each subset member joined: more than one only when equivalents
  // were not merged.
  std::vector<int> joined;
  int nmulti = 0;
  for (const Reflection& r : d.refl) {
    const float v = std::fabs(chosen == 0 ? r.h : chosen == 1 ? r.k : r.l);
    // Magnitudes beyond vmax have no slot, and a fractional index would be truncated into the
    // wrong group.
    if (v > static_cast<float>(vmax) || v != std::trunc(v)) continue;
    by_value[static_cast<size_t>(v)].push_back({{static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)},
                                                 r.yobs, r.ycalc, r.sigma_w, noanom_phase(r), r.iwavl});
  }
  for (int v = 0; v <= vmax; ++v) {
    const std::vector<Sub>& sub = by_value[static_cast<size_t>(v)];
    chkf(st, {"list of Friedel pairs H1 H1 Obs1&2 Calc1&2 "});
    // Counts refer to positions in the current group, so they restart with each one.
    joined.assign(sub.size(), 0);
    for (size_t i = 0; i < sub.size(); ++i)
      for (size_t j = i + 1; j < sub.size(); ++j) {
        // The same reflection at another wavelength is no mate: a centric
        // one would pair with itself, and f'' differs between the two.
        if (sub[j].iwavl != sub[i].iwavl) continue;
        for (int n = 0; n < sy.NSYM; ++n) {
          const auto hp = apply(rot[static_cast<size_t>(n)], sub[j].h[0], sub[j].h[1], sub[j].h[2]);
          // Mates are found when the rotated indices of the second cancel those of the first, as
          // (1,2,3) and (-1,-2,-3) do.
          if (sub[i].h[0] + hp[0] != 0 || sub[i].h[1] + hp[1] != 0 || sub[i].h[2] + hp[2] != 0) continue;
          chk(st, fio::fmt("(3I4,1X,A,4F9.3)", {hp[0], hp[1], hp[2], " Obs12 Cal12", sub[i].y, sub[j].y, sub[i].yc, sub[j].yc}));
          // Sigmas serve as divisors here and in rfacfried, so zero or negative ones are raised to
          // a small positive value.
          const float s1 = std::max(sub[i].sw, 0.00001f), s2 = std::max(sub[j].sw, 0.00001f);
          const auto& tr = sy.TRAN_SYM[static_cast<size_t>(n)];
          // The operation's translation shifts the phase by this many cycles. Whole cycles are
          // dropped before the conversion to radians: t = 2.25 adds a quarter turn, about 1.571.
          const float t = tr[0] * static_cast<float>(hp[0]) + tr[1] * static_cast<float>(hp[1]) +
                          tr[2] * static_cast<float>(hp[2]);
          fo1.push_back(sub[i].y);
          fo2.push_back(sub[j].y);
          fc1.push_back(sub[i].yc);
          fc2.push_back(sub[j].yc);
          sg1.push_back(s1);
          sg2.push_back(s2);
          ph1.push_back(sub[i].ph);
          ph2.push_back(sub[j].ph + two_pi * (t - std::trunc(t)));
          const float dd = sub[i].y - sub[j].y, e1 = sub[i].y - sub[i].yc, e2 = sub[j].y - sub[j].yc;
          A += std::fabs(dd);
          Bs += std::fabs(sub[i].yc - sub[j].yc);
          C += 0.5f * (std::fabs(e2) + std::fabs(e1));
          D += dd * dd / s1 / s2;
          E += 0.5f * (e1 * e1 / (s1 * s1) + e2 * e2 / (s2 * s2));
          W += 0.5f * ((sub[j].y / s2) * (sub[j].y / s2) + (sub[i].y / s1) * (sub[i].y / s1));
          Ysum += 0.5f * (sub[j].y + sub[i].y);
          Ssum += 0.5f * (s1 + s2);
          ++joined[i];
          ++joined[j];
          // One matching operation is enough. Several can match when a rotation leaves the indices
          // unchanged, and the pair would then be added repeatedly.
          break;
        }
      }
    for (int n : joined) nmulti += n > 1 ? 1 : 0;
  }
  const int npairs = static_cast<int>(fo1.size());
  const std::string X(c);
  lst(st, fio::fmt("(A,I7,A,I7,A,I7,A)", {"Number of Friedel pairs :", npairs, "*2 =", 2 * npairs, " /", d.nobs, " reflections "}));
  if (nmulti > 0)
    warning(st, UNIT_LISTING, "",
            " " + std::to_string(nmulti) + " reflection(s) enter more than one Friedel pair: equivalent reflections are "
            "not merged",
            " merge the equivalents first (WRIT MERG), the Friedel mates kept apart");
  // Leaving here also avoids dividing by Ysum and W, which are still 0.
  if (npairs == 0) {
    // No accepted pair: there is nothing to compare or scan.
    lst(st, "No Friedel pairs found: no Flack parameter scan");
    chk(st, "done  rfactorw_Flack ");
    return;
  }
  lst(st, "R-factor computed on  : " + X);
  lst(st, fio::fmt("(A,F12.6)", {"internal  R (" + X + ") factor Obs1,Obs2 between Friedel pairs:", A / Ysum}));
  lst(st, fio::fmt("(A,F12.6)", {"external  R (" + X + ") factor Obs,Cal   on      Friedel pairs:", C / Ysum}));
  lst(st, fio::fmt("(A,F12.6)", {"internal  R (" + X + ") factor Cal1,Cal2 between Friedel pairs:", Bs / Ysum}));
  lst(st, "");
  lst(st, fio::fmt("(A,F12.6)", {"internal wR2(" + X + ") factor Obs1,Obs2 between Friedel pairs:", std::sqrt(D / W)}));
  lst(st, fio::fmt("(A,F12.6)", {"external wR2(" + X + ") factor Obs,Cal   on      Friedel pairs:", std::sqrt(E / W)}));

  // First mates, then second mates, in equal order in all four arrays: rfacfried finds the partner
  // of p at npairs + p.
  std::vector<float> fo(fo1), fc(fc1), sg(sg1), ph(ph1);
  fo.insert(fo.end(), fo2.begin(), fo2.end());
  fc.insert(fc.end(), fc2.begin(), fc2.end());
  sg.insert(sg.end(), sg2.begin(), sg2.end());
  ph.insert(ph.end(), ph2.begin(), ph2.end());
  std::array<float, 21> wr{};
  for (int k = 0; k <= 20; ++k)
    wr[static_cast<size_t>(k)] = rfacfried(npairs, fo.data(), fc.data(), sg.data(), ph.data(), 0.05f * static_cast<float>(k));
  float wmin = wr[20], wmax = wr[20];
  int kmin = 20;
  // Going down from X = 1 with a strict comparison, a tie keeps the larger X: equal minima at 0.40
  // and 0.45 report 0.45.
  for (int k = 20; k >= 0; --k) {
    if (wr[static_cast<size_t>(k)] < wmin) {
      wmin = wr[static_cast<size_t>(k)];
      kmin = k;
    }
    wmax = std::max(wmax, wr[static_cast<size_t>(k)]);
  }
  // The floor prevents a division by zero when the curve is flat.
  const float scale = 1.0f / std::max(wmax - wmin, 0.000001f);
  lst(st, "");
  lst(st, "Fcalc(X) =  Fcalc(H)*(1-X) + Fcalc(-H)*X     where Fcalc = |Fc|*exp(i*Phi_anom)");
  lst(st, "wR2" + X + "(Obs,Cal) factor as a function of X");
  lst(st, "");
  lst(st, "    X      wR2_Friedel(" + X + ")");
  for (int k = 0; k <= 20; ++k) {
    std::string field(41, ' ');
    // Maps the curve to columns 1 to 41, the minimum at the left edge and the maximum at the
    // right; a value halfway between lands in column 21. The clamp below absorbs rounding at the
    // ends.
    int pos = 1 + static_cast<int>(scale * (wr[static_cast<size_t>(k)] - wmin) * 40.0f);
    pos = std::min(std::max(pos, 1), 41);
    field[static_cast<size_t>(pos - 1)] = '*';
    lst(st, fio::fmt("(F8.2,F12.6,5X,A)", {0.05f * static_cast<float>(k), wr[static_cast<size_t>(k)], field}));
  }
  lst(st, "");
  // A flat scan has no minimum: its place would be rounding noise. Flat is
  // within one unit of the last printed digit, or above 1 of the seventh
  // significant digit, all a float holds.
  std::string why;
  // The physical reasons come first, and flatness is tested only if none applies. The tolerance
  // grows with the curve: 0.000001 for a wmax of 0.05, 0.000003 for a wmax of 3.
  if (!anomalous_signal_absent(st, &why) && wmax - wmin < 0.000001f * std::max(1.0f, wmax))
    why = " wR2_Friedel(" + X + ") is the same for every X to the printed precision";
  if (why.empty())
    lst(st, fio::fmt("(A,F5.2,F12.6)", {"minimum wR2_Friedel(" + X + ") for X=", 0.05f * static_cast<float>(kmin), wmin}));
  else
    for (int unit : {UNIT_LISTING, UNIT_CONSOLE})
      warning(st, unit, "", " WRIT FLAC: the absolute structure cannot be determined from these data:" + why,
              " no minimum of wR2_Friedel(" + X + ") reported");
  // Both sums run over the same pairs, so the pair count cancels and their ratio is already that
  // of the averages.
  lst(st, fio::fmt("(A,F10.6)", {"average |" + X + "obs(H)-" + X + "obs(-H)| / average_sigma" + X + "=", A / std::max(Ssum, 0.001f)}));
  chk(st, "done  rfactorw_Flack ");
}

}  // namespace zerna
