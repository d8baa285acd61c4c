// The Fourier-coefficient file (WRIT FOUR, FCNS): observed and calculated
// structure factors on the absolute scale of the unit cell with their
// phases, read by the properties program and the viewer for Fourier maps;
// and the naming of every structure-factor output file.
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/numtext.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "state/zerna_state.h"
#include "sfloops/sfloops.h"

namespace zerna {

using namespace exportx;

std::shared_ptr<ExportFile> openfourfil(ZernaState& st, const std::string& rest, const std::string& keyword,
                                        const std::string& suffix, bool binary) {
  const std::string word = item(rest, 1);
  std::string name;
  if (!word.empty()) {
    name = in_workdir(st, word);
  } else {
    name = base_before_dot(next_par(st));
    if (!trim(suffix).empty()) name += "_" + trim(suffix);
    name += "." + trim(keyword);
  }
  if (binary) name += ".bin";
  if (name.size() > 299) name.resize(299);
  st.exports.outfile = name;
  st.io.to_listing(fio::free_line({"creating file: ", name}));
  return std::make_shared<ExportFile>(st, name, binary);
}

namespace {

constexpr double kDeg = 180.0 / 3.14159265358979323846;

// Text of the line after the first " KEY " of its upper-case copy; without
// it, the line from its sixth character on.
std::string rest_after_keyword(const std::string& line, const std::string& key) {
  const std::string u = upper(line) + " ";  // the keyword may end the line
  const size_t p = u.find(" " + key + " ");
  if (p != std::string::npos) return p + key.size() + 2 < line.size() ? line.substr(p + key.size() + 2) : std::string();
  return line.size() > 5 ? line.substr(5) : std::string();
}

}  // namespace

void writefou(ZernaState& st, const std::string& keyword, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITEFOU"}));
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const bool four = keyword == "FOUR";
  auto out = openfourfil(st, rest_after_keyword(line, keyword), keyword, "", false);
  ExportFile& f = *out;
  st.io.to_check(fio::free_line({"Write Fourier hkl  File  ", f.path()}));
  current_structure_factors(st, "WRIT " + keyword);

  st.io.to_listing("");
  st.io.to_listing(fio::free_line({" WRIT ", "   " + keyword + "   ", "file:", "   " + f.path()}));
  st.io.to_listing(fio::free_line({"Fc_printed = Fc(Structure,UnitCell) "}));
  st.io.to_listing(fio::free_line({"Fo_printed = Fo_input/SCALE  "}));

  f.line("!     " + keyword + "      date     " + zlib::printdatim());
  f.line("!  molecular file: " + next_par(st));
  f.line("!  atomic Table :  " + rtrim(st.runfiles.TABLFILE));
  f.line("!  Wavefunctions:  " + rtrim(st.runfiles.WAVEFILE));
  f.line("!  Anomalous Scat file:  " + rtrim(st.runfiles.ANOMFILE));
  // As in the FCAL file: a reader can tell the nuclear density (fm) from
  // the electron density; a comment, so older readers pass it over.
  const bool neutron = st.options.NEUTRON != 0;
  if (neutron) f.line("!  Fo and Fc from neutron diffraction (scattering lengths in fm)");
  f.line("");
  Data& d = st.data;
  const float F000 = f000_of_radiation(st);
  if (four) {
    const char* h1 =
        "! H   K   L    S     Fo/Sca     Fc       Phase    Fo/Sca     Fc       Phase  sigFo  wsigFo   SCAle Free";
    const char* h2 =
        "!                    Noanom    NoAnom   NoAnom     Anom      Anom     Anom    Anom    Anom     ";
    st.io.to_check(h1);
    st.io.to_check(h2);
    f.line(h1);
    f.line(h2);
    const float k1 = d.refl.empty() ? 1.0f : d.refl[0].scale_k;
    // The file is read by words: a scale that fills F7.3 (100 and more, raw
    // counts) keeps a blank before it.
    const std::string scale = fio::fmt_f_apart(k1, 7, 3);
    // F(000) of a large cell fills F11.3: it keeps a blank before it.
    const std::string f000 = fio::fmt_f_apart(F000, 11, 3), zero = fio::fmt_f(0.0, 7, 1);
    f.line(fio::fmt("(I3,2I4,F6.3)", {0, 0, 0, 0.0}) + f000 + f000 + zero + f000 + f000 + zero +
           fio::fmt("(2F8.3)", {1.0, 1.0}) + scale + f.I(0, 2, "Free"));
  }
  const float m = cell_multiplicity(st);
  const bool against_f = st.options.NREFMODE != 2;
  double S = 0.0;
  float smin = 0.0f, smax = 0.0f;
  bool first = true;
  int beyond_delf = 0;
  for (Reflection& r : d.refl) {
    if (first || r.sint < smin) smin = r.sint;
    if (first || r.sint > smax) smax = r.sint;
    first = false;
    const float dev = r.sigma_w != 0.0f ? std::fabs(r.yobs - r.ycalc) / r.sigma_w : 0.0f;
    const int cls = dev > st.options.DELFCUT ? 3 : r.free;
    beyond_delf += cls == 3 ? 1 : 0;
    if (cls > 1) continue;
    float k = r.scale_k;
    if (k == 0.0f) {
      r.scale_k = scale_from_model(st, r.sint);
      k = r.scale_k;
      if (k == 0.0f) {
        warning(st, UNIT_LISTING,
                "hkl=" + fio::fmt("(3I4)", {static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)}),
                "SCALE=0  REPLACED BY 1", "Fo->Fo/SCA");
        k = 1.0f;
      }
    }
    double fo = r.yobs / k, fc = r.ycalc / k, fcna = r.ycalc_noanom / k, sig = r.sigma_obs / k,
           wsig = r.sigma_w / k;
    if (against_f) {
      fo *= m;
      fc *= m;
      fcna *= m;
      sig *= m;
      wsig *= m;
    } else {
      const double I = fo;
      fo = m * std::sqrt(std::max(I, 0.0));
      fc = m * std::sqrt(std::max(fc, 0.0));
      fcna = m * std::sqrt(std::max(fcna, 0.0));
      const double den = 2.0 * std::sqrt(std::max(I, 0.001));
      sig = m * sig / den;
      wsig = m * wsig / den;
    }
    S += (fo - fc) * (fo - fc);
    const double phi = calc_phase(r), phina = noanom_phase(r);
    const double re = (fo - fc) * std::cos(phi) + fcna * std::cos(phina);
    const double im = (fo - fc) * std::sin(phi) + fcna * std::sin(phina);
    const double fona = std::sqrt(re * re + im * im);
    const int h = static_cast<int>(r.h), kk = static_cast<int>(r.k), l = static_cast<int>(r.l);
    if (four) {
      // Read by words: an index or value too wide for its columns keeps a
      // blank before it instead of running into its neighbour.
      std::string s = fio::fmt_i_lead(h, 3) + fio::fmt_i_apart(kk, 4) + fio::fmt_i_apart(l, 4) +
                      fio::fmt_f_apart(r.sint, 6, 3) + " ";
      s += f.num(zlib::prt_num10(static_cast<float>(fona)), "FoNA", fona) + " ";
      s += f.num(zlib::prt_num10(static_cast<float>(fcna)), "FcNA", fcna);
      s += fio::fmt_f_apart(phina * kDeg, 7, 1) + " ";
      s += f.num(zlib::prt_num10(static_cast<float>(fo)), "Fo", fo) + " ";
      s += f.num(zlib::prt_num10(static_cast<float>(fc)), "Fc", fc);
      s += fio::fmt_f_apart(phi * kDeg, 7, 1) + " ";
      s += f.num(zlib::prt_num7(static_cast<float>(sig)), "sigFo", sig) + " ";
      s += f.num(zlib::prt_num7(static_cast<float>(wsig)), "wsigFo", wsig) + " ";
      // Raw counts put k in the millions, past I6: the shortest field then.
      const std::string sk = zlib::prt_num6(k / m);
      s += sk.find('*') == std::string::npos ? sk : fio::fmt_f(k / m, 0, 0);
      s += f.I(cls, 2, "Free");
      f.line(s);
    } else {
      f.line("INDEX" + fio::fmt_i_apart(h, 5) + fio::fmt_i_apart(kk, 5) + fio::fmt_i_apart(l, 5) + "  FOBS" +
             fio::fmt_f_apart(fo, 12, 5) + "  FCALC" + fio::fmt_f_apart(fc, 12, 6) + fio::fmt_f_apart(phina * kDeg, 8, 2));
    }
  }
  // Left out without a trace they would read as missing data.
  if (beyond_delf > 0)
    st.io.to_listing(" " + std::to_string(beyond_delf) + " reflections with |Yo-Yc| beyond DELF " +
                     fio::fmt_f(st.options.DELFCUT, 0, 1) + " sigma are left out of the file");
  const float V = st.cellmodule.VOLUME;
  const double sigrho = V > 0.0f ? 2.0 * std::sqrt(S) / V : 0.0;
  st.io.to_listing("");
  st.io.to_listing(fio::free_line({neutron ? "Estimate of average error on the nuclear density map "
                                           : "Estimate of average error on the electron density map "}));
  st.io.to_listing(fio::free_line({"sigma(delta_rho) =", fio::fmt_f(sigrho, 8, 4), neutron ? "  fm/A3" : "  e/A3"}));
  st.io.to_listing(fio::free_line({"B. Rees, Acta Cryst. A32, 483-488 (1976)"}));
  st.io.to_listing(fio::free_line({"sigma(delta_rho) = 2/V  [ sum(k.Fo-Fc)**2 ] **1/2 "}));
  st.io.to_listing(fio::free_line(
      {"computed with sin(Theta)/lambda limits:", fio::fmt_f(smin, 9, 3) + fio::fmt_f(smax, 9, 3), "  A-1"}));
  f.close();
  st.io.to_check(fio::free_line({"done Subroutine WRITEFOU"}));
}

}  // namespace zerna
