// Global sections of the parameter file: SCALE, BOVER/UOVER, FMULT, SBULK,
// SOLVT, EXTIN, WSIG and DUMMY.
#include "model/global_sections.h"

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "model/line_tools.h"
#include "model/neighbour_services.h"
#include "model/param_reader.h"
#include "scattering/extinction.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::upper;

namespace {

constexpr float k8pi2 = 78.956833f;
constexpr float kInv8pi2 = 0.012665148f;

[[noreturn]] void read_error(ZernaState& st, const std::string& keyword, const std::string& line,
                             int nline) {
  errorw(st, nline, "--> READ ERROR IN MOLECULAR PARAMETERS FILE LINE # :", line, keyword);
}

// Blanks the word of `copy` that starts at the first occurrence of `key`.
void blank_word_at(std::string& copy, size_t pos) {
  while (pos < copy.size() && copy[pos] != ' ') copy[pos++] = ' ';
}

bool contains(const std::string& s, const char* key) { return s.find(key) != std::string::npos; }

void read_scale(ZernaState& st, const std::string& line, int nline) {
  Params& p = st.params;
  if (st.checkpars.FLAG_SCALE != 0)
    warning(st, UNIT_LISTING, "", "DUPLICATE SCALE INSTRUCTION IN MOLECULAR PARAMETERS FILE");
  // An FMULT read before this line sits in the old last slot, which the
  // factors may overwrite: keep it and move it behind the new factors.
  const bool had_eta = st.checkpars.FLAG_FMULT != 0 && p.NSCALE >= 1;
  const size_t old_eta_slot = had_eta ? static_cast<size_t>(p.NSCALE - 1) : 0;
  const float eta = had_eta ? p.SCALEF[old_eta_slot] : 0.0f;
  std::string kw;
  int n = 0;
  float v1 = 0.0f;
  if (!fio::read_list(line, kw, n, v1) || n < 0) read_error(st, "SCALE", line, nline);
  {
    fio::ListReader r(line);
    r >> kw >> n;
    const int take = std::min(n, 8);
    for (int i = 0; i < take; ++i) r >> p.SCALEF[static_cast<size_t>(i)];
    if (!r) read_error(st, "SCALE", line, nline);
  }
  const std::string up = upper(line);
  if (contains(up, "POLI")) {
    p.SCALEMODE = "POLI";
  } else if (contains(up, "POL")) {
    p.SCALEMODE = "POLF";
  }
  if (contains(up, "EXP")) p.SCALEMODE = "EXP";
  if (p.SCALEMODE == "EXP") {
    if (n != 3) {
      warning(st, UNIT_LISTING, line, "SCALE = A + B exp(-C*s)",
              "EXPonential scale factor requires exactly 3 numbers");
      st.io.to_listing(fio::free_line({"NQ=", n}));
    }
    if (p.SCALEF[2] == 0.0f) {
      p.SCALEF[2] = 0.01f;
      warning(st, UNIT_LISTING, "", "EXPonential scale factor with C=0 is not meaningful",
              "SCALE = A + B exp(-C*s).  C set to a 0.01 starting value");
    }
  }
  if (n > 8) {
    warning(st, UNIT_LISTING, line, "the maximal number of scale factors is 8");
    n = 8;
  }
  p.NSCALE = n + 1;
  p.NGLOB = p.NSCALE + 15;
  if (had_eta) {
    if (old_eta_slot > static_cast<size_t>(n)) p.SCALEF[old_eta_slot] = 0.0f;
    p.SCALEF[static_cast<size_t>(n)] = eta;
  }
  st.checkpars.FLAG_SCALE = 1;
}

void read_bover(ZernaState& st, const std::string& kw, const std::string& line, int nline) {
  Params& p = st.params;
  const CellModule& c = st.cellmodule;
  if (st.checkpars.FLAG_BOVER != 0)
    warning(st, UNIT_LISTING, "", "duplicate BOVER instruction in parameters");
  p.UOVERMODE = 2;
  p.OVERU.fill(0.0f);
  std::string copy = upper(line);
  // "ISO" as a word of its own or a prefix ("ISOtropic"), not the tail of "ANISO".
  size_t iso = copy.find("ISO");
  while (iso != std::string::npos && iso >= 2 && copy.compare(iso - 2, 2, "AN") == 0)
    iso = copy.find("ISO", iso + 3);
  const bool uover = kw == "UOVER";
  std::string word;
  if (iso != std::string::npos) {
    p.UOVERMODE = 1;
    blank_word_at(copy, iso);
    float v = 0.0f;
    if (!fio::read_list(copy, word, v)) read_error(st, kw, line, nline);
    // The isotropic overall value is held as B (A^2): BOVER gives B, UOVER gives U.
    p.OVERU[0] = uover ? v * k8pi2 : v;
  } else {
    size_t ani = copy.find("ANI");
    if (ani != std::string::npos) blank_word_at(copy, ani);
    std::array<float, 6> v{};
    if (!fio::read_list(copy, word, v[0], v[1], v[2], v[3], v[4], v[5]))
      read_error(st, kw, line, nline);
    for (int i = 0; i < 6; ++i) {
      float o = v[static_cast<size_t>(i)] * c.UIJFAC[static_cast<size_t>(i)];
      if (uover) o *= k8pi2;
      p.OVERU[static_cast<size_t>(i)] = o;
    }
  }
  if (p.OVERU[0] != 0.0f) {
    const int nv = p.UOVERMODE == 1 ? 1 : 6;
    std::vector<fio::Value> b{"Boverall : "}, u{"Uoverall : "};
    for (int i = 0; i < nv; ++i) {
      b.emplace_back(p.OVERU[static_cast<size_t>(i)]);
      u.emplace_back(p.OVERU[static_cast<size_t>(i)] * kInv8pi2);
    }
    st.io.to_check(fio::fmt("(A,6F8.4)", b));
    st.io.to_check(fio::fmt("(A,6F8.4)", u));
  }
  st.checkpars.FLAG_BOVER = 1;
}

void read_fmult(ZernaState& st, const std::string& line, int nline) {
  Params& p = st.params;
  if (st.checkpars.FLAG_FMULT != 0)
    warning(st, UNIT_LISTING, "", "DUPLICATE FMULT INSTRUCTION IN PARAMETERS");
  std::string kw;
  float eta = 0.0f;
  if (!fio::read_list(line, kw, eta)) read_error(st, "FMULT", line, nline);
  if (st.checkpars.FLAG_SCALE == 0) {
    warning(st, UNIT_LISTING, "",
            "\"SCALE\" should be before \"FMULT\" in molecular parameters file");
    p.NSCALE = 2;
  }
  st.checkpars.FLAG_FMULT = 1;
  p.SCALEF[static_cast<size_t>(p.NSCALE - 1)] = eta;
  if (eta != 1.0f) {
    st.io.to_listing("ETA parameter = FMULT is different from 1.   ::: CRYSTAL is TWINNED or ENANTIOMORPH");
    st.io.to_listing(" Friedel Pairs should not be merged");
    if (st.symmmodule.CENTRO != 0)
      warning(st, UNIT_LISTING, line, "Crystal is centrosymmetric:  incompatible with",
              "ETA parameter = FMULT different from 1.");
  }
}

void read_sbulk(ZernaState& st, const std::string& line, int nline) {
  CheckPars& c = st.checkpars;
  if (c.SOLVT != 0 || (c.SBULK != 0 && st.currentstatus.NSOLVFILE == 0))
    warning(st, UNIT_LISTING, "SOLVT");
  c.SBULK = 1;
  c.SOLVT = 0;
  std::string kw;
  if (!fio::read_list(line, kw, st.params.KSOL, st.params.BSOL))
    read_error(st, "SBULK", line, nline);
}

void read_solvt(ZernaState& st, const std::string& line, int nline) {
  CheckPars& c = st.checkpars;
  Params& p = st.params;
  if (c.SOLVT != 0 || c.SBULK != 0) warning(st, UNIT_LISTING, "SOLVT");
  std::string copy = upper(line);
  size_t pos = copy.find("FILE");
  const char* opt = "SOLVT FILE          ";
  if (pos == std::string::npos) {
    pos = copy.find("ENV");
    opt = "SOLVT ENV           ";
  }
  std::string kw;
  if (pos != std::string::npos) {
    st.io.to_check(std::string(opt) + "F = Fmolecul + Fsolvent ");
    c.SBULK = 1;
    c.SOLVT = 0;
    blank_word_at(copy, pos);
    if (!fio::read_list(copy, kw, p.KSOL, p.BSOL)) read_error(st, "SOLVT", line, nline);
  } else {
    c.SOLVT = 1;
    c.SBULK = 0;
    if (!fio::read_list(line, kw, p.KSOL, p.BSOL)) read_error(st, "SOLVT", line, nline);
    if (p.KSOL == 0.0f && p.BSOL == 0.0f) p.BSOL = 50.0f;
  }
}

void read_extin(ZernaState& st, const std::string& line, int nline) {
  Params& p = st.params;
  if (st.checkpars.FLAG_EXTIN != 0) errw(st, 0, "DUPLICATE EXTIN INSTRUCTION IN PARAMETERS");
  p.EXTTYPE = 1;
  p.EXTDIST = 1;
  p.EXTFORM = 1;
  p.EXTMODEL = "ISOTropic";
  auto& ext = st.neighbours.extinmodule;
  ext.MODE = 2;
  // The whole line: the written layout puts words beyond column 80.
  const std::string l = upper(ptext::clean_left(line.substr(0, std::min<size_t>(199, line.size()))));
  const int nw = ptext::nbwords(l);
  std::string kw;
  if (!fio::read_list(l, kw, p.EXTINC[0]))
    errorw(st, nline, "--> READ ERROR IN MOLECULAR PARAMETER FILE, LINE # :", line,
           "expecting   EXTINC extinction_coef");
  st.io.to_check(fio::fmt("(A,F9.5)", {"read Extinction=", p.EXTINC[0]}));

  std::string type;  // "", "TYP1", "TYP2", "T1+2"
  if (nw == 2) {
    if (p.EXTINC[0] != 0.0f)
      st.io.to_check(fio::free_line({"Extinction", p.EXTINC[0], " TYPE 1 ", p.EXTMODEL,
                                     " GAUSSian Distribution"}));
  } else {
    if (contains(l, "TYP2")) type = "TYP2";
    if (contains(l, "TYP1")) type = "TYP1";
    if (contains(l, "T1+2")) type = "T1+2";
    st.io.to_check("Extinction TYPE : " + type);
    if (contains(l, "LOREN")) p.EXTDIST = 2;
    if (contains(l, "GAUSS")) p.EXTDIST = 1;
    st.io.to_check(p.EXTDIST == 1 ? "Extinction : GAUSSian Distribution "
                                  : "Extinction : LORENtzian Distribution ");
    if (contains(l, "ISOT")) p.EXTMODEL = "ISOTropic";
    if (contains(l, "ANIS")) p.EXTMODEL = "ANISotropic";
    if (contains(l, "GENE")) p.EXTMODEL = "GENEral";
    st.io.to_check("Extinction ANI/ISO/GEN : " + p.EXTMODEL);
    if (p.EXTMODEL != "ISOTropic") {
      fio::ListReader r(l);
      r >> kw;
      for (auto& e : p.EXTINC) r >> e;
      if (!r)
        errorw(st, nline, "--> READ ERROR IN MOLECULAR PARAMETER FILE, LINE # :", line,
               "ANISO : expecting 7 extinction_coefficients");
    }
    if (p.EXTMODEL == "ISOTropic" && type == "T1+2") {
      // Mosaic spread g and domain size r: without r the model has no
      // domain-size term to refine.
      fio::ListReader r(l);
      float g = 0.0f, size = 0.0f;
      r >> kw >> g >> size;
      if (r)
        p.EXTINC[1] = size;
      else
        warning(st, UNIT_LISTING, line, "T1+2 : expecting 2 extinction_coefficients (g and r)",
                "the domain size r stays 0");
    }
    if (contains(l, "NELM")) p.EXTFORM = 1;
    if (contains(l, "COPP")) p.EXTFORM = 0;
    if (p.EXTMODEL != "ISOTropic") {
      st.io.to_check("");
      st.io.to_check(p.EXTFORM == 1 ? "  NELMes-Thornley (default) " : "  COPPens-Hamilton ");
    }
  }
  // Extinction code of the structure-factor side. Without a type word the
  // type is TYP1, for the anisotropic model as for the isotropic one.
  const int t = type == "TYP2" ? 2 : type == "T1+2" ? 3 : 1;
  if (p.EXTMODEL == "ISOTropic") {
    ext.CODE = 1;
    p.EXTTYPE = t;
  } else if (p.EXTMODEL == "ANISotropic") {
    ext.CODE = t + 1;
    p.EXTTYPE = t;  // kept so that the written file names the same type
  } else {
    ext.CODE = 4;
    p.EXTTYPE = 0;
  }
  st.checkpars.FLAG_EXTIN = 1;
  extin_prlim(st);
}

}  // namespace

