// The files a run reads, by role, so that no writer of the run replaces one
// of them: an output that names an input ends the run before it is opened.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

struct RunInputs {
  struct File {
    std::string role;  // "parameter file", "reflections", ...
    std::string path;  // as opened
  };
  std::vector<File> files;
  std::string command;  // the command line being carried out (names the writer)
};

// Records that the run reads `path` in the given role (once per role and file).
void note_input(ZernaState& st, const std::string& role, const std::string& path);

// True when a and b name the same file (hard and symbolic links included).
bool same_file(const std::string& a, const std::string& b);

// The input of the run that `path` names, other than one of role `except`;
// nullptr when none.
const RunInputs::File* input_named(const ZernaState& st, const std::string& path, const std::string& except = "");

// Fatal error naming both files and the command when `path` is an input of
// the run (other than one of role `except`).
void refuse_input_as_output(ZernaState& st, const std::string& path, const std::string& except = "");

}  // namespace zerna
