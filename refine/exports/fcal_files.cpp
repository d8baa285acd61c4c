// Calculated structure factors of the whole reciprocal sphere, independent
// of the observed data: the FCAL file (real and imaginary parts, text or
// unformatted) and the FDEF file (spherical deformation, multipolar
// deformation and independent atoms as amplitudes and phases), read by the
// properties program for model maps and periodic potentials.
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "reflections/reflections.h"
#include "scattering/atomic_tables.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

constexpr double kDeg = 180.0 / 3.14159265358979323846;

struct Mode {
  bool stat = false;     // atoms at rest (Uij = 0)
  std::string word;      // "DYNA" or "STAT"
  std::string keyword;   // second word of the line: the file's extension
  std::string rest;      // text after the mode word, or after the keyword
  std::string text() const { return stat ? " STAT : Uij=0      " : " DYNA : with Uij   "; }
};

// Mode word and file-name text of WRIT FCAL / FDEF / FPOT.
Mode read_mode(const std::string& line, const std::string& u) {
  Mode m;
  const std::vector<std::string> w = cmdtext::words(u);
  m.keyword = w.size() > 1 ? w[1] : std::string();
  const std::string third = w.size() > 2 ? w[2] : std::string();
  m.stat = third == "STAT";
  m.word = m.stat ? "STAT" : "DYNA";
  // The position after the word (DYNA/STAT, else the keyword) and one blank.
  const bool given = third == "STAT" || third == "DYNA";
  size_t pos = 0;
  for (size_t n = 0; n < (given ? 3u : 2u); ++n) {
    pos = u.find_first_not_of(' ', pos);
    if (pos == std::string::npos) break;
    pos = u.find(' ', pos);
    if (pos == std::string::npos) break;
  }
  m.rest = pos == std::string::npos || pos + 1 >= line.size() ? std::string() : line.substr(pos + 1);
  return m;
}

// hklgen over the range of a RESO or SINT command, else over the range at
// start: the data's default that preparing the reflections puts in the
// options must not make the file depend on what ran before.
void generate(ZernaState& st) {
  const bool given = st.data.reso_given != 0 && st.data.reso_default == 0;
  hklgen(st, given ? st.options.RESO[0] : 0.0f, given ? st.options.RESO[1] : kSintMaxStart);
  for (GenRefl& g : st.data.gen_refl) g.gen_a1 = g.gen_b1 = g.gen_a2 = g.gen_b2 = g.gen_a3 = g.gen_b3 = 0.0f;
}

// A range that holds no reflection would leave a file of its F(000) line
// and headers only.
void no_reflections_stop(ZernaState& st, const std::string& command) {
  if (st.data.ngen == 0)
    errorw(st, 0, command + ": no reflections to write", "check  RESO SINT limits ");
}

}  // namespace

// The generated reflections of the resolution range with their three pairs
// of components for the current model (X-ray: three pairs; neutron: the
// third pair only, the others zero), so that FA = m (A1 + A2 + A3) holds.
void fcal_components(ZernaState& st, bool stat) {
  generate(st);
  if (st.options.NEUTRON != 0)
    loof_fcal_neutron(st, stat ? 1 : 0, st.data.gen_refl, st.data.ngen);
  else
    l_loof_fdef(st, stat ? 1 : 0);
  st.data.gen_by_fcal = true;
}

