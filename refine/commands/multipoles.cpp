// MULT PLM f (scaling of the multipole populations) and WRIT DEVS (deviation
// of the multipoles from the local symmetry of the SYMPLM constraints).
#include <cmath>

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "commands/dispatcher.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/model_edit.h"
#include "commands/services.h"
#include "constraints/cons_devsym.h"
#include "constraints/cons_file.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace cmdtext;

// Fewer than three words, or a factor that cannot be read, ends the command before any population
// is changed or any file written.
void paramult(ZernaState& st, const std::string& line) {
  const std::string l80 = head(line, 80);
  chk(st, "Starting Subroutine ParaMult ");
  chk(st, l80);
  if (nbwords(l80) < 3) return;
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  ensure_tables(st);
  svc_checkvalence(st);
  std::vector<std::string> w = words(upper(l80));
  for (auto& x : w) x = head(x, 6);
  if (w[1] == "PLM") {
    float f = 0.0f;
    if (!parse_float(w[2], f)) return;
    lst(st, " multiply multipoles by : " + fio::fmt_f(f, 9, 4));
    // The loop starts at 1 to leave out PLM[0], the monopole that counts towards the atom's
    // electrons together with PVAL. A factor of 0 therefore clears the 35 higher terms but keeps
    // the atom's charge.
    for (auto& a : st.params.ATOME)
      for (int k = 1; k < 36; ++k) a.PLM[k] *= f;
  }
  write_model(st);
  update_vector(st);
  lower_loop_mode(st);
  chk(st, "done Subroutine PARAMULT ");
}

void plms_devsym(ZernaState& st, const std::string& line) {
  chk(st, "Starting Subroutine PLMS_DEVSYM");
  chk(st, "for symmetry deviation calculations");
  chk(st, "of the symmetry restricted multipoles");
  const std::string l132 = head(line, 132);
  std::vector<std::string> w = words(l132);
  // A third word that is not a number counts as absent.
  float s = 1.0f;
  // The divisor is set back to 1 on failure, so the result does not depend on what parse_float
  // left in it.
  if (w.size() >= 3 && !parse_float(w[2], s)) s = 1.0f;
  if (s < 0.0f) warning(st, UNIT_LISTING, "", "Negative sigma range", "");
  ConsPass pass(st, "SYMDEV", ConsPass::End::no_end);
  if (!pass.found()) {
    std::string tail = w.size() >= 3 ? " " + w[1] : std::string();
    lst_free(st, {"NO CONSTRAIN FILE FOUND => NO SYMDEV can be computed" + tail, s});
    return;
  }
  lst(st, "  Plms        symmetric          non-symmetric");
  // A whole number is printed without decimals, so 2 gives "2sig" in the heading.
  if (s == std::floor(s)) {
    std::string si = std::to_string(static_cast<long long>(s));
    lst(st, "  ATOM        <|Plm /" + si + "sig|>    <|Plm /" + si + "sig|>");
  } else {
    std::string sr = fio::free_item(s);
    lst(st, "  ATOM        <|Plm / " + sr + " sig|>    <|Plm / " + sr + " sig|>");
  }
  float sum_s = 0.0f, sum_n = 0.0f;
  int count = 0;
  std::string l, key;
  while (pass.next(l, key)) {
    if (key != "SYMPLM") continue;
    chk(st, rtrim(l));
    const std::vector<std::string> cw = cons_words(l);
    const std::string symbol = cw.size() > 1 ? cw[1].substr(0, 9) : std::string();
    // Symbol "1" is the identity, which restricts no multipole, so there is no deviation to
    // measure.
    if (symbol == "1") continue;
    int nread = 0;
    readatomscon(st, l, 2, nread);
    // The second reader is tried on the same card only when the first found no atom; a card that
    // yields none either way is passed over.
    if (st.atomread.nidlist <= 0) readatom1con(st, l, 2);
    if (st.atomread.nidlist <= 0) continue;
    int ok = 0;
    float ds = 0.0f, dn = 0.0f;
    // The deviation is computed for the first atom of the card's list. Its two parts enter the
    // sums only when ok comes back as 1, so count matches what was summed.
    devsymplmat(st, lower(symbol), st.atomread.idlist[0], s, ok, ds, dn);
    if (ok == 1) {
      sum_s += ds;
      sum_n += dn;
      ++count;
    }
  }
  pass.close();
  // The atom list is shared state, emptied here so that the last card's atoms are not left in it.
  st.atomread.nidlist = 0;
  // Without a counted atom the averages would divide by zero.
  if (count > 0) {
    lst(st, std::string(51, '-'));
    lst(st, "   Sum: " + std::string(9, ' ') + fio::fmt_f(sum_s, 8, 4) + std::string(11, ' ') + fio::fmt_f(sum_n, 8, 4));
    lst(st, "   Average: " + std::string(5, ' ') + fio::fmt_f(sum_s / count, 8, 4) + std::string(11, ' ') +
                fio::fmt_f(sum_n / count, 8, 4));
  }
  lst(st, "");
  lst(st, fio::fmt_i(count, 4) + " atoms considered");
  chk(st, "Done Subroutine PLMS_DEVSYM");
}

}  // namespace zerna
