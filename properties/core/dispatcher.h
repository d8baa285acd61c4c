// The properties program's run: start-up (working directory, listing and
// check file, initialisation settings, run mode, parameter file), the
// command loop, the command words and their dispatcher, the main menu, and
// the end of the run.
#pragma once

#include <string>

#include "properties/state/vzerna_state.h"

namespace vzerna {

// A whole run; returns the exit status (0 normal end or STOP, 1 fatal).
int vzerna_main(VZernaState& st, int argc, const char* const* argv);

// One 40-character command line (first four characters upper-cased).
void select(VZernaState& st, const std::string& command);
void mainmenu(VZernaState& st);
// Releases the run-wide grid and multipole tables.
void clearallocation(VZernaState& st);

// True when the command word belongs to a subsystem not in this build.
bool command_unavailable(const std::string& word);

}  // namespace vzerna
