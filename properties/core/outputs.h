// The files of a properties run: which it reads, and how it writes its
// outputs. Every output is written under its temporary name beside it
// (Lib/whole_file.h) and takes its own name only when every write and the
// close succeeded; a number that is not finite is refused where it is
// computed, before any output holding it is ended. A fatal error
// removes the temporaries and the outputs the command ended already under
// new names, but for those it kept (a finished grid), so a failed command
// leaves only whole outputs and never a cut or emptied file under an
// output's name. No output may name a
// file the run reads.
#pragma once

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "properties/state/vzerna_state.h"

namespace vzerna {

// The run reads `path` for as long as it runs (parameter file, tables,
// command file, its own listing) or for the current command only.
void note_run_input(VZernaState& st, const std::string& path);
void note_command_input(VZernaState& st, const std::string& path);
// Fatal error when `path` names a pipe, a device or a socket: reading one
// waits for a writer that may never come. `what` names the input.
void refuse_special_input(VZernaState& st, const std::string& path, const std::string& what);
// The input (as noted) that `name` names, "" when none.
std::string input_named_by(const VZernaState& st, const std::string& name);
// Fatal error when `name` is a file the run reads; `advice` is its last line.
void refuse_output_over_input(VZernaState& st, const std::string& name,
                              const std::string& advice = " give the output another name");
// Fatal error, before `own` (the listing, the check file, the record of an
// interactive run) is made, when an input is read by that name; with
// `through_links` (a file emptied in place, links followed) also when an
// input is that file by another name.
void refuse_input_named_as_own(VZernaState& st, const std::string& own, bool through_links = false);

// Opens `f` for the output `name` (refused over an input), on its
// temporary; with `append` the temporary starts as a copy of the existing
// file. `lasting`: the stream stays open past the command and is ended with
// the run (only for streams that live as long as the state). False when
// the output cannot be begun; output_refusal() then says why.
bool open_output(VZernaState& st, std::fstream& f, const std::string& name, bool append = false);
bool open_output(VZernaState& st, std::ofstream& f, const std::string& name, bool append = false,
                 bool lasting = false);

// Why the last output could not be begun ("the name is a symbolic link",
// "the folder /x cannot be written").
const std::string& output_refusal(const VZernaState& st);

// The checked end of an output: fatal error naming the file when a write,
// the close, the sync or the rename failed; nothing then takes its name.
// Its numbers were checked where they were computed.
void close_output(VZernaState& st, std::fstream& f, const std::string& name);
void close_output(VZernaState& st, std::ofstream& f, const std::string& name);
// close_output() for an output the rest of the command does not change (a
// grid written whole, before the next question): a later fatal error of
// the command leaves it, where it removes the command's other new outputs.
void keep_output(VZernaState& st, std::fstream& f, const std::string& name);
void keep_output(VZernaState& st, std::ofstream& f, const std::string& name);
// The output given up: its temporary removed, an older file left as it was.
void discard_output(VZernaState& st, std::fstream& f, const std::string& name);

// Fatal error when a value computed for `what` ("DIPOLE MOMENT", "CRITICAL
// POINT CP1") is not finite: checked where it is computed, before it is
// printed or written (to `name` when given), never read back from a text.
void refuse_nonfinite(VZernaState& st, std::initializer_list<double> values, const std::string& what,
                      const std::string& name = "");

// Fatal error naming the file and the point (1-based i, j, k, i along the
// first axis) when a value of the nx x ny x nz grid is not finite: the grid
// is an output (`input` false) or was read from the file.
void refuse_nonfinite_grid(VZernaState& st, const std::vector<double>& values, int nx, int ny, int nz,
                           const std::string& name, bool input = false);

// End of a command: outputs left open take their names (checked as far as
// their files allow); the command's inputs are forgotten.
void settle_outputs(VZernaState& st);
// Normal end of the run: the lasting outputs are ended too.
void finish_outputs(VZernaState& st);
// A command left half-way (a STOP answer): its outputs are removed.
void abandon_command_outputs(VZernaState& st) noexcept;
// A fatal end: every temporary removed, and the outputs the failed command
// ended under names that held no file before.
void drop_outputs(VZernaState& st) noexcept;

// The recording of an interactive run ("vzerna.inp" of the working folder):
// begun on its temporary, the older record left as it was. None when
// standard input reads that very file (the run is then a replay of it).
void begin_recording(VZernaState& st);
// The recording takes its name (the first answer recorded, or the normal
// end) and goes on in the file of that name.
void commit_recording(VZernaState& st);

// The normal end of the run's files: the outputs ended, then the listing,
// the check file, the recorded commands and the command file closed.
void finish_run(VZernaState& st);

// Flushes and closes a file of the run itself (listing, check file,
// recorded commands); a failed write or close is remembered, so that the
// run ends non-zero naming it.
void close_run_file(VZernaState& st, std::ofstream& f, const std::string& name);

}  // namespace vzerna
