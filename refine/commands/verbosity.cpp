// VERB: listing options and the fate of the check file.
#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "commands/handlers.h"

namespace zerna {

using namespace cmdtext;

namespace {

const std::string kEndText = "END READ ERROR IN \"VERB\" INSTRUCTION";
const std::string kReadText = "READ ERROR IN \"VERB\" INSTRUCTION";

// First item of the text from position p on.
std::string item_at(const std::string& s, size_t p) {
  std::vector<std::string> it = items(p < s.size() ? s.substr(p) : std::string());
  return it.empty() ? std::string() : it[0];
}

}  // namespace

void decodeverb(ZernaState& st, const std::string& line) {
  const std::string u = upper(head(line, 132));
  Options& o = st.options;

  if (has(u, "DEBUG") || has(u, "CHECK")) {
    if (has(u, "NO")) {
      o.KEEPCHECK = 0;
      lst(st, " VERB NO CHECK :  no check mode.   delete file  \"zerna.check\" ");
    } else {
      o.KEEPCHECK = 1;
      lst(st, " VERB DEBUG :  checking mode.    do not delete file \"zerna.check\" ");
    }
  }

  size_t p = u.find("SHELL");
  if (p != std::string::npos) {
    o.SHELLPOS = static_cast<int>(p) + 1;
    std::string w = item_at(u, p + 5);
    int n = 0;
    if (w.empty()) errorw(st, 0, kEndText, line, "");
    if (!parse_int(w, n)) errorw(st, 0, kReadText, line, "");
    lst(st, "Verbose option. Number of shells:" + fio::fmt_i(n, 5));
    if (n < 0) errw(st, 0, " INVALID \"NSHELL\" VALUE");
    o.NSHELL = n;
  }

  if (has(u, "CGC")) {
    o.CGMONITOR = 1;
    lst_free(st, {"VERB CGC :  monitor Conjugate Gradient Cycles convergence"});
  }

  if (has(u, "WSIG") || has(u, "SIGW")) {
    o.WRITEWSIG = 1;
    lst_free(st, {"VERB WSIG : write optimal weights, after each refinement"});
  }

  p = u.find("DELF");
  if (p != std::string::npos) {
    float v = 0.0f;
    if (!parse_float(item_at(u, p + 4), v)) errw(st, 0, " INVALID \" VERB DELF\" VALUE");
    o.VERBDELF = v;
    o.VERBDELFPOS = static_cast<int>(p) + 1;
    lst(st, "Verbose option.  Disagreable reflections DELF=" + fio::fmt_f(v, 6, 1));
  }

  p = u.find("SHIFT");
  if (p != std::string::npos) {
    o.SHIFTPOS = static_cast<int>(p) + 1;
    float v = 0.0f;
    if (!parse_float(item_at(u, p + 5), v)) errw(st, 0, " INVALID \"CUTSHIFT\" VALUE");
    o.SHIFTCUT = v;
    lst(st, " VERB SHIFT  Verbose option. Print parameter shifts > " + fio::fmt_f(v, 7, 2));
  }

  p = u.find("EXT");
  if (p != std::string::npos) {
    o.EXTPOS = static_cast<int>(p) + 1;
    std::string w = item_at(u, p + 4);
    float v = 0.0f;
    if (w.empty()) errorw(st, 0, kEndText, line, "");
    if (!parse_float(w, v)) errorw(st, 0, kReadText, line, "");
    o.EXTCUT = v;
    lst_free(st, {"VERB  EXT  print lower cut-off:", v});
  }

  p = u.find("CORR");
  if (p != std::string::npos) {
    o.CORRPOS = static_cast<int>(p) + 1;
    float v = 0.9f;
    if (!parse_float(item_at(u, p + 5), v)) v = 0.9f;
    o.CORRCUT = v;
    lst(st, " VERB CORR : Print correlations larger     >" + fio::fmt_f(v, 6, 3));
    lst_free(st, {"for subsequent refinements."});
  }
}

}  // namespace zerna
