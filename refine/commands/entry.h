// Entry of the refinement program: command line, working directory, listing
// and check file, then the run loop; every run ends in the orderly stop.
#pragma once

#include <array>
#include <istream>
#include <string>

namespace zerna {

struct ZernaState;

// Runs one job of the refinement program and returns the exit status:
// 0 after a normal end, non-zero after a fatal error (the orderly stop has
// run in both cases) or after WRIT BUGS (no orderly stop).
int zerna_main(ZernaState& st, int argc, const char* const* argv, std::istream& keyboard);

// Command-file name from argument 1, or from the keyboard when there is no
// argument (the default "zerna.inp" stands when the answer is blank).
// args receives the program path and arguments 1 to 5.
void getarginp(ZernaState& st, int argc, const char* const* argv, std::istream& keyboard,
               std::string& name, std::array<std::string, 6>& args);

// Working directory from the FILE DIR line of the initialisation file;
// unchanged when there is none.
void directory_zer(ZernaState& st, std::string& dir);

// The FILE DIR value of initialisation-file lines (the file's content), or
// false when no line declares it. `win` selects the "\" separator.
bool file_dir_value(std::istream& ini, bool win, std::string& dir);

}  // namespace zerna
