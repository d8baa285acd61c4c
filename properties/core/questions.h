// The question layer: the only way a command of the properties program gets
// input. Each question prints itself (terminal or listing), takes the next
// line of the same input (terminal or command file), applies its defaults
// and checks, echoes the accepted answer, and in an interactive run records
// it in "vzerna.inp" so that the run replays as a command file.
#pragma once

#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "properties/state/vzerna_state.h"

namespace vzerna {

// Words a question knows but does not take, with the command's reason: the
// answer is refused there (a command file stops, a terminal asks again)
// rather than once later questions have been answered.
struct RefusedAnswers {
  std::vector<std::string> words;
  std::string why;  // followed by the answer, e.g. "ENER : no integration rule exists for type "
};

// Word question. `width` is the answer variable's width; `possible` the
// allowed words (each `lenchar` wide), empty for a free text; `refused`
// words outside them that get their own reason.
void askanswer_char(VZernaState& st, std::string& answer, size_t width, const std::string& defaultanswer,
                    bool lcuc, const std::string& askmessage, const std::string& answermessage, int lenchar = 0,
                    const std::vector<std::string>& possible = {}, const RefusedAnswers* refused = nullptr);

// Bounds of the number questions: one (minimum, maximum) row per value and
// the word "MIN", "MAX" or "MNX" (values clamped), "ABV" (each value strictly
// above its minimum) or "DIF" (the two values of the answer differ).
template <class T>
struct Bounds {
  std::vector<std::array<T, 2>> minmax;
  std::string which;
};

void askanswer_real(VZernaState& st, int n, std::vector<double>& answer, const std::string& formreal,
                    const std::vector<double>& defaults, const std::string& askmessage,
                    const std::string& answermessage, const Bounds<double>* bounds = nullptr);
void askanswer_int(VZernaState& st, int n, std::vector<int>& answer, const std::string& formint,
                   const std::vector<int>& defaults, const std::string& askmessage, const std::string& answermessage,
                   const Bounds<int>* bounds = nullptr);

// Yes/no question on the terminal alone: 1 for y, -1 for n.
int ask_yesno(VZernaState& st, const std::string& message);

// File question. Opens the answered file on `f` with `statusfile` ("old":
// read, must exist; "new": must not exist; "unknown", "replace": written
// anew) and returns its name in `filename`. `known` shows the default and
// takes it for an empty answer; `tolernofile` "blank..." accepts an empty
// answer with nothing opened (the return value is then false), any other
// text names a file that may be overwritten. `unitfile` is the unit number
// of the messages (1 parameter file, 32 reflections).
bool askopenfile(VZernaState& st, int unitfile, std::fstream& f, std::string& filename, const std::string& message,
                 const std::string& statusfile, std::optional<bool> known = std::nullopt,
                 std::optional<std::string> tolernofile = std::nullopt);

// The file a (cleaned, non-empty) answer to the file question names: the
// answer with its folder, else the name in the working directory.
std::string answered_file(const VZernaState& st, const std::string& answer);

// The name given to an output file that exists already in a command-file
// run: "_YYYYMMDD_hhmmss" before the first "." of the bare name.
std::string dated_name(const std::string& path, const std::string& stamp);
// The first dated name of `path`, stamped now, that no file has.
std::string free_dated_name(const std::string& path);
// The name an output takes instead of the existing `path`, the free dated
// name, announced on the console (and the listing of a command-file run).
std::string dated_output(VZernaState& st, const std::string& path);

}  // namespace vzerna
