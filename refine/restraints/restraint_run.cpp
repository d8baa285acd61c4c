// The restraint run of one refinement cycle: the restraint file is read
// from its first line, its WEIGHT lines set the weights, every restraint
// line goes to the dispatch, and the totals and the restraint goodness of
// fit are logged in "RESTRAIN.log".
#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "Lib/whole_file.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "model/line_tools.h"
#include "restraints/line_values.h"
#include "restraints/reader_support.h"
#include "restraints/restraints.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;
using ptext::upper;

// Runs one pass over the restraint file against the shared state in `st.restr`. `restrain` resets
// the weights and class counters, then takes the lines in file order: WEIGHT lines change the
// weights in place, other keywords go to one of two dispatchers, and the class counters and sums
// are added up at the end. Order in the file therefore matters, because a WEIGHT line can act only
// on what is read after it. `measure_restraints` makes the same pass with its output streams
// swapped for closed ones, takes the totals, and then puts the earlier state back.
const char* const kBminKinds[BK_COUNT] = {"DISTAN", "ANGLER", "PLANAR", "ISOTRO", "RIGIDB",
                                          "SIMPLM", "SIMVAL", "SIMUIJ", "UIJRAT", "URATIO"};

// The readers' index and the run flag, released however the run ends.
struct RunScope {
  // Must be created before the first restraint line is dispatched and live until the last. The
  // destructor also runs when an exception leaves the loop, so a later reading outside a run
  // cannot pick up this run's index or flag.
  explicit RunScope(ZernaState& st) : st_(st) {
    st.atomread.run_index = std::make_shared<AtomListIndex>(st);
    st.restr.in_run = true;
  }
  ~RunScope() {
    st_.atomread.run_index.reset();
    st_.restr.in_run = false;
  }
  ZernaState& st_;
};

// The check-file echo of the first run: each line, then (on the same
// record, once the next line comes) the tag its dispatch left.
struct Echo {
  explicit Echo(ZernaState& st) : st_(st) {}
  // The buffers are reused from line to line.
  void line(const std::string& l) {
    // The previous line is written out before its tag is cleared below, since the dispatch fills
    // `rest_tag` only after `line` has returned.
    close();
    const size_t t = l.find_last_not_of(' ') + 1;  // trimmed length (0 for a blank line)
    // Short lines are padded to 60 columns so that their tags align: a 20-character line is stored
    // as 60, and after the five blanks its tag starts in column 66. A longer line keeps its
    // trimmed length and its tag moves right.
    if (t < 60) {
      pending_.assign(l, 0, 60);
      pending_.resize(60, ' ');
    } else {
      pending_.assign(l, 0, t);
    }
    open_ = true;
    st_.restr.rest_tag.assign(12, ' ');
  }
  void close() {
    // With no line pending nothing is written, so the first call from `line` and a repeated
    // `close` are harmless.
    if (open_) {
      record_.assign(pending_).append("     ").append(st_.restr.rest_tag);
      st_.io.to_check(record_);
    }
    open_ = false;
  }
  ZernaState& st_;
  std::string pending_, record_;
  bool open_ = false;
};

// The values of a weight line, read from column 7 on.
std::string after_keyword(const std::string& line) { return line.size() > 6 ? line.substr(6) : std::string(); }

void log_f(ZernaState& st, const char* format, std::initializer_list<fio::Value> v) { rest_log(st, fio::fmt(format, v)); }

