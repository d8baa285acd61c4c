// Reflection lists: WRIT HKL (observed and calculated intensities with
// sigmas, free flags, weights and scales), WRIT MISS (reflections the
// symmetry allows in the observed range that the data lack) and WRIT DELY
// (relative change of the calculated intensities after a displacement).
#include <cmath>
#include <unordered_set>

#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "reflections/reflections.h"
#include "reflections/weighting.h"
#include "scattering/atomic_tables.h"
#include "scattering/structural.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

void write_hkl(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITE_HKL : ", rtrim(line)}));
  st.io.to_listing(fio::free_line({"Writing H K L I sigmaI  FreeFlag  ! sigmwI "}));
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  std::string name;
  const size_t p = upper(line).find("HKL");
  if (p != std::string::npos && p + 4 < line.size()) name = trim(line.substr(p + 4));
  if (!name.empty()) {
    if (cmdtext::last_slash(name) == std::string::npos) name = rtrim(st.filenames.DIR) + name;
  } else {
    name = next_par(st);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".par") == 0) name.resize(name.size() - 4);
    name += ".hkl";
  }
  ExportFile f(st, name);
  st.io.to_listing(fio::free_line({"Write Fourier hkl  File  ", name}));
  RunStatus& rs = st.runstatus;
  if (rs.LOOPMODE == 0 || rs.IRESO != rs.IRESO_OLD || rs.ISIGCUT != rs.ISIGCUT_OLD) prepdata(st);
  if (st.data.nobs == 0) errorw(st, 0, "WRIT HKL: no reflections to write", "check  RESO SINT limits ; HKLI FORMAT ... ");
  const int power = st.options.NREFMODE == 2 ? 2 : 1;
  f.line("! last refinement vs. F**" + std::to_string(power));
  if (cmdtext::upper(st.wsig.wsig_scheme).compare(0, 4, "SHEL") == 0)
    f.line("!  WSIG  SHELL" + f.F(st.wsig.shel_a, 8, 4, "WSIG a") + f.F(st.wsig.shel_b, 8, 4, "WSIG b"));
  f.line(std::string("!  h   k   l      ") + "I" + "obs         sigma   " + "free       " + "I" +
         "calc       sinT/L   sigmaw  " + "   P=(Io+IFc)/3    SCALE");
  if (rs.LOOPMODE < 2) {
    st.io.to_listing("");
    st.io.to_listing(fio::free_line({"computing Fcalc's  for  WRIT HKL "}));
    if (st.currentstatus.NTABREAD == 0) readtab(st);
    select_loof(st, true);
  }
  if (st.wsig.weights_set == 0) weight_set(st);
  Data& d = st.data;
  st.io.to_listing(fio::free_line({"number of reflections:", d.nobs}));
  // Decimals of the two intensity columns: the largest observed or
  // calculated intensity, with its sign, must fit the 13 columns.
  double ymax = 0.0;
  for (const Reflection& r : d.refl) {
    double a = std::max(std::fabs(r.yobs), std::fabs(r.ycalc));
    if (power == 1) a *= a;
    ymax = std::max(ymax, a);
  }
  int nd = 9;
  if (ymax > 0.0) nd = std::clamp(10 - static_cast<int>(std::log10(ymax)), 0, 9);
  // Sigma keeps F12.4 while it fits: raw counts need fewer decimals.
  double smax = 0.0;
  for (const Reflection& r : d.refl)
    smax = std::max(smax, power == 1 ? 2.0 * std::max(r.sigma_obs, r.yobs) * r.sigma_obs : std::fabs(r.sigma_obs));
  int sd = 4;
  if (smax >= 1.0) sd = std::clamp(9 - static_cast<int>(std::log10(smax)), 0, 4);
  double S1 = 0.0, S2 = 0.0;
  for (const Reflection& r : d.refl) {
    // A zero scale means the reflection was never put on the model's scale:
    // the list stops there with a warning rather than write values that
    // cannot be compared; the lines before it are valid.
    if (r.scale_k == 0.0f) {
      warning(st, UNIT_LISTING, "SCALE_Factor(HKL) = 0");
      return;
    }
    double y = r.yobs, yc = r.ycalc, s = r.sigma_obs, sw = r.sigma_w;
    if (power == 1) {
      const double g = 2.0 * std::max(s, y);
      s *= g;
      sw *= g;
      y *= y;
      yc *= yc;
    }
    const double P = (y + 2.0 * yc) / 3.0;
    const char flag = r.free == 0 ? '0' : r.free == 1 ? 'F' : 'O';
    // Indices of a large cell fill their four columns: they keep a blank ahead.
    f.line(fio::fmt_i_lead(static_cast<int>(r.h), 4) + fio::fmt_i_apart(static_cast<int>(r.k), 4) +
           fio::fmt_i_apart(static_cast<int>(r.l), 4) + " " + fio::fmt_f_apart(y, 13, nd) + " " + fio::fmt_f_apart(s, 12, sd) +
           "  " + flag + " ! " + " " + fio::fmt_f_apart(yc, 13, nd) + fio::fmt_f_apart(r.sint, 11, 4) + fio::fmt_f_apart(sw, 11, 4) + fio::fmt_f_apart(P, 13, 4) +
           fio::fmt_f_apart(r.scale_k, 13, 4));
    const double sp = std::max(s, 1e-4);
    S1 += ((y - yc) / sp) * ((y - yc) / sp);
    S2 += (y / sp) * (y / sp);
  }
  float wr_all = 0.0f, wr_obs = 0.0f;
  get_wrfactor(st, 0.0f, wr_all, wr_obs);
  st.io.to_listing(" WR2(F^" + std::to_string(power) + ")=" + fio::fmt_f(std::sqrt(S1 / std::max(S2, 1e-4)), 7, 4));
  st.io.to_listing(" WR2FAC=" + fio::fmt_f(wr_all, 7, 4));
  f.close();
  st.io.to_check(fio::free_line({"done Subroutine WRITE_HKL "}));
}

