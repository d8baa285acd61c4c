// Run-option words whose arguments the dispatcher reads itself.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "core/run_threads.h"
#include "commands/handlers.h"
#include "commands/line_words.h"
#include "commands/services.h"

namespace zerna {

using namespace cmdtext;

namespace {

// Text after the first occurrence of `mark`, or empty.
std::string after(const std::string& s, const std::string& mark) {
  size_t p = s.find(mark);
  return p == std::string::npos ? std::string() : s.substr(p + mark.size());
}

bool first_float(const std::string& text, float& v) {
  std::vector<std::string> it = items(text);
  return !it.empty() && parse_float(it[0], v);
}

bool first_int(const std::string& text, int& v) {
  std::vector<std::string> it = items(text);
  return !it.empty() && parse_int(it[0], v);
}

}  // namespace

// PARL n asks for n threads: the run uses as many, up to the user's limit
// (zerna.ini or ZERNA_THREADS, else the cores the run may use), and says
// how many it uses.
void cmd_parl(ZernaState& st, const CommandWords& cw) {
  CommandReader r(st, cw.line);
  int n = r.next_int();
  st.options.NTHRD = n;
  lst_free(st, {"Parallel execution asked"});
  if (n <= 0) {
    warning(st, UNIT_LISTING, "PARL", " Incorrect parameter ", " Number of threads reset to one .. ");
    st.options.NTHRD = 1;
  }
  const int limit = st.options.THREADS_LIMIT > 0 ? st.options.THREADS_LIMIT : zlib::hardware_threads();
  set_run_threads(st, std::min(st.options.NTHRD, limit));
  const std::string using_line = "Using " + std::to_string(run_threads(st)) + " threads.";
  const std::string why = st.options.THREADS_LIMIT > 0 ? "(the limit set by THREADS of zerna.ini or ZERNA_THREADS)"
                                                       : "(the cores this run may use)";
  lst_free(st, {using_line});
  if (run_threads(st) < st.options.NTHRD) lst_free(st, {why});
  lst(st, "");
  chk_free(st, {"Parralel execution asked"});
  chk_free(st, {using_line});
}

void cmd_info(ZernaState& st, const CommandWords& cw) {
  bool loop = cw.w2 == "LOOP";
  if (!loop && cw.w2 != "CYCL") return;
  std::vector<std::string> it = items(cw.line);
  int i = 0, n = 0;
  if (loop) {
    if (it.size() > 2) st.options.LOOPNAME = head(it[2], 20);
    if (it.size() > 3) parse_int(it[3], i);
  } else if (it.size() > 2) {
    parse_int(it[2], i);
  }
  if (has(cw.line, "/")) first_int(after(cw.line, "/"), n);
  if (loop) {
    st.options.LOOPINDEX = i;
    st.options.NLOOPS = n;
  } else {
    st.options.CYCLEINDEX = i;
    st.options.NCYCLES = n;
    st.options.CYCLEINDEX_COPY = i;
    st.options.NCYCLES_COPY = n;
  }
  lst_free(st, {"LOOP #" + std::to_string(i) + " /" + std::to_string(n)});
}

void cmd_syst(ZernaState& st, const CommandWords& cw) {
  // Running the user's own shell command is what SYST is for.
  std::string text = cw.line.size() > 4 ? cw.line.substr(4) : std::string();
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.io.check.is_open()) st.io.check.flush();
  if (st.io.console) st.io.console->flush();
  if (!is_blank(text)) {
    int rc = std::system(text.c_str());
    (void)rc;  // the result is not looked at
  }
}

void cmd_hkli(ZernaState& st, const CommandWords& cw) {
  CommandReader r(st, cw.line);
  std::string w = r.next_word();
  check_reflection_quantity(st, w, "line: " + cw.line);
  const char letter = reflection_quantity(w);
  st.options.OBSLETTER = letter;
  lst_free(st, {"Input reflections are (Ihkl/Fhkl)   : " + std::string(1, letter) + "hkl"});
  if (has(cw.line, "FORMAT") || has(cw.line, "FMT")) {
    size_t p = cw.line.find('(');
    if (p != std::string::npos) st.hklsettings.FORMAT = head(cw.line.substr(p), 99);
  } else {
    // Without a format the file is read in free format, whatever an
    // earlier HKLI of the run declared.
    st.hklsettings.FORMAT.clear();
  }
  if (st.options.NHKLR == 0) {
    if (letter == 'I') st.options.NREFMODE = 2;
    if (letter == 'F') st.options.NREFMODE = 1;
  }
}

void set_refinement_quantity(ZernaState& st, int mode, const std::string& line) {
  ++st.options.NHKLR;
  const int before = st.options.NREFMODE;
  st.options.NREFMODE = mode;
  lst(st, mode == 1 ? "Refinement versus Fhkl Structure Factors" : "Refinement versus Ihkl Diffraction Intensities");
  // The reader converted the stored values to the quantity then in force:
  // read the file again, as SIGC does, so that they are those the new
  // quantity would have been read as.
  const Data& d = st.data;
  if (mode != before && st.runstatus.NDATAFILE > 0 && d.data_used == st.runstatus.NDATAFILE && d.refl_allocated)
    call_service(st, "readdata_zer", line);
}

