// The streams of a properties run as the routines use them: console,
// listing, check file, the message stream `iprt`, the dialogue output (the
// console in an interactive run, the listing in a command-file run), the
// recorded command file of an interactive run, and the two input sources
// (the next command-file line or the next terminal line).
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>

#include "Lib/fortran_io.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Lines (a newline is added).
void con(VZernaState& st, const std::string& line);
void lst(VZernaState& st, const std::string& line);
void chk(VZernaState& st, const std::string& line);
void prt(VZernaState& st, const std::string& line);   // message stream iprt
void dlg(VZernaState& st, const std::string& line);   // dialogue output
// Free-form lines (Lib/fortran_io.h free_line).
void con_free(VZernaState& st, std::initializer_list<fio::Value> items);
void lst_free(VZernaState& st, std::initializer_list<fio::Value> items);
void chk_free(VZernaState& st, std::initializer_list<fio::Value> items);
void prt_free(VZernaState& st, std::initializer_list<fio::Value> items);
// Text without ending the line (a question waiting for its answer).
void con_open(VZernaState& st, const std::string& text);
void dlg_open(VZernaState& st, const std::string& text);

std::ostream& stream_of(VZernaState& st, Stream s);
std::ostream& dialogue_stream(VZernaState& st);

// Appends a line to the recorded command file of an interactive run (and
// flushes it); nothing in a command-file run.
void record(VZernaState& st, const std::string& line);

// Next line of the dialogue input (command file or terminal), cut to
// `width`; false at its end or on a read failure.
bool read_dialogue(VZernaState& st, std::string& line, size_t width);
// Opens the command file whose answers read_dialogue gives, read whole as
// the line reader of every input file reads it; false when it cannot be
// opened.
bool open_command_file(VZernaState& st, const std::string& path);
// Next terminal line, cut to `width`. In a command-file run the terminal is
// read only when standard input is a terminal; otherwise this is its end.
bool read_terminal(VZernaState& st, std::string& line, size_t width);
// The dialogue input has no further line (a question repeated now would
// read empty answers for ever).
bool dialogue_at_end(const VZernaState& st);

// "line n of the command file <name>": the command-file line read last.
std::string command_place(const VZernaState& st);
// In a command-file run, the line that answered the question just asked,
// with its number, to the listing (`read` false: the file had ended).
void echo_answer_line(VZernaState& st, bool read);

void flush_all(VZernaState& st);

// The working directory followed by a file name.
std::string in_workdir(const VZernaState& st, const std::string& name);

}  // namespace vzerna
