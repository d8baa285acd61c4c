// Output channels and input sources of a properties run.
#include "properties/core/run_io.h"

#include <fstream>
#include <istream>
#include <sstream>

#include "Lib/text.h"
#include "properties/core/outputs.h"
#include "properties/core/vtext.h"

namespace vzerna {

namespace {

// Output to a closed file goes nowhere.
std::ostream& null_stream() {
  static std::ostringstream sink;
  sink.str(std::string());
  sink.clear();
  return sink;
}

// `cut` tells whether characters other than trailing blanks were dropped.
bool getline_cut(std::istream& in, std::string& line, size_t width, bool* cut = nullptr) {
  if (cut) *cut = false;
  if (!std::getline(in, line)) {
    line.clear();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > width) {
    const size_t last = line.find_last_not_of(" \t");
    if (cut) *cut = last != std::string::npos && last >= width;
    line.resize(width);
  }
  return true;
}

}  // namespace

std::ostream& stream_of(VZernaState& st, Stream s) {
  switch (s) {
    case Stream::console:
      return st.io.console ? *st.io.console : null_stream();
    case Stream::listing:
      return st.io.listing.is_open() ? static_cast<std::ostream&>(st.io.listing) : null_stream();
    case Stream::check:
      return st.io.check.is_open() ? static_cast<std::ostream&>(st.io.check) : null_stream();
  }
  return null_stream();
}

std::ostream& dialogue_stream(VZernaState& st) {
  return stream_of(st, st.filemodule.inpexist ? Stream::listing : Stream::console);
}

void con(VZernaState& st, const std::string& line) { st.io.to_console(line); }
void lst(VZernaState& st, const std::string& line) { st.io.to_listing(line); }
void chk(VZernaState& st, const std::string& line) { st.io.to_check(line); }
void prt(VZernaState& st, const std::string& line) {
  std::ostream& o = stream_of(st, st.filemodule.iprt);
  o << line << '\n';
  if (st.filemodule.iprt == Stream::console) o.flush();
}
void dlg(VZernaState& st, const std::string& line) {
  if (st.filemodule.inpexist)
    lst(st, line);
  else
    con(st, line);
}

void con_free(VZernaState& st, std::initializer_list<fio::Value> items) { con(st, fio::free_line(items)); }
void lst_free(VZernaState& st, std::initializer_list<fio::Value> items) { lst(st, fio::free_line(items)); }
void chk_free(VZernaState& st, std::initializer_list<fio::Value> items) { chk(st, fio::free_line(items)); }
void prt_free(VZernaState& st, std::initializer_list<fio::Value> items) { prt(st, fio::free_line(items)); }

void con_open(VZernaState& st, const std::string& text) {
  if (st.io.console) *st.io.console << text << std::flush;
}
void dlg_open(VZernaState& st, const std::string& text) {
  std::ostream& o = dialogue_stream(st);
  o << text;
  o.flush();
}

void record(VZernaState& st, const std::string& line) {
  if (st.filemodule.inpexist || !st.run.recorded.is_open()) return;
  st.run.recorded << line << '\n';
  st.run.recorded.flush();
  if (st.run.recorded_whole.active()) commit_recording(st);
}

bool open_command_file(VZernaState& st, const std::string& path) {
  std::ifstream file(path);
  st.run.command.str(file ? zlib::text_file_text(file) : std::string());
  st.run.command.clear();
  st.run.command_open = static_cast<bool>(file);
  return st.run.command_open;
}

bool read_dialogue(VZernaState& st, std::string& line, size_t width) {
  st.run.answer_cut = false;
  if (st.filemodule.inpexist) {
    if (!st.run.command_open) {
      line.clear();
      return false;
    }
    if (!getline_cut(st.run.command, line, width, &st.run.answer_cut)) return false;
    ++st.run.command_line;
    st.run.answer_line = line;
    return true;
  }
  if (!st.run.terminal) {
    line.clear();
    return false;
  }
  return getline_cut(*st.run.terminal, line, width, &st.run.answer_cut);
}

bool read_terminal(VZernaState& st, std::string& line, size_t width) {
  if (!st.run.terminal || (st.filemodule.inpexist && !st.run.terminal_tty)) {
    line.clear();
    return false;
  }
  return getline_cut(*st.run.terminal, line, width);
}

bool dialogue_at_end(const VZernaState& st) {
  if (st.filemodule.inpexist) return !st.run.command_open || st.run.command.eof() || st.run.command.fail();
  return !st.run.terminal || st.run.terminal->eof() || st.run.terminal->fail();
}

void flush_all(VZernaState& st) {
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.io.check.is_open()) st.io.check.flush();
  if (st.run.recorded.is_open()) st.run.recorded.flush();
  if (st.io.console) st.io.console->flush();
}

std::string command_place(const VZernaState& st) {
  return "line " + std::to_string(st.run.command_line) + " of the command file " + vt::trim(st.filemodule.vzernainp);
}

void echo_answer_line(VZernaState& st, bool read) {
  if (!st.filemodule.inpexist) return;
  if (!read) {
    lst(st, "  end of the command file: the default is taken");
    return;
  }
  lst(st, "  command file line" + fio::fmt_i(st.run.command_line, 5) + " : " + vt::trim(st.run.answer_line));
}

std::string in_workdir(const VZernaState& st, const std::string& name) {
  return vt::trim(st.filemodule.dirfile) + name;
}

}  // namespace vzerna
