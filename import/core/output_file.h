// The output parameter file: created under a temporary name beside its own
// and renamed to it only when the run has written its last line, so that a
// run stopped by an error leaves neither a half-written file nor a damaged
// older one.
#pragma once

#include <string>

namespace zimport {

struct ImportState;

// Creates the temporary file for the output path (working folder + name).
void open_output(ImportState& st, const std::string& path);
// Writes one line (text + newline) to the output.
void out_line(ImportState& st, const std::string& text);
// Closes the output and renames it to its own name; a failed write or
// rename is a fatal error.
void finish_output(ImportState& st);
// Closes and removes the temporary file (nothing when none is open).
void discard_output(ImportState& st);

}  // namespace zimport