void readparkwds(ZernaState& st, const std::string& keyword, const std::string& line, int nline) {
  const std::string kw = upper(keyword.substr(0, std::min<size_t>(5, keyword.size())));
  if (kw == "SCALE") {
    read_scale(st, line, nline);
  } else if (kw == "BOVER" || kw == "UOVER") {
    read_bover(st, kw, line, nline);
  } else if (kw == "FMULT") {
    read_fmult(st, line, nline);
  } else if (kw == "SBULK") {
    read_sbulk(st, line, nline);
  } else if (kw == "SOLVT") {
    read_solvt(st, line, nline);
  } else if (kw == "EXTIN") {
    read_extin(st, line, nline);
  } else if (kw == "WSIG" || kw == "WSIG ") {
    weight_read(st, line);
    if (st.currentstatus.IREFLOADED != 0) weight_set(st);
  }
}

void readpardummy(ZernaState& st, const std::string& line, int& nline) {
  Params& p = st.params;
  st.io.to_check("Starting Subroutine READPARDUMMY ");
  if (st.checkpars.FLAG_DUMMY != 0) errw(st, 0, "DUPLICATE DUMMY INSTRUCTION IN PARAMETERS");
  p.NDUM = 0;
  {
    std::string kw;
    int n = 0;
    if (fio::read_list(line, kw, n) && n > 0) p.NDUM = n;
    // Each dummy takes a line of the file: a larger count is a damaged file.
    check_number(st, p.NDUM, 0, static_cast<double>(st.parinput.lines.size()), par_source(st, line),
                 "NUMBER OF DUMMY ATOMS");
  }
  st.checkpars.FLAG_DUMMY = 1;
  const size_t nd = static_cast<size_t>(p.NDUM);
  p.DUMTXT.assign(nd, std::string());
  p.DUMXYZ.assign(nd, std::array<float, 3>{});
  p.DUMATO.assign(nd, std::string());
  for (int k = 1; k <= p.NDUM; ++k) {
    std::string raw, l;
    for (;;) {
      if (!par_getline(st, raw, 199))
        errorw(st, k, "Premature end of parameters file while reading DUMMY atom #",
               "file: " + par_name(st), "expecting " + std::to_string(p.NDUM) + " DUMMY atoms");
      ++nline;
      l = ptext::clean_left(raw);
      if (!l.empty()) break;
    }
    st.io.to_check(l);
    std::vector<std::string> w = ptext::words(l);
    if (w.size() < 3)
      errorw(st, k, "CANNOT READ X Y Z  of DUMMY ATOM", l, "number of words in line < 3 ");
    const size_t hash = l.find('#');
    const std::string before = hash == std::string::npos ? l : l.substr(0, hash);
    const std::string after = hash == std::string::npos ? std::string() : l.substr(hash + 1);
    std::array<float, 3>& x = p.DUMXYZ[static_cast<size_t>(k - 1)];
    std::vector<std::string> bw = ptext::words(before);
    size_t name_word = 3;
    if (upper(w[0]).compare(0, 3, "DUM") != 0) {
      if (!fio::read_list(l, x[0], x[1], x[2]))
        errorw(st, k, "--> READ DUMMY ATOM  ERROR IN MOLECULAR PARAMETERS FILE ", l,
               " expecting:  X Y Z   or    DUMY X Y Z ");
    } else {
      if (w.size() < 4)
        errorw(st, k, "CANNOT READ DUMMY ATOM", l, "Expecting at least:   DUMY  X  Y  Z  ");
      std::string kw;
      if (!fio::read_list(l, kw, x[0], x[1], x[2]))
        errorw(st, k, "--> READ DUMMY ATOM  ERROR IN PARAMETER FILE ", " expecting:  DUMY  X Y Z    ");
      name_word = 4;
    }
    std::string name = bw.size() > name_word ? bw[name_word].substr(0, 5) : std::string();
    if (name.empty()) name = "D" + std::to_string(k);
    p.DUMATO[static_cast<size_t>(k - 1)] = name;
    std::vector<std::string> aw = ptext::words(after);
    if (aw.size() > 1) {
      std::string label = ptext::trim(after.substr(after.find(aw[0]) + aw[0].size()));
      p.DUMTXT[static_cast<size_t>(k - 1)] = ptext::field(label, 15);
    }
  }
  st.io.to_check("Done     Subroutine READPARDUMMY ");
}

}  // namespace zerna
