/*
 * Turns streams into lines and reworks blank-padded texts in place. Reading has one core: the
 * whole stream goes into a caller's string, and the lines are views into it, which the other
 * readers split further at carriage returns or copy out before that string dies. The cleaning and
 * word routines mostly follow one pattern: find the last non-blank character, compact or overwrite
 * the characters before it, then blank the tail so that the width stays the same. Order matters
 * where routines build on each other: bytes are cleaned before runs of blanks are squeezed or
 * quotes taken off.
 */
#include "Lib/text.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "Lib/fortran_io.h"

namespace zlib {

void drop_byte_order_mark(std::string& text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

// The views stay valid only while `text` lives and is not changed. The bytes are taken from the
// stream buffer directly, so the state flags of `in` do not tell that the end was reached.
std::vector<std::string_view> stream_line_views(std::istream& in, std::string& text) {
  text.clear();
  std::streambuf* sb = in.rdbuf();
  // A file whose size is known is read in one piece: growing the text by
  // chunks copied it over and over.
  if (sb) {
    const std::streampos here = sb->pubseekoff(0, std::ios::cur, std::ios::in);
    const std::streampos end = here == std::streampos(-1) ? here : sb->pubseekoff(0, std::ios::end, std::ios::in);
    // The position must be put back before reading, since finding the size moved it to the end. A
    // size of zero, or a stream that cannot seek, leaves all the reading to the chunk loop.
    if (end != std::streampos(-1) && sb->pubseekpos(here, std::ios::in) == here && end > here) {
      text.resize(static_cast<size_t>(end - here));
      const std::streamsize got = sb->sgetn(&text[0], static_cast<std::streamsize>(text.size()));
      // A short read must not leave the zero bytes of the resize as text; the chunk loop goes on
      // from where this read stopped.
      text.resize(static_cast<size_t>(std::max<std::streamsize>(got, 0)));
    }
  }
  // The rest (all of a stream of no known size) by chunks.
  char chunk[1 << 16];
  for (std::streamsize got; sb && (got = sb->sgetn(chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
  // Must come before the views are made: the erase shifts every byte after it.
  drop_byte_order_mark(text);
  std::vector<std::string_view> lines;
  // One more than the line feeds, for a last line without its own; "a\n\nb" gives "a", "" and "b",
  // while "a\n" gives just "a".
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* e = nl ? nl : end;
    lines.emplace_back(p, static_cast<size_t>(e - p));
    p = nl ? nl + 1 : end;
  }
  return lines;
}

void split_bare_returns(std::vector<std::string_view>& lines) {
  bool any = false;
  for (std::string_view l : lines) {
    const size_t p = l.find('\r');
    // Looking at the first carriage return of a line is enough: if it is the last character, no
    // other can follow it. Files without bare returns leave here with no new list made.
    if (p != std::string_view::npos && p + 1 < l.size()) {
      any = true;
      break;
    }
  }
  if (!any) return;
  std::vector<std::string_view> out;
  out.reserve(lines.size());
  for (std::string_view l : lines) {
    size_t b = 0;
    // A return that ends the line is not a split point: "a\rb\r" gives "a" and "b\r", and
    // text_file_lines drops that last one. The pieces are views into the same text.
    for (size_t p; (p = l.find('\r', b)) != std::string_view::npos && p + 1 < l.size(); b = p + 1) out.push_back(l.substr(b, p - b));
    out.push_back(l.substr(b));
  }
  lines.swap(out);
}

std::vector<std::string> text_file_lines(std::istream& in) {
  std::string text;
  std::vector<std::string_view> views = stream_line_views(in, text);
  split_bare_returns(views);
  std::vector<std::string> lines;
  lines.reserve(views.size());
  for (std::string_view l : views) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.emplace_back(l);
  }
  return lines;
}

std::string text_file_text(std::istream& in) {
  std::string out;
  for (const std::string& l : text_file_lines(in)) {
    out += l;
    out += '\n';
  }
  return out;
}

std::vector<std::string> stream_lines(std::istream& in) {
  std::string text;
  const std::vector<std::string_view> views = stream_line_views(in, text);
  // Copied because the views point into the local `text`. Carriage returns stay in the lines here,
  // unlike in text_file_lines.
  return std::vector<std::string>(views.begin(), views.end());
}

namespace {

inline bool is_cleaned_byte(unsigned char c, unsigned char before) {
  return is_lone_nbsp(c, before) || c == 9 || c == 0 || c == 13;
}

inline void blank_from(std::string& text, std::size_t pos) {
  if (pos < text.size()) std::fill(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), ' ');
}

// Blanks everything from the first "!" on.
inline void cut_comment(std::string& text) {
  std::size_t p = text.find('!');
  if (p != std::string::npos) blank_from(text, p);
}

}  // namespace

std::size_t trimmed_length(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

std::string_view trim_right(std::string_view text) {
  return text.substr(0, trimmed_length(text));
}

std::string fit_width(std::string_view text, std::size_t width) {
  std::string out;
  out.reserve(width);
  append_fit(out, text, width);
  return out;
}

void append_fit(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t n = std::min(width, text.size());
  out.append(text.substr(0, n));
  // n is at most width, so the subtraction cannot wrap: "ab" at width 4 gets two blanks, "abcdef"
  // gets none and is cut to "abcd".
  out.append(width - n, ' ');
}

int text_compare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // The longer text against blanks.
  const std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
  const int sign = a.size() > common ? 1 : -1;
  for (char ch : rest) {
    const auto c = static_cast<unsigned char>(ch);
    // A byte below the blank sorts the longer text first: "A\t" against "A" gives -1, as 9 is less
    // than 32, while "AB" against "A" gives 1.
    if (c != ' ') return c > ' ' ? sign : -sign;
  }
  return 0;
}

void charemoveleft(std::string& text) {
  // One pass: clean the control bytes, drop the leading blanks (also those
  // that were control bytes), stop at the comment mark, pad the tail.
  const std::size_t n = trimmed_length(text);
  if (n == 0) return;
  std::size_t out = 0;
  bool leading = true;
  unsigned char before = 0;  // the byte before, as cleaned
  for (std::size_t i = 0; i < n; ++i) {
    char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (is_cleaned_byte(c, before)) ch = ' ';
    before = static_cast<unsigned char>(ch);
    if (leading) {
      if (ch == ' ') continue;
      leading = false;
    }
    if (ch == '!') break;
    // `out` never passes `i`, so no character is overwritten before it is read.
    text[out++] = ch;
  }
  blank_from(text, out);
}

void charemovenoleft(std::string& text) {
  const std::size_t n = trimmed_length(text);
  if (n == 0) return;
  unsigned char before = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_lone_nbsp(c, before) || c == 9 || c == 0) text[i] = ' ';
    before = static_cast<unsigned char>(text[i]);
  }
  if (static_cast<unsigned char>(text[n - 1]) == 13) blank_from(text, n - 1);
  cut_comment(text);
}