// WEIGHT DISTAN B>bvalue coef, or WEIGHT DISTAN cutoff coef.
void weight_distan(ZernaState& st, const std::string& line, bool beq) {
  Restr& r = st.restr;
  // The text from column 7 still begins with the word DISTAN, so both forms read and drop one word
  // before the values.
  SeqRead rd(after_keyword(line));
  std::string word, bword;
  float a = 0.0f, coef = 0.0f;
  if (beq) {
    rd.word(word, 200).word(bword, 200).real(coef);
    // For `WEIGHT DISTAN B>4.0 2.0`, `bword` is `B>4.0` and `coef` 2.0; `p` is 0, and the up to
    // seven characters after `B>` give `a` = 4.0.
    const size_t p = bword.find("B>");
    bool ok = static_cast<bool>(rd) && p != std::string::npos;
    if (ok) {
      SeqRead rb(bword.substr(p + 2, 7));
      rb.real(a);
      ok = static_cast<bool>(rb);
    }
    if (!ok) errorw(st, 0, "", rtrim(line), "expecting: WEIGHT DISTAN  B>bvalue  coef");
    r.dis_beq_cut = a;
    r.dis_beq_coef = coef;
    r.dis_delsig_coef = coef;
    log_f(st, "(A,F10.5)", {"WEIGHT of DISTAN restraints is increased by factor ", coef});
    log_f(st, "(A,F10.3)", {" when thermal Beq factor is larger than:", a});
  } else {
    rd.word(word, 200).real(a).real(coef);
    if (!rd) errorw(st, 0, "", rtrim(line), "expecting WEIGHT DISTAN  delsig_cutoff  coef");
    r.dis_delsig_cut = a;
    r.dis_delsig_coef = coef;
    rest_log(st, "");
    log_f(st, "(A,F10.5)", {"WEIGHT of DISTAN restraints is increased by factor ", coef});
    log_f(st, "(A,F10.3)", {" when |Dtarg-Dcal|/sigmaD is larger than:", a});
  }
}

// One WEIGHT line; `zero_said` keeps the zero-weight notice to once per
// overall weight line.
void weight_line(ZernaState& st, const std::string& line, bool& zero_said) {
  Restr& r = st.restr;
  const std::string u = upper(line);
  const bool distan = u.find("DISTAN ") != std::string::npos;
  std::string second;
  {
    // Skips WEIGHT and the kind, so `second` is the word after the kind; it tells the two DISTAN
    // forms apart.
    SeqRead rd(line);
    rd.skip(2).word(second, 200);
  }
  // DISTAN is tested before the general `B>` branch because its `B>` line carries a threshold and
  // a factor, while `restrainbmin` would read the same text as a minimum B.
  if (distan && upper(second).compare(0, 2, "B>") == 0) {
    weight_distan(st, line, true);
  } else if (distan) {
    weight_distan(st, line, false);
  } else if (line.find("B>") != std::string::npos || line.find("B<") != std::string::npos) {
    restrainbmin(st, line);
    return;
  } else if (u.find("DIS ") != std::string::npos) {
    rest_log(st, "");
    rest_log(st, rtrim(line));
    SeqRead rd(after_keyword(line));
    std::string w;
    // Starts from the current factor, and the state is assigned only after a successful read, so
    // an unreadable value leaves the earlier factor in force.
    float d = r.wght_dis;
    rd.word(w, 200).real(d);
    if (!rd) {
      rwarn(st, 0, "error in reading WEIGHT DIS value", line);
    } else {
      // Magnitudes below 1e-10 become 1e-10, so the factor is never stored as exactly zero. A
      // negative value is warned about but still stored.
      r.wght_dis = std::fabs(d) < 1e-10f ? 1e-10f : d;
      if (d < 0.0f) rwarn(st, 0, "NEGATIVE 'WEIGHT DIS' VALUE.", line);
    }
    rest_log(st, "");
    log_f(st, "(A,F12.4)", {"WEIGHT  DIS ", r.wght_dis});
    rest_log(st, "a specific WEIGHT is applied on Distance & Angle restraints");
    rest_log(st, " for disordered atoms !!!");
  } else {
    SeqRead rd(after_keyword(line));
    float w = r.wght;
    rd.real(w);
    if (!rd) {
      rwarn(st, 0, "error in reading WEIGHT value", line);
    } else {
      r.wght = std::fabs(w) < 1e-10f ? 1e-10f : w;
      if (w < 0.0f) rwarn(st, 0, "NEGATIVE 'WEIGHT' VALUE.", line);
    }
    log_f(st, "(A,F10.5)", {"WEIGHT ", r.wght});
    rest_log(st, "");
    // A new overall weight makes the zero notice due again; the other WEIGHT forms leave the flag
    // alone.
    zero_said = false;
  }
  // The limit is 1e-9 rather than zero because the branch above stores 1e-10 for `WEIGHT 0`. That
  // line logs the notice once; a `WEIGHT DIS` line after it reaches this test again but stays
  // silent.
  if (std::fabs(r.wght) < 1e-9f && !zero_said) {
    rest_log(st, "");
    rest_log(st, "*** WEIGHT = 0. !!!  NO RESTRAINts APPLIED");
    rest_log(st, "");
    zero_said = true;
  }
}

