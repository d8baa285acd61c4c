// FCF files (WRIT FCF, FCF3, FCF4, FCF6, FCFW, FCFW3): observed and
// calculated structure factors as CIF-style reflection lists in the LIST 3,
// 4 and 6 layouts, for validation programs and the properties program; the
// weighted form carries the weighting-scheme uncertainties.
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "exports/symmetry_cards.h"
#include "reflections/weighting.h"
#include "state/zerna_state.h"
#include "sfloops/sfloops.h"

namespace zerna {

using namespace exportx;

namespace {

constexpr double kDeg = 180.0 / 3.14159265358979323846;

struct FcfHeader {
  double fc_max = 0.0;   // largest calculated amplitude of the list
  double d_min = 0.0;    // smallest d-spacing
};

// The maximum is taken over the amplitudes the list holds, on their scale
// (each reflection's own scale, the cell multiplicity), so that a reader
// comparing it with the list finds it there: over the first scale factor
// alone the square root of an intensity stayed a factor sqrt(k) too large.
FcfHeader header_values(ZernaState& st) {
  const double m = cell_multiplicity(st);
  const bool against_f = st.options.NREFMODE != 2;
  FcfHeader h;
  double smax = 0.0;
  for (const Reflection& r : st.data.refl) {
    smax = std::max(smax, static_cast<double>(r.sint));
    const double k = r.scale_k != 0.0f ? r.scale_k : 1.0f;
    const double fo = r.yobs / k, fc = r.ycalc / k, ws = r.sigma_w / k;
    if (ws != 0.0 && std::fabs(fo - fc) / ws > st.options.DELFCUT) continue;
    const double v = against_f ? m * fc : m * std::sqrt(std::max(0.0, fc));
    h.fc_max = std::max(h.fc_max, v);
  }
  h.d_min = 0.5 / std::max(smax, 0.001);
  return h;
}

// The part of the FCF header after the leading comment lines: data block,
// list code, maxima, symmetry, cell and the loop header.
void fcf_body_header(ZernaState& st, ExportFile& f, int list, const std::string& title) {
  const FcfHeader h = header_values(st);
  f.line("data_mol");
  f.line("_shelx_title '" + title + "'");
  f.line("_shelx_refln_list_code " + f.I(list, 8, "list code"));
  f.line("_shelx_F_calc_maximum" + f.F(h.fc_max, 12, 2, "F_calc_maximum"));
  f.line("_exptl_crystal_F_000" + f.F(f000_of_radiation(st), 13, 2, "F_000"));
  f.line("_reflns_d_resolution_high" + f.F(h.d_min, 8, 4, "d_resolution_high"));
  f.line("");
  f.line("loop_");
  f.line(" _symmetry_equiv_pos_as_xyz");
  writesym(st.symmmodule, f, "'");
  const auto& c = st.cellmodule.CELLPAR;
  f.line("");
  f.line("_cell_length_a" + f.F(c[0], 11, 4, "cell a"));
  f.line("_cell_length_b" + f.F(c[1], 11, 4, "cell b"));
  f.line("_cell_length_c" + f.F(c[2], 11, 4, "cell c"));
  f.line("_cell_angle_alpha" + f.F(c[3], 8, 3, "alpha"));
  f.line("_cell_angle_beta" + f.F(c[4], 9, 3, "beta"));
  f.line("_cell_angle_gamma" + f.F(c[5], 8, 3, "gamma"));
  f.line("");
  f.line("");
  f.line("_shelx_F_squared_multiplier     1.000");
  f.line("");
  if (list == 3) {
    f.lines({"loop_", " _refln_index_h", " _refln_index_k", " _refln_index_l", " _refln_F_meas", " _refln_F_sigma",
             " _refln_A_calc", " _refln_B_calc"});
  } else if (list == 4) {
    f.lines({"loop_ ", " _refln_index_h ", " _refln_index_k ", " _refln_index_l ", " _refln_F_squared_calc ",
             " _refln_F_squared_meas ", " _refln_F_squared_sigma", " _refln_observed_status", ""});
  } else {
    f.lines({"loop_", " _refln_index_h", " _refln_index_k", " _refln_index_l", " _refln_F_squared_meas",
             " _refln_F_squared_sigma", " _refln_F_calc", " _refln_phase_calc"});
  }
}

// I4 each; an index that fills its four columns (-100, 1000) gets a blank
// ahead, so that a CIF reader sees three values and not "0-115".
std::string hkl4(const Reflection& r) {
  return fio::fmt_i_apart(static_cast<int>(r.h), 4) + fio::fmt_i_apart(static_cast<int>(r.k), 4) +
         fio::fmt_i_apart(static_cast<int>(r.l), 4);
}

void put_line(ExportFile& f, const std::string& s) { f.line(rtrim(s) + " "); }

// _refln_observed_status: f marks a reflection of the free-R set, so that a
// reader can tell it from the working ones.
const char* observed_status(const Reflection& r) { return r.free == 1 ? "f" : "o"; }

// As in the FOUR and FCAL files, a reader can tell the nuclear density (fm)
// from the electron density; a CIF comment, which every CIF reader passes
// over.
void neutron_comment(const ZernaState& st, ExportFile& f) {
  if (st.options.NEUTRON != 0) f.line("# Fo and Fc from neutron diffraction (scattering lengths in fm)");
}

// LIST 3 values from Fo', Fc' and a sigma' already divided by the scale.
void list3_line(ExportFile& f, const Reflection& r, bool against_f, double m, double fo, double fc, double sg) {
  double Fo, sig, Fc;
  if (against_f) {
    Fo = m * fo;
    sig = m * sg;
    Fc = m * fc;
  } else {
    fo = std::max(fo, 0.0);
    fc = std::max(fc, 0.0);
    Fo = m * std::sqrt(fo);
    Fc = m * std::sqrt(fc);
    sig = 0.5 * m * sg / std::sqrt(std::max(fo, 0.001));
  }
  const double phi = noanom_phase(r);
  // Amplitudes of a million fill F12.4: they keep a blank ahead.
  put_line(f, hkl4(r) + fio::fmt_f_apart(Fo, 12, 4) + fio::fmt_f_apart(sig, 12, 4) +
                  fio::fmt_f_apart(Fc * std::cos(phi), 12, 4) + fio::fmt_f_apart(Fc * std::sin(phi), 12, 4));
}

// Fo^2, its sigma and Fc of LIST 4 and 6.
void squared_values(bool against_f, double m, double fo, double fc, double sg, double& fo2, double& sig2,
                    double& fcamp) {
  if (against_f) {
    fo2 = (m * fo) * (m * fo);
    sig2 = 2.0 * m * m * std::max(sg, fo) * sg;
    fcamp = m * fc;
  } else {
    fo2 = m * m * fo;
    sig2 = m * m * sg;
    fcamp = std::sqrt(std::max(0.0, m * m * fc));
  }
}

// A value of a LIST 4 or 6 line, twelve columns: three decimals, or E once
// a value of the line reaches 1e7 (F12.3 would fill the field and run into
// the one before).
std::string list_value(ExportFile& f, bool small, double x, const char* field) {
  return small ? f.F(x, 12, 3, field) : f.E(x, 12, 4, 0, 1, field);
}

// sigma(Fo^2) under 0.001 is written 0.001: a 0 reads back as an infinite
// weight.
std::string list_sigma(ExportFile& f, bool small, double sig2) {
  return (sig2 > 0.0 && sig2 < 0.001) ? std::string("       0.001") : list_value(f, small, sig2, "F_squared_sigma");
}

// Fc^2, Fo^2 and sigma(Fo^2) of a LIST 4 line.
struct List4Fields {
  std::string fc2, fo2, sig2;
};

List4Fields list4_fields(ExportFile& f, double fc2, double fo2, double sig2) {
  const bool small = std::max({fc2, fo2, sig2}) < 1e7;
  List4Fields out;
  out.fc2 = list_value(f, small, fc2, "F_squared_calc");
  out.fo2 = list_value(f, small, fo2, "F_squared_meas");
  out.sig2 = list_sigma(f, small, sig2);
  return out;
}

}  // namespace

void writefcf(ZernaState& st, int list, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITEFCF : ", rtrim(line)}));
  const std::string kw = "fcf" + std::to_string(list);
  st.io.to_listing(fio::free_line({"Writing Calculated Structure Factors fcf format"}));
  st.io.to_listing(fio::free_line({"PHASE is calculated WITHOUT anomalous scattering"}));
  st.io.to_listing(fio::free_line({"Fcalc is calculated WITH    anomalous scattering"}));
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const std::string u = upper(line);
  std::string rest;
  const size_t p = u.find("FCF");
  if (p != std::string::npos) {
    size_t e = u.find(' ', p);
    rest = e == std::string::npos ? std::string() : line.substr(e + 1);
  }
  const size_t q = u.find("HKL");
  if (q != std::string::npos) rest = q + 4 < line.size() ? line.substr(q + 4) : std::string();
  auto out = openfourfil(st, rest, kw, "", false);
  ExportFile& f = *out;
  st.io.to_listing(fio::free_line({"Write Fourier hkl  File  ", f.path()}));
  current_structure_factors(st, "WRIT FCF");
  st.io.to_check(fio::free_line({"Value of F000= ", st.chem.F000}));

  f.line("#");
  f.line("# fcf, LIST" + fio::fmt_i(list, 2) + " option, ");
  f.line("# written by ZERNA.11");
  neutron_comment(st, f);
  f.line("#");
  fcf_body_header(st, f, list, " written by Zerna.11");

  const double m = cell_multiplicity(st);
  const bool against_f = st.options.NREFMODE != 2;
  for (const Reflection& r : st.data.refl) {
    const double k = r.scale_k != 0.0f ? r.scale_k : 1.0f;
    const double fo = r.yobs / k, fc = r.ycalc / k, sg = r.sigma_obs / k, ws = r.sigma_w / k;
    if (ws != 0.0 && std::fabs(fo - fc) / ws > st.options.DELFCUT) continue;
    if (list == 3) {
      list3_line(f, r, against_f, m, fo, fc, sg);
      continue;
    }
    double fo2, sig2, fcamp;
    squared_values(against_f, m, fo, fc, sg, fo2, sig2, fcamp);
    if (sig2 < 0.01 && sig2 < fo2 * 0.001001)
      warning(st, UNIT_LISTING, "small sig(Iobs) ", fio::fmt_f(sg, 12, 3) + " < 0.01",
              "reflection " + fio::fmt("(3I4)", {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)}));
    if (list == 4) {
      const List4Fields v = list4_fields(f, fcamp * fcamp, fo2, sig2);
      put_line(f, hkl4(r) + v.fc2 + v.fo2 + v.sig2 + " " + observed_status(r));
    } else {
      const bool small = std::max(fo2, sig2) < 1e7;
      const float phr = noanom_phase(r);
      double ph = phr * kDeg;
      if (phr < 0.0f) ph += 360.0;
      put_line(f, hkl4(r) + list_value(f, small, fo2, "F_squared_meas") + list_sigma(f, small, sig2) +
                      f.F(fcamp, 12, 3, "F_calc") + f.F(ph, 6, 1, "phase_calc"));
    }
  }
  f.close();
  st.io.to_check(fio::free_line({"done Subroutine WRITEFCF"}));
}