void cmd_hklr(ZernaState& st, const CommandWords& cw) {
  std::vector<std::string> it = items(cw.line);
  std::string w = it.size() > 1 ? upper(head(it[1], 7)) : std::string();
  if (w == "F") {
    set_refinement_quantity(st, 1, cw.line);
  } else if (w == "I") {
    set_refinement_quantity(st, 2, cw.line);
  } else {
    ++st.options.NHKLR;
    errorw(st, 0, "EXPECTING F or I", w.empty() ? std::string(" ") : w.substr(0, 1), cw.line);
  }
}

void cmd_enan(ZernaState& st, const CommandWords& cw) {
  enantiomorph(st, cw.line);
  st.runstatus.ENANTIO = -st.runstatus.ENANTIO;
}

void cmd_rest(ZernaState& st, const CommandWords& cw) {
  std::vector<std::string> it = items(cw.line);
  if (it.size() < 2) command_premature_end(st, cw.line);
  std::string w2 = upper(it[1]);
  if (w2.compare(0, 2, "NO") == 0) {
    st.runstatus.IRESTR = -1;
    lst_free(st, {"RESTRAINts ARE NOT APPLIED"});
  } else if (w2.compare(0, 3, "YES") == 0) {
    st.runstatus.IRESTR = 1;
    lst_free(st, {"RESTRAINts ARE APPLIED"});
  } else if (head(w2, 4) == "WGHT") {
    if (cw.nwords < 4) errorw(st, 0, "", cw.line, "Expecting 4 words in restrain weight declaration");
    float weight = 0.0f;
    if (it.size() < 4 || !parse_float(it[3], weight))
      errorw(st, 0, "", cw.line, "Cannot read weight in restrain weight declaration");
    std::string kind = upper(head(it[2], 6));
    if (kind == "RSYMUL" || kind == "RSYPLM") {
      st.restr.wght_rsymul = weight;
    } else if (kind == "SIMKAP") {
      st.restr.wght_simkap = weight;
    } else if (kind == "SIMVAL") {
      st.restr.wght_simval = weight;
    } else if (kind == "SIMPLM") {
      st.restr.wght_simplm = weight;
    } else if (kind == "SIMPVM") {
      st.restr.wght_simplm = weight;
      st.restr.wght_simval = weight;
    } else {
      warning(st, UNIT_LISTING, cw.line, "unknown keyword restrain weight declaration: " + kind,
              "expecting RSYMUL SIMKAP SIMVAL SIMPLM or SIMPVM ");
    }
    lst_free(st, {"Restraint weight declaration:" + it[0] + "  " + it[1] + "  " + kind + "  " +
                  fio::fmt_f(weight, 9, 4)});
  } else {
    warning(st, UNIT_LISTING, "", "invalid keyword after REST command", " expecting  YES , NO  or WGHT ");
  }
}

void cmd_filt(ZernaState& st, const CommandWords& cw) {
  const std::string& w1 = cw.w1;
  std::vector<std::string> it = items(cw.line);
  Options& o = st.options;
  if (cw.w2 == "NO  ") {
    o.FILTDIAG = 0;
    lst_free(st, {w1 + " NO   : DO NOT FILTer out variables   with low  Aii  in normal matrix"});
  } else if (cw.w2 == "EIGN") {
    float cut = 0.1f;
    if (it.size() < 3 || !parse_float(it[2], cut)) cut = 0.1f;
    o.EIGENCUT = cut;
    lst_free(st, {w1 + " : FILTer out low eigenvalues    in normal matrix"});
    lst_free(st, {"cut-off = " + fio::fmt_es(cut, 9, 2)});
    if (cut == 0.0f) lst_free(st, {"cut-off = 0.  ==> no eigenvalue filtering "});
    if (has(cw.upper, "NORM")) {
      o.NORMCORR = 1;
      lst_free(st, {"Normalized matrix of correlations Aij/(Aii*Ajj)^0.5 is actually diagonalized "});
    } else {
      o.NORMCORR = 0;
    }
  } else {
    float cut = 0.1f;
    if (it.size() < 2 || !parse_float(it[1], cut)) cut = 0.1f;
    o.FILTDIAG = 1;
    o.FILTCUT = cut;
    lst_free(st, {w1 + " : FILTer out variables   with low Aii element in normal matrix"});
    lst_free(st, {"cut-off  sigma(param)=" + fio::fmt_es(cut, 9, 2)});
    lst_free(st, {w1 + " : FILTer out also  binary correlations larger than 0.999 "});
  }
}