void charemovenul(std::string& text) {
  for (char& ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0 || c == 254 || c == 255) ch = ' ';
  }
}

void multiblanks_remove(std::string& text) {
  const std::size_t n = trimmed_length(text);
  // A run of two blanks before a non-blank character needs at least three characters.
  if (n < 3) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char ch = text[i];
    // Compares with the last character kept, so a leading run shrinks to one blank and is not
    // lost: "  A   B" becomes " A B".
    if (ch == ' ' && out > 0 && text[out - 1] == ' ') continue;
    text[out++] = ch;
  }
  blank_from(text, out);
}

void remove_dble_space(std::string& text) {
  charemovenoleft(text);
  multiblanks_remove(text);
}

void blankremove(std::string& text) {
  const std::size_t n = trimmed_length(text);
  // With one character the code below would write it twice, and with none n - 1 would wrap.
  if (n <= 2) return;
  std::size_t out = 1;  // the first character stays, blank or not
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (text[i] != ' ') text[out++] = text[i];
  text[out++] = text[n - 1];
  blank_from(text, out);
}

std::string unquoted_name(std::string_view text) {
  auto trimmed = [](std::string_view t) {
    const std::size_t b = t.find_first_not_of(' ');
    // Needed because substr throws when its start is npos.
    if (b == std::string_view::npos) return std::string_view();
    return t.substr(b, t.find_last_not_of(' ') - b + 1);
  };
  std::string_view t = trimmed(text);
  // The size test keeps a single quote from counting as both ends of a pair. Blanks just inside
  // the quotes are trimmed too.
  if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
    t = trimmed(t.substr(1, t.size() - 2));
  return std::string(t);
}

void removequotes(std::string& text) {
  // The comment cut comes first, so 'a!b' in quotes is already cut to 'a, whose lone quote then
  // stays.
  charemoveleft(text);
  text = fit_width(unquoted_name(text), text.size());
}

