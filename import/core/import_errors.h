// Fatal errors and counted warnings of the import program. A fatal routine
// writes its report to the console and the log, then throws ImportError;
// the top level catches it once, removes the unfinished output file and
// exits with a non-zero status.
#pragma once

#include <string>

#include "Lib/run_frame.h"

namespace zimport {

struct ImportState;
struct InputFile;

// Fatal error of the import program; the report is written when it is
// thrown. what() holds the texts joined by '\n'.
class ImportError : public zlib::FatalStop {
 public:
  ImportError(const std::string& message, int number) : zlib::FatalStop(message, 1), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// The general fatal report: three texts and a number (0: none), then a
// wait for one line of standard input.
[[noreturn]] void errorw(ImportState& st, int code, const std::string& text1, const std::string& text2 = "",
                         const std::string& text3 = "");
// The short fatal report: one text and a number (0: none) in the log, the
// console pointing to the log.
[[noreturn]] void errw(ImportState& st, int code, const std::string& text);

// "file <name>  line <n>" of the line read last from `f`.
std::string where(const InputFile& f);
// A value of `f`'s current line that cannot be read or is missing: the
// reader's own message, the file and line, and the line itself.
[[noreturn]] void bad_line(ImportState& st, const InputFile& f, const std::string& line, const std::string& what);

// Counts one warning for the end report.
inline void count_warning(int& warnings) { ++warnings; }

// Pause of `seconds` (nothing for 0).
void pause_seconds(int seconds);

}  // namespace zimport