namespace {

// A coefficient of a weighting formula: F9.5 (SHEL) or F9.4, with more
// decimals for a small value so that it keeps three significant digits
// (1e-5 printed as 0.), leading blanks and trailing zeros removed.
std::string coefficient(float v, int decimals) {
  const double m = std::fabs(v);
  if (m > 0.0 && m < 1.0) decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(m))), decimals, 12);
  std::string s = fio::fmt_f(v, decimals + 9, decimals);
  s = cmdtext::trim(s);
  zlib::remove_zero_right(s);
  return cmdtext::trim(s);
}

bool unit_weights(const WsigCoefficients& w, const std::string& scheme) {
  // All three coefficients 0: weight_set gives every reflection sigma_w = 1.
  return scheme == "UNIT" || (scheme != "SHEL" && scheme != "EBS2" && w.a == 0.0f && w.b == 0.0f && w.c == 0.0f);
}

bool sigma_weights(const WsigCoefficients& w, const std::string& scheme) {
  return scheme != "UNIT" && scheme != "SHEL" && scheme != "EBS2" && w.a == 1.0f && w.b == 0.0f && w.c == 0.0f;
}

}  // namespace

// Both describe the weights the written values carry: a GOF scheme has
// refitted its coefficients after every agreement pass, the sigma_w being
// those of the pass before.
std::string exportx::weight_scheme_word(const ZernaState& st) {
  const WsigCoefficients w = sigma_w_scheme(st);
  const std::string scheme = cmdtext::upper(cmdtext::pad(w.scheme, 4));
  if (unit_weights(w, scheme)) return "unit";
  if (sigma_weights(w, scheme)) return "sigma";
  return "calc ";
}

