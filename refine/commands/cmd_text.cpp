#include "commands/cmd_text.h"

#include <algorithm>
#include <cctype>

#include "Lib/text.h"
#include "model/line_tools.h"

namespace zerna::cmdtext {

// The plain text helpers are the parameter-file reader's; command lines use
// the same ones.
std::string rtrim(std::string_view s) { return ptext::rtrim(s); }

std::string ltrim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string trim(std::string_view s) { return ptext::trim(s); }

bool is_blank(std::string_view s) { return ptext::is_blank(s); }

std::string upper(std::string_view s) { return ptext::upper(s); }

std::string lower(std::string_view s) { return ptext::lower(s); }

std::string pad(std::string_view s, size_t n) { return ptext::pad(s, n); }

std::string head(std::string_view s, size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

std::string clean_line(std::string_view s, bool left) {
  // A UTF-8 non-breaking space is one blank, like its one-byte form.
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
        static_cast<unsigned char>(s[i + 1]) == 0xA0) {
      r += ' ';
      ++i;
    } else {
      r += s[i] == '\n' ? ' ' : s[i];
    }
  }
  if (left) {
    zlib::charemoveleft(r);
  } else {
    size_t bang = r.find('!');
    if (bang != std::string::npos) r.erase(bang);
    zlib::charemovenoleft(r);
    for (char& c : r)
      if (c == '\r') c = ' ';
  }
  return rtrim(r);
}

std::vector<std::string> words(std::string_view s) { return ptext::words(s); }

int nbwords(std::string_view s) { return ptext::nbwords(s); }

std::vector<std::string> items(std::string_view s) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
    if (i >= s.size()) break;
    if (s[i] == '"' || s[i] == '\'') {
      char q = s[i++];
      size_t b = i;
      while (i < s.size() && s[i] != q) ++i;
      w.emplace_back(s.substr(b, i - b));
      if (i < s.size()) ++i;
      continue;
    }
    size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != ',') ++i;
    w.emplace_back(s.substr(b, i - b));
  }
  return w;
}

std::string declared_name(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] != ' ') ++i;  // command word
  while (i < line.size() && line[i] == ' ') ++i;
  while (i < line.size() && line[i] != ' ') ++i;  // keyword
  return trim(line.substr(std::min(i, line.size())));
}

size_t last_slash(std::string_view s) { return s.find_last_of("/\\"); }

bool take_option(std::string& u, const std::string& opt) {
  size_t p = u.find(opt);
  if (p == std::string::npos) return false;
  for (size_t i = p; i < p + 4 && i < u.size(); ++i) u[i] = ' ';
  return true;
}

}  // namespace zerna::cmdtext
