// The REFI command: prerequisites, the set-up of one refinement step, the
// least-squares cycles and what follows them.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <new>
#include <optional>

#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "commands/services.h"
#include "constraints/cons_anharm.h"
#include "constraints/cons_displacement.h"
#include "constraints/cons_distance.h"
#include "constraints/cons_oppval.h"
#include "constraints/cons_points.h"
#include "constraints/cons_refine.h"
#include "constraints/cons_symplm.h"
#include "core/errors.h"
#include "core/run_locks.h"
#include "cycle/cycle.h"
#include "model/atom_lookup.h"
#include "model/cell.h"
#include "model/line_tools.h"
#include "model/model_services.h"
#include "model/neighbour_services.h"
#include "reflections/reflections.h"
#include "restraints/restraints.h"
#include "scattering/atomic_tables.h"
#include "sfloops/sfloops.h"
#include "solvers/sele_command.h"
#include "solvers/solvers.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// CPU time for the profile; the wall clock beside it, which is what the
// threads shorten.
void mark(CycleRecords& cy) {
  cy.marks.push_back(cpu_seconds());
  cy.wall_marks.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

using ptext::upper;
using ptext::rtrim;
using ptext::trim;

// The DELF test is meant for a few outliers: when it removes most of the
// working reflections the model (most often its scale factor) is far from
// the data, and the cycles fit what is left; said once per REFI.
void warn_most_deleted(ZernaState& st, const std::string& when, bool& told) {
  const Data& d = st.data;
  const int nwork = d.nobs - d.nfree;
  if (told || nwork <= 0 || 2 * d.noutlier <= nwork) return;
  told = true;
  const std::string obs = st.options.NREFMODE == 2 ? "I" : "F";
  const std::string what = " " + when + ": " + std::to_string(d.noutlier) + " of " + std::to_string(nwork) +
                           " working reflections deleted by the DELF test |" + obs + "obs-" + obs +
                           "calc|/sigma > " + trim(fio::fmt_f(st.options.DELFCUT, 12, 2));
  for (int unit : {UNIT_LISTING, UNIT_CONSOLE})
    warning(st, unit, "", what,
            " the model is far from the data (scale factor?): the result rests on the few left; "
            "check the SCALE line, fit it first (GRID SCAL) or raise DELF");
}

// Second word of the line, at most four characters, upper case.
std::string second_word(const std::string& line) {
  size_t a = line.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  a = line.find(' ', a);
  if (a == std::string::npos) return std::string();
  a = line.find_first_not_of(' ', a);
  if (a == std::string::npos) return std::string();
  const size_t b = line.find(' ', a);
  return upper(line.substr(a, std::min<size_t>(4, (b == std::string::npos ? line.size() : b) - a)));
}

void flush(ZernaState& st) {
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.io.check.is_open()) st.io.check.flush();
}

// All scattering factors zero means the tables were not read properly.
void check_tables(ZernaState& st) {
  const ScaFacts& sf = st.scafacts;
  const float lowest = -3.4028235e38f;
  auto biggest = [lowest](const std::vector<float>& v) {
    float m = lowest;
    for (float x : v) m = std::max(m, x);
    return m;
  };
  if (!sf.fz.empty()) {
    if (biggest(sf.fz) + biggest(sf.FXDIF) == 0.0f)
      errw(st, 0, "something goes wrong :  all COR + VAL + PLM formfactors are null !");
  } else if (!sf.FXDIF.empty() && biggest(sf.FXDIF) == 0.0f) {
    errw(st, 0, "Something goes wrong : all COR formfactors are null !");
  }
}

