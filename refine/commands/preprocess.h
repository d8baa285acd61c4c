// Expansion of the command file into one flat list of command lines
// (comments, INCL, GOTO/ADDR, LOOP, STOP), the run loop over that list, and
// the reset of the run options.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

constexpr int kCommandWidth = 199;        // width of an expanded command line
constexpr int kMaxIncludeDepth = 8;       // nested INCL levels below the command file

// Expands the lines of `in` (inclusion level `level`, 0 for the command
// file) into `list`, adding the OMIT lines met to `omitcount`. With a loop
// name the reading ends at the line "ADDR name" that closes the loop body.
// Fatal problems end the run through errorw/errw.
void processunit(ZernaState& st, std::istream& in, int level, std::vector<std::string>& list,
                 int& omitcount, const std::string* loopname = nullptr);

// Before the run creates or empties any file: a fatal error when an input
// that the command file `command_file` names (itself, its INCL files, the
// files of its FILE and SELE FILE lines) is one of the files the run
// writes (listing, check file, logs, refinement-flag files), which would
// lose it. A selection read from a refinement-flag file is let through and
// recorded, so that the run does not write over it.
void refuse_inputs_of_run_files(ZernaState& st, const std::string& command_file);

// The whole command file as the list of lines the dispatcher will run.
std::vector<std::string> expand_command_file(ZernaState& st, std::istream& in);

// Resets the run options to their defaults.
void initopt(ZernaState& st);

// The run loop: expands the open command file, runs every line through the
// dispatcher and ends the run (checkstop). Never returns.
[[noreturn]] void readinp(ZernaState& st, std::istream& cmdfile);

}  // namespace zerna
