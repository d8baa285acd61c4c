// CHRG: point charges from "charges.inp" into the valence populations.
#include <fstream>

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "commands/services.h"
#include "model/versions.h"

namespace zerna {

using namespace cmdtext;

namespace {

void charge_table(ZernaState& st, const std::vector<float>& q) {
  for (int i = 1; i <= st.params.NATOM; ++i) {
    const AtomRec& a = st.params.ATOME[i - 1];
    lst(st, fio::fmt_i(i, 7) + fio::fmt_i(a.NRES, 5) + "  " + pad(a.NAME, 5) + fio::fmt_f(q[i - 1], 8, 4));
  }
  lst(st, "");
}

}  // namespace

void read_charges(ZernaState& st, const std::string& line) {
  chk(st, "Starting Subroutine READ_CHARGES: " + rtrim(line));
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  lst(st, "all atoms should be  monopolar ");
  lst(st, "reading point charges from external file: charges.inp");
  const std::string file = rtrim(st.filenames.DIR) + "charges.inp";
  std::ifstream in(file);
  if (!in) errorw(st, 0, "file does not exist:", file, "");
  note_input(st, "charges file", file);
  const bool val = has(upper(line), "VAL");
  if (val) lst(st, " adding Nval to the charges read ");

  // Every charge is read before the model is touched: a short or unreadable
  // file ends the run with the model as it was.
  const int n = st.params.NATOM;
  std::vector<float> q(n, 0.0f);
  int k = 0;
  std::string raw;
  while (k < n) {
    if (!std::getline(in, raw)) {
      lst(st, "end of charges file. ");
      break;
    }
    std::string l = clean_line(head(raw, 300), false);
    lst(st, l);
    std::vector<std::string> w = words(l);
    int take = std::min(k + static_cast<int>(w.size()), n) - k;
    for (int j = 0; j < take; ++j) {
      if (!parse_float(w[j], q[k + j]))
        errorw(st, k + j + 1, "charges.inp: unreadable charge for atom #", "word: " + w[j],
               "the model is left unchanged");
    }
    k += static_cast<int>(w.size());
  }
  if (k < n)
    errorw(st, k, "charges.inp: too few charges, values read:", "expecting one charge per atom, atoms: " + std::to_string(n),
           "the model is left unchanged");

  charge_table(st, q);
  float Q = 0.0f;
  for (int i = 0; i < n; ++i) {
    AtomRec& a = st.params.ATOME[i];
    a.PVAL = q[i];
    a.MLEVEL = 1;
    Q += q[i];
  }
  lst(st, "Sum of atomic charges: (e)" + fio::fmt_f(Q, 9, 5));
  write_model(st);
  savepara(st, "");
  const float dq = n > 0 ? Q / static_cast<float>(n) : 0.0f;
  lst(st, "Now neutralizing molecule, deltaQ=" + fio::fmt_f(-dq, 9, 5));
  for (int i = 0; i < n; ++i) st.params.ATOME[i].PVAL -= dq;
  if (val) {
    ensure_tables(st);
    for (int i = 1; i <= n; ++i) {
      AtomRec& a = st.params.ATOME[i - 1];
      a.PVAL = type_nval(st, i) + type_n00(st, i) - a.PVAL;
    }
  }
  lst(st, "");
  lst(st, "atomic charges after electroneutralization:");
  for (int i = 0; i < n; ++i) q[i] -= dq;
  charge_table(st, q);
  // Every atom is now at the monopole level: the parameter bookkeeping follows.
  call_service(st, "repreppar");
  // The rebuilt refinement flags are all zero: the earlier SELE selects
  // nothing now, and a REFI needs a new one.
  st.runstatus.ISELE = 0;
  end_model_edit(st);
  chk(st, "Done Subroutine READ_CHARGES ");
}

}  // namespace zerna
