// Small text helpers shared by the scattering-table readers.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace zerna {
namespace scat {

inline std::string rtrim(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

inline std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Blank-padded or cut to exactly n characters.
inline std::string pad(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(n, s.size()));
  r.resize(n, ' ');
  return r;
}

inline std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Text from 0-based column `from` on ("" when the line is shorter).
inline std::string from_col(const std::string& s, size_t from) {
  return from < s.size() ? s.substr(from) : std::string();
}

}  // namespace scat
}  // namespace zerna
