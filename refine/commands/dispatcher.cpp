// The command dispatcher.
#include "commands/dispatcher.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/services.h"
#include "model/neighbour_services.h"

namespace zerna {

using namespace cmdtext;

CommandWords split_command(const std::string& text) {
  CommandWords cw;
  std::string copy = rtrim(text);
  if (copy.size() > static_cast<size_t>(kDispatchWidth)) copy.resize(kDispatchWidth);
  cw.line = clean_line(copy);
  cw.upper = upper(cw.line);
  cw.nwords = nbwords(cw.line);
  cw.w1 = upper(pad(head(cw.line, 4), 4));
  cw.w2 = "    ";
  if (cw.nwords > 1) {
    std::string rest = cw.line.size() > 5 ? ltrim(cw.line.substr(5)) : std::string();
    std::vector<std::string> it = items(rest);
    if (!it.empty()) cw.w2 = upper(pad(it[0], 4));
  }
  return cw;
}

namespace {

void echo(ZernaState& st, const std::string& line) {
  size_t ndash = std::min<size_t>(line.size() + 20, 292);
  std::string rule = "     " + std::string(ndash, '-');
  lst(st, "");
  lst(st, "");
  lst(st, rule);
  lst(st, "     |--> Applying : " + line + "   |");
  lst(st, rule);
  chk(st, "");
  chk(st, "|=============> Applying : " + line + "   |");
  chk(st, "");
}

void need_para(ZernaState& st) {
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
}

using Handler = std::function<void(ZernaState&, const CommandWords&)>;

struct Row {
  std::vector<const char*> words;  // first words, four characters each
  bool needs_para;
  Handler run;
};

void svc(ZernaState& st, const char* name, const CommandWords& cw) { call_service(st, name, cw.line); }

// A command that moves atoms turns the local frames of the atoms whose
// axes they define (ASSB too, and TRDB with the axes it assigns): the
// frames follow at once, so that what is computed next (structure
// factors, exports, moments) is of the model as it is now.
template <class F>
void moved(ZernaState& st, F command, const CommandWords& cw) {
  command(st, cw.line);
  coordsys_zerna(st, true);
}

const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {{"PARL"}, false, cmd_parl},
      {{"AUTO"}, false,
       [](ZernaState& st, const CommandWords& cw) {
         if (cw.w2 == "REFI") autorefine(st, cw.line);
       }},
      {{"ADDR", "GOTO", "LOOP"}, false, [](ZernaState&, const CommandWords&) {}},
      {{"INFO"}, false, cmd_info},
      {{"FILE"}, false, cmd_file},
      {{"PREP"}, false, cmd_prep},
      {{"SYST"}, false, cmd_syst},
      {{"CONS"}, false, [](ZernaState& st, const CommandWords& cw) { svc(st, "constrainappl", cw); }},
      {{"SCAL"}, true, [](ZernaState& st, const CommandWords& cw) { setscalefac(st, cw.line); }},
      {{"SETM"}, true, [](ZernaState& st, const CommandWords& cw) { setmultipol(st, cw.line); }},
      {{"SETK"}, true, [](ZernaState& st, const CommandWords& cw) { set_kappa2_level(st, cw.line); }},
      {{"UIJP"}, true, [](ZernaState& st, const CommandWords&) { setuijpos(st); }},
      {{"ZERO"}, false, [](ZernaState& st, const CommandWords& cw) { zero(st, cw.line); }},
      {{"SHAK"}, false, [](ZernaState& st, const CommandWords& cw) { moved(st, shake_molec, cw); }},
      {{"MOVE"}, false, [](ZernaState& st, const CommandWords& cw) { moved(st, move_xyz, cw); }},
      {{"MULT"}, false, [](ZernaState& st, const CommandWords& cw) { paramult(st, cw.line); }},
      {{"NEUT"}, true, [](ZernaState& st, const CommandWords& cw) { neutr(st, cw.line); }},
      {{"CHRG"}, true, [](ZernaState& st, const CommandWords& cw) { read_charges(st, cw.line); }},
      {{"SYMM"}, true, [](ZernaState& st, const CommandWords& cw) { moved(st, symolecule, cw); }},
      {{"TRAN"}, true, [](ZernaState& st, const CommandWords& cw) { moved(st, translate, cw); }},
      {{"ROTA"}, true, [](ZernaState& st, const CommandWords& cw) { moved(st, rotate, cw); }},
      {{"ASSB"}, true,
       [](ZernaState& st, const CommandWords& cw) {
         svc(st, "assemble_mol", cw);
         coordsys_zerna(st, true);
       }},
      {{"SWAP"}, true, [](ZernaState& st, const CommandWords& cw) { moved(st, swap_xyz, cw); }},
      {{"TRDB"}, true,
       [](ZernaState& st, const CommandWords& cw) {
         if (st.runstatus.IBANKREAD == 0) svc(st, "read_torva2", cw);
         svc(st, "trans_torva2", cw);
         // New axis atoms, and virtual atoms placed again along their bonds.
         coordsys_zerna(st, true);
       }},
      {{"ANIS", "ISOT"}, true, [](ZernaState& st, const CommandWords& cw) { raniso(st, cw.line); }},
      {{"VERB"}, false, [](ZernaState& st, const CommandWords& cw) { decodeverb(st, cw.line); }},
      {{"FREE"}, false,
       [](ZernaState& st, const CommandWords& cw) {
         // The LOOP block is unrolled before it runs, so no block name is
         // known here: the blank name matches "LOOP#" given without a name.
         call_service(st, "genfreehkl", ServiceArgs{cw.line, std::string(20, ' '), st.options.LOOPINDEX});
       }},
      {{"HKLI"}, false, cmd_hkli},
      {{"HKLR"}, false, cmd_hklr},
      {{"ENAN"}, false, [](ZernaState& st, const CommandWords& cw) { cmd_enan(st, cw); coordsys_zerna(st, true); }},
      {{"REST"}, false, cmd_rest},
      {{"RESO", "SINT"}, false,
       [](ZernaState& st, const CommandWords& cw) {
         call_service(st, "hkl_resol", ServiceArgs{cw.line, cw.w1, 0});
       }},
      {{"FILT"}, false, cmd_filt},
      {{"SIGC"}, false, cmd_sigc},
      {{"FMIN", "YMIN"}, false, [](ZernaState& st, const CommandWords& cw) { svc(st, "hkl_min_ycalc", cw); }},
      {{"DELF"}, false, cmd_delf},
      {{"OMIT"}, false, cmd_omit},
      {{"WSIG"}, false,
       [](ZernaState& st, const CommandWords& cw) {
         svc(st, "weight_read", cw);
         if (st.runstatus.NDATAFILE > 0) svc(st, "weight_set", cw);
       }},
      {{"GRID"}, false, cmd_grid},
      {{"SELE"}, false,
       [](ZernaState& st, const CommandWords& cw) {
         st.runstatus.SELECTLINE = head(cw.line, 199);
         call_service(st, "selevar", ServiceArgs{st.runstatus.SELECTLINE, "", 0});
       }},
      {{"DIFF"}, false, [](ZernaState& st, const CommandWords& cw) { svc(st, "diffour", cw); }},
      {{"WRIT"}, true, cmd_writ},
      {{"ADAT"}, true,
       [](ZernaState& st, const CommandWords& cw) {
         // No frames to refresh: VIR only lists its proposals and HYD ends
         // the run, so the atoms in memory stay as they were.
         std::string k = cw.w2.substr(0, 3);
         if (k == "VIR")
           call_service(st, "adatvirt", cw.line);
         else if (k == "HYD")
           call_service(st, "adat_hydrogen", cw.line);
         else
           warning(st, UNIT_LISTING, cw.line, "keyword after ADAT not known", "");
       }},
      {{"REFI"}, false, cmd_refi},
      {{"RADI"}, false, cmd_radi},
      {{"SCAT"}, false, cmd_scat},
      {{"EXIT", "STOP", "END ", "FINI"}, false, [](ZernaState& st, const CommandWords&) { checkstop(st); }},
  };
  return r;
}

}  // namespace

