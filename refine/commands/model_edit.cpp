/*
 * Common ending and lookups for commands that change the atom table. A command edits the atoms
 * first; end_model_edit then rebuilds the parameter vector, writes the file and, if asked, lowers
 * the loop mode. The type and occupancy lookups take 1-based atom numbers, which they do not
 * check, and return a plain fallback for a missing chemical type or a zero multiplicity.
 */
#include "commands/model_edit.h"

#include "Lib/inifile.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "commands/command_io.h"
#include "commands/services.h"
#include "model/atom_lookup.h"
#include "model/model_services.h"
#include "state/zerna_state.h"

namespace zerna {

void write_model(ZernaState& st) {
  st.currentstatus.IWRITTEN = 1;
  call_service(st, "printpar");
  // Set after the call, so the current file name moves on only once printpar has returned.
  st.runfiles.CURPARFILE = st.filenames.PARNEXT;
}

void update_vector(ZernaState& st) { call_service(st, "sbtoparm"); }

void lower_loop_mode(ZernaState& st) {
  if (st.runstatus.LOOPMODE > 1) st.runstatus.LOOPMODE = 1;
}

void end_model_edit(ZernaState& st, bool lower_loopmode) {
  update_vector(st);
  write_model(st);
  if (lower_loopmode) lower_loop_mode(st);
}

void ensure_tables(ZernaState& st) {
  if (st.currentstatus.NTABREAD == 0) call_service(st, "readtab");
}

int ion_charge(const std::string& chem) {
  using cmdtext::has;
  // The longer signs come first because they contain the shorter ones: "Fe3+" also has a "+" and
  // would otherwise give 1.
  if (has(chem, "++") || has(chem, "2+")) return 2;
  if (has(chem, "3+")) return 3;
  if (has(chem, "+")) return 1;
  if (has(chem, "--") || has(chem, "2-")) return -2;
  if (has(chem, "-")) return -1;
  return 0;
}

namespace {

const std::array<float, 2>* parz(const ZernaState& st, int i) {
  int t = st.params.ATOME[i - 1].CHEMNO;
  // CHEMNO counts from 1, so 0 or a number past the table means no entry, which the callers turn
  // into 0.
  if (t < 1 || static_cast<size_t>(t) > st.param_ref.PARZ.size()) return nullptr;
  return &st.param_ref.PARZ[t - 1];
}

}  // namespace

float type_nval(const ZernaState& st, int i) {
  const auto* p = parz(st, i);
  return p ? (*p)[0] : 0.0f;
}

float type_n00(const ZernaState& st, int i) {
  const auto* p = parz(st, i);
  return p ? (*p)[1] : 0.0f;
}

float occ_factor(const ZernaState& st, int i) {
  const AtomRec& a = st.params.ATOME[i - 1];
  // A zero multiplicity would divide by zero, so the occupancy is then used alone.
  return a.MULT != 0.0f ? a.OCC / a.MULT : a.OCC;
}

std::string atom_label(const ZernaState& st, int i) { return cmdtext::pad(fullatom(st, i), 14); }

void increment_lines(ZernaState& st, const std::string& what) {
  lst(st, "");
  lst(st, "incrementing version of molecular parameters file:");
  std::string cur = cmdtext::rtrim(current_parameter_file(st));
  zlib::diremove(cur);
  lst(st, cmdtext::rtrim(cur) + "  ->  " + cmdtext::rtrim(st.filenames.PARNEXT_BARE));
  lst(st, what);
  lst(st, "");
}

int kappa_selector(std::string& code) {
  if (code == "KP1") {
    code = "KAP";
    return 1;
  }
  if (code == "KP2") {
    code = "KAP";
    return 2;
  }
  return 0;
}

}  // namespace zerna
