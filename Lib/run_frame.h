// The frame every console program runs in: its output channels (listing,
// check file, console) and the base of its fatal-error type. A fatal error
// writes its message to the three channels, then throws the program's own
// error type; the program's top level catches it once, runs the orderly stop
// and returns the exit status the error carries.
#pragma once

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace zlib {

// Output channels of one run. Units follow the programs' conventions: the
// listing and the check file are files in the working directory, the console
// is standard output unless a test redirects it.
struct RunChannels {
  std::ofstream listing;  // "zerna.out", "vzerna.out", ...
  std::ofstream check;    // "zerna.check", ...
  std::ostream* console = &std::cout;

  RunChannels() = default;
  // A copy (part of a copied program state, which starts a run from a
  // prepared one) shares the console; its listing and check file are not
  // open. An assigned one keeps its own listing and check file.
  RunChannels(const RunChannels& o) : console(o.console) {}
  RunChannels(RunChannels&&) = default;
  RunChannels& operator=(const RunChannels& o) {
    console = o.console;
    return *this;
  }
  RunChannels& operator=(RunChannels&&) = default;

  // Writes one line (text + '\n') to a channel if it is open.
  void to_listing(const std::string& line) { if (listing.is_open()) listing << line << '\n'; }
  void to_check(const std::string& line) { if (check.is_open()) check << line << '\n'; }
  void to_console(const std::string& line) { if (console) *console << line << '\n' << std::flush; }
};

// Base of each program's fatal-error type. By the time it is thrown the
// message has been written to every channel; the catcher only stops.
class FatalStop : public std::runtime_error {
 public:
  explicit FatalStop(const std::string& message, int exit_status = 1)
      : std::runtime_error(message), exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }

 private:
  int exit_status_;
};

}  // namespace zlib
