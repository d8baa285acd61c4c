// CIF tokens.
#include "Lib/cif_tokens.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zlib {

// On failure out still holds the tokens read before the fault; bad_line and why are set only then.
bool cif_tokens(const std::vector<std::string>& lines, std::vector<CifToken>& out, int& bad_line, std::string& why) {
  out.clear();
  auto line_at = [&lines](size_t i) {
    std::string l = lines[i];
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = line_at(i);
    const int n = static_cast<int>(i) + 1;
    // Only a semicolon in the first column opens a text field; elsewhere it is part of a word.
    if (!line.empty() && line[0] == ';') {
      CifToken t{"", n, true};
      std::string body = line.substr(1);
      bool closed = false;
      // This moves the outer index along, so that the scan resumes after the closing line;
      // whatever follows the closing semicolon on that line is dropped.
      while (++i < lines.size()) {
        const std::string l = line_at(i);
        if (!l.empty() && l[0] == ';') {
          closed = true;
          break;
        }
        body += "\n" + l;
      }
      if (!closed) {
        bad_line = static_cast<int>(lines.size());
        why = "TEXT FIELD NOT CLOSED BY ';' BEFORE THE END OF THE FILE: it opens on line " + std::to_string(n);
        return false;
      }
      t.text = body;
      out.push_back(t);
      continue;
    }
    size_t p = 0;
    while (p < line.size()) {
      const char c = line[p];
      if (c == ' ' || c == '\t') {
        ++p;
        continue;
      }
      // A comment starts only where a token could: in "a#b" the mark lies inside a word and stays.
      if (c == '#') break;
      if (c == '\'' || c == '"') {
        // A quote mark followed by anything but a blank or tab belongs to the text: 'O5'' closes
        // at its last mark and gives O5'.
        size_t q = p + 1;
        while (q < line.size() && !(line[q] == c && (q + 1 == line.size() || line[q + 1] == ' ' || line[q + 1] == '\t'))) ++q;
        if (q >= line.size()) {
          bad_line = n;
          why = "QUOTED TEXT NOT CLOSED ON ITS LINE";
          return false;
        }
        out.push_back({line.substr(p + 1, q - p - 1), n, true});
        p = q + 1;
        continue;
      }
      size_t q = p;
      while (q < line.size() && line[q] != ' ' && line[q] != '\t') ++q;
      out.push_back({line.substr(p, q - p), n, false});
      p = q;
    }
  }
  return true;
}

namespace {

std::string blanks_trimmed(const std::string& text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

}  // namespace

bool plain_number(const std::string& text, double& value) {
  const std::string t = blanks_trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // strtod also takes "inf" and "nan" and stops quietly at a foreign character, so end position,
  // range and finiteness are all tested before value is touched.
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool cif_number(const std::string& text, double& value, double& su) {
  const std::string t = blanks_trimmed(text);
  su = 0.0;
  const size_t p = t.find('(');
  if (p == std::string::npos) return plain_number(t, value);
  // A bracket was found, so t has a last character to read. A bracket at the very start leaves no
  // number before it.
  if (t.back() != ')' || p == 0) return false;
  const std::string digits = t.substr(p + 1, t.size() - p - 2);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  const std::string num = t.substr(0, p);
  if (!plain_number(num, value)) return false;
  // The uncertainty is in units of the last digit written.
  size_t dec = 0;
  const size_t dot = num.find('.');
  if (dot != std::string::npos) {
    size_t e = num.find_first_of("eE", dot);
    dec = (e == std::string::npos ? num.size() : e) - dot - 1;
  }
  // "5.9279(6)" has 4 decimals, so su is 6 * 10^-4 = 0.0006; "90(2)" has none, so su is 2.
  su = std::atof(digits.c_str()) * std::pow(10.0, -static_cast<double>(dec));
  return true;
}

}  // namespace zlib
