// The command dispatcher: every command line, from the command file or from
// a staged script, passes through `command`, which echoes it and hands it by
// its command word to the routine that carries it out.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

constexpr int kDispatchWidth = 299;  // longest command line handled

// A command line as the dispatcher prepares it for the handlers.
struct CommandWords {
  std::string line;   // cleaned line (at most 299 characters, no trailing blanks)
  std::string upper;  // the cleaned line in upper case
  std::string w1;     // first word: columns 1-4, upper case, blank-padded to 4
  std::string w2;     // second word: upper case, blank-padded to 4 (blank for one word)
  int nwords = 0;     // blank-separated words
};

// Cleans the line and takes its words.
CommandWords split_command(const std::string& text);

// True when the line's command word (first four letters) is one the
// dispatcher carries out; a blank line counts as known.
bool is_command_word(const std::string& w1);

// The known command word closest to `w1` (fewest letters changed).
std::string nearest_command_word(const std::string& w1);

// Carries out one command line. Returns after every command except the stop
// words and fatal errors.
void command(ZernaState& st, const std::string& text);

// Strict reading of the items of a command line (items separated by blanks
// or commas; item 0 is the command word). A missing item gives the
// premature-end warning and the read error; an unreadable item the read
// error alone. Both end the run.
class CommandReader {
 public:
  CommandReader(ZernaState& st, const std::string& line, size_t first_item = 1);
  int next_int();
  float next_float();
  std::string next_word();
  // Tolerant forms: false (and v unchanged) when missing or unreadable;
  // the position advances only on success.
  bool try_int(int& v);
  bool try_float(float& v);
  bool at_end() const { return pos_ >= items_.size(); }

 private:
  const std::string& take();
  ZernaState& st_;
  std::string line_;
  std::vector<std::string> items_;
  size_t pos_;
};

[[noreturn]] void command_premature_end(ZernaState& st, const std::string& line);
[[noreturn]] void command_read_error(ZernaState& st, const std::string& line);

// Single-item conversions in free format.
bool parse_int(const std::string& item, int& v);
bool parse_float(const std::string& item, float& v);

}  // namespace zerna
