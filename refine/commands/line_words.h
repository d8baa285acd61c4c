// The words of SELE, REFI and HKLI lines as their readers take them, so
// that a word none of them reads is named rather than lost.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// A word of a command line and where it starts in the line.
struct PlacedWord {
  std::string text;
  size_t start = 0;
};
// The words of a line, separated by any of `separators`, with their starts.
std::vector<PlacedWord> placed_words(const std::string& line, const char* separators = " ");

// The words of a SELE line (the command word included) that the selection
// does not read: neither parameter nor atom words, the type after CHEM
// excepted, and those past the words a group holds. Case counts, as it
// does for the selection. None for SELE FILE.
std::vector<std::string> sele_words_not_read(const std::string& line);

// The words of a REFI line that its options reader does not take, words
// past the columns it reads included.
std::vector<std::string> refi_words_not_read(const std::string& line);

// 'I' (intensities, also Y) or 'F' (amplitudes) for the first word of an
// HKLI line, by its first letter in any case; 0 when it names neither.
char reflection_quantity(const std::string& word);

// Stops the run when the first word of an HKLI (or older FORM) line names
// no reflection quantity; `where` names the line.
void check_reflection_quantity(ZernaState& st, const std::string& word, const std::string& where);

// The warning, on the listing and the console, of the words of a SELE or
// REFI line that are not read; `where` names the line. Nothing when every
// word is read.
void warn_words_not_read(ZernaState& st, const std::string& line, const std::string& where);

}  // namespace zerna