void writefcal(ZernaState& st, const std::string& keyword, const std::string& line_in) {
  st.io.to_check(fio::free_line({"Starting WRITEFCAL.f   ", rtrim(line_in)}));
  st.io.to_listing("");
  st.io.to_listing(fio::free_line({"Compute Fcalc and write to .FCALC File "}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  std::string line = line_in;
  std::string u = upper(line);
  st.io.to_listing(fio::free_line({"PHASEs calculated WITHOUT anomalous scattering contribution"}));
  bool binary = false;
  const size_t b = u.find(" BIN");
  if (b != std::string::npos) {
    binary = true;
    u.replace(b, 4, "    ");
    line.replace(b, 4, "    ");
    st.io.to_listing(fio::free_line({"OUTPUT FILE is BINARY: ", keyword + ".bin"}));
  }
  const Mode mode = read_mode(line, u);
  st.io.to_listing("");
  st.io.to_listing(fio::free_line({"Write Fourier hkl Fcalc  File  ", rtrim(mode.rest)}));
  st.io.to_listing(fio::free_line({"Fc_printed = Fc(Structure,UnitCell) ", mode.text()}));
  auto out = openfourfil(st, mode.rest, mode.keyword, mode.word, binary);
  ExportFile& f = *out;
  fcal_components(st, mode.stat);
  const Data& d = st.data;
  no_reflections_stop(st, "WRIT " + keyword);
  st.io.to_check(fio::free_line({"WRIT FCAL : Number HKL ", d.ngen + 1}));
  const float F000 = f000_of_radiation(st);
  if (binary) {
    BinaryRecord r1;
    r1.i4(d.ngen + 1);
    f.record_bytes(r1.bytes.data(), static_cast<uint32_t>(r1.bytes.size()));
    f.record_bytes(r1.bytes.data(), static_cast<uint32_t>(r1.bytes.size()));
    BinaryRecord r3;
    r3.i4(0).i4(0).i4(0).r4(0.0f).r4(F000).r4(0.0f).r4(F000);
    f.record_bytes(r3.bytes.data(), static_cast<uint32_t>(r3.bytes.size()));
  } else {
    f.line("! FCAL    " + mode.word + "    " + next_par(st) + "    " + zlib::printdatim());
    f.line("! Fcalc(unit_cell_content) " + mode.text() + "    computed with Zerna ");
    if (st.options.NEUTRON != 0) f.line("! Fcalc from neutron diffraction");
    f.line("!  FA & FB : real and imaginary part of structure factor");
    f.line("!  FA & FB do not include extinction coeff");
    f.line("!  FA & FB do not include Solvent correction (case of proteins) ");
    f.line("!  H    K    L  sinthl  FAcalc       FBcalc       Fcalc     PHIcalc ");
    // F(000) of a large cell fills F10.4: it keeps a blank before it.
    f.line(fio::fmt("(I4,2I5,F7.3)", {0, 0, 0, 0.0}) + fio::fmt_f_apart(F000, 10, 4) + fio::fmt_f(0.0, 10, 4) +
           fio::fmt_f_apart(F000, 10, 4) + fio::fmt_f(0.0, 8, 2));
  }
  const float m = cell_multiplicity(st);
  int nextinct = 0, nwritten = 0;
  for (int i = 0; i < d.ngen && i < static_cast<int>(d.gen_refl.size()); ++i) {
    const GenRefl& g = d.gen_refl[static_cast<size_t>(i)];
    const float FA = m * (g.gen_a1 + g.gen_a2 + g.gen_a3);
    const float FB = m * (g.gen_b1 + g.gen_b2 + g.gen_b3);
    float amp = 0.0f, ph = 0.0f;
    phase(FA, FB, amp, ph);
    if ((g.gen_h == 0 || g.gen_k == 0 || g.gen_l == 0) && amp < 0.001f) {
      ++nextinct;
      continue;
    }
    ++nwritten;
    if (binary) {
      BinaryRecord r;
      r.i4(g.gen_h).i4(g.gen_k).i4(g.gen_l).r4(g.gen_sint).r4(FA).r4(FB);
      f.record_bytes(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()));
    } else {
      // Read by words: a value too wide for its columns keeps a blank before it.
      f.line(fio::fmt_i_lead(g.gen_h, 4) + fio::fmt_i_apart(g.gen_k, 5) + fio::fmt_i_apart(g.gen_l, 5) +
             fio::fmt_f_apart(g.gen_sint, 7, 3) + fio::fmt_f_apart(FA, 10, 4) + fio::fmt_f_apart(FB, 10, 4) +
             fio::fmt_f_apart(amp, 10, 4) + fio::fmt_f_apart(ph * kDeg, 8, 2));
    }
  }
  st.io.to_listing(fio::free_line({"Number of calc reflections treated as Extinct:", fio::fmt_i(nextinct, 7)}));
  st.io.to_listing(fio::free_line({"with criterion H*K*L=0 and |Fcalc|<0.001 "}));
  st.io.to_listing(fio::free_line({"Number of calc non-extinct reflections :   ", nwritten}));
  f.close();
  st.io.to_check(fio::free_line({"done Subroutine WRITEFCAL"}));
}

namespace {

// Amplitude in 10 columns with as many decimals as its size allows.
std::string fdef_amplitude(ExportFile& f, float a, const char* field) {
  const int d = a < 9.0f ? 7 : a < 99.0f ? 6 : a < 999.0f ? 5 : 4;
  return f.F(a, 10, d, field);
}

}  // namespace

void writefdef(ZernaState& st, const std::string& keyword, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting WRITEFDEF.f   ", rtrim(line)}));
  if (st.options.NEUTRON != 0) {
    warning(st, UNIT_LISTING, "", "command ignored ", " RADI NEUTron  &  WRIT FDEF  commands are incompatible");
    return;
  }
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  st.io.to_listing(fio::free_line({"PHASEs  calculated WITHOUT anomalous scattering contribution"}));
  const Mode mode = read_mode(line, upper(line));
  auto out = openfourfil(st, mode.rest, mode.keyword, mode.word, false);
  ExportFile& f = *out;
  st.io.to_listing(fio::free_line({"Write Fourier hkl  File  ", f.path()}));
  fcal_components(st, mode.stat);
  const Data& d = st.data;
  no_reflections_stop(st, "WRIT " + keyword);
  const char* columns = "!  H    K    L  sinthl Sph_Def_Fc PHIc  Multipol_Fc PHIc Core+Nval    PHIc";
  st.io.to_check(fio::free_line({"WRIT FDEF : Number HKL ", d.ngen}));
  st.io.to_check(columns);
  st.io.to_listing(fio::free_line({"Fc_printed = Fc(Structure,UnitCell) ", mode.text()}));
  f.line("! FDEF    " + mode.word + "    " + next_par(st) + "    " + zlib::printdatim());
  f.line("! Fcalc for periodic electrostatic potential computation  with VZerna ");
  f.line("! Fcalc(unit_cell_content) " + mode.text());
  f.line("! Def_Sph =  Fhkl(Pval,KP1) - Fhkl(Nval,1.) + F(P0)");
  f.line("! Def_Mul =  Fhkl(Plm)          ");
  f.line("! Sph_Neu =  Fhkl(Core+Nval)    ");
  f.line("! Deforma =  Def_Sph + Def_Mul  ");
  f.line("! TotalRho=  Def_Sph + Def_Mul + Cor+NVal  ");
  f.line(columns);
  const float m = cell_multiplicity(st);
  for (int i = 0; i < d.ngen && i < static_cast<int>(d.gen_refl.size()); ++i) {
    const GenRefl& g = d.gen_refl[static_cast<size_t>(i)];
    const float A[3] = {g.gen_a1, g.gen_a2, g.gen_a3}, B[3] = {g.gen_b1, g.gen_b2, g.gen_b3};
    std::string s = f.I(g.gen_h, 4, "h") + f.I(g.gen_k, 5, "k") + f.I(g.gen_l, 5, "l") + f.F(g.gen_sint, 6, 3, "sinthl");
    static const char* names[3] = {"Sph_Def_Fc", "Multipol_Fc", "Core+Nval"};
    for (int p = 0; p < 3; ++p) {
      float amp = 0.0f, ph = 0.0f;
      phase(m * A[p], m * B[p], amp, ph);
      s += fdef_amplitude(f, amp, names[p]) + f.F(ph * kDeg, 8, 2, "PHIc");
    }
    f.line(s);
  }
  f.close();
  st.io.to_check(fio::free_line({"done Subroutine WRITEFDEF"}));
}

}  // namespace zerna
