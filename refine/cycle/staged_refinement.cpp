// REFI ALL and REFI DENS: whole refinements run as scripts of ordinary
// command lines (SELE, REFI, RESO, FILT, VERB, INFO, WRIT) handed to the
// command interpreter one by one, as if they stood in the command file.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Lib/fortran_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "cycle/cycle.h"
#include "scattering/atomic_tables.h"
#include "model/line_tools.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::upper;
// Trailing blanks removed; leading blanks of a suffix separate it from the
// command text it is appended to.
using ptext::rtrim;

// The words of a staged command line: the line upper-cased (first 199
// characters) and the numbers that follow its keywords.
struct StageWords {
  std::string u;
  explicit StageWords(const std::string& line) : u(upper(line.substr(0, std::min<size_t>(199, line.size())))) {}
  bool has(const char* w) const { return u.find(w) != std::string::npos; }
  // Number read list-directed after the keyword; false when none.
  bool number_after(const char* w, float& v) const {
    // v is written only after a successful read, so callers preset it with their default and may
    // ignore the result. "CONV 0.05" hands " 0.05" to the reader.
    const size_t p = u.find(w);
    if (p == std::string::npos) return false;
    float x = 0.0f;
    fio::ListReader r(std::string_view(u).substr(p + std::char_traits<char>::length(w)));
    r >> x;
    if (!r) return false;
    v = x;
    return true;
  }
  // Integer in the third item ("REFI ALL n"), 1 when none can be read.
  int passes() const {
    // Blanks and commas both separate items, and a run of them counts once. "REFI ALL 3 BLOD"
    // gives 3; "REFI ALL BLOD" has no integer in third place and gives 1. The value is not
    // range-checked: with 0 or less the callers' pass loops do not run.
    std::vector<std::string> it;
    size_t a = 0;
    while ((a = u.find_first_not_of(" ,", a)) != std::string::npos) {
      const size_t b = u.find_first_of(" ,", a);
      it.push_back(u.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b;
    }
    int n = 0;
    if (it.size() >= 3 && fio::read_list(it[2], n)) return n;
    return 1;
  }
};

void send(ZernaState& st, const std::string& line) { command(st, line); }

// The last cycle's largest |shift|/s.u. is below the criterion; a cycle
// without any positive uncertainty does not count as converged.
bool converged(const ZernaState& st, float conv) {
  return st.cycle.no_positive_su == 0 && st.cycle.max_shift_su < conv;
}

// The solvent file is demanded only when the caller asks for it and SBULK is 1. Tables, unlike the
// other inputs, are read here on demand.
void prerequisites(ZernaState& st, bool solvent) {
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (solvent && st.checkpars.SBULK == 1 && st.currentstatus.NSOLVFILE == 0) errkwd(st, "FILENV");
  if (st.currentstatus.NTABREAD == 0) readtab(st);
}

void filter(ZernaState& st) {
  // An earlier cut-off is kept and merely announced. A cut-off of exactly 0.1 takes the other
  // branch, so a bare FILT is sent.
  if (st.options.FILTDIAG == 1 && st.options.FILTCUT != 0.1f) {
    st.io.to_listing("");
    st.io.to_listing(fio::fmt("(A,F9.5)", {"Applying previously asked FILTER cut-off:", st.options.FILTCUT}));
  } else {
    send(st, "FILT");
  }
}

void verb_shift(ZernaState& st, int n) {
  // Up to 3 passes send nothing, 4 or 5 send "VERB SHIFT 3.", 6 and more "VERB SHIFT 5.".
  const char* v = n > 5 ? "5" : (n > 3 ? "3" : nullptr);
  if (!v) return;
  send(st, std::string("VERB SHIFT ") + v + ".");
  st.io.to_listing("");
  st.io.to_listing(std::string("VERB SHIFT ") + v + "  =>  to limit size of zerna.out");
  st.io.to_listing("");
}

void announce_conv(ZernaState& st, const char* which, float c) {
  st.io.to_listing(fio::fmt("(2A,F9.5)", {std::string("Convergence criterion in \"") + which + "\": ",
                                          " max|shift|sigma <", c}));
  st.io.to_listing("Refinement of a given variable is repeated  until Convergence criterion is reached");
}

}  // namespace

