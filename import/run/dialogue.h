// The answers of an import run: the console dialogue (typed answers, or the
// viewer's answer file on standard input) and the command-line answers of a
// run with three or more arguments. Both open the input files and create
// the output file.
#pragma once

#include <string>

namespace zimport {

struct ImportState;
struct InputFile;

// Logs the command line; with exactly one argument the input name becomes
// that argument, with exactly two the second slot receives argument 2.
void getarginp(ImportState& st, std::string& first, std::string& second);

// Console dialogue.
void questions(ImportState& st);
// The format letter the input's name gives (by its extension, "molly.par"
// by its name); ' ' when the name gives none.
char format_of_name(const std::string& name);
// The console line naming the conversion of a plain format letter.
void announce_format(ImportState& st, char c);
// Opens the input file, asking for its name while it is blank.
void openfilin(ImportState& st);
// Opens the XD master file, asking for its name (three attempts).
void openfilin2(ImportState& st);

// Command-line answers.
void questions_server(ImportState& st);
void openfilinserver(ImportState& st);
void openfilinserver2(ImportState& st);
// The six threshold questions of the isotropic/spherical adjustment.
void quest_isosph(ImportState& st);

// Opens `name` (else the working folder + name) as `f`, logs it and probes
// its first line; the not-found and empty-file errors are fatal.
void open_input(ImportState& st, InputFile& f, const std::string& name);
// True when `path` is the run's log (the file itself, whatever the names).
bool is_log(const ImportState& st, const std::string& path);
// The path of the output `output`: the working folder + the name, or an
// absolute name as it is.
std::string output_path(const ImportState& st, const std::string& output);
// True when the output name, in the working folder, is the open input
// file `in` (the file itself, whatever the names).
bool output_is(const ImportState& st, const std::string& output, const InputFile& in);
// Creates the output file (working folder + output name) and logs it.
void create_output(ImportState& st);
// One line of standard input; false at its end.
bool read_answer(ImportState& st, std::string& line);

}  // namespace zimport
