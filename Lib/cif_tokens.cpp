// CIF tokens.
#include "Lib/cif_tokens.h"

namespace zlib {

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
    if (!line.empty() && line[0] == ';') {
      CifToken t{"", n, true};
      std::string body = line.substr(1);
      bool closed = false;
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
        why = "TEXT FIELD NOT CLOSED BY ';' BEFORE THE END OF THE FILE";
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
      if (c == '#') break;
      if (c == '\'' || c == '"') {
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

}  // namespace zlib
