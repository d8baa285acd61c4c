// Fatal reports of the import program.
#include "core/import_errors.h"

#include <chrono>
#include <thread>

#include "Lib/fortran_io.h"
#include "core/text_tools.h"
#include "state/import_state.h"

namespace zimport {

namespace {

std::string joined(const std::string& t1, const std::string& t2, const std::string& t3) {
  std::string m = rtrim(t1);
  for (const std::string* t : {&t2, &t3})
    if (!is_blank(*t)) m += (m.empty() ? "" : "\n") + rtrim(*t);
  return m;
}

void wait_line(ImportState& st) {
  std::string line;
  if (st.io.keyboard) std::getline(*st.io.keyboard, line);
}

}  // namespace

void pause_seconds(int seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void errorw(ImportState& st, int code, const std::string& text1, const std::string& text2, const std::string& text3) {
  ImportIo& io = st.io;
  io.to_console("");
  io.to_console(" ### ERROR DETECTED !! PROGRAM RUN ABORTED ###");
  io.to_log(fio::free_line({"### ERROR DETECTED !! PROGRAM RUN ABORTED ###"}));
  if (code == 0) {
    io.to_console("  " + rtrim(text1));
    io.to_log(fio::free_line({rtrim(text1)}));
  } else {
    io.to_console("  " + rtrim(text1) + fio::fmt_i(code, 8));
    io.to_log(" " + rtrim(text1) + fio::fmt_i(code, 8));
  }
  for (const std::string* t : {&text2, &text3}) {
    io.to_console("");
    io.to_console("  " + rtrim(*t));
    io.to_log("");
    io.to_log(fio::free_line({rtrim(*t)}));
  }
  io.to_log(fio::free_line({"  STOP  Import2Zerna "}));
  io.to_console(fio::free_line({" please type  <return>   "}));
  if (io.log.is_open()) io.log.flush();
  wait_line(st);
  throw ImportError(joined(text1, text2, text3), code);
}

void errw(ImportState& st, int code, const std::string& text) {
  ImportIo& io = st.io;
  io.to_log("");
  io.to_log("");
  io.to_log("");
  io.to_log("#### ERROR DETECTED: PROGRAM RUN ABORTED  ####");
  io.to_log(std::string(10, ' ') + std::string(34, '-'));
  io.to_log("");
  io.to_log(code == 0 ? rtrim(text) : text + fio::fmt_i(code, 12));
  io.to_log("");
  // The log is ended (whole, or its failure said) where the run ends.
  if (io.log.is_open()) io.log.flush();
  st.input.close();
  st.input2.close();
  io.to_console("");
  io.to_console(" ERROR  while running Import2Zerna:");
  io.to_console(" check  " + rtrim(st.files.dir) + "Import2Zerna.log ");
  for (int k = 0; k < 10; ++k) {
    if (io.console) *io.console << " ." << std::flush;
    pause_seconds(io.pause_seconds);
  }
  io.to_console("");
  throw ImportError(rtrim(text), code);
}

std::string where(const InputFile& f) {
  return "file " + rtrim(f.name) + "   line " + std::to_string(f.lineno());
}

void bad_line(ImportState& st, const InputFile& f, const std::string& line, const std::string& what) {
  errorw(st, 0, what, where(f), rtrim(line));
}

}  // namespace zimport