namespace {

// Miller indices packed into one key (|index| < 2^20).
inline long long pack(int h, int k, int l) {
  return (static_cast<long long>(h + (1 << 20)) << 42) | (static_cast<long long>(k + (1 << 20)) << 21) |
         static_cast<long long>(l + (1 << 20));
}

struct Op3 {
  int r[3][3];
};

// Rotation parts of the cards as integers, acting on indices: h' = h R.
std::vector<Op3> index_operators(const SymmModule& sy) {
  std::vector<Op3> ops;
  for (int n = 0; n < sy.NSYM && n < SymmModule::kMaxCards; ++n) {
    Op3 o{};
    // ROT_SYM[n][j][i] is the coefficient of coordinate j in component i: R[i][j].
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) o.r[i][j] = static_cast<int>(std::lround(sy.ROT_SYM[static_cast<size_t>(n)][j][i]));
    ops.push_back(o);
  }
  return ops;
}

// Generated row in the shape of the absence filter.
struct GenView {
  int h, k, l;
  float A, B;
  GenRefl g;
};

}  // namespace

// The generated rows the symmetry does not forbid (structure factor above
// the absence threshold, or no zero index).
std::vector<GenRefl> kept_generated(ZernaState& st) {
  std::vector<GenView> in;
  in.reserve(st.data.gen_refl.size());
  for (const GenRefl& g : st.data.gen_refl)
    in.push_back({g.gen_h, g.gen_k, g.gen_l, g.gen_a1 + g.gen_a2 + g.gen_a3, g.gen_b1 + g.gen_b2 + g.gen_b3, g});
  std::vector<GenView> out;
  int count = st.data.ngen;
  fcalc_noextin(st, in, count, out);
  std::vector<GenRefl> kept;
  kept.reserve(out.size());
  for (const GenView& v : out) kept.push_back(v.g);
  return kept;
}

