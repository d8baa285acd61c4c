// Small text helpers of the import program on trimmed std::string texts:
// trimming, padding, case, prefixes, the cleaned form of an input line and
// the words of a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zimport {

std::string rtrim(std::string_view s);
std::string ltrim(std::string_view s);
std::string trim(std::string_view s);
bool is_blank(std::string_view s);
// Cut or blank-padded to n characters.
std::string pad(std::string_view s, size_t n);
// The first n characters (fewer when the text is shorter).
std::string head(std::string_view s, size_t n);
// Characters from 1-based column `from` to `to` inclusive ("" past the end).
std::string cols(std::string_view s, size_t from, size_t to);
// Characters from 1-based column `from` to the end.
std::string from_col(std::string_view s, size_t from);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// An element symbol as the suite writes it, first letter upper case and the
// rest lower: "CL", "cl" and "Cl" are "Cl", "o1" is "O1".
std::string element_case(std::string_view s);
bool starts(std::string_view s, std::string_view prefix);
bool contains(std::string_view s, std::string_view what);
// The line cleaned by charemoveleft (control characters to blanks,
// left-justified, "!" starts a comment), trailing blanks removed.
std::string clean(std::string_view s);
// The same without the left-justification.
std::string clean_noleft(std::string_view s);
// Blank-separated words.
std::vector<std::string> words(std::string_view s);
// Words of a free-format record: blanks, tabs or commas between them.
std::vector<std::string> free_words(std::string_view s);
// The text without any blank.
std::string no_blanks(std::string_view s);
// The lines of a text as the program reads a file: split at each newline,
// a carriage return before it removed, no empty line after a final newline.
std::vector<std::string> text_lines(std::string_view text);
// The lines of the file `path` into `lines`; false when it cannot be opened
// or read.
bool load_lines(const std::string& path, std::vector<std::string>& lines);

}  // namespace zimport