// Divides by `n`, so callers must pass a count above zero.
void log_total(ZernaState& st, const char* label, int n, float sum) {
  log_f(st, "(A,I7,3X,A,F12.3)", {label, n, "  goodness of fit:", std::sqrt(sum / static_cast<float>(n))});
}

}  // namespace

void open_restraint_log(ZernaState& st) {
  // Called in every cycle that is not a measuring pass. The return keeps an open log from being
  // truncated and headed again.
  if (st.logs.restraints.is_open()) return;
  FileNames& fn = st.filenames;
  if (ptext::is_blank(fn.RESTLOG)) fn.RESTLOG = rtrim(fn.DIR) + "RESTRAIN.log";
  claim_run_file(st, fn.RESTLOG);
  std::string refused;
  if (!zlib::own_running_name(rtrim(fn.RESTLOG), refused))
    errorw(st, 0, "Cannot open  \"RESTRAIN.log\" file : " + rtrim(fn.RESTLOG), refused,
           zlib::left_unchanged_text(rtrim(fn.RESTLOG)));
  st.logs.restraints.open(rtrim(fn.RESTLOG), std::ios::out | std::ios::trunc);
  st.io.to_check(" OPEN ( UNIT=IRESTLOG,FILE='RESTRAIN.log' ) ");
  rest_log(st, "RESTRAIN.log    " + zlib::printdatim());
  rest_log(st, "Molecular parameters file :     " + rtrim(fn.PARFILE));
  rest_log(st, "Restraints file :  " + rtrim(fn.RESTFILE));
  rest_log(st, "Notice : Restraints are printed here");
  rest_log(st, "        only if the corresponding VARIABLES are REFINED");
  st.restr.log_header = true;
}

// Expects a line containing `B>` or `B<`, as `weight_line` has checked. For `WEIGHT SIMUIJ B>30`
// it reads `b` = 30, takes SIMUIJ as the kind and stores 30 in `bmin_kind[BK_SIMUIJ]`. A rejected
// line changes no minimum.
void restrainbmin(ZernaState& st, const std::string& line) {
  const std::string t = rtrim(line);
  if (line.find("B<") != std::string::npos) {
    rwarn(st, 0, t, "a minimum Beq is written B>value: B< is not accepted");
    return;
  }
  float b = 0.0f;
  {
    SeqRead rd(line.substr(line.find("B>") + 2));
    rd.real(b);
    if (!rd) {
      rwarn(st, 0, t, "INCORRECT LINE IN RESTRAIN,  CANNOT READ Bmin");
      return;
    }
  }
  rest_log(st, t);
  // The kind is the word after WEIGHT.
  std::string kind;
  {
    SeqRead rd(line);
    rd.skip(1).word(kind, 200);
  }
  // Cut to six characters, the length of the names it is compared with.
  kind = upper(kind.substr(0, std::min<size_t>(6, kind.size())));
  // The position in `kBminKinds` is used directly as the `BminKind` index, so the names and the
  // enum must keep the same order.
  for (int k = 0; k < BK_COUNT; ++k) {
    if (kind != kBminKinds[k]) continue;
    st.restr.bmin_kind[static_cast<size_t>(k)] = b;
    log_f(st, "(A,A,A,F7.2)", {"MINIMUM Beq FOR APPLICATION of ", kind, " RESTRAINts:", b});
    rest_log(st, "(Disordered atoms are still restrained)");
    if (k == BK_DISTAN) rest_log(st, "( Hydrogen  atoms are still restrained)");
    return;
  }
  rwarn(st, 0, kind, "INCORRECT LINE IN RESTRAIN, INVALID KEYWORD");
  rest_log(st, kind);
}