void profile(ZernaState& st, int ncycles_run, bool last_pass) {
  const std::vector<double>& mk = st.cycle.marks;
  auto chk = [&st](const std::string& s) { st.io.to_check(s); };
  chk(std::string(56, '='));
  chk(fio::fmt("(A,I4,A)", {"---> Step No ", st.setup_status.refi_count, " CPU time profile  : "}));
  chk(std::string(56, '='));
  const char* f = "(5X,A,F10.4,' s')";
  if (mk.size() >= 2) chk(fio::fmt(f, {"Pre-cycle computations               : ", mk[1] - mk[0]}));
  for (int c = 0; c < ncycles_run; ++c) {
    const size_t b = 2 + 3 * static_cast<size_t>(c);
    if (b + 2 >= mk.size()) break;
    chk(fio::fmt("(1X,'Cycle No',I4)", {c + 1}));
    chk(fio::fmt(f, {"Fcalc, derivatives and normal matrix : ", mk[b + 1] - mk[b]}));
    chk(fio::fmt(f, {"Minimization (CG/LS)                 : ", mk[b + 2] - mk[b + 1]}));
  }
  if (last_pass && mk.size() >= 2) chk(fio::fmt(f, {"Fcalc and R after last cycle         : ", mk.back() - mk[mk.size() - 2]}));
  chk(fio::fmt("(A,F10.4,A)", {"refine   total CPU time:", (mk.empty() ? 0.0 : mk.back()) - st.temps.CPUSTART, " s "}));
}

// One model of a step: its weighted R, the working reflections the DELF
// test let into it, every reflection's residual and observed term, the
// sigma_w that weighted them, and the restraints' share of the sum the step
// minimises.
struct StepAgreement {
  float wr2 = 0.0f;
  std::vector<bool> used;
  std::vector<std::array<float, 2>> terms;
  std::vector<float> sigma_w;
  float restraints = 0.0f;
};

void record_agreement(const ZernaState& st, bool on_i, std::vector<StepAgreement>& models) {
  const Stats& s = st.stats;
  StepAgreement m;
  m.wr2 = on_i ? s.wr2_i : s.wr2_f;
  const size_t n = s.hkl_kind.size();
  m.used.assign(n, false);
  m.terms.resize(n);
  m.sigma_w.assign(s.hkl_sigma_w.begin(), s.hkl_sigma_w.begin() + static_cast<std::ptrdiff_t>(n));
  for (size_t i = 0; i < n; ++i) {
    m.used[i] = s.hkl_kind[i] == 1;
    const std::array<float, 8>& v = s.hkl_terms[i];
    m.terms[i] = on_i ? std::array<float, 2>{v[5], v[7]} : std::array<float, 2>{v[0], v[6]};
  }
  models.push_back(std::move(m));
}

// Factor that takes term i of model m to the weights of model ref: both
// weights are 1/sigma_w^2, and an automatic scheme refits sigma_w between
// the cycles, so that the weighted R of two cycles measure the models with
// different rulers.
double reweight(const StepAgreement& m, const StepAgreement& ref, size_t i) {
  const double r = ref.sigma_w[i];
  if (!(r > 0.0)) return 0.0;
  const double q = m.sigma_w[i] / r;
  return q * q;
}

// Weighted R of model m over the working reflections a or b used, under the
// weights of model ref, capped as the agreement report caps it; count gets
// their number.
float wr2_on_union(const StepAgreement& m, const StepAgreement& a, const StepAgreement& b, const StepAgreement& ref,
                   int& count) {
  double num = 0.0, den = 0.0;
  count = 0;
  for (size_t i = 0; i < m.terms.size(); ++i)
    if (a.used[i] || b.used[i]) {
      const double f = reweight(m, ref, i);
      num += f * m.terms[i][0];
      den += f * m.terms[i][1];
      ++count;
    }
  if (!(den > 0.0)) return 0.0f;
  const float w = static_cast<float>(std::sqrt(num / den));
  return w >= 1.0f ? 0.9999f : w;
}

// The smallest rise of a weighted R (as a fraction) that tells divergence:
// the listing prints it in percent with three decimals.
constexpr float kLeastRise = 1.0e-5f;

// The sum model m minimises, its reflections' residuals over the working
// reflections a or b used under the weights of model ref, and its
// restraints' share.
double sum_on_union(const StepAgreement& m, const StepAgreement& a, const StepAgreement& b, const StepAgreement& ref,
                    int& count) {
  double sum = m.restraints;
  count = 0;
  for (size_t i = 0; i < m.terms.size(); ++i)
    if (a.used[i] || b.used[i]) {
      sum += reweight(m, ref, i) * m.terms[i][0];
      ++count;
    }
  return sum;
}