// The words the older syntax still takes (commandold).
const char* const kOlderWords[] = {"FOBS", "IOBS", "FORM", "WPDB", "SHOW", "COND", "CONA", "CONU", "CONK"};

bool is_command_word(const std::string& w1) {
  if (is_blank(w1)) return true;
  for (const Row& row : rows())
    for (const char* w : row.words)
      if (w1 == w) return true;
  for (const char* w : kOlderWords)
    if (w1 == w) return true;
  return false;
}

namespace {

size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

}  // namespace

std::string nearest_command_word(const std::string& w1) {
  const std::string w = rtrim(w1);
  // The words of nearly every command file: among words as near as each
  // other, a typo is most likely one of these (REFO is REFI, not RESO).
  static const char* const kMain[] = {"FILE", "HKLI", "SELE", "REFI", "WRIT", "PREP", "CONS", "REST", "EXIT"};
  auto is_main = [](const std::string& c) {
    for (const char* m : kMain)
      if (c == m) return true;
    return false;
  };
  auto common_head = [&](const std::string& c) {
    size_t n = 0;
    while (n < w.size() && n < c.size() && w[n] == c[n]) ++n;
    return n;
  };
  std::string best;
  size_t best_d = std::string::npos, best_head = 0;
  bool best_main = false;
  auto consider = [&](const char* cand) {
    const std::string c = rtrim(cand);
    const size_t d = edit_distance(w, c), h = common_head(c);
    const bool m = is_main(c);
    // Fewer edits first, then a main word, then the longer common start.
    if (d < best_d || (d == best_d && (m > best_main || (m == best_main && h > best_head)))) {
      best_d = d;
      best = c;
      best_head = h;
      best_main = m;
    }
  };
  for (const Row& row : rows())
    for (const char* c : row.words) consider(c);
  for (const char* c : kOlderWords) consider(c);
  return best;
}