void restrain(ZernaState& st, int step) {
  Restr& r = st.restr;
  const std::string name = rtrim(st.filenames.RESTFILE);
  st.io.to_check("Start restrain ");
  st.io.to_check("OPENING RESTRAIN FILE:  " + ptext::trim(name));
  r.dis_delsig_cut = 0.0f;
  r.restrained_var.assign(static_cast<size_t>(std::max(st.refinement.NVAR, 0)), 0);
  const std::unique_ptr<std::istream> input = open_input(st, name);
  std::istream& file = *input;
  if (!file) {
    // The cycle goes on without restraints: say so, and count none.
    if (!r.measuring)
      warning(st, UNIT_LISTING, "", "RESTRAINts file cannot be opened: " + name,
              "no restraint is applied in this refinement cycle");
    // Clears the totals here because the summing at the end is not reached; otherwise the counts
    // of the previous run would stand for this cycle.
    r.nrest_total = 0;
    r.nrest_applied = 0;
    r.gof_rest = 0.0f;
    return;
  }
  st.io.to_check("OPENED RESTRAIN FILE  :" + ptext::trim(name));
  // Counts only runs whose file could be opened. A measuring pass also increments it, but the old
  // value is restored afterwards, so measuring does not use up the first run's echo.
  ++r.rest_run;
  st.io.to_check(fio::free_line({"Writing  RESTRAINts found only for first ", "run of restrain     run# =", r.rest_run}));
  if (!r.measuring) open_restraint_log(st);
  if (st.runstatus.IRESTR == -1) {
    rest_log(st, fio::free_line({" REST NO  :  RESTRAINTS are NOT applied "}));
    st.logs.restraints.flush();
    // No restraint enters this cycle's observations.
    r.nrest_total = 0;
    r.nrest_applied = 0;
    return;
  }
  if (!r.measuring && (st.options.SPARSEPOS > 0 || st.options.BLODPOS > 0)) restraint_store_reset(st);

  const std::string dashes(59, '-');
  rest_log(st, "");
  rest_log(st, dashes);
  rest_log(st, fio::fmt("(A,I3,A,I3,2X,A,2X,A)", {"===> STEP_No", step, "  CYCLE_No", st.options.REFCYCLE,
                                                  zlib::printdatim(), rtrim(st.runstatus.SELECTLINE)}));
  rest_log(st, dashes);
  rest_log(st, "");

  // Both weights return to 1 so that WEIGHT lines of the previous cycle do not act on restraints
  // that stand above the first WEIGHT line of the file.
  r.wght = 1.0f;
  r.wght_dis = 1.0f;
  r.nrest_class.fill(0);
  r.sumsq_class.fill(0.0f);
  r.nrest_applied = 0;
  // Created only after the early returns, so the index is not built for a run that reads no
  // restraints.
  RunScope scope(st);
  Echo echo(st);
  const bool first_run = r.rest_run == 1;
  bool zero_said = false;
  std::string raw, line;
  int lineno = 0;
  while (std::getline(file, raw)) {
    ++lineno;
    line.assign(raw, 0, 300);
    zlib::charemoveleft(line);
    r.rest_line = line;
    set_line_source(st, name, lineno, line);
    // The key is compared at a width of six, which is why STOP is written with two trailing
    // blanks.
    const std::string key = upper(ptext::pad(line, 6));
    if (ptext::is_blank(key)) continue;
    if (key == "FINISH" || key == "STOP  ") break;
    if (key == "REMARK") continue;
    // Only warns: the line still goes on to a dispatcher below.
    if (!r.measuring && (key.compare(0, 3, "CON") == 0 || key.compare(0, 3, "SYM") == 0))
      warning(st, UNIT_LISTING, "", rtrim(line), key + " constraint was found in RESTRAINts file");
    // Comes before the dispatch, so that the tag being cleared is the old one and the tag the
    // dispatch leaves belongs to this line.
    if (first_run) echo.line(line);
    if (key == "WEIGHT") {
      weight_line(st, line, zero_said);
    } else if (line.compare(0, 3, "SIM") == 0) {
      restraincasim(st, line);
    } else {
      restraincases(st, line);
    }
  }
  // Writes the last pending line, which has no following line to push it out.
  echo.close();

  int n = 0;
  float sum = 0.0f;
  for (int c = 0; c < RC_COUNT; ++c) {
    n += r.nrest_class[static_cast<size_t>(c)];
    sum += r.sumsq_class[static_cast<size_t>(c)];
  }
  r.nrest_total = n;
  if (n > 0) {
    // Root of the mean class sum: 200 restraints with a sum of 50 give sqrt(0.25) = 0.5.
    r.gof_rest = std::sqrt(sum / static_cast<float>(n));
    rest_log(st, "");
    log_total(st, "Total Number of Restraints:", n, sum);
    if (r.nrest_class[RC_SIMPLM] > 0)
      log_total(st, "Total Number of SIMPLM&SIMVAL Restraints:", r.nrest_class[RC_SIMPLM], r.sumsq_class[RC_SIMPLM]);
    if (r.nrest_class[RC_RSYMUL] > 0)
      log_total(st, "Total Number of RSYMUL Restraints:", r.nrest_class[RC_RSYMUL], r.sumsq_class[RC_RSYMUL]);
  } else {
    // Without restraints the sum is taken as it stands, which avoids a division by zero.
    r.gof_rest = sum;
  }
  st.logs.restraints.flush();
  st.io.to_check("");
  st.io.to_check("CLOSED  'RESTRAIN' FILE ");
  st.atomread.release();
  st.io.to_check("Done Subroutine RESTRAIN ");
  st.io.to_check("");
}