void cmd_sigc(ZernaState& st, const CommandWords& cw) {
  CommandReader r(st, cw.line);
  float v = r.next_float();
  lst(st, "        I/sigI cutoff:" + fio::fmt_f(v, 7, 2));
  if (std::fabs(v - st.options.SIGCUT_OLD) > 0.001f) ++st.runstatus.ISIGCUT;
  st.options.SIGCUT = v;
  if (st.runstatus.ISIGCUT > 0 && st.runstatus.NDATAFILE > 0) call_service(st, "readdata_zer", cw.line);
  st.options.SIGCUT_OLD = v;
}

void cmd_delf(ZernaState& st, const CommandWords& cw) {
  CommandReader r(st, cw.line);
  float v = r.next_float();
  st.options.DELFCUT = v;
  lst(st, "        Ignore disagreable reflections with |Fo-Fc|/sigFo cutoff:" + fio::fmt_f(v, 12, 2));
  if (st.runstatus.NDATAFILE > 0 && st.options.DELY == 0) call_service(st, "readdata_zer", cw.line);
}

void cmd_omit(ZernaState& st, const CommandWords& cw) {
  CommandReader r(st, cw.line);
  int h = r.next_int();
  int k = r.next_int();
  int l = r.next_int();
  HklSettings& hs = st.hklsettings;
  ++hs.NOMIT;
  if (hs.NOMIT > 299) errorw(st, hs.NOMIT, " can only declare up to 299 OMITted reflections", "", "");
  hs.OMITHKL.push_back({h, k, l});
  lst(st, "OMIT reflection  #" + fio::fmt_i(hs.NOMIT, 3) + "  :  " + fio::fmt_i(h, 4) + fio::fmt_i(k, 4) +
              fio::fmt_i(l, 4));
}

void cmd_grid(ZernaState& st, const CommandWords& cw) {
  std::vector<std::string> it = items(cw.line.size() > 5 ? cw.line.substr(5) : std::string());
  std::string w = it.empty() ? std::string() : upper(it[0]);
  lst(st, cw.line);
  if (w.compare(0, 3, "SOL") == 0) {
    chk_free(st, {"SBULK = " + std::to_string(st.checkpars.SBULK)});
    lst_free(st, {"2D GRID search for parameters Ksol Bsol"});
    lst_free(st, {"Fcalc = Fmodel + Ksol * Fsolv_env * exp(-B*s**2)"});
    call_service(st, "solgrid", cw.line);
  } else if (w.compare(0, 3, "SCA") == 0) {
    call_service(st, "l_loof_scale_min", cw.line);
  } else {
    warning(st, UNIT_LISTING, "", cw.line, "unknown keyword after  \"GRID\"");
  }
}

void cmd_refi(ZernaState& st, const CommandWords& cw) {
  st.refine_request.CONVCRIT = 0.0f;
  size_t p = cw.upper.find("CONV");
  if (p != std::string::npos) {
    lst_free(st, {rtrim(cw.upper.substr(p))});
    float v = 0.1f;
    if (!first_float(p + 5 < cw.upper.size() ? cw.upper.substr(p + 5) : std::string(), v)) v = 0.1f;
    st.refine_request.CONVCRIT = v;
    lst_free(st, {"Convergence criterion in Refinement:  max|shift|sigma <" + fio::fmt_f(v, 9, 5)});
    lst_free(st, {"Refinement is repeated  untill Convergence criterion is reached"});
  }
  call_service(st, "refine", cw.line);
}

void cmd_radi(ZernaState& st, const CommandWords& cw) {
  if (has(cw.upper, "NEUT")) {
    st.options.NEUTRON = 1;
    lst_free(st, {" radiation = NEUTrons  "});
  } else if (cw.w2[0] == 'X') {
    st.options.NEUTRON = 0;
    lst_free(st, {" radiation = X-rays  "});
  } else if (cw.w2 == "DELY") {
    st.options.DELY = 1;
    call_service(st, "hkl_dely", cw.line);
  } else {
    warning(st, UNIT_LISTING, "", "unknown keyword after  RADI", "expecting  XRAY  or  NEUTRON  or   DELY");
  }
}

void cmd_scat(ZernaState& st, const CommandWords& cw) {
  st.options.GAUSS = 0;
  if (has(cw.upper, "GAUSS")) {
    st.options.GAUSS = 1;
    lst_free(st, {"GAUSSIAN spherical X-ray Scatterers "});
    if (st.options.NEUTRON != 0)
      warning(st, UNIT_LISTING, "", "RADI NEUTRON & SCAT GAUSS (X-rays) are incompatible",
              "==>  RADI  set to  XRAY ");
    st.options.NEUTRON = 0;
  } else if (has(cw.upper, "TABL")) {
    lst_free(st, {"SCAT TABL  : X-ray Scatterers from " + rtrim(st.runfiles.TABLFILE)});
  } else {
    warning(st, UNIT_LISTING, "", "unknown keyword after  SCAT", "expecting  TABL  or  GAUSS   ");
  }
}

}  // namespace zerna