void refine_all(ZernaState& st, const std::string& line) {
  const StageWords w(line);
  st.io.to_check(" Subroutine refine_all: " + line);
  st.io.to_listing("");
  st.io.to_listing("REFI ALL  :: Automatic Refinement");
  st.io.to_listing(" of all parameters ");
  const int natom = st.params.NATOM;
  if (natom > 400)
    errorw(st, natom, " Number of Atoms too large :", " REFI ALL refinement not recommmended for NA>400");

  // Entries are replaced by index further down: 0 is the first range, 1 and 3 the first two
  // selections, and 2, 4, 7, 9, 11, 13 and 15 the REFI lines. Inserting or moving a line means
  // adapting those places too.
  std::vector<std::string> script = {
      "RESO  0.25   0.7", "SELE  UIJ NOH NOV", "REFI  LS 1", "SELE  XYZ UIJ NOH NOV", "REFI  LS 1",
      "RESO  0.25  99.",  "SELE  SCA XYZ UIJ HYD VIR", "REFI  LS 1", "SELE  VAL", "REFI  LS 1",
      "SELE  PLM",        "REFI  LS 1", "SELE  KP2", "REFI  LS 1  DAMP 0.8", "SELE  KP1", "REFI  LS 1  DAMP 0.5"};
  // XYZ and UIJ then go together into the first stage, which leaves the second one to ANH alone.
  if (st.param_anh.NANH > 0) {
    script[1] = "SELE  XYZ UIJ NOH";
    script[3] = "SELE  ANH";
  }
  const int n = w.passes();
  Options& o = st.options;
  o.NCYCLES_COPY = n;
  const bool noho = w.has("NOHO"), blod = w.has("BLOD");
  if (noho) {
    st.io.to_listing("No high order refinement is carried out  (NOHO)");
    st.io.to_listing("Whole resolution range is used for refinement of XYZ UIJ NOH");
    script[0] = "RESO  0.25  99.";
  } else {
    st.io.to_listing("High order refinement is carried out");
  }
  st.io.to_listing(blod ? "Block diagonal  normal matrix mode" : "Refining different variabes successively");

  float conv_all = 0.0f;
  // Cycle count for the REFI CG line of the BLOD mode without NOHO: 1, or 30 with CONV. The
  // successive mode repeats its lines in a loop of its own.
  int repeat = 1;
  std::string conv_suffix;
  if (w.has("CONV")) {
    conv_all = 0.1f;
    w.number_after("CONV", conv_all);
    announce_conv(st, "Refine All", conv_all);
    conv_suffix = "  CONV" + fio::fmt_f(conv_all, 7, 4);
    repeat = 30;
  }
  CycleRecords& cy = st.cycle;
  std::string damp_suffix;
  if (blod) damp_suffix = " DAMP  0.7";
  if (w.has("DAMP")) {
    // A DAMP word without a number keeps the factor of an earlier REFI ALL
    // (0.7 with BLOD); the first one falls back to no damping.
    float f = blod ? 0.7f : (cy.all_damp > 0.0f ? cy.all_damp : 1.0f);
    w.number_after("DAMP", f);
    cy.all_damp = f;
    st.io.to_listing(fio::fmt("(A,F8.3)", {"applying to all refinements a damping factor of:", f}));
    damp_suffix = "   DAMP" + fio::fmt_f(f, 9, 3);
    // The DAMP word also overrides the built-in 0.8 and 0.5 of the KP2 and KP1 stages. DAMP 0.6
    // turns all seven lines into "REFI  LS 1   DAMP    0.600".
    for (int i : {2, 4, 7, 9, 11, 13, 15}) script[static_cast<size_t>(i)] = "REFI  LS 1" + rtrim(damp_suffix);
  }
  prerequisites(st, true);
  filter(st);
  send(st, "RESO 0.25 99.");
  send(st, "SELE SCA");
  send(st, "REFI LS 1");

  // The flag is cleared below, so the check is not repeated until something sets it again. A limit
  // of 0.72 passes the first test but draws the warning and the NOHO advice.
  if (cy.resol_check_due == 1) {
    const float smax = st.data.smax_used;
    const std::string t = "SinTheta/Lambda=" + fio::fmt_f(smax, 8, 3);
    if (smax < 0.65f)
      errorw(st, 0, t, "sin(THETA_max)/Lambda > 0.65 A^-1 is required for ",
             "refinement of all charge density parameters ");
    if (smax < 0.8f) {
      warning(st, UNIT_LISTING, t, "sin(THETA_max)/Lambda > 0.8 A^-1 is recommended for ",
              "refinement of all charge density parameters ");
      st.io.to_listing("NOHO option is recommended: NO HIgh order refinement for XYZ UIJ NOH");
    }
    cy.resol_check_due = 0;
  }
  verb_shift(st, n);

  if (!blod) {
    for (int m = 1; m <= n; ++m) {
      for (const std::string& l : script) {
        send(st, l);
        // The test comes before each repeat, so a first cycle that already converged is not
        // repeated, and a stage takes at most 31 cycles. It reads what the last REFI left in
        // st.cycle, so no other command may come in between. CONV 0 gives no repeats.
        if (l.compare(0, 4, "REFI") == 0 && conv_all > 0.0f)
          for (int r = 0; r < 30 && !converged(st, conv_all); ++r) send(st, l);
      }
      const auto& e = st.params.EXTINC;
      // With all three components zero the EXT stage is skipped. Otherwise it gets one cycle per
      // pass, without the DAMP factor or CONV repeats.
      if (std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) > 0.0f) {
        send(st, "SELE  EXT");
        send(st, "REFI  LS 1");
      }
    }
  } else if (!noho) {
    // Convergence is left to the command itself here. CONV 0.05 without DAMP gives "REFI  CG  30
    // BLOD  DAMP  0.7  CONV 0.0500".
    const std::string refi = "REFI  CG" + fio::fmt_i(repeat, 4) + " BLOD " + rtrim(damp_suffix) + conv_suffix;
    for (int m = 1; m <= n; ++m) {
      send(st, "INFO LOOP auto " + fio::fmt_i(m, 4) + " /" + fio::fmt_i(n, 4));
      // An empty entry stands for the refi line, so a pass holds three refinements. The leading
      // RESO restores the full range, since the previous pass ended on the 0.7 one.
      for (const char* l : {"RESO  0.25   99.", "SELE  VAL PLM KP1 KP2", "", "SELE  XYZ UIJ HYD", "",
                            "RESO  0.25   0.7", "SELE  SCA XYZ UIJ NOH", ""})
        send(st, *l ? std::string(l) : refi);
    }
  } else {
    const std::string refi = "REFI  CG  1 BLOD " + rtrim(damp_suffix) + conv_suffix;
    send(st, "SELE  SCA");
    send(st, "REFI  LS 1");
    for (int m = 1; m <= n; ++m) {
      send(st, "INFO CYCL " + fio::fmt_i(m, 4) + " / " + fio::fmt_i(n, 4) + "  refi_all");
      send(st, "SELE  XYZ UIJ SCA");
      send(st, refi);
      send(st, "SELE  VAL PLM KP1 KP2");
      send(st, refi);
    }
  }
  send(st, "WRIT  RFAC");
  o.NCYCLES_COPY = 0;
  o.CYCLEINDEX_COPY = 0;
}

