// Text handling of command lines: cleaning, words, case, padding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zerna::cmdtext {

// Text without trailing blanks.
std::string rtrim(std::string_view s);
// Text without leading blanks.
std::string ltrim(std::string_view s);
// Text without leading and trailing blanks.
std::string trim(std::string_view s);
bool is_blank(std::string_view s);

std::string upper(std::string_view s);
std::string lower(std::string_view s);

// Cut or blank-pad to exactly n characters.
std::string pad(std::string_view s, size_t n);
// First n characters (or fewer).
std::string head(std::string_view s, size_t n);

// Command-line cleaning: tabulators, NUL, carriage returns and non-breaking
// spaces (code 160, also as the UTF-8 pair C2 A0) become blanks, everything
// from the first "!" on is dropped; with `left` the text is moved to start
// at its first non-blank character. Trailing blanks are removed.
std::string clean_line(std::string_view s, bool left = true);

// Blank-separated words.
std::vector<std::string> words(std::string_view s);
int nbwords(std::string_view s);

// Free-format items: separated by blanks or commas; quotes removed.
std::vector<std::string> items(std::string_view s);

// The name a command gives after its two words: the rest of the line,
// blanks, commas and slashes inside included.
std::string declared_name(std::string_view line);

// Position (0-based) of the last "/" or "\", npos when none.
size_t last_slash(std::string_view s);

// Looks for an option word (three letters) anywhere in the text; blanks it
// and the character after it when found.
bool take_option(std::string& u, const std::string& opt);

// Contains sub.
inline bool has(std::string_view s, std::string_view sub) {
  return s.find(sub) != std::string_view::npos;
}

}  // namespace zerna::cmdtext
