// Small text helpers of the properties program over std::string values that
// hold fixed-width fields without their trailing blanks (Lib/text.h does the
// cleaning of input lines; these only trim, pad, cut and compare).
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "Lib/text.h"

namespace vzerna::vt {

inline std::string rtrim(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}
inline std::string ltrim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}
inline std::string trim(std::string_view s) { return ltrim(rtrim(s)); }
inline bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The text cut or blank-padded to exactly w characters.
inline std::string pad(std::string_view s, size_t w) {
  std::string r(s.substr(0, std::min(w, s.size())));
  r.resize(w, ' ');
  return r;
}
// The first w characters (fewer when the text is shorter).
inline std::string head(std::string_view s, size_t w) { return std::string(s.substr(0, std::min(w, s.size()))); }
// Characters from 1-based position p on ("" past the end).
inline std::string from(std::string_view s, size_t p) {
  return p - 1 < s.size() ? std::string(s.substr(p - 1)) : std::string();
}

inline std::string upper(std::string s) {
  zlib::lc2uc(s);
  return s;
}
inline std::string lower(std::string s) {
  zlib::uc2lc(s);
  return s;
}

// The line cleaned (tabs, CR, NUL to blanks; comment from "!" cut; moved
// left) and without trailing blanks.
inline std::string clean(std::string s) {
  zlib::charemoveleft(s);
  return rtrim(s);
}
// The same without moving the text to the left.
inline std::string clean_noleft(std::string s) {
  zlib::charemovenoleft(s);
  return rtrim(s);
}

// The four-character command word of a text: its first four characters,
// upper-cased, blank-padded.
inline std::string word4(std::string_view s) { return upper(pad(s, 4)); }

// Equal after trailing blanks are dropped on both sides.
inline bool same(std::string_view a, std::string_view b) { return zlib::text_equal(a, b); }

// First blank-separated word ("" for a blank text).
inline std::string first_word(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string();
  size_t e = s.find(' ', b);
  return std::string(s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace vzerna::vt