// Two models are compared on the same reflections and under the same
// weights: those of the later one, when a weighting scheme refitted them.
bool same_ruler(const StepAgreement& a, const StepAgreement& b) { return a.used == b.used && a.sigma_w == b.sigma_w; }

// What is said of the ruler when it is not the models' own.
std::string ruler_note(const StepAgreement& a, const StepAgreement& b, int count) {
  std::string t;
  if (a.used != b.used) t += " (on the " + std::to_string(count) + " reflections the DELF test kept for either model)";
  if (a.sigma_w != b.sigma_w) t += " (both under the weights of the last model: the weighting scheme refitted them)";
  return t;
}

// Restraints make the step minimise the reflections' sum and theirs: a
// strong restraint may raise the weighted R of the data while that sum
// falls. The same margin as on wR2 (1 %), on the root of the sum.
void report_restrained_divergence(ZernaState& st, const std::vector<StepAgreement>& m, size_t from,
                                  const char* label, int step) {
  const StepAgreement& last = m.back();
  size_t best = m.size();
  double ratio = 1.01 * 1.01, best_sum = 0.0, last_sum = 0.0;
  int count = 0;
  for (size_t j = from; j + 1 < m.size(); ++j) {
    int n = 0;
    const double sj = sum_on_union(m[j], m[j], last, last, n), sl = sum_on_union(last, m[j], last, last, n);
    if (!(sj > 0.0) || !(sl > ratio * sj)) continue;
    best = j;
    ratio = sl / sj;
    best_sum = sj;
    last_sum = sl;
    count = n;
  }
  if (best == m.size()) return;
  const int rising = static_cast<int>(m.size() - 1 - best);
  int n = 0;
  const bool own = same_ruler(m[best], last);
  const float wj = own ? m[best].wr2 : wr2_on_union(m[best], m[best], last, last, n);
  const float wl = own ? last.wr2 : wr2_on_union(last, m[best], last, last, n);
  std::string text = "the refinement diverged: the sum it minimises (reflections and restraints) rose from " +
                     trim(fio::fmt_f(static_cast<float>(best_sum), 16, 1)) + " to " +
                     trim(fio::fmt_f(static_cast<float>(last_sum), 16, 1)) + " over its last " +
                     std::to_string(rising) + " cycle(s) of step " + std::to_string(step) + ", " + label + " from " +
                     trim(fio::fmt_f(100.0f * wj, 10, 3)) + " to " + trim(fio::fmt_f(100.0f * wl, 10, 3)) + " %" +
                     ruler_note(m[best], last, count);
  warning(st, UNIT_LISTING, "DIVERGED", text, "the model written is the last one refined: check it before use");
  st.io.to_console(" WARNING  Zerna: " + text);
  st.io.to_console("   the model written is the last one refined: check it before use");
}

// A refinement whose weighted R ends clearly above the best it reached
// has diverged: the model is still written (as refined), but the console
// says so, so that the run is not taken for a converged one.
// The reference is the best model that obeyed the constraints: the first
// cycle's is left out when the constraints moved it after its shift.
// The DELF test gives each model's R a set of its own, which flatters the
// model that chose it: two models with different sets are compared on
// every reflection either used.
void report_divergence(ZernaState& st, const std::vector<StepAgreement>& m, bool first_unconstrained,
                       const char* label, int step) {
  const size_t from = first_unconstrained && m.size() > 2 ? 1 : 0;
  if (m.size() < from + 2) return;
  if (std::any_of(m.begin(), m.end(), [](const StepAgreement& a) { return a.restraints > 0.0f; })) {
    report_restrained_divergence(st, m, from, label, step);
    return;
  }
  const StepAgreement& last = m.back();
  size_t best = m.size();
  float ratio = 1.01f, best_wr2 = 0.0f, last_wr2 = 0.0f;
  int count = 0;
  for (size_t j = from; j + 1 < m.size(); ++j) {
    float wj = m[j].wr2, wl = last.wr2;
    int n = 0;
    if (!same_ruler(m[j], last)) {
      wj = wr2_on_union(m[j], m[j], last, last, n);
      wl = wr2_on_union(last, m[j], last, last, n);
    }
    // A rise the listing cannot show (below 0.001 %) is rounding at
    // convergence, not divergence.
    if (!(wj > 0.0f) || !(wl > ratio * wj) || !(wl - wj >= kLeastRise)) continue;
    best = j;
    ratio = wl / wj;
    best_wr2 = wj;
    last_wr2 = wl;
    count = n;
  }
  if (best == m.size()) return;
  const int rising = static_cast<int>(m.size() - 1 - best);
  std::string text = std::string("the refinement diverged: ") + label + " rose from " +
                     trim(fio::fmt_f(100.0f * best_wr2, 10, 3)) + " to " + trim(fio::fmt_f(100.0f * last_wr2, 10, 3)) +
                     " % over its last " + std::to_string(rising) + " cycle(s) of step " + std::to_string(step) +
                     ruler_note(m[best], last, count);
  warning(st, UNIT_LISTING, "DIVERGED", text, "the model written is the last one refined: check it before use");
  st.io.to_console(" WARNING  Zerna: " + text);
  st.io.to_console("   the model written is the last one refined: check it before use");
}