void rmchar(std::string& text, std::string_view sub) {
  const std::size_t m = sub.size();
  const std::size_t n = trimmed_length(text);
  if (m == 0 || m > n) return;
  std::size_t pos = 0;
  while (true) {
    // Matches are looked for in the text as already changed.
    pos = std::string_view(text.data(), n).find(sub, pos);
    if (pos == std::string_view::npos) return;
    std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(pos), m, ' ');
    // Moving on is what ends the loop when `sub` is itself blank, since blanking leaves such a
    // match in place.
    ++pos;
  }
}

void replace_1_char(std::string& text, char a, char b) {
  if (text.find(a) == std::string::npos) return;
  // The padding after the last non-blank character is left alone even when `a` is a blank.
  const std::size_t n = trimmed_length(text);
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] == a) text[i] = b;
}

void replacechar(std::string& text, std::string& result, std::string_view old_sub,
                 std::string_view new_sub) {
  const std::size_t n = trimmed_length(text);
  if (n < old_sub.size() || n < new_sub.size() || n > kReplaceCharWidth) return;
  if (text.find(old_sub) == std::string::npos) {
    result = text;
    return;
  }
  if (old_sub.size() != new_sub.size()) return;
  const std::size_t w = old_sub.size();
  if (w > 0) {
    std::size_t pos = 0;
    while (true) {
      pos = std::string_view(text.data(), n).find(old_sub, pos);
      if (pos == std::string_view::npos) break;
      std::copy(new_sub.begin(), new_sub.end(), text.begin() + static_cast<std::ptrdiff_t>(pos));
      // Steps by one, not by the width, so a replacement can form part of the next match: "ab" to
      // "xa" turns "abb" into "xab", then "xxa".
      ++pos;
    }
  }
  result = text;
}

// Plain byte ranges keep the locale out of it and leave the bytes of UTF-8 letters whole.
void uc2lc(std::string& text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
}

void lc2uc(std::string& text) {
  const std::size_t n = trimmed_length(text);
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

int nbwords(std::string_view text) {
  const std::size_t n = trimmed_length(text);
  if (n == 0) return 0;
  // Counts word starts: a non-blank first character, then each non-blank after a blank, so "A  BC
  // D" gives 3.
  int count = text[0] != ' ' ? 1 : 0;
  for (std::size_t i = 1; i < n; ++i)
    if (text[i] != ' ' && text[i - 1] == ' ') ++count;
  return count;
}

void last_word(std::string& text) {
  const std::size_t n = trimmed_length(text);
  if (n < 2) return;
  // Blank at 1-based position p, searched from n-1 down.
  for (std::size_t p = n - 1; p >= 1; --p) {
    if (text[p - 1] == ' ') {
      // The whole rest of the field moves, padding included. In "AB CD " the blank is at p = 3, so
      // three characters go to the front and the others are blanked. The ranges may overlap, hence
      // memmove.
      const std::size_t len = text.size() - p;
      std::memmove(text.data(), text.data() + p, len);
      blank_from(text, len);
      return;
    }
  }
}

void last_word_remove(std::string& text) {
  const std::size_t n = trimmed_length(text);
  if (n < 2) return;
  for (std::size_t p = n - 1; p >= 1; --p) {
    if (text[p - 1] == ' ') {
      // "AB CD" has its blank at p = 3, so blanking starts at index 2 and leaves "AB".
      blank_from(text, p - 1);
      return;
    }
  }
}

std::string bracket_word(std::string_view text) {
  const std::size_t a = text.find('[');
  const std::size_t b = a == std::string_view::npos ? a : text.find(']', a + 1);
  std::string w;
  // A missing bracket on either side ends up as npos in `b`, tested before the substr that relies
  // on it. For "[H] 1s1" the piece read is "H".
  if (b == std::string_view::npos || !fio::read_list(text.substr(a + 1, b - a - 1), w)) return std::string();
  return w;
}

int centre_word(std::string_view header, std::string_view key, std::string* word) {
  int found = 0;
  std::size_t b = 0;
  while (b < header.size()) {
    while (b < header.size() && (header[b] == ' ' || header[b] == '\t')) ++b;
    std::size_t e = b;
    while (e < header.size() && header[e] != ' ' && header[e] != '\t') ++e;
    const std::string_view w = header.substr(b, e - b);
    const std::size_t at = w.find(key);
    if (at != std::string_view::npos) {
      if (at != 0) {
        if (word) *word = std::string(w);
        // Ends the scan at once and outweighs an earlier match: "CENTRO NONCENTRO" with key CENTRO
        // gives -1. In the other outcomes `word` is left as it was.
        return -1;
      }
      found = 1;
    }
    b = e;
  }
  return found;
}

}  // namespace zlib