void command(ZernaState& st, const std::string& text) {
  CommandWords cw = split_command(text);
  st.inputs.command = cw.line;
  echo(st, cw.line);
  if (is_blank(cw.w1)) return;
  for (const Row& row : rows()) {
    for (const char* w : row.words) {
      if (cw.w1 != w) continue;
      if (row.needs_para) need_para(st);
      row.run(st, cw);
      return;
    }
  }
  commandold(st, cw.w1, cw.w2, cw.line);
}

// ---- strict reading of command items

[[noreturn]] void command_premature_end(ZernaState& st, const std::string& line) {
  warning(st, UNIT_LISTING, line, " READING  ERROR in Zerna input FILE !" + rtrim(st.filenames.INPFILE),
          " PREMATURE END of COMMAND LINE ");
  command_read_error(st, line);
}

[[noreturn]] void command_read_error(ZernaState& st, const std::string& line) {
  errorw(st, 0, "", line, "!! READ ERROR IN Zerna input file " + rtrim(st.filenames.INPFILE));
}

bool parse_int(const std::string& item, int& v) {
  if (item.empty()) return false;
  int t = 0;
  if (!fio::read_list(item, t)) return false;
  v = t;
  return true;
}

bool parse_float(const std::string& item, float& v) {
  if (item.empty()) return false;
  float t = 0.0f;
  // NaN, an infinity or a number past the float range is no command value.
  if (!fio::read_list(item, t) || !std::isfinite(t)) return false;
  v = t;
  return true;
}

CommandReader::CommandReader(ZernaState& st, const std::string& line, size_t first_item)
    : st_(st), line_(line), items_(items(line)), pos_(first_item) {}

const std::string& CommandReader::take() {
  if (pos_ >= items_.size()) command_premature_end(st_, line_);
  return items_[pos_++];
}

int CommandReader::next_int() {
  int v = 0;
  if (!parse_int(take(), v)) command_read_error(st_, line_);
  return v;
}

float CommandReader::next_float() {
  float v = 0.0f;
  if (!parse_float(take(), v)) command_read_error(st_, line_);
  return v;
}

std::string CommandReader::next_word() { return take(); }

bool CommandReader::try_int(int& v) {
  if (pos_ >= items_.size() || !parse_int(items_[pos_], v)) return false;
  ++pos_;
  return true;
}

bool CommandReader::try_float(float& v) {
  if (pos_ >= items_.size() || !parse_float(items_[pos_], v)) return false;
  ++pos_;
  return true;
}

}  // namespace zerna