// label rose from one weighted R to the other.
std::string rise_text(const char* label, float from, float to) {
  return std::string(label) + " rose from " + trim(fio::fmt_f(100.0f * from, 10, 3)) + " to " +
         trim(fio::fmt_f(100.0f * to, 10, 3)) + " %";
}

// How to damp shifts that diverged under the damping of the step.
std::string damp_advice(float damp) {
  if (damp >= 1.0f) return ": damp them, DAMP 0.5 on the REFI line halves them";
  return ": damp them more than DAMP " + trim(fio::fmt_f(damp, 10, 2));
}

// What a model that a cycle's shifts made too large to write says: those
// shifts diverged (the rise of the weighted R before them, when it rose),
// and DAMP damps them.
std::string shift_fault_text(const std::vector<StepAgreement>& m, const char* label, int cycle, int step, float damp) {
  std::string text = "the shifts of cycle " + std::to_string(cycle) + " of step " + std::to_string(step) + " diverged";
  if (m.size() >= 2 && m.back().wr2 > 1.01f * m.front().wr2 && m.back().wr2 - m.front().wr2 >= kLeastRise)
    text += " (" + rise_text(label, m.front().wr2, m.back().wr2) + " before them)";
  // The step's first model is as it was read.
  if (cycle == 1) text += " or an input value is impossible";
  return text + damp_advice(damp);
}

// A converging fit's weighted R wanders by a few per cent from cycle to
// cycle (a DELF set, restraints, riding hydrogens); half as much again as
// the best of the step is a model its shifts drove away. Parameters whose
// diagonal vanishes there (an atom thrown out of the density, a tensor
// blown up) are the divergence's doing, not the data's.
constexpr float kDivergedRise = 1.5f;

// What a null diagonal of cycle `cycle` adds when the step's weighted R
// rose that far above its best before it; empty otherwise.
std::string diverged_matrix_text(const std::vector<StepAgreement>& m, const char* label, int cycle, int step,
                                 float damp) {
  if (m.size() < 2) return {};
  size_t best = m.size();
  for (size_t j = 0; j + 1 < m.size(); ++j)
    if (m[j].wr2 > 0.0f && (best == m.size() || m[j].wr2 < m[best].wr2)) best = j;
  if (best == m.size() || !(m.back().wr2 > kDivergedRise * m[best].wr2)) return {};
  // Model j is that of cycle j + 1: the shifts of the cycles after it
  // and before this one raised it.
  const int first = static_cast<int>(best) + 1, last = cycle - 1;
  const std::string cycles =
      first == last ? "cycle " + std::to_string(first) : "cycles " + std::to_string(first) + " to " + std::to_string(last);
  return "the shifts of " + cycles + " of step " + std::to_string(step) + " diverged (" +
         rise_text(label, m[best].wr2, m.back().wr2) + ")" + damp_advice(damp);
}

