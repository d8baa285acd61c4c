// First words of earlier versions of the command language.
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/line_words.h"
#include "commands/services.h"

namespace zerna {

using namespace cmdtext;

namespace {

// Reports PARA through errkwd while IPARREAD is zero or below, which is the state initopt leaves
// at the start of a run.
void need_para(ZernaState& st) {
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
}

}  // namespace

// Selects on w1, and on w2 for SHOW only; the branches work from the text cut to 199 characters.
void commandold(ZernaState& st, const std::string& w1, const std::string& w2, const std::string& text) {
  const std::string line = head(text, 199);
  if (w1 == "FOBS") {
    set_refinement_quantity(st, 1, line);
  } else if (w1 == "IOBS") {
    set_refinement_quantity(st, 2, line);
  } else if (w1 == "FORM") {
    // The default is set before the words are looked at, so a bare FORM selects 'I' and a second
    // word, once checked, replaces it.
    st.options.OBSLETTER = 'I';
    std::vector<std::string> it = items(line);
    if (it.size() > 1 && !it[1].empty()) {
      check_reflection_quantity(st, it[1], "line: " + line);
      st.options.OBSLETTER = reflection_quantity(it[1]);
    }
  } else if (w1 == "WPDB") {
    need_para(st);
    call_service(st, "writepdb", line);
  } else if (w1 == "SHOW") {
    need_para(st);
    if (w2 == "DIST") call_service(st, "showdist", line);
    else if (w2 == "ANGL") call_service(st, "showangl", ServiceArgs{line, "", 1});
    else if (w2 == "PLAN") call_service(st, "showplan", line);
    else if (w2 == "CONT") call_service(st, "showcontact", line);
    else if (w2 == "HBON") call_service(st, "writehbon", line);
    else if (w2 == "RIGB" || w2 == "RIGD") call_service(st, "showrigidb", line);
    else if (w2 == "DIPO") call_service(st, "showdipo", line);
  } else if (w1 == "COND") {
    need_para(st);
    lst(st, "Now Setting CONSTRAINts DISTANCES");
    call_service(st, "cond", line);
  } else if (w1 == "CONA") {
    need_para(st);
    lst(st, "Now Setting CONSTRAINts ANGLES");
    call_service(st, "cona", line);
  } else if (w1 == "CONU") {
    need_para(st);
    lst(st, "Now Constraining Uiso(H) = k Ueq ");
    call_service(st, "conu", line);
  } else if (w1 == "CONK") {
    // Needs no need_para call, and passes a fixed text instead of the line, so further words on a
    // CONK line have no effect.
    call_service(st, "constrainappl", ServiceArgs{"CONS  KAP", "", 0});
  } else {
    // Warns and returns, so later commands still run; readinp stops earlier, before running
    // anything, on words that is_command_word rejects.
    warning(st, UNIT_LISTING, " ", line, "UNRECOGNIZED KEYWORD IN COMMANDs FILE 'zerna.inp'");
  }
}

}  // namespace zerna
