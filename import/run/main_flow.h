// The import program's run: working folder and log, the answers, the
// reader chosen by the format letter, the checks, bonds and axes, the
// writer and the end report.
#pragma once

#include <istream>
#include <string>

namespace zimport {

struct ImportState;

// The whole run; returns the exit status (0 after a normal end, 1 after a
// fatal error).
int import_main(ImportState& st, int argc, const char* const* argv);

// Working folder from the FILE DIR line of "zerna.ini" (blank when there is
// none).
void directory_imp(ImportState& st);
// The FILE DIR value of an initialisation file's text, the separator
// appended; false when the file has no such line.
bool ini_file_dir(std::istream& ini, char separator, std::string& dir);

// The stages after the answers: reader to the last line of the output.
void run_stages(ImportState& st);
// Their first part, all in memory: the reader of the format letter, the
// chemical types, bonds, names and adjustments.
void prepare_model(ImportState& st);

}  // namespace zimport