// An atom whose axis atoms lie in line with it has a frame without its X
// and Y axes: multipoles refined or held in it give structure factors that
// mean nothing, and the refinement would fit them all the same. The dipole
// along a Z axis that is there (a hydrogen's bond dipole) needs no other.
void stop_on_undefined_frames(ZernaState& st) {
  const Params& p = st.params;
  const Indices& x = st.indices;
  const std::vector<int32_t>& f = st.refinement.KIREF01;
  const size_t npop = x.occ.empty() ? 0 : x.ind_plm.size() / x.occ.size();
  constexpr size_t kDipoleZ = 3;  // PLM: P00, then the dipoles along x, y, z
  for (int i : st.local_frames.undefined) {
    if (i < 1 || static_cast<size_t>(i) > p.ATOME.size()) continue;
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    const size_t nmul = static_cast<size_t>(std::max(a.MLEVEL, 1) * std::max(a.MLEVEL, 1) - 1);
    bool z_axis = false;
    if (static_cast<size_t>(i) <= st.local_frames.frames.size())
      for (size_t k = 6; k < 9; ++k) z_axis = z_axis || st.local_frames.frames[static_cast<size_t>(i - 1)][k] != 0.0f;
    bool used = false;
    for (size_t c = 1; c <= nmul && c < a.PLM.size(); ++c)
      used = used || (a.PLM[c] != 0.0f && !(z_axis && c == kDipoleZ));
    for (size_t c = 2; c <= nmul + 1 && c < npop; ++c) {
      if (z_axis && c - 1 == kDipoleZ) continue;
      const size_t k = npop * static_cast<size_t>(i - 1) + c;
      const int32_t pos = k < x.ind_plm.size() ? x.ind_plm[k] : 0;
      used = used || (pos >= 1 && static_cast<size_t>(pos) <= f.size() && f[static_cast<size_t>(pos - 1)] != 0);
    }
    if (!used) continue;
    errorw(st, 0, "UNDEFINED LOCAL AXES OF ATOM " + rtrim(fullatom(st, i)) + ": ITS AXIS ATOMS LIE IN LINE WITH IT",
           " its multipoles have no frame to be refined in",
           " give it an axis atom off the line (an atom of a neighbouring molecule, e.g. C1_SYM56502, or a dummy"
           " atom), or re-Import2Zerna");
  }
}

}  // namespace

int sum_flags(const ZernaState& st, const std::vector<int32_t>& positions) {
  const auto& f = st.refinement.KIREF01;
  int s = 0;
  for (int32_t p : positions)
    if (p >= 1 && static_cast<size_t>(p) <= f.size()) s += f[static_cast<size_t>(p - 1)];
  return s;
}

bool test_convergence(ZernaState& st, float conv) {
  const CycleRecords& cy = st.cycle;
  const Options& o = st.options;
  st.io.to_listing(fio::fmt("(//A,F9.5,A,F9.5)", {"testing CONVERGENCE  maxSHIFT/SIGMA=", cy.max_shift_su,
                                                  "   cut-off criterion=", conv}));
  if (cy.no_positive_su != 0) {
    // A zero ratio that comes from no uncertainty at all says nothing about
    // convergence.
    warning(st, UNIT_LISTING, "", "no refined variable has a positive standard uncertainty",
            "convergence cannot be tested: the cycles go on");
  } else if (cy.max_shift_su < conv) {
    st.io.to_listing(fio::fmt("(2A,I3,A,I3/)", {"converged: current refinement", " cycles are finished.  cycle #",
                                                o.REFCYCLE, " /", o.REFNCYCLES}));
    return true;
  }
  if (o.REFCYCLE < o.REFNCYCLES)
    st.io.to_listing(fio::free_line({"NOT converged: Continuing the same refinement"}));
  else
    st.io.to_listing(fio::free_line({"NOT converged, but reached number of cycles:", o.REFNCYCLES}));
  return false;
}

