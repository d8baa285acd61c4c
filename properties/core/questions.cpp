// Word and number questions of the question layer.
#include "properties/core/questions.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/input_checks.h"
#include "Lib/numtext.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"

namespace vzerna {

namespace {

bool is_stop4(const std::string& line) {
  const std::string w = vt::head(line, 4);
  return w == "STOP" || w == "stop";
}

// The question in pieces of `width` characters (at most `pieces` of them,
// as many as its trimmed length needs), each trimmed.
std::vector<std::string> question_pieces(const std::string& q, size_t width, size_t pieces) {
  std::vector<std::string> out;
  const size_t L = vt::rtrim(q).size();
  for (size_t p = 0; p < pieces && p * width < L; ++p) out.push_back(vt::rtrim(q.substr(p * width, width)));
  return out;
}

std::string upper_answer(const std::string& s) { return vt::upper(s); }

// The first allowed word equal to the answer (both left-adjusted, trimmed).
bool allowed(const std::string& answer, const std::vector<std::string>& possible) {
  const std::string a = vt::trim(vt::upper(answer));
  return std::any_of(possible.begin(), possible.end(), [&](const std::string& w) { return vt::trim(w) == a; });
}

// Free-format values of one line: the first n numbers (surplus ignored).
template <class T>
bool read_values(const std::string& line, int n, std::vector<T>& v) {
  fio::ListReader r(line);
  std::vector<T> out(static_cast<size_t>(n));
  for (auto& x : out) r >> x;
  if (!r) return false;
  v = out;
  return true;
}

std::vector<fio::Value> as_values(const std::vector<double>& v) {
  return std::vector<fio::Value>(v.begin(), v.end());
}
std::vector<fio::Value> as_values(const std::vector<int>& v) {
  return std::vector<fio::Value>(v.begin(), v.end());
}

// Echo text of the real question: each value by the format in a 12-wide
// field, its trailing zeros removed, fields joined by one blank.
std::string real_echo(const std::vector<double>& v, const std::string& formreal) {
  std::string text;
  for (double x : v) {
    std::string f = vt::pad(fio::fmt(formreal, {x}), 12);
    zlib::remove_right_zero(f);
    text = vt::rtrim(text) + vt::rtrim(f) + " ";
  }
  return text;
}

// A command-file answer the question cannot take ends the run: a default
// taken in its place would shift every later answer.
[[noreturn]] void invalid_answer(VZernaState& st, const std::string& question, const std::string& expected) {
  errorw(st, 0, " INVALID ANSWER \"" + vt::trim(st.run.answer_line) + "\" IN " + command_place(st),
         " question: " + vt::trim(question), " expecting " + expected);
}

// At the terminal a refused answer is said so, with the reason (`why`, a
// line of its own when not empty); the caller asks the question again.
void refuse_typed(VZernaState& st, const std::string& line, const std::string& why) {
  dlg(st, " INVALID ANSWER \"" + vt::trim(line) + "\"");
  if (!why.empty()) dlg(st, why);
}

// A number written with a decimal comma would be read as two: in a command
// file the run stops, at the terminal the question is asked again (true).
bool decimal_comma_answer(VZernaState& st, const std::string& question, const std::string& line) {
  const zlib::DecimalComma d = zlib::decimal_comma(line);
  if (d.word.empty()) return false;
  const std::string why = "decimal comma in \"" + d.word + "\": write " + d.meant + " (a comma separates numbers)";
  if (st.filemodule.inpexist) invalid_answer(st, question, "numbers with a decimal point; " + why);
  refuse_typed(st, line, " " + why);
  return true;
}

// An answer longer than the line a question reads would be taken cut, as
// another word or other numbers: a command file stops, a terminal asks
// again (true).
bool cut_answer(VZernaState& st, const std::string& question, const std::string& line, size_t width) {
  if (!st.run.answer_cut) return false;
  const std::string expected = "an answer of at most " + std::to_string(width) + " characters";
  if (st.filemodule.inpexist) invalid_answer(st, question, expected);
  refuse_typed(st, line, " expecting " + expected);
  return true;
}

std::string word_list(const std::vector<std::string>& possible) {
  std::string w;
  for (const std::string& p : possible) w += (w.empty() ? "" : " ") + vt::trim(p);
  return w;
}

// The values must stay finite through the arithmetic of the command.
template <class T>
bool finite_values(const std::vector<T>& v) {
  return std::all_of(v.begin(), v.end(), [](T x) {
    return std::isfinite(static_cast<double>(x)) && std::fabs(static_cast<double>(x)) <= zlib::kLargestInput;
  });
}

}  // namespace

void askanswer_char(VZernaState& st, std::string& answer, size_t width, const std::string& defaultanswer,
                    bool lcuc, const std::string& askmessage, const std::string& answermessage, int lenchar,
                    const std::vector<std::string>& possible, const RefusedAnswers* refused) {
  const bool batch = st.filemodule.inpexist;
  auto is_refused = [&](const std::string& a) { return refused && allowed(a, refused->words); };
  const auto pieces = question_pieces(askmessage, 72, 4);
  auto ask = [&] {
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i == 0) dlg(st, "");
      dlg(st, " " + pieces[i] + " ");
    }
  };
  ask();

  std::string line;
  if (batch) {
    // At the end of the command file the question takes its default.
    const bool read = read_dialogue(st, line, 80);
    echo_answer_line(st, read);
    cut_answer(st, askmessage, line, 80);
    if (!read) line = defaultanswer;
    if (lcuc) line = upper_answer(line);
    if (vt::rtrim(line) == "STOP" || vt::rtrim(line) == "stop") plain_stop(st);
    answer = vt::rtrim(vt::head(line, width));
    if (vt::blank(answer)) {
      answer = defaultanswer;
    } else if (!possible.empty()) {
      if (is_refused(answer))
        errorw(st, 0, " " + refused->why + vt::trim(vt::upper(answer)), " answer in " + command_place(st),
               " choose one of: " + word_list(possible));
      if (!allowed(answer, possible)) invalid_answer(st, askmessage, "one of: " + word_list(possible));
      answer = vt::trim(vt::upper(answer));
    }
  } else {
    for (;;) {
      read_dialogue(st, line, 80);
      chk_free(st, {"askanswer_char: " + vt::trim(askmessage)});
      chk_free(st, {vt::rtrim(line)});
      if (lcuc) line = upper_answer(line);
      if (is_stop4(line)) plain_stop(st);
      if (cut_answer(st, askmessage, line, 80)) {
        ask();
        continue;
      }
      if (vt::blank(line)) {
        answer = defaultanswer;
        break;
      }
      if (possible.empty()) {
        answer = vt::head(vt::trim(line), width);
        break;
      }
      const size_t n = std::min<size_t>(static_cast<size_t>(std::max(lenchar, 0)), vt::rtrim(line).size());
      std::string a = vt::upper(line.substr(0, n));
      if (is_refused(a)) {
        dlg(st, " " + refused->why + vt::trim(a) + ": choose one of: " + word_list(possible));
        ask();
        continue;
      }
      if (allowed(a, possible)) {
        answer = vt::head(a, width);
        break;
      }
      refuse_typed(st, line, " choose one of: " + word_list(possible));
      ask();
    }
  }

  const std::string label = vt::trim(answermessage);
  if (label.size() <= 72)
    dlg_open(st, label + "  ");
  else
    dlg(st, label);
  if (!vt::blank(answermessage)) {
    const std::string a = vt::trim(answer);
    lst(st, a);
    chk(st, a);
    dlg(st, a);
  }
  record(st, vt::trim(answer));
}

