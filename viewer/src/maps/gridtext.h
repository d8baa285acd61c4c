// Fast text handling of grid files: lines taken in place from the file's
// bytes, numbers parsed and written without building strings.
#pragma once

#include <QByteArray>
#include <QString>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class LineReader {
 public:
  explicit LineReader(QByteArray bytes) : data_(std::move(bytes)) {}
  bool atEnd() const { return pos_ >= data_.size(); }
  // The next line without its end; an empty view past the end.
  std::string_view readLine() {
    const char* d = data_.constData();
    const int n = data_.size();
    if (pos_ >= n) return {};
    const void* nl = std::memchr(d + pos_, '\n', std::size_t(n - pos_));
    const int end = nl ? int(static_cast<const char*>(nl) - d) : n;
    int stop = end;
    if (stop > pos_ && d[stop - 1] == '\r') --stop;
    std::string_view line(d + pos_, std::size_t(stop - pos_));
    pos_ = end + 1;
    return line;
  }
  qint64 size() const { return data_.size(); }

 private:
  QByteArray data_;
  int pos_ = 0;
};

namespace gridtext {

inline QString qstr(std::string_view s) { return QString::fromLatin1(s.data(), int(s.size())); }

inline bool blank(char c) { return c == ' ' || c == '\t'; }

// A number in a field, blanks around it allowed, the whole field used.
template <typename T>
inline bool parse(std::string_view f, T& out) {
  std::size_t b = 0, e = f.size();
  while (b < e && blank(f[b])) ++b;
  while (e > b && blank(f[e - 1])) --e;
  if (b < e && f[b] == '+') ++b;
  if (b == e) return false;
  const auto r = std::from_chars(f.data() + b, f.data() + e, out);
  return r.ec == std::errc() && r.ptr == f.data() + e;
}

// Words separated by blanks (a tab counts as a blank when tabs is true).
inline std::vector<std::string_view> words(std::string_view l, bool tabs = false) {
  std::vector<std::string_view> w;
  std::size_t i = 0;
  auto sep = [&](char c) { return c == ' ' || (tabs && c == '\t'); };
  while (i < l.size()) {
    while (i < l.size() && sep(l[i])) ++i;
    const std::size_t s = i;
    while (i < l.size() && !sep(l[i])) ++i;
    if (i > s) w.push_back(l.substr(s, i - s));
  }
  return w;
}

// v in exponent form with `decimals` digits after the point, a capital E
// and at least two exponent digits, right-justified in `width`; with
// `sign`, positive numbers carry a "+".
inline void putE(std::string& out, double v, int width, int decimals, bool sign = false) {
  char buf[40];
  char* p = buf;
  if (sign && !(v < 0)) *p++ = '+';
  auto r = std::to_chars(p, buf + sizeof buf, v, std::chars_format::scientific, decimals);
  int len = int(r.ptr - buf);
  for (int i = 0; i < len; ++i)
    if (buf[i] == 'e') buf[i] = 'E';
  if (len < width) out.append(std::size_t(width - len), ' ');
  out.append(buf, std::size_t(len));
}

// v in fixed form with `decimals` digits, right-justified in `width`.
inline void putF(std::string& out, double v, int width, int decimals) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  const int len = int(r.ptr - buf);
  if (len < width) out.append(std::size_t(width - len), ' ');
  out.append(buf, std::size_t(len));
}

inline void putI(std::string& out, long long v, int width) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  const int len = int(r.ptr - buf);
  if (len < width) out.append(std::size_t(width - len), ' ');
  out.append(buf, std::size_t(len));
}

}  // namespace gridtext