RestraintMeasure measure_restraints(ZernaState& st, int step) {
  // Whatever the pass writes goes to closed streams, and the restraint
  // state and the warning counts are put back afterwards, on an error too.
  struct Scope {
    // The copies are made in the initialiser list, before `measuring` is set, so restoring `restr`
    // also puts that flag back.
    explicit Scope(ZernaState& s) : st(s), restr(s.restr), warned(s.warnmodule) {
      st.logs.restraints.swap(log);
      st.io.check.swap(check);
      st.restr.measuring = true;
    }
    ~Scope() {
      st.logs.restraints.swap(log);
      st.io.check.swap(check);
      st.restr = restr;
      st.warnmodule = warned;
    }
    // A copy would swap the streams a second time on destruction, so copying is disabled.
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ZernaState& st;
    const Restr restr;
    const WarnModule warned;
    std::ofstream log, check;
  } scope(st);
  restrain(st, step);
  RestraintMeasure m;
  // The results are taken before `scope` is destroyed, since its destructor overwrites `st.restr`
  // with the saved state.
  m.count = st.restr.nrest_total;
  m.applied = st.restr.nrest_applied;
  for (float q : st.restr.sumsq_class) m.sumsq += q;
  // When the file cannot be opened or restraints are switched off, `restrain` returns before
  // clearing `sumsq_class`; the sum above then holds values of an earlier run and must not be
  // reported.
  if (m.count == 0) m.sumsq = 0.0f;
  return m;
}

}  // namespace zerna
