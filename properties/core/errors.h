// Fatal errors and stops of the properties program.
//
// errorw, errorw2 and erralloc write their report ("### ERROR DETECTED !!
// PROGRAM RUN ABORTED ###" and the caller's texts) to the console and the
// listing, never to the check file, close the listing and the check file and
// throw VZernaError; the top level (vzerna_main) returns its non-zero status.
// The viewer recognises a failure by the word ERROR on standard output, the
// status tells any other caller. A normal end (end of the command file, a
// stop word, a STOP answer) throws RunEnd, which ends the run with status 0.
#pragma once

#include <string>

#include "Lib/input_checks.h"
#include "Lib/run_frame.h"

namespace vzerna {

struct VZernaState;
enum class Stream;

class VZernaError : public zlib::FatalStop {
 public:
  VZernaError(const std::string& message, int number) : zlib::FatalStop(message, 1), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

class RunEnd : public zlib::FatalStop {
 public:
  RunEnd() : zlib::FatalStop("end of VZerna run", 0) {}
};

// The general fatal exit: banner and texts to the console and the listing,
// a wait for <return> in an interactive run.
[[noreturn]] void errorw(VZernaState& st, int number, const std::string& t1, const std::string& t2 = "",
                         const std::string& t3 = "");
// The fatal exit whose report goes to one stream chosen by the caller (and
// its banner to standard output as well).
[[noreturn]] void errorw2(VZernaState& st, int number, const std::string& t1, const std::string& t2,
                          const std::string& t3, Stream unit);
// The fatal exit after a failed allocation.
[[noreturn]] void erralloc(VZernaState& st, const std::string& variable, const std::string& routine);
// A "STOP" answer: the process ends at once, status 0, no closing lines.
[[noreturn]] void plain_stop(VZernaState& st);

// Numbers read from the files (the suite's checks and limits,
// Lib/input_checks.h): a fatal error naming file, line and field unless v is
// finite and lo <= v <= hi, or (check_positive) finite, above 0, at most hi.
void check_number(VZernaState& st, double v, double lo, double hi, const zlib::NumberSource& where,
                  const std::string& field);
void check_positive(VZernaState& st, double v, double hi, const zlib::NumberSource& where, const std::string& field);

}  // namespace vzerna
