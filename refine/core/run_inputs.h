// The files a run reads, by role, so that no writer of the run replaces one
// of them: an output that names an input ends the run before it is opened.
// A file the run wrote itself before it read it is its own output, not an
// input.
#pragma once

#include <istream>
#include <map>
#include <memory>
#include <optional>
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
  std::vector<std::string> written;  // outputs of the run so far
  // Inputs the command file names that are files the run writes too, read
  // on purpose (a selection edited in ref_template.txt): never written.
  std::vector<File> kept;
  std::string command;  // the command line being carried out (names the writer)
  // Texts standing in for files, by path: a reader takes the text held
  // here instead of the file (the fuzz targets hand their input over in
  // memory).
  std::map<std::string, std::string> texts;
};

// The input `path` opened for reading: the text the run holds for it, else
// the file (binary). The stream tests false when neither can be opened; a
// folder is never opened.
std::unique_ptr<std::istream> open_input(const ZernaState& st, const std::string& path);
// True when open_input would give a readable stream.
bool input_exists(const ZernaState& st, const std::string& path);

// Records that the run reads `path` in the given role (once per role and
// file), unless the run wrote it.
void note_input(ZernaState& st, const std::string& role, const std::string& path);

// True when a and b name the same file (hard and symbolic links included).
bool same_file(const std::string& a, const std::string& b);

// The input of the run that `path` names, other than one of role `except`;
// nullptr when none.
const RunInputs::File* input_named(const ZernaState& st, const std::string& path, const std::string& except = "");

// A file every run writes under a fixed name: its listing, its check file,
// its logs and its refinement-flag files.
struct RunFile {
  std::string what;    // "listing", "check file", ...
  std::string path;
  bool flags = false;  // a refinement-flag file, in the form FILE SELE reads
};

// The run's files, the logs and the flag files in the working directory
// `dir`.
std::vector<RunFile> run_files(const ZernaState& st, const std::string& dir);

// The run's file that a writer of `path` would replace (the same name in
// the same folder), the numbered copy of the listing the run may still
// make included; none when there is none.
std::optional<RunFile> run_file_written(const ZernaState& st, const std::string& path);

// The numbered copy of the listing in the working directory `dir` that the
// input `path` reads, when a run whose first parameter file has version
// `version` may still make it (a later version); none otherwise.
std::optional<RunFile> listing_copy_read(const std::string& path, const std::string& dir, int version);

// True when the run writing `run_file` loses what the input `path` reads
// (the input's links followed; a hard link keeps it, the run file gets a
// new one).
bool lost_to(const std::string& path, const std::string& run_file);

// Before a writer opens `path`: a fatal error naming both files and the
// command when it is an input of the run (other than one of role
// `except`) or one of the run's own files; else it is recorded as an
// output of the run.
void claim_output(ZernaState& st, const std::string& path, const std::string& except = "");

// The same for the writer of one of the run's own files: only an input is
// refused.
void claim_run_file(ZernaState& st, const std::string& path);

}  // namespace zerna