void refine(ZernaState& st, const std::string& text) {
  const std::string line = rtrim(text);
  CycleRecords& cy = st.cycle;
  cy.marks.clear();
  cy.wall_marks.clear();
  cy.uij_reset_told.clear();
  cy.cg_indefinite_told = false;
  cy.kappa_shift_su.clear();
  mark(cy);
  st.io.to_check(" Entering refine ");
  st.io.to_check(line);
  flush(st);

  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  if (st.runstatus.NDATAFILE == 0) errkwd(st, "DATA");
  if (st.checkpars.SBULK == 1 && st.currentstatus.NSOLVFILE == 0) errkwd(st, "FILENV");
  refuse_orthogonal_atoms(st, "REFI");

  const std::string w2 = second_word(line);
  if (w2 == "ALL") {
    st.io.to_listing("refine all parameters successively ");
    refine_all(st, line);
    return;
  }
  if (w2 == "DENS") {
    st.io.to_listing("refine all charge density parameters successively ");
    st.io.to_listing("useful e.g. for multipolar refinement  of theoretical Fhkl data");
    refine_dens(st, line);
    return;
  }

  // Preparation.
  // Even REFI LS 0, which only reports the agreement, builds the normal
  // equations of a selection.
  if (st.runstatus.ISELE == 0)
    errorw(st, 0, " Missing SELE instruction !! (selection of refined variables)",
           " every REFI needs a SELE line before it, REFI LS 0 too (no cycle, agreement only)",
           " for example:  SELE SCA  then  REFI LS 0");
  if (st.runstatus.NDATAFILE != st.data.data_used) readdata_zer(st);
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  // After the table, whose f'' it looks at.
  warn_fmult_undetermined(st);
  decoderefi(st, line);
  Options& o = st.options;
  // An edit since the last POINTS pass (MOVE, SHAK ...) may have broken a
  // pair relation, which selection leaves alone: the first cycle's
  // structure factors and derivatives must be those of the model the
  // relations give, not the model the cycle's pass corrects too late.
  if (points_broken(st)) conpoint(st, "APPL");
  if (sum_flags(st, st.indices.xyz) > 0) conadrefi(st);
  // Displacements that CONURA sets from their carriers after every shift
  // are no variables: refined, they would be shifted and set back in every
  // cycle, and the refinement would never converge.
  if (sum_flags(st, st.indices.uij) > 0 && st.runstatus.NCONSFILE > 0)
    conu(st, ptext::pad(" automatic CONS URAT  before UIJ refinement", 132));
  selectpv(st);
  int nflag = 0;
  for (int32_t f : st.refinement.KIREF01) nflag += f;
  if (nflag == 0) {
    warning(st, UNIT_LISTING, "", "no variable is refined ", "NVAR=0");
    return;
  }
  kidefinit(st);
  prepdata(st);
  check_tables(st);
  if (o.GAUSS != 0 && sum_flags(st, st.indices.p_kappa) + sum_flags(st, st.indices.ind_plm) > 0)
    errorw(st, 0, "SPH GAUSS option  incompatible with refined parameters", "KP1 KP2 VAL PLM refinement not allowed");

  if (o.SPARSEPOS > 0)
    sparse(st);
  else if (o.BLODPOS > 0)
    block_diagonal(st);
  else
    sparse_all(st);
  mark(cy);
  setold(st);
  ++st.setup_status.refi_count;
  st.runstatus.IREFI = 1;
  st.refinement.refined = true;
  const int step_no = st.setup_status.refi_count;

  const int nvar = st.refinement.NVAR;
  std::vector<float> pshift;
  try {
    pshift.assign(static_cast<size_t>(nvar), 0.0f);
  } catch (const std::bad_alloc&) {
    errw(st, nvar, "Fail to allocate PSHIFT vector");
  }
  alloc_normal_matrix(st);
  writecurrent(st);
  refineprt1(st);

  // Cycles.
  NormalMatrix& nm = st.normal_matrix;
  // The centrosymmetric loop adds the inverted copies the SYMM card implies.
  const bool centro = st.symmmodule.CENTRO != 0;
  const bool coords = sum_flags(st, st.indices.xyz) > 0;
  const bool anh = sum_flags(st, st.indices.anhar) > 0;
  const float conv = st.refine_request.CONVCRIT;
  int ncycles_run = 0;
  bool converged = false;
  std::vector<StepAgreement> agreements;  // each cycle's model, then the last
  bool first_unconstrained = false;
  bool most_deleted_told = false;
  const bool on_i = o.NREFMODE == 2;
  // Each cycle's model replaces the one before: the disk is waited for
  // once, after the cycles (sync_versions below).
  struct SyncLater {
    RunLocks& locks;
    explicit SyncLater(RunLocks& l) : locks(l) { locks.sync_later = true; }
    ~SyncLater() { locks.sync_later = false; }
    SyncLater(const SyncLater&) = delete;
    SyncLater& operator=(const SyncLater&) = delete;
  };
  std::optional<SyncLater> sync_later(std::in_place, st.locks);
  for (o.REFCYCLE = 1; o.REFCYCLE <= o.REFNCYCLES; ++o.REFCYCLE) {
    mark(cy);
    coordsys_zerna(st);
    stop_on_undefined_frames(st);
    std::fill(nm.DIAG.begin(), nm.DIAG.end(), 0.0f);
    std::fill(nm.CGAM.begin(), nm.CGAM.end(), 0.0f);
    std::fill(nm.VDFOC.begin(), nm.VDFOC.end(), 0.0f);
    std::fill(pshift.begin(), pshift.end(), 0.0f);

    select_loof(st, centro, o.GAUSS, o.NEUTRON != 0, false);
    warn_extinct_observed(st);
    Data& d = st.data;
    // Every working reflection removed by the DELF test.
    const int nwork = d.nobs - d.nfree;
    if (nwork == d.noutlier && nwork > 0) {
      st.io.to_listing("");
      st.io.to_listing(fio::free_line({"# reflections=", nwork, " #deleted=", d.noutlier}));
      std::string t1, t2;
      zlib::chareal(t1, o.DELFCUT);
      zlib::char_int(t2, d.noutlier);
      errorw(st, 0, "DELF value is too LOW: no reflections are left after  deltaF/sigma>DELF  deletions",
             "DELF=" + t1 + "  number of deleted reflections: " + t2,
             "notice:  default (no DELF declaration)  is  DELF=99.");
    }
    warn_most_deleted(st, "cycle " + std::to_string(o.REFCYCLE), most_deleted_told);
    rfactorw(st, 0);
    record_agreement(st, on_i, agreements);

    st.io.to_check("");
    st.io.to_check("Apply restraints");
    st.io.to_check(fio::fmt("(A,I4)", {"add terms to normal matrix  1=yes 0=no ", cy.restr_apply}));
    if (cy.restr_apply == 1) {
      restrain(st, step_no);
      if (o.SPARSEPOS > 0 || o.BLODPOS > 0) modcgam(st);
      // The restraints are observations of the minimised sum as well: their
      // weighted squared residuals join those of the reflections.
      if (st.restr.nrest_total > 0)
        for (float q : st.restr.sumsq_class) {
          st.stats.sum_wres2 += q;
          agreements.back().restraints += q;
        }
    }
    if (d.nobs - d.nfree + st.restr.nrest_total == 0)
      errorw(st, 0, "refinement vs. zero reflections + restraints", "check: resolution range, reflections format (HKLI)",
             "FREE reflections, SIGC, DELF ...");
    mark(cy);

    std::fill(cy.NRIDEVAR.begin(), cy.NRIDEVAR.end(), 0);
    std::fill(cy.RRIDEVAR.begin(), cy.RRIDEVAR.end(), 0.0f);
    std::fill(cy.NRIDEVAR2.begin(), cy.NRIDEVAR2.end(), 0);
    std::fill(cy.RRIDEVAR2.begin(), cy.RRIDEVAR2.end(), 0.0f);
    std::fill(cy.NRIDE_ATOM_DIST.begin(), cy.NRIDE_ATOM_DIST.end(), 0);
    std::fill(cy.NRIDE_ATOM_ANH.begin(), cy.NRIDE_ATOM_ANH.end(), 0);
    // The site relations first: the distance folds then write a riding
    // atom's shift through the coordinates its site leaves free.
    st.cons.folded.assign(static_cast<size_t>(nvar) + 1, 0);
    if (st.cons.point_filter == 1) conpoint(st, "FILT");
    if (coords) {
      cond_nul(st, "");
      cond_nonul(st);
    }
    con_opval(st);
    con_symplm_ties(st);
    if (anh) con_anh(st, 1, true);
    st.refinement.nvar_folded =
        static_cast<int32_t>(std::count(st.cons.folded.begin(), st.cons.folded.end(), char{1}));
    // The step summary counted every variable: those that ride on others
    // are known only now, and the fit counts without them.
    if (o.REFCYCLE == 1 && st.refinement.nvar_folded > 0)
      st.io.to_listing(
          fio::fmt("(A,I8)", {" of them independent (not constrained)      : ", independent_nvar(st.refinement)}));
    if (o.FILTDIAG == 1) filter_mat(st);
    if (o.CORRCUT < 1.0f) {
      st.io.to_listing("");
      st.io.to_listing("Binary Correlations before normal matrix inversion");
      correl(st);
    }
    float& sum_wres2 = st.stats.sum_wres2;
    const std::string diverged = diverged_matrix_text(agreements, on_i ? "wR2(I)" : "wR2(F)", o.REFCYCLE, step_no,
                                                      st.refi_options.shift_damping);
    if (o.METHOD == "LS") {
      check_mat(st, diverged);
      if (o.EIGENCUT <= 0.0f)
        mat_inv(st);
      else
        filteigv(st, nvar, o.EIGENCUT, o.NORMCORR, 0, nm.CGAM, nm.DIAG);
      parsh_mat(st, pshift, sum_wres2);
      pvconstr(st, pshift, sum_wres2);
      if (o.EIGENCUT <= 0.0f) getdiag(st);
    } else {
      check_diagonal(st, true, diverged);
      getdiag(st);
      cgmp(st, pshift, sum_wres2);
    }
    if (o.CORRCUT < 1.0f && o.METHOD == "LS") {
      st.io.to_listing("");
      st.io.to_listing("Correlations after normal matrix inversion");
      correl(st);
    }
    mark(cy);
    st.io.to_check(fio::free_line({"# HKL & Restraints", d.nref, st.restr.nrest_total}));

    parshift(st, pshift, d.nref + st.restr.nrest_total);
    if (o.REFCYCLE == 1) first_unconstrained = cy.moved_by_constraints;
    if (o.DELY != 0) call_optional_service(st, "hkl_print_dely", ServiceArgs{"", "", 0});
    st.runstatus.LOOPMODE = 1;
    st.currentstatus.IWRITTEN = 1;
    {
      struct Said {
        std::string& text;
        ~Said() { text.clear(); }
      } said{cy.shift_fault};
      said.text = shift_fault_text(agreements, on_i ? "wR2(I)" : "wR2(F)", o.REFCYCLE, step_no,
                                   st.refi_options.shift_damping);
      printpar(st);
    }
    ++ncycles_run;

    if (conv > 0.0f && test_convergence(st, conv)) {
      converged = true;
      flush(st);
      break;
    }
    flush(st);
  }
  if (o.REFCYCLE > o.REFNCYCLES) o.REFCYCLE = o.REFNCYCLES;
  sync_later.reset();

  // After the cycles.
  mark(cy);
  if (coords) coordsys_zerna(st);
  // The restraints of the model written: what its restrained goodness of
  // fit counts.
  st.restr.model_sumsq = 0.0f;
  if (cy.restr_apply == 1) {
    const RestraintMeasure rm = measure_restraints(st, step_no);
    st.restr.nrest_total = rm.count;
    st.restr.nrest_applied = rm.applied;
    st.restr.model_sumsq = rm.sumsq;
  }
  const bool last = st.setup_status.last_pass > 0;
  if (last) {
    select_loof(st, centro, o.GAUSS, o.NEUTRON != 0, true);
    warn_extinct_observed(st);
    warn_most_deleted(st, "final model", most_deleted_told);
    rfactorw(st, 1);
    record_agreement(st, on_i, agreements);
    agreements.back().restraints = st.restr.model_sumsq;
    st.currentstatus.IWRITTEN = 1;
    printpar(st);
  }
  sync_versions(st);
  report_divergence(st, agreements, first_unconstrained, on_i ? "wR2(I)" : "wR2(F)", step_no);
  if (ncycles_run > 0) kappa_range_check(st, converged, conv);
  fincrement(st.filenames.PARFILE);
  mark(cy);
  profile(st, ncycles_run, last);
  flush(st);
}

}  // namespace zerna
