// Fatal exits of the properties program.
#include "properties/core/errors.h"

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"

namespace vzerna {

namespace {

// errorw and errorw2 print this through the free-format writer. The viewer looks for the word
// ERROR on standard output, so that word has to stay in the text.
const char* const kBanner = "### ERROR DETECTED !! PROGRAM RUN ABORTED ###";

// Number 0 stands for "no number" and leaves the text alone. Another value is appended in a field
// of width 8.
std::string headline(const std::string& t1, int number) {
  return number == 0 ? vt::rtrim(t1) : vt::rtrim(t1) + fio::fmt_i(number, 8);
}

// Text carried by the exception. A blank t2 or t3 adds no line here, while the printed reports
// still write it as an empty line.
std::string joined(const std::string& t1, int number, const std::string& t2, const std::string& t3) {
  std::string m = headline(t1, number);
  if (!vt::blank(t2)) m += '\n' + vt::rtrim(t2);
  if (!vt::blank(t3)) m += '\n' + vt::rtrim(t3);
  return m;
}

// Shared by the three fatal exits. A STOP answer goes through plain_stop and finish_outputs
// instead.
void close_files(VZernaState& st) {
  flush_all(st);
  close_run_file(st, st.io.listing, st.filemodule.vzernaout);
  close_run_file(st, st.io.check, st.filemodule.vzernacheck);
}

// The wait of a fatal exit: one terminal line (its end or a read error end
// the wait as well).
void wait_for_line(VZernaState& st) {
  std::string line;
  read_terminal(st, line, 300);
}

}  // namespace

[[noreturn]] void errorw(VZernaState& st, int number, const std::string& t1, const std::string& t2,
                         const std::string& t3) {
  // inpexist means the answers come from a command file, so nobody is there to press <return>.
  const bool interactive = !st.filemodule.inpexist;
  con_free(st, {kBanner});
  lst_free(st, {kBanner});
  con(st, "  " + headline(t1, number));
  lst(st, headline(t1, number));
  con(st, "");
  con(st, "  " + vt::rtrim(t2));
  con(st, "  " + vt::rtrim(t3));
  if (interactive) con_free(st, {" please type  <return>  to STOP VZerna "});
  lst(st, "");
  lst(st, vt::rtrim(t2));
  lst(st, vt::rtrim(t3));
  lst(st, "");
  lst_free(st, {"ERROR : STOPPING VZERNA "});
  // The files are closed before the wait, so the report is complete on disk even if the user
  // leaves the program standing at the prompt.
  close_files(st);
  if (interactive) wait_for_line(st);
  throw VZernaError(joined(t1, number, t2, t3), number);
}

// The full report goes to the chosen stream. Any stream other than the console gets only the
// banner and the headline repeated on the console, without t2 and t3.
[[noreturn]] void errorw2(VZernaState& st, int number, const std::string& t1, const std::string& t2,
                          const std::string& t3, Stream unit) {
  std::ostream& o = stream_of(st, unit);
  o << fio::free_line({kBanner}) << '\n';
  o << headline(t1, number) << '\n';
  o << '\n' << vt::rtrim(t2) << '\n' << vt::rtrim(t3) << '\n' << '\n';
  o << fio::free_line({"ERROR : STOP VZERNA "}) << '\n';
  // The caller (the viewer) learns of the failure from standard output.
  if (unit != Stream::console) {
    con_free(st, {kBanner});
    con(st, "  " + headline(t1, number));
  }
  close_files(st);
  wait_for_line(st);
  throw VZernaError(joined(t1, number, t2, t3), number);
}

// Both streams get the same text. The exception carries number 0, as there is no caller's number
// to report.
[[noreturn]] void erralloc(VZernaState& st, const std::string& variable, const std::string& routine) {
  const std::string what = "  " + vt::trim(variable) + " variable in " + vt::trim(routine);
  for (Stream s : {Stream::console, Stream::listing}) {
    std::ostream& o = stream_of(st, s);
    o << '\n' << "### ERROR DETECTED: VZERNA PROGRAM RUN ABORTED ###" << '\n';
    o << '\n' << "    ERROR ALLOCATION MEMORY " << '\n';
    o << '\n' << what << '\n';
  }
  close_files(st);
  wait_for_line(st);
  throw VZernaError("ERROR ALLOCATION MEMORY\n" + what, 0);
}

[[noreturn]] void plain_stop(VZernaState& st) {
  // The order matters: the half-done command's outputs are dropped first, and only then does
  // finish_outputs deal with what remains. RunEnd carries status 0.
  flush_all(st);
  // The command asking is left half-way: nothing of it is kept.
  abandon_command_outputs(st);
  finish_outputs(st);
  throw RunEnd();
}

void check_number(VZernaState& st, double v, double lo, double hi, const zlib::NumberSource& where,
                  const std::string& field) {
  // An empty result means the number is accepted and the call returns. Otherwise the three texts
  // of the refusal become the three lines of the errorw report and control does not come back.
  if (auto r = zlib::number_refusal(v, lo, hi, where, field)) errorw(st, 0, r->what, r->where, r->expected);
}

void check_positive(VZernaState& st, double v, double hi, const zlib::NumberSource& where, const std::string& field) {
  if (auto r = zlib::positive_refusal(v, hi, where, field)) errorw(st, 0, r->what, r->where, r->expected);
}

}  // namespace vzerna
