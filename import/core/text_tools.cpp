// Text helpers of the import program.
#include "core/text_tools.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "Lib/text.h"

namespace zimport {

std::string rtrim(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string ltrim(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string trim(std::string_view s) { return rtrim(ltrim(s)); }

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string pad(std::string_view s, size_t n) {
  std::string r(s.substr(0, std::min(n, s.size())));
  r.resize(n, ' ');
  return r;
}

std::string head(std::string_view s, size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

std::string cols(std::string_view s, size_t from, size_t to) {
  if (from < 1 || from > s.size() || to < from) return std::string();
  return std::string(s.substr(from - 1, std::min(to, s.size()) - from + 1));
}

std::string from_col(std::string_view s, size_t from) {
  if (from < 1 || from > s.size()) return std::string();
  return std::string(s.substr(from - 1));
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string element_case(std::string_view s) {
  std::string r = lower(s);
  if (!r.empty()) r[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(r[0])));
  return r;
}

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

std::string clean(std::string_view s) {
  std::string t(s);
  zlib::charemoveleft(t);
  return rtrim(t);
}

std::string clean_noleft(std::string_view s) {
  std::string t(s);
  zlib::charemovenoleft(t);
  return rtrim(t);
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    const size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    w.emplace_back(s.substr(b, i - b));
  }
  return w;
}

std::vector<std::string> free_words(std::string_view s) {
  std::string t(s);
  for (char& c : t)
    if (c == ',') c = ' ';
  return words(t);
}

std::string no_blanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> out;
  // Counted first: a coordinate file has thousands of lines.
  out.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find('\n', b);
    const size_t next = e == std::string_view::npos ? text.size() : e + 1;
    if (e == std::string_view::npos) e = text.size();
    if (e > b && text[e - 1] == '\r') --e;
    out.emplace_back(text.substr(b, e - b));
    b = next;
  }
  return out;
}

bool load_lines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  lines = zlib::text_file_lines(in);
  return !in.bad();
}

}  // namespace zimport