std::string exportx::weight_text(const ZernaState& st, bool fcfw) {
  const WsigCoefficients w = sigma_w_scheme(st);
  std::string scheme = cmdtext::upper(cmdtext::pad(w.scheme, 4));
  std::string t;
  if (unit_weights(w, scheme)) {
    t = fcfw ? "unit" : "";
  } else if (scheme == "SHEL") {
    t = "1/[\\s^2^(Fo^2^)+(" + coefficient(w.shel_a, 5) + "P)^2^+" + coefficient(w.shel_b, 5) +
        "P] where P=(Fo^2^+2Fc^2^)/3";
  } else if (scheme == "EBS2") {
    // sigma(F) = exp(B s^2), so that sigma(Fo^2) = 2 Fo exp(B s^2).
    t = "1/[2Fo*exp(" + coefficient(w.bdw, 4) + "*s^2^)]^2^ where s=sin\\q/\\l";
  } else if (sigma_weights(w, scheme)) {
    t = fcfw ? " 1/sigma^2" : "";
  } else {
    // sigma_w^2(Fo^2) = [a sigma^2(Fo^2) + b (Fo^2)^2] d^c, d the spacing.
    std::string v = coefficient(w.a, 4) + "*\\s^2^(Fo^2^)";
    if (w.b != 0.0f) v += "+" + coefficient(w.b, 4) + "*(Fo^2^)^2^";
    if (w.c == 0.0f)
      t = "1/[" + v + "]";
    else
      t = "1/{[" + v + "]*d^" + coefficient(w.c, 4) + "^} where d=\\l/(2sin\\q)";
  }
  return t;
}