// Generated reflections without any symmetry mate among the observed ones:
// each observed index is hashed once, each generated one looks up its images.
// The generated list holds one reflection of each Friedel pair, so either
// mate being measured covers it, with or without a centre of symmetry, as
// the completeness counts it (data that keep the mates apart store them as
// their unique set lays them out, which need not be the generated half).
std::vector<std::array<int, 4>> missing_reflections(const ZernaState& st, const std::vector<GenRefl>& kept,
                                                    std::vector<float>* sint) {
  const Data& d = st.data;
  std::unordered_set<long long> obs;
  obs.reserve(static_cast<size_t>(d.nobs) * 2 + 1);
  for (const Reflection& r : d.refl) obs.insert(pack(static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)));
  const std::vector<Op3> ops = index_operators(st.symmmodule);
  std::vector<std::array<int, 4>> out;
  if (sint) sint->clear();
  for (size_t i = 0; i < kept.size(); ++i) {
    const GenRefl& g = kept[i];
    const int h[3] = {g.gen_h, g.gen_k, g.gen_l};
    int t[3] = {h[0], h[1], h[2]};
    bool found = false;
    for (const Op3& o : ops) {
      for (int j = 0; j < 3; ++j) t[j] = h[0] * o.r[0][j] + h[1] * o.r[1][j] + h[2] * o.r[2][j];
      if (obs.count(pack(t[0], t[1], t[2])) || obs.count(pack(-t[0], -t[1], -t[2]))) {
        found = true;
        break;
      }
    }
    if (!found) {
      out.push_back({t[0], t[1], t[2], static_cast<int>(i)});
      if (sint) sint->push_back(g.gen_sint);
    }
  }
  return out;
}

