// Text helpers of the parameter-file reader.
#include "model/line_tools.h"

#include "Lib/text.h"

#include <algorithm>

namespace zerna::ptext {

// Cleans, trims, pads and splits the text lines of the parameter reader. The cleaning functions
// first blank control characters, then hand the text to the library routines and cut trailing
// blanks. The trimming and splitting helpers here treat only the space character as blank, so a
// line with tabs has to be cleaned before it reaches them.
std::string rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string field(std::string_view s, size_t n) { return rtrim(s.substr(0, std::min(n, s.size()))); }

std::string pad(std::string_view s, size_t n) {
  std::string r(s.substr(0, std::min(n, s.size())));
  // Fills up a short text; a long one was already cut above. With n = 3, "E" becomes "E" and two
  // blanks, and "LEVEL" becomes "LEV".
  r.resize(n, ' ');
  return r;
}

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string upper(std::string_view s) {
  std::string r(s);
  // Only ASCII letters change, whatever the locale; bytes of UTF-8 characters pass through.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

namespace {

// Control characters that count as blanks in input lines. A UTF-8
// non-breaking space (0xC2 0xA0) is blanked whole.
void blank_controls(std::string& r, bool keep_cr) {
  unsigned char before = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(r[i]);
    if (c == 9 || c == 0 || zlib::is_lone_nbsp(c, before) || (c == 13 && !keep_cr)) r[i] = ' ';
    before = static_cast<unsigned char>(r[i]);
    // Both bytes become blanks, so the length and later columns stay the same; the extra step
    // skips the second byte.
    if (c == 0xC2 && i + 1 < r.size() && static_cast<unsigned char>(r[i + 1]) == 0xA0) {
      r[i] = ' ';
      r[i + 1] = ' ';
      ++i;
    }
  }
}

}  // namespace

std::string clean_left(std::string_view s) {
  std::string r;
  clean_left_into(s, r);
  return r;
}

void clean_left_into(std::string_view s, std::string& out) {
  out.assign(s);
  // Blanking comes first so that a leading tab counts as a blank when the text is moved left.
  blank_controls(out, false);
  zlib::charemoveleft(out);
  out.resize(zlib::trimmed_length(out));
}

std::string clean_noleft(std::string_view s) {
  std::string r(s);
  // Carriage returns are kept in this pass, unlike in clean_left_into.
  blank_controls(r, true);
  zlib::charemovenoleft(r);
  r.resize(zlib::trimmed_length(r));
  return r;
}

int nbwords(std::string_view s) { return zlib::nbwords(s); }

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> w;
  w.reserve(static_cast<size_t>(zlib::nbwords(s)));  // one allocation for the list
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t b = i;
    while (i < s.size() && s[i] != ' ') ++i;
    // Trailing blanks end the scan with b == i, which must not add an empty word.
    if (i > b) w.emplace_back(s.substr(b, i - b));
  }
  return w;
}

std::string compact(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\0') r.push_back(c);
  return r;
}

}  // namespace zerna::ptext