void writefcfw(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITEFCFW : ", rtrim(line)}));
  st.io.to_listing(fio::free_line({"Writing Calculated Structure Factors fcf format"}));
  st.io.to_listing(fio::free_line({"PHASE is calculated WITHOUT anomalous scattering"}));
  st.io.to_listing(fio::free_line({"Fcalc is calculated WITH    anomalous scattering"}));
  st.io.to_listing(fio::free_line({"sig(obs) is replaced by sigmaw: ", "where  Weight(hkl)=1/sigmaw^2)"}));
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const std::string rest = cmdtext::nbwords(line) > 2 ? item(line, 3) : std::string();
  const int list = upper(line).find("FCFW3") != std::string::npos ? 3 : 4;
  auto out = openfourfil(st, rest, list == 3 ? "w3.fcf" : "w4.fcf", "", false);
  ExportFile& f = *out;
  st.io.to_listing(fio::free_line({"Write Fourier hkl  File  ", f.path()}));
  current_structure_factors(st, "WRIT FCFW");
  st.io.to_check(fio::free_line({"Value of F000= ", st.chem.F000}));
  // After the structure factors: the weights the lines carry are known then.
  std::string wt = weight_text(st, true);
  if (wt.size() > 90) wt.resize(90);

  const std::string version = cmdtext::pad(st.runfiles.VERSION, 15);
  f.line("#");
  f.line("# fcf, LIST" + fio::fmt_i(list, 2) + " option, ");
  f.line("# notice sigma(Iobs) is replaced by sigmaw(Iobs)");
  f.line("# where in the weighting scheme, Weight(hkl) = 1/sigmaw^2 )");
  f.line("# Weight(hkl) =  " + rtrim(wt));
  f.line("# Input diffraction data were   " + std::string(1, st.options.OBSLETTER) + "hkl");
  f.line(std::string("# Structure was refined vs ") + (st.options.NREFMODE != 2 ? "F" : "I") + "hkl");
  f.line("# written by  " + version);
  neutron_comment(st, f);
  f.line("# ");
  fcf_body_header(st, f, list, " written by " + version);

  const double m = cell_multiplicity(st);
  const bool against_f = st.options.NREFMODE != 2;
  for (const Reflection& r : st.data.refl) {
    const double k = r.scale_k != 0.0f ? r.scale_k : 1.0f;
    const double fo = r.yobs / k, fc = r.ycalc / k, w = r.sigma_w / k;
    if (w != 0.0 && std::fabs(fo - fc) / w > st.options.DELFCUT) continue;
    if (fc < st.options.YCALC_MIN) continue;
    if (list == 3) {
      list3_line(f, r, against_f, m, fo, fc, w);
      continue;
    }
    double fo2, sig2, fcamp;
    squared_values(against_f, m, fo, fc, w, fo2, sig2, fcamp);
    std::string s = f.I(static_cast<int>(r.h), 4, "h") + "  " + f.I(static_cast<int>(r.k), 4, "k") + "  " +
                    f.I(static_cast<int>(r.l), 4, "l") + "  ";
    // The columns of F12.2, with the digits and the sigma floor of LIST 4.
    const List4Fields v = list4_fields(f, fcamp * fcamp, fo2, sig2);
    s += v.fc2 + "  " + v.fo2 + "  " + v.sig2 + "  ";
    s += std::string(" ") + observed_status(r) + "   ";
    put_line(f, s);
  }
  f.close();
  st.io.to_check(fio::free_line({"done Subroutine WRITEFCFW"}));
}

}  // namespace zerna