void refine_dens(ZernaState& st, const std::string& line) {
  const StageWords w(line);
  st.io.to_check(" Subroutine refine_dens: " + line);
  st.io.to_listing("");
  st.io.to_listing("REFI DENS  :: Automatic Refinement");
  st.io.to_listing(" of all charge density parameters ");
  const int natom = st.params.NATOM;
  if (natom > 300)
    errorw(st, natom, " Number of Atoms too large :", " REFI DENS refinement not allowed for #Atom>300");
  const int n = w.passes();
  const bool blod = w.has("BLOD");
  Options& o = st.options;
  // Position counted from 1, with 0 for no BLOD: "REFI DENS 2 BLOD" gives 13.
  o.BLODPOS = blod ? static_cast<int32_t>(w.u.find("BLOD") + 1) : 0;
  if (blod) st.io.to_listing("Block diagonal  normal matrix mode");

  float conv_dens = 0.0f;
  std::string conv_suffix;
  if (w.has("CONV")) {
    conv_dens = 0.1f;
    w.number_after("CONV", conv_dens);
    announce_conv(st, "Refine DENS", conv_dens);
    conv_suffix = "  CONV" + fio::fmt_f(conv_dens, 7, 4);
  }
  // damp1 serves the PLM and VAL stages and the single BLOD refinement, damp2 the KP2 and KP1
  // stages, which are damped even when nothing is asked. A DAMP word replaces both.
  std::string damp1, damp2 = "  DAMP  0.5";
  if (blod) damp1 = "  DAMP  0.5";
  if (w.has("DAMP")) {
    float f = 1.0f;
    w.number_after("DAMP", f);
    st.io.to_listing(fio::fmt("(A,F8.3)", {"applying to all refinements a damping factor of:", f}));
    damp1 = damp2 = "   DAMP" + fio::fmt_f(f, 8, 3);
  }
  const std::string refi1 = "REFI  LS 1" + rtrim(damp1);
  const std::string refi2 = "REFI  LS 1" + rtrim(damp2);
  const std::vector<std::string> script = {"SELE  PLM", refi1, "SELE  VAL", refi1, "SELE  KP2", refi2, "SELE  KP1", refi2};

  prerequisites(st, false);
  filter(st);
  send(st, "WRIT  RFAC");
  // The message asks for 0.8 A^-1; data just below that (down to 0.7) are
  // still accepted.
  const float smax = st.data.smax_used;
  if (smax < 0.7f)
    errorw(st, 0, "Sin(THETAmax)/Lambda=" + fio::fmt_f(smax, 8, 3), "sinTheta/Lambda > 0.8 A^-1 required for ",
           "all charge density parameters refinement");
  verb_shift(st, n);
  if (!blod) {
    for (int m = 1; m <= n; ++m) {
      send(st, "INFO LOOP auto " + fio::fmt_i(m, 4) + " /" + fio::fmt_i(n, 4));
      for (const std::string& l : script) {
        send(st, l);
        if (l.compare(0, 4, "REFI") == 0 && conv_dens > 0.0f)
          for (int r = 0; r < 30; ++r) {
            // The line has already been sent once untested, and the test here follows the repeat,
            // so with CONV a stage takes between 2 and 31 cycles.
            send(st, l);
            if (converged(st, conv_dens)) break;
          }
      }
    }
  } else {
    // All density parameters are refined together in one command, and n becomes its number of CG
    // cycles instead of a number of passes: 5 gives "REFI  CG   5 BLOD   DAMP  0.5".
    send(st, "SELE  VAL PLM KP1 KP2");
    send(st, "REFI  CG" + fio::fmt_i(n, 4) + " BLOD " + rtrim(damp1) + conv_suffix);
  }
  send(st, "WRIT  RFAC");
}

}  // namespace zerna
