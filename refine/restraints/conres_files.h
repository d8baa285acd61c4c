// The constraints and restraints files as whole files: their declaration
// (FILE CONS, FILE REST), the opening for a generator with the count of a
// kind's lines, and the generated blocks that the PREP generators put at
// the head of a file without repeating lines already there.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace zerna {

struct ZernaState;

// FILE CONS / FILE REST: finds the named file (as given, else in the
// working folder) or creates it; `kind` is "CONS" or "REST". The name is
// completed with the folder when the file was found there. Declaring
// either log as input is fatal, and so is a folder, a file that is not a
// regular one, or a file that is another input of the run.
void openconres(ZernaState& st, const std::string& line, const std::string& kind, std::string& name);

// Role of the file among the run's inputs: "constraints file" or "restraints file".
const char* conres_role(bool constraints);

// Opens the file for a generator (creating it when absent) and returns the
// number of lines whose first word contains `keyword` (upper-cased first
// when `upper`). A blank name is fatal. `restraints` names the file kind
// in messages.
int opendfile(ZernaState& st, const std::string& name, const std::string& keyword, bool upper, bool restraints);

// AUTO REFI: appends "KAPVAL   C N O F S P   0.01" to the restraints file
// when no line of it holds KAPVAL.
void opendfile_kapval(ZernaState& st);

// A block of generated lines for the head of a constraints or restraints
// file. The old content is kept verbatim below the block; a generated line
// equal (trailing blanks aside) to an old one is left out and counted when
// the kind is already present in the file.
class GeneratedBlock {
 public:
  // Reads the file (created when absent) and counts the kind's lines
  // (first word containing any of `keywords`). False when the file could
  // not be read whole: nothing will be written then.
  bool open(ZernaState& st, const std::string& path, const std::vector<std::string>& keywords, bool restraints);
  // Starts the block: an optional blank line, then the tag line.
  void begin(bool blank_line, const std::string& tag);
  // A candidate line: appended (true) unless the kind is present and the
  // same line is already in the file (counted in redundant()).
  bool add(const std::string& line);
  // A line appended without the duplicate test (comments, blank lines).
  void add_plain(const std::string& line) { block_.push_back(line); }
  // A comment the generator adds of its own accord: left out, uncounted,
  // when the file already holds it, so that running the generator again
  // does not pile up copies of what an earlier block said.
  void add_note(const std::string& line);
  // Writes block, then `comments`, then the old content, through a
  // temporary file renamed over the old one.
  void write(ZernaState& st, const std::vector<std::string>& comments = {});

  bool kind_present() const { return kind_count_ > 0; }
  int kind_count() const { return kind_count_; }
  int redundant() const { return redundant_; }
  const std::vector<std::string>& old_lines() const { return old_; }

 private:
  std::string path_;
  std::vector<std::string> old_;
  std::unordered_set<std::string> old_set_;
  std::vector<std::string> block_;
  int kind_count_ = 0;
  int redundant_ = 0;
  bool readable_ = false;
  bool restraints_ = false;
};

}  // namespace zerna