void write_miss_hkl(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITE_MISS_HKL.f"}));
  st.io.to_check(fio::free_line({"not working yet"}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  const std::string path = rtrim(st.filenames.DIR) + "missing.hkl";
  ExportFile f(st, path);
  if (st.runstatus.LOOPMODE == 0) prepdata(st);
  Data& d = st.data;
  // Without observed reflections there is no range to look for gaps in.
  if (d.nobs == 0) errorw(st, 0, "WRIT MISS: no reflections to write", "check  RESO SINT limits ; HKLI FORMAT ... ");
  float smin = 0.0f, smax = 0.0f;
  for (size_t i = 0; i < d.refl.size(); ++i) {
    const float s = d.refl[i].sint;
    if (i == 0 || s < smin) smin = s;
    if (i == 0 || s > smax) smax = s;
  }
  hkl_determ_sym(st);
  int nb = 0, na = 0;
  hkl_sint_count(st, smin, smax, nb, na, 0);
  hklgen(st, smin, smax);
  for (GenRefl& g : d.gen_refl) g.gen_a1 = g.gen_b1 = g.gen_a2 = g.gen_b2 = g.gen_a3 = g.gen_b3 = 0.0f;
  if (st.options.NEUTRON != 0)
    loof_fcal_neutron(st, 0, d.gen_refl, d.ngen);
  else
    l_loof_fdef(st, 0);
  const std::vector<GenRefl> kept = kept_generated(st);
  std::vector<float> s;
  const auto miss = missing_reflections(st, kept, &s);
  for (size_t i = 0; i < miss.size(); ++i)
    f.line(f.I(miss[i][0], 5, "h") + f.I(miss[i][1], 5, "k") + f.I(miss[i][2], 5, "l") + f.F(s[i], 9, 3, "sinT/L"));
  st.io.to_listing("");
  st.io.to_listing(fio::free_line({"number of calc reflections:" + fio::fmt_i(d.ngen, 21)}));
  st.io.to_listing(fio::free_line({"number of calc reflections no_extinctions:" + fio::fmt_i(static_cast<long long>(kept.size()), 6)}));
  st.io.to_listing(fio::free_line({"number of obs  reflections:" + fio::fmt_i(d.nobs, 21)}));
  st.io.to_listing(fio::free_line({"number of missing reflections:" + fio::fmt_i(static_cast<long long>(miss.size()), 18)}));
  st.io.to_listing(fio::free_line({"at sinTheta/lambda=" + fio::fmt_f(smin, 7, 3) + " to" + fio::fmt_f(smax, 7, 3) + " (A^-1)"}));
  st.io.to_listing("");
  st.io.to_listing(fio::free_line({"writing file: ", path}));
  st.io.to_check(fio::free_line({"done   Subroutine WRITE_MISS_HKL"}));
  f.close();
}

namespace {

std::vector<double> generated_intensities(const ZernaState& st, float m) {
  std::vector<double> y;
  y.reserve(st.data.gen_refl.size());
  for (const GenRefl& g : st.data.gen_refl) {
    const double A = m * (g.gen_a1 + g.gen_a2 + g.gen_a3), B = m * (g.gen_b1 + g.gen_b2 + g.gen_b3);
    y.push_back(A * A + B * B);
  }
  return y;
}

}  // namespace

void write_dely(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITE_DELY"}));
  for (const char* l : {"Example of expected successive commands", " to get DELY data:", " FILE  PARA   mol_00.par ",
                        " FILE   DATA   data.hkl ", " WRIT  RFAC", " MOVE ATOM NR  X  shiftX", "  WRIT  DELY "})
    st.io.to_listing(fio::free_line({l}));
  st.io.to_listing("");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  Data& d = st.data;
  // Only the list of an earlier WRIT FCAL (FDEF builds the same one) is the
  // initial state; one that a CIF or missing-reflection export left behind
  // is not.
  const bool generated = d.gen_by_fcal && d.ngen > 0;
  if (st.runstatus.NDATAFILE == 0 && !generated) errkwd(st, "DATA");
  st.io.to_listing(fio::free_line({"H K L  1+DelY/Y   sigma  Yobs_init  Yobs_moved"}));
  int nlines = 0;
  if (!generated) {
    if (st.runstatus.LOOPMODE == 0) prepdata(st);
    if (d.nobs == 0) errorw(st, 0, "WRIT DELY: no reflections to write", "check  RESO SINT limits ; HKLI FORMAT ... ");
    std::vector<double> y0;
    y0.reserve(d.refl.size());
    for (const Reflection& r : d.refl) y0.push_back(r.ycalc);
    auto out = openfourfil(st, "", "DELY.hkl", "", false);
    ExportFile& f = *out;
    st.io.to_check(fio::free_line({"Write DELY hkl  File  ", f.path()}));
    f.line(fio::free_line({"!  H    K    L        DelY      sigma ", "        Yobs_init    Yobs_moved"}));
    if (st.currentstatus.NTABREAD == 0) readtab(st);
    select_loof(st, true);
    const bool against_f = st.options.NREFMODE != 2;
    for (size_t i = 0; i < d.refl.size() && i < y0.size(); ++i) {
      const Reflection& r = d.refl[i];
      double a = y0[i], b = r.ycalc;
      if (against_f) {
        a *= a;
        b *= b;
      }
      // Intensities of a large cell fill F15.5: they keep a blank ahead.
      f.line(fio::fmt_i_lead(static_cast<int>(r.h), 5) + fio::fmt_i_apart(static_cast<int>(r.k), 5) +
             fio::fmt_i_apart(static_cast<int>(r.l), 5) + fio::fmt_f_apart(1.0 + (b - a) / std::max(a, 1e-6), 15, 5) +
             fio::fmt_f_apart(1.0 / std::sqrt(b + 1.0), 9, 5) + fio::fmt_i_apart(0, 2) + fio::fmt_f_apart(a, 15, 5) +
             fio::fmt_f_apart(b, 15, 5));
      ++nlines;
    }
    f.close();
  } else {
    const float m = cell_multiplicity(st);
    const std::vector<double> y0 = generated_intensities(st, m);
    writefcal(st, "FCAL", "WRIT FCAL DYNA");
    auto out = openfourfil(st, "", "DELY.hkl", "", false);
    ExportFile& f = *out;
    st.io.to_check(fio::free_line({"Write DELY hkl  File  ", f.path()}));
    f.line(fio::free_line({"!  H    K    L      DelY        sigma ", "      Yobs_init  Yobs_moved"}));
    const std::vector<double> y1 = generated_intensities(st, m);
    if (y1.size() != y0.size())
      warning(st, UNIT_LISTING, "", "the generated reflections changed since the last WRIT FCAL",
              "only the common first ones are compared");
    for (size_t i = 0; i < y0.size() && i < y1.size(); ++i) {
      const GenRefl& g = d.gen_refl[i];
      f.line(fio::fmt_i_lead(g.gen_h, 5) + fio::fmt_i_apart(g.gen_k, 5) + fio::fmt_i_apart(g.gen_l, 5) +
             fio::fmt_f_apart(1.0 + (y1[i] - y0[i]) / std::max(y0[i], 1e-6), 15, 5) +
             fio::fmt_f_apart(1.0 / std::sqrt(y1[i] + 1.0), 8, 5) + fio::fmt_i_apart(0, 2) +
             fio::fmt_f_apart(y0[i], 15, 5) + fio::fmt_f_apart(y1[i], 15, 5));
      ++nlines;
    }
    f.close();
  }
  st.io.to_listing(fio::free_line({nlines, " reflections were written"}));
  st.io.to_check(fio::free_line({"done Subroutine WRITE_DELY"}));
}

}  // namespace zerna
