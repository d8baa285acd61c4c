// Small text helpers of the parameter-file reader: line cleaning, case,
// trimming, words. Texts are held without trailing blanks; a fixed-width
// field of the file is a prefix of at most that many characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zerna::ptext {

// Removes trailing blanks.
std::string rtrim(std::string_view s);
// Removes leading and trailing blanks.
std::string trim(std::string_view s);
// First n characters (fewer when the text is shorter), trailing blanks removed.
std::string field(std::string_view s, size_t n);
// Blank-padded to exactly n characters (cut when longer).
std::string pad(std::string_view s, size_t n);
bool is_blank(std::string_view s);

std::string upper(std::string_view s);
std::string lower(std::string_view s);

// Full cleaning of an input line: tabs, NUL, carriage returns and
// non-breaking spaces become blanks, the text is left-adjusted and
// everything from the first "!" on is removed; trailing blanks removed.
std::string clean_left(std::string_view s);
// The same into `out` (its buffer reused); `s` must not view `out`.
void clean_left_into(std::string_view s, std::string& out);
// The same without moving the text (leading blanks kept, columns unchanged).
std::string clean_noleft(std::string_view s);

// Number of blank-separated words.
int nbwords(std::string_view s);
// Blank-separated words.
std::vector<std::string> words(std::string_view s);
// Every blank and NUL removed.
std::string compact(std::string_view s);

}  // namespace zerna::ptext