void askanswer_real(VZernaState& st, int n, std::vector<double>& answer, const std::string& formreal,
                    const std::vector<double>& defaults, const std::string& askmessage,
                    const std::string& answermessage, const Bounds<double>* bounds) {
  const bool batch = st.filemodule.inpexist;
  const std::string q = vt::rtrim(askmessage);
  const size_t L = q.size();
  auto ask = [&] {
    dlg(st, "");
    if (L <= 51) {
      dlg_open(st, " " + q + " ");
    } else {
      for (const auto& piece : question_pieces(q, 50, 3)) dlg(st, " " + vt::trim(piece));
    }
  };
  ask();
  chk(st, "");
  chk(st, "askanswer_real " + vt::trim(q));

  std::vector<double> v;
  const size_t nv = static_cast<size_t>(std::max(n, 0));
  for (;;) {
    std::string line;
    const bool ok = read_dialogue(st, line, 60);
    chk(st, "askanswer_real: " + vt::trim(line));
    if (batch) echo_answer_line(st, ok);
    if (!ok) {
      // At the end of the command file the question takes its defaults.
      if (batch && defaults.size() >= nv) {
        v = defaults;
        break;
      }
      errorw(st, 0, "cannot read a real number in line:", line);
    }
    if (is_stop4(line)) plain_stop(st);
    if (cut_answer(st, askmessage, line, 60)) {
      ask();
      continue;
    }
    if (vt::blank(line)) {
      v = defaults;
      break;
    }
    if (decimal_comma_answer(st, askmessage, line)) {
      ask();
      continue;
    }
    bool read = read_values(line, n, v);
    if (!read && n == 3 && askmessage.find("Interval") != std::string::npos) {
      double x = 0.0;
      if (fio::read_list(line, x)) {
        v.assign(3, x);
        read = true;
      }
    }
    if (!read) {
      if (batch) invalid_answer(st, askmessage, std::to_string(n) + " real number(s)");
      refuse_typed(st, line, " You should give " + fio::fmt_i(n, 5) + " real values ");
      ask();
      continue;
    }
    if (!finite_values(v)) {
      if (batch) invalid_answer(st, askmessage, "finite numbers");
      refuse_typed(st, line, " You should give finite numbers ");
      ask();
      continue;
    }
    if (!bounds) {
      bool good = true;
      std::string why;
      if (n >= 6) {
        static const char* const kPair[3] = {" 1rst value should be < 4th value", " 2nd value should be < 5th value",
                                             " 3rd value should be < 6th value"};
        for (int k = 0; k < 3; ++k) {
          if (v[static_cast<size_t>(k)] < v[static_cast<size_t>(k + 3)]) continue;
          if (good && !batch) refuse_typed(st, line, "");
          dlg(st, kPair[k]);
          if (good) why = vt::trim(kPair[k]);
          good = false;
        }
      }
      if (good) break;
      if (batch) invalid_answer(st, askmessage, "a box whose " + why);
      ask();
      continue;
    }
    const std::string which = vt::head(bounds->which, 3);
    auto lo = [&](size_t k) { return bounds->minmax[k][0]; };
    auto hi = [&](size_t k) { return bounds->minmax[k][1]; };
    if (which == "MIN" || which == "MAX") {
      bool good = true;
      std::string limits;
      for (size_t k = 0; k < v.size(); ++k) {
        if ((which == "MIN" && v[k] < lo(k)) || (which == "MAX" && v[k] > hi(k))) good = false;
        limits += " " + fio::free_item(which == "MIN" ? lo(k) : hi(k));
      }
      if (good) break;
      const std::string expected = std::string(which == "MIN" ? "values not below" : "values not above") + limits;
      if (batch) invalid_answer(st, askmessage, expected);
      refuse_typed(st, line, " expecting " + expected);
      ask();
      continue;
    }
    if (which == "MNX") {
      for (size_t k = 0; k < v.size(); ++k) v[k] = std::min(std::max(v[k], lo(k)), hi(k));
      break;
    }
    if (which == "ABV") {
      // Each value strictly above its minimum: a step, a size, an upper limit.
      bool good = true;
      std::string limits;
      for (size_t k = 0; k < v.size(); ++k) {
        if (!(v[k] > lo(k))) good = false;
        limits += " " + fio::free_item(lo(k));
      }
      if (good) break;
      if (batch) invalid_answer(st, askmessage, "values above" + limits);
      refuse_typed(st, line, " The values should be above:" + limits);
      ask();
      continue;
    }
    if (which == "DIF") {
      // The two limits of an interval: one of zero width holds no grid.
      if (v.size() < 2 || v[0] != v[1]) break;
      if (batch) invalid_answer(st, askmessage, "two different limits (an interval of zero width holds no grid)");
      refuse_typed(st, line, " The two limits should differ ");
      ask();
      continue;
    }
    // Any other bound word: the answer is asked again.
    ask();
  }
  answer = v;

  const std::string label = vt::trim(answermessage);
  dlg(st, "");
  if (label.size() <= 60)
    dlg_open(st, label);
  else
    dlg(st, label);
  dlg(st, fio::free_line({real_echo(v, formreal)}));
  record(st, fio::fmt(formreal, as_values(v)));
  chk(st, "");
  chk(st, label);
  chk(st, fio::fmt(formreal, as_values(v)));
}

