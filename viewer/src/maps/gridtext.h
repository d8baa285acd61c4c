// Fast text handling of grid files: lines taken in place from the file's
// bytes, numbers parsed and written without building strings.
#pragma once

#include <QByteArray>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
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

// Grid files are the programs' text: the local 8-bit encoding.
inline QString qstr(std::string_view s) { return QString::fromLocal8Bit(s.data(), int(s.size())); }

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
  if (r.ec == std::errc()) return r.ptr == f.data() + e;
  if constexpr (std::is_same_v<T, float>) {
    // Below the float's range (a density's far tail, 1E-80): taken through
    // a double, to zero or a denormal; above it the field is refused.
    if (r.ec == std::errc::result_out_of_range && r.ptr == f.data() + e) {
      double d = 0;
      const auto rd = std::from_chars(f.data() + b, f.data() + e, d);
      if (rd.ec != std::errc() || std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
      out = float(d);
      return true;
    }
  }
  return false;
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
// `sign`, positive numbers carry a "+". Digits are formed here from a
// correctly rounded integer mantissa: the library's formatting with a
// precision is several times slower.
inline void putE(std::string& out, double v, int width, int decimals, bool sign = false) {
  char buf[48];
  int len = 0;
  const double a = std::fabs(v);
  if (!std::isfinite(v) || decimals > 15 || (a != 0 && (a < 1e-290 || a > 1e290))) {
    len = std::snprintf(buf, sizeof buf, sign ? "%+.*E" : "%.*E", decimals, v);
  } else {
    char* p = buf;
    if (v < 0) *p++ = '-';
    else if (sign) *p++ = '+';
    long long unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    int e = 0;
    long long n = 0;
    if (a != 0) {
      e = int(std::floor(std::log10(a)));
      n = std::llround(a * std::pow(10.0, decimals - e));
      if (n >= 10 * unit) {
        ++e;
        n = std::llround(a * std::pow(10.0, decimals - e));
      } else if (n < unit) {
        --e;
        n = std::llround(a * std::pow(10.0, decimals - e));
      }
    }
    char digits[24];
    int nd = 0;
    for (int i = 0; i <= decimals; ++i) {
      digits[nd++] = char('0' + n % 10);
      n /= 10;
    }
    *p++ = digits[--nd];
    if (decimals > 0) *p++ = '.';
    while (nd > 0) *p++ = digits[--nd];
    *p++ = 'E';
    *p++ = e < 0 ? '-' : '+';
    int ae = std::abs(e);
    if (ae >= 100) *p++ = char('0' + ae / 100);
    *p++ = char('0' + (ae / 10) % 10);
    *p++ = char('0' + ae % 10);
    len = int(p - buf);
  }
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
