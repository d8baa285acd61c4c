// Text cleaning and word handling for every line the console programs read.
//
// A text is a fixed-width, blank-padded field held in a std::string: the
// string's size is the declared width, and the routines keep that width
// (they change characters in place, never the size). Only the space
// character is a blank; tabs and other control bytes count as characters
// until a cleaning routine turns them into blanks. Two texts compare equal
// when they are equal after the shorter is padded with blanks, so a caller
// may hold a text without its trailing blanks.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zlib {

// ---- fixed-width helpers -------------------------------------------------

// Position (1-based) of the last non-blank character; 0 for an all-blank text.
std::size_t trimmed_length(std::string_view text);
// The text without its trailing blanks.
std::string_view trim_right(std::string_view text);
// The text cut or blank-padded to the given width.
std::string fit_width(std::string_view text, std::size_t width);
// The same appended to `out`, without a string of its own.
void append_fit(std::string& out, std::string_view text, std::size_t width);
// Blank-padded comparison by unsigned byte codes: <0, 0, >0.
int text_compare(std::string_view a, std::string_view b);
inline bool text_equal(std::string_view a, std::string_view b) {
  return text_compare(a, b) == 0;
}
inline bool is_blank_text(std::string_view text) { return trimmed_length(text) == 0; }

// The rest of a stream's lines as std::getline gives them (a last line
// without its newline kept, no empty line after a final newline), read in
// large pieces: a line at a time costs more than the lines' own parsing.
std::vector<std::string> stream_lines(std::istream& in);
// The same lines as views into `text`, which receives the rest of the
// stream: a file of many short lines without an allocation for each.
std::vector<std::string_view> stream_line_views(std::istream& in, std::string& text);
// A file whose lines end in a bare carriage return (no line feed) comes
// from stream_line_views as one line: its records are split apart there
// (a carriage return before a line feed stays at the end of its line).
void split_bare_returns(std::vector<std::string_view>& lines);
// The lines of a text file as the readers of command, parameter and input
// files take them: byte-order mark dropped, each record ended by a line
// feed, a carriage return and line feed, or a bare carriage return.
std::vector<std::string> text_file_lines(std::istream& in);
// The same lines joined by line feeds, for readers that go line by line
// through a stream of their own.
std::string text_file_text(std::istream& in);

// Removes the UTF-8 byte-order mark some editors put at the start of a
// text file; invisible in a message, it would make the first line unreadable.
void drop_byte_order_mark(std::string& text);

// ---- cleaning ------------------------------------------------------------

// A byte 160 is the one-byte non-breaking space only after a byte of
// plain ASCII, a blank made of one, or first: after another byte above 127
// it belongs to a UTF-8 letter (the second byte of "à", "Р"), which must
// stay whole. `before` is the byte before it as cleaned.
inline bool is_lone_nbsp(unsigned char c, unsigned char before) { return c == 160 && before < 128; }

// Tabs, NUL, carriage returns and non-breaking spaces (byte 160) become
// blanks, the text is left-justified and everything from the first "!" on
// is blanked. A "!" inside quotes is a comment mark too.
void charemoveleft(std::string& text);
// As charemoveleft without moving the text; a carriage return is removed
// only when it is the last non-blank character.
void charemovenoleft(std::string& text);
// NUL and the bytes 254 and 255 become blanks over the whole width.
void charemovenul(std::string& text);
// charemovenoleft, then every run of blanks before the last non-blank
// character becomes one blank.
void remove_dble_space(std::string& text);
// Every run of blanks before the last non-blank character becomes one blank.
void multiblanks_remove(std::string& text);
// Removes every blank between the first and the last non-blank character;
// the first character is kept even when it is a blank ("A B C" -> "ABC").
void blankremove(std::string& text);
// The name without its surrounding blanks and without one pair of enclosing
// quotes (" or ', the same at both ends); a lone quote at either end is part
// of the name, as in a folder named it's'.
std::string unquoted_name(std::string_view text);
// Cleans, then keeps unquoted_name left-justified in the text's own width.
void removequotes(std::string& text);
// Blanks every occurrence of sub (its full width counts, blanks included).
void rmchar(std::string& text, std::string_view sub);
// Replaces every occurrence of one character within the trimmed text.
void replace_1_char(std::string& text, char a, char b);

// Width of the result text of replacechar; longer texts are refused.
inline constexpr std::size_t kReplaceCharWidth = 9999;
// Replaces, left to right, each occurrence of old_sub by new_sub (equal
// widths only) in text itself and copies the text to result. A text shorter
// than old_sub or new_sub, longer than kReplaceCharWidth, or a pair of
// unequal widths (when old_sub occurs) leaves result untouched; when old_sub
// does not occur, result receives the text unchanged.
void replacechar(std::string& text, std::string& result, std::string_view old_sub,
                 std::string_view new_sub);

// ---- case ----------------------------------------------------------------

// A-Z to a-z; other bytes (also those above 127) unchanged.
void uc2lc(std::string& text);
// a-z to A-Z; other bytes unchanged.
void lc2uc(std::string& text);

// ---- words ---------------------------------------------------------------

// Number of blank-separated words (a tab does not separate).
int nbwords(std::string_view text);
// Replaces the text by its last word, left-justified.
void last_word(std::string& text);
// Blanks the last word and the blank before it; one word stays unchanged.
void last_word_remove(std::string& text);
// The word in square brackets of a WAVE text of the atomic table ("[H] 1s1"
// gives "H"): the type whose wave functions the line borrows; "" when none.
std::string bracket_word(std::string_view text);
// The word of a SYMM header line that declares a centre of symmetry: 1
// when a word begins with `key` (CENTRO), 0 when no word holds it, -1 when
// a word holds it after other letters (NONCENTRO, ACENTRIC), which says
// the opposite of what the key would make of it; `word` gets that word.
int centre_word(std::string_view header, std::string_view key, std::string* word = nullptr);

}  // namespace zlib