void askanswer_int(VZernaState& st, int n, std::vector<int>& answer, const std::string& formint,
                   const std::vector<int>& defaults, const std::string& askmessage, const std::string& answermessage,
                   const Bounds<int>* bounds) {
  const bool batch = st.filemodule.inpexist;
  const std::string q = vt::rtrim(askmessage);
  const size_t L = q.size();
  auto ask = [&] {
    if (L <= 51) {
      dlg(st, vt::trim(q));
    } else {
      dlg(st, "");
      for (const auto& piece : question_pieces(q, 50, 3)) dlg(st, vt::trim(piece));
    }
  };
  ask();

  std::vector<int> v;
  const size_t nv = static_cast<size_t>(std::max(n, 0));
  for (;;) {
    std::string line;
    const bool ok = read_dialogue(st, line, 50);
    chk(st, "askanswer_int: " + vt::trim(q));
    chk(st, vt::trim(line));
    if (batch) echo_answer_line(st, ok);
    if (!ok) {
      // At the end of the command file the question takes its defaults.
      if (batch && defaults.size() >= nv) {
        v = defaults;
        break;
      }
      errorw(st, 0, "cannot read an integer number in line:", line, "end of the input reached");
    }
    if (is_stop4(line)) plain_stop(st);
    if (cut_answer(st, askmessage, line, 50)) {
      ask();
      continue;
    }
    if (vt::blank(line)) {
      v = defaults;
      break;
    }
    if (decimal_comma_answer(st, askmessage, line)) {
      ask();
      continue;
    }
    if (!read_values(line, n, v)) {
      if (batch) invalid_answer(st, askmessage, std::to_string(n) + " whole number(s)");
      refuse_typed(st, line, " expecting " + std::to_string(n) + " whole number(s)");
      ask();
      continue;
    }
    if (!bounds) break;
    const std::string which = vt::head(bounds->which, 3);
    auto lo = [&](size_t k) { return bounds->minmax[k][0]; };
    auto hi = [&](size_t k) { return bounds->minmax[k][1]; };
    std::string msg, expect;
    if (which == "MIN") {
      bool good = true;
      for (size_t k = 0; k < v.size(); ++k) good = good && v[k] >= lo(k);
      if (good) break;
      msg = " invalid values: " + std::string(" should not be smaller than minimum:");
      expect = "whole numbers not below";
      for (size_t k = 0; k < v.size(); ++k) {
        msg += fio::fmt_i(lo(k), 3);
        expect += " " + std::to_string(lo(k));
      }
    } else if (which == "MAX") {
      bool good = true;
      for (size_t k = 0; k < v.size(); ++k) good = good && v[k] <= hi(k);
      if (good) break;
      msg = " invalid values: " + std::string(" should not be larger than maximum:");
      expect = "whole numbers not above";
      for (size_t k = 0; k < v.size(); ++k) {
        msg += fio::fmt_i(hi(k), 3);
        expect += " " + std::to_string(hi(k));
      }
    } else if (which == "MNX") {
      bool good = true;
      for (size_t k = 0; k < v.size(); ++k) good = good && v[k] >= lo(k) && v[k] <= hi(k);
      if (good) break;
      msg = " invalid values: should be larger than minimum &  smaller than max";
      expect = "whole numbers within";
      for (size_t k = 0; k < v.size(); ++k) expect += " [" + std::to_string(lo(k)) + ", " + std::to_string(hi(k)) + "]";
    } else {
      ask();
      continue;
    }
    if (batch) invalid_answer(st, askmessage, expect);
    refuse_typed(st, line, msg);
    ask();
  }
  answer = v;

  const std::string label = vt::trim(answermessage);
  if (label.size() <= 50)
    dlg_open(st, label + " ");
  else
    dlg(st, label);
  const std::string values = fio::fmt(formint, as_values(v));
  dlg(st, values);
  record(st, values);
  chk(st, label);
  chk(st, values);
}

int ask_yesno(VZernaState& st, const std::string& message) {
  for (;;) {
    con(st, "");
    con_open(st, " " + message + " [Y/N] ? ");
    std::string line;
    if (!read_terminal(st, line, 80)) return -1;
    const char c = line.empty() ? ' ' : line[0];
    if (c == 'y' || c == 'Y') return 1;
    if (c == 'n' || c == 'N') return -1;
    con(st, " INVALID ANSWER \"" + vt::trim(line) + "\" : answer Y or N");
  }
}

}  // namespace vzerna
