// Fatal errors, warnings and the end of a run of the refinement program.
//
// A fatal routine (errw, errorw, errkwd) writes its report to the check
// file, the listing and the console, then throws ZernaError. The program's
// top level (zerna_main) catches it, runs the orderly stop once and returns a
// non-zero exit status. The stop words (EXIT, STOP, END, FINI) end the run
// through checkstop, which throws RunEnd (exit status 0); the same top level
// runs the orderly stop for it. Code that only needs to end the run cleanly
// therefore never returns from these calls.
#pragma once

#include <stdexcept>
#include <string>

#include "Lib/run_frame.h"

namespace zerna {

struct ZernaState;

// Stream numbers a warning may name.
enum WarnUnit : int {
  UNIT_CONSOLE = 6,
  UNIT_LISTING = 7,
  UNIT_CHECK = 40,
  UNIT_RESTRAINTS_LOG = 55,   // "RESTRAIN.log"
  UNIT_CONSTRAINTS_LOG = 73,  // "CONSTRAIN.log"
};

// Fatal error of the refinement program. what() is the message as written
// to the listing (texts joined by '\n'); the report is already written when
// it is thrown.
class ZernaError : public zlib::FatalStop {
 public:
  ZernaError(const std::string& message, int number)
      : zlib::FatalStop(message, 1), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// Normal end of the run requested by a stop word or by checkstop.
class RunEnd : public zlib::FatalStop {
 public:
  RunEnd() : zlib::FatalStop("end of Zerna job", 0) {}
};

// WRIT BUGS: the run fails on demand, without the orderly stop.
class CrashRequest : public std::runtime_error {
 public:
  CrashRequest() : std::runtime_error("programme crashes on demand") {}
};

// Fatal error with one text; a non-zero number follows the text.
[[noreturn]] void errw(ZernaState& st, int number, const std::string& text);

// Fatal error with up to three texts; a non-zero number follows text1.
[[noreturn]] void errorw(ZernaState& st, int number, const std::string& t1,
                         const std::string& t2 = "", const std::string& t3 = "");

// Fatal error for a missing prerequisite: "PARA", "DATA", "SOLV", "REFI",
// "SELE" (first four characters compared) or "FILENV".
[[noreturn]] void errkwd(ZernaState& st, const std::string& keyword);

// Non-fatal problem on the given stream (UNIT_*): header with the code, the
// caller's texts, and the fixed explanation of a catalogue code. Warnings to
// the listing and to the constraints log are counted for the final report.
void warning(ZernaState& st, int unit, const std::string& code,
             const std::string& text1 = "", const std::string& text2 = "");

// Ends the run normally (throws RunEnd); the top level runs the orderly stop.
[[noreturn]] void checkstop(ZernaState& st);

// The orderly stop itself: end-of-job lines, numbered copy of the listing,
// warning counts, files closed, console " Zerna job finished  " (after a
// fatal error, `failed`, or an output not written whole: " Zerna job
// stopped by an error  "). Runs at most once per state; later calls do
// nothing. Never throws.
void orderly_stop(ZernaState& st, bool failed = false);

// Name of the current parameter file (the last one written, else the one
// read); its trailing number is the run's version.
std::string current_parameter_file(const ZernaState& st);
// Trailing number of a parameter-file name (".par" ignored, 3, 2 or 1 last
// characters read); 0 when none. ndigits receives the characters read.
int parameter_file_version(const std::string& name, int* ndigits = nullptr);

}  // namespace zerna
