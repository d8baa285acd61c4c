// Fortran-style formatted output and list-directed input (see fortran_io.h).
#include "Lib/fortran_io.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

namespace fio {
namespace {

[[noreturn]] void bad_format(std::string_view f, const std::string& why) {
  throw std::invalid_argument("fortran_io: " + why + " in format \"" +
                              std::string(f) + "\"");
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------------------
// Decimal digits of binary values. std::to_chars rounds the exact binary
// value with ties to even, as the C library does for the Fortran run-time.

// Enough significant digits to write any double exactly.
constexpr int kExactDigits = 770;
// Decimals a descriptor may ask for (keeps every digit string in Digits).
constexpr int kMaxDecimals = 300;
// Digits of an Ee exponent field.
constexpr int kMaxExpDigits = 20;

struct Digits {
  char d[kExactDigits + 8];
  int n = 0;  // number of digits in d
};

// Rounds a > 0 (finite) to n >= 1 significant digits; returns the decimal
// exponent E with a ~ d1.d2...dn * 10^E.
// Fast path of sig_round for the short fields of grid files (n <= 12): the
// value scaled by an exact power of ten carries one rounding error, far
// below the distance to a rounding tie unless it lies next to one; then
// (and outside the exact powers) the caller takes the exact path, so the
// digits are always those of the exact binary value.
// The powers of ten that doubles hold exactly.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool sig_round_fast(double a, int n, Digits& out, int& ex) {
  if (n > 12 || !(a > 0.0) || !std::isfinite(a)) return false;
  // Decimal exponent from the binary one; one correction step at most.
  int e2 = 0;
  std::frexp(a, &e2);
  int e10 = static_cast<int>(std::floor((e2 - 1) * 0.30102999566398120));
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int p = n - 1 - e10;  // scaled = a * 10^p has n digits before the point
    if (p > 22 || p < -22) return false;
    const double scaled = p >= 0 ? a * kPow10[p] : a / kPow10[-p];
    const double lo = kPow10[n - 1], hi = kPow10[n];
    if (scaled < lo * (1.0 - 1e-15)) {
      --e10;
      continue;
    }
    if (scaled >= hi * (1.0 + 1e-15)) {
      ++e10;
      continue;
    }
    // Next to a power of ten the digit count is in doubt.
    if (scaled < lo * (1.0 + 1e-15) || scaled >= hi * (1.0 - 1e-15)) return false;
    const double fl = std::floor(scaled);
    const double f = scaled - fl;
    if (std::fabs(f - 0.5) <= scaled * 1e-14 + 1e-300) return false;
    unsigned long long m = static_cast<unsigned long long>(fl) + (f > 0.5 ? 1ULL : 0ULL);
    if (m >= static_cast<unsigned long long>(hi)) {
      m /= 10;
      ++e10;
    }
    for (int i = n - 1; i >= 0; --i) {
      out.d[i] = static_cast<char>('0' + m % 10);
      m /= 10;
    }
    out.n = n;
    ex = e10;
    return true;
  }
  return false;
}

int sig_round(double a, int n, Digits& out) {
  int fast_ex = 0;
  if (sig_round_fast(a, n, out, fast_ex)) return fast_ex;
  char buf[kExactDigits + 40];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific,
                         n - 1);
  const char* p = buf;
  out.n = 0;
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') out.d[out.n++] = *p;
    ++p;
  }
  int ex = 0;
  std::from_chars(p + 1 + (p[1] == '+'), r.ptr, ex);
  return ex;
}

// floor(log10(a)) for a > 0, exact also next to powers of ten.
int exp10_floor(double a) {
  Digits g;
  int ex = sig_round(a, 17, g);
  bool power = g.d[0] == '1';
  for (int i = 1; power && i < g.n; ++i) power = g.d[i] == '0';
  if (power) ex = sig_round(a, kExactDigits, g);  // exact: no carry possible
  return ex;
}

// Integer nearest to a * 10^p (a >= 0 finite), ties to even, as digits
// without leading zeros (n = 0 for zero).
void units_round(double a, int p, Digits& out) {
  out.n = 0;
  if (a == 0) return;
  // Fast path for the fields of listings and model files: below 1e15 the
  // product with an exact power of ten carries one rounding error, which
  // decides the nearest integer only next to a half unit; there the exact
  // digits below are taken.
  if (p >= 0 && p <= 22) {
    const double scaled = a * kPow10[p];
    if (scaled < 1e15) {
      const double fl = std::floor(scaled);
      const double f = scaled - fl;
      if (std::fabs(f - 0.5) > scaled * 1e-14 + 1e-300) {
        const unsigned long long m = static_cast<unsigned long long>(fl) + (f > 0.5 ? 1ULL : 0ULL);
        if (m != 0) out.n = static_cast<int>(std::to_chars(out.d, out.d + sizeof out.d, m).ptr - out.d);
        return;
      }
    }
  }
  if (p >= 0 && p <= 400) {
    char buf[820];
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, p);
    for (const char* q = buf; q < r.ptr; ++q) {
      if (*q == '.' || (*q == '0' && out.n == 0)) continue;
      out.d[out.n++] = *q;
    }
    return;
  }
  if (p > 400) throw std::invalid_argument("fortran_io: too many decimals");
  int e = exp10_floor(a);
  int n = e + 1 + p;
  if (n >= 1) {
    int ex = sig_round(a, n, out);
    for (int z = ex - e; z > 0; --z) out.d[out.n++] = '0';  // carried up
    return;
  }
  if (n == 0) {  // a below one unit: compare with half a unit, tie to 0
    Digits g{};  // zeroed: -O3 cannot see that sig_round fills it
    sig_round(a, kExactDigits, g);
    bool up = g.d[0] > '5';
    if (g.d[0] == '5')
      for (int i = 1; i < g.n && !up; ++i) up = g.d[i] != '0';
    if (up) {
      out.d[0] = '1';
      out.n = 1;
    }
  }
}

// ---------------------------------------------------------------------------
// Single fields, appended to out.

void stars(std::string& out, int w) { out.append(size_t(std::max(w, 0)), '*'); }

void put_infnan(std::string& out, double x, int w, bool plus) {
  if (std::isnan(x)) {
    if (w == 0) w = 3;
    if (w < 3) return stars(out, w);
    out.append(size_t(w - 3), ' ');
    out += "NaN";
    return;
  }
  char sign = std::signbit(x) ? '-' : (plus ? '+' : 0);
  int s = sign ? 1 : 0;
  if (w == 0) w = 3 + s;
  if (w < 3 + s) return stars(out, w);
  std::string_view word = w >= 8 + s ? "Infinity" : "Inf";
  out.append(size_t(w) - word.size() - size_t(s), ' ');
  if (sign) out += sign;
  out += word;
}

void put_int(std::string& out, long long v, int w, int m, bool plus) {
  unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                               : static_cast<unsigned long long>(v);
  char digs[24];
  int n = int(std::to_chars(digs, digs + sizeof digs, u).ptr - digs);
  if (m == 0 && v == 0) {  // Iw.0 of zero: blanks only
    out.append(size_t(std::max(w, 1)), ' ');
    return;
  }
  int nd = std::max(n, m);
  bool sign = v < 0 || plus;
  int len = nd + (sign ? 1 : 0);
  if (w == 0) w = len;
  if (len > w) return stars(out, w);
  out.append(size_t(w - len), ' ');
  if (sign) out += v < 0 ? '-' : '+';
  out.append(size_t(nd - n), '0');
  out.append(digs, size_t(n));
}

// [k]Fw.d; returns false (and writes nothing) when the value does not fit.
bool try_put_f(std::string& out, double x, int w, int d, int k, bool plus) {
  bool neg = std::signbit(x);
  Digits u;
  units_round(std::fabs(x), d + k, u);
  int ni = u.n - d;  // digits before the point
  bool sign = neg || plus;
  int lead0 = ni <= 0 ? 1 : 0;
  int len = (sign ? 1 : 0) + std::max(ni, 0) + lead0 + 1 + d;
  if (lead0 && d > 0 && (w == 0 || len > w)) {
    lead0 = 0;
    --len;
  }
  if (w == 0) w = len;
  if (len > w) return false;
  out.append(size_t(w - len), ' ');
  if (sign) out += neg ? '-' : '+';
  if (lead0) out += '0';
  if (ni > 0) out.append(u.d, size_t(ni));
  out += '.';
  if (ni < 0) out.append(size_t(-ni), '0');
  int from = std::max(ni, 0);
  out.append(u.d + from, size_t(u.n - from));
  return true;
}

// [k]Fw.d of a short field (w <= 64) whose value scaled by 10^(d+k) stays
// below 1e15 and away from a rounding tie: the nearest integer is the one
// units_round takes on its fast path, and the field is put together on the
// stack, digits from the right, and appended once (listings and model files
// write thousands). The same text as try_put_f; false when not taken.
bool put_f_short(std::string& out, double x, int w, int d, int k, bool plus) {
  const int p = d + k;
  if (w > 64 || p < 0 || p > 22) return false;
  const double scaled = std::fabs(x) * kPow10[p];
  if (!(scaled < 1e15)) return false;
  const double fl = std::floor(scaled);
  const double f = scaled - fl;
  if (!(std::fabs(f - 0.5) > scaled * 1e-14 + 1e-300)) return false;
  unsigned long long m = static_cast<unsigned long long>(fl) + (f > 0.5 ? 1ULL : 0ULL);
  // From the right, two digits at a time: d decimals, the point, the
  // integer digits; the blanks before them are there already.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char buf[96];
  std::memset(buf, ' ', sizeof buf);
  char* const end = buf + sizeof buf;
  char* q = end;
  auto pair = [&q](unsigned r) {
    q -= 2;
    q[0] = kPairs[2 * r];
    q[1] = kPairs[2 * r + 1];
  };
  int i = d;
  for (; i >= 2; i -= 2) {
    pair(static_cast<unsigned>(m % 100));
    m /= 100;
  }
  if (i == 1) {
    *--q = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  *--q = '.';
  const bool lead_digits = m != 0;
  for (; m >= 100; m /= 100) pair(static_cast<unsigned>(m % 100));
  if (m >= 10)
    pair(static_cast<unsigned>(m));
  else if (m > 0)
    *--q = static_cast<char>('0' + m);
  const bool neg = std::signbit(x);
  const bool sign = neg || plus;
  bool lead0 = !lead_digits;
  int len = static_cast<int>(end - q) + (sign ? 1 : 0) + (lead0 ? 1 : 0);
  if (lead0 && d > 0 && (w == 0 || len > w)) {
    lead0 = false;
    --len;
  }
  if (w == 0) w = len;
  if (len > w) {
    stars(out, w);
    return true;
  }
  if (lead0) *--q = '0';
  if (sign) *--q = neg ? '-' : '+';
  out.append(end - w, size_t(w));
  return true;
}

void put_f(std::string& out, double x, int w, int d, int k, bool plus) {
  if (!std::isfinite(x)) return put_infnan(out, x, w, plus);
  if (put_f_short(out, x, w, d, k, plus)) return;
  if (!try_put_f(out, x, w, d, k, plus)) stars(out, w);
}

// Exponent part: the letter, the sign and at least two digits (three for an
// exponent beyond 99); with e > 0 the letter and exactly e digits. Fortran
// drops the letter of a three-digit exponent ("0.1+301"), which a reader
// takes for 0.1: the letter stays, and the field finds the extra character
// in its leading blank, its leading zero or its last digit (put_e).
bool exponent_text(char* buf, int& len, int ex, int e, char letter) {
  unsigned ax = unsigned(ex < 0 ? -ex : ex);
  char digs[12];
  int n = int(std::to_chars(digs, digs + sizeof digs, ax).ptr - digs);
  len = 0;
  int width;
  if (e > 0) {
    if (n > e) return false;
    width = e;
  } else if (ax <= 999) {
    width = ax <= 99 ? 2 : 3;
  } else {
    return false;
  }
  buf[len++] = letter;
  buf[len++] = ex < 0 ? '-' : '+';
  for (int z = n; z < width; ++z) buf[len++] = '0';
  std::memcpy(buf + len, digs, size_t(n));
  len += n;
  return true;
}

// Mantissa digits g (ip digits before the point), exponent ex; false, with
// nothing written, when the number does not fit. `room` is the width the
// number may take (the rest of the field is blank); a negative room is set
// here: the field width, less one where the field keeps a blank before a
// three-digit exponent's letter (see fit_room).
bool put_mantissa_exp(std::string& out, bool neg, bool plus, int w, int& room, bool lead0,
                      int zeros, const Digits& g, int ip, int ex, int e,
                      char letter) {
  char eb[kMaxExpDigits + 4];
  int elen;
  if (!exponent_text(eb, elen, ex, e, letter)) return false;
  bool sign = neg || plus;
  int len = (sign ? 1 : 0) + (lead0 ? 1 : 0) + ip + 1 + zeros + (g.n - ip) + elen;
  if (room < 0) {
    room = w;
    // Fortran writes a three-digit exponent without its letter; where its
    // text left a blank before the number, the letter must not take it, or
    // two numbers of a line run together for the readers that split lines
    // at blanks (cube files).
    if (e == 0 && (ex > 99 || ex < -99)) {
      int fortran = len - 1;
      if (fortran > w && lead0) --fortran;
      if (fortran < w) room = w - 1;
    }
  }
  if (len > room && lead0) {
    lead0 = false;
    --len;
  }
  if (len > room) return false;
  out.append(size_t(w - len), ' ');
  if (sign) out += neg ? '-' : '+';
  if (lead0) out += '0';
  out.append(g.d, size_t(ip));
  out += '.';
  out.append(size_t(zeros), '0');
  out.append(g.d + ip, size_t(g.n - ip));
  out.append(eb, size_t(elen));
  return true;
}

// A field that held its number in Fortran's letterless form but cannot hold
// it with the letter of its three-digit exponent gives up one digit of the
// mantissa, so that the column stays where the file's readers expect it
// (Ew.d, Dw.d, ESw.d, ENw.d without Ee); a field that cannot is starred.
bool shorter_mantissa(int ex, int e, int digits_after_point) {
  return e == 0 && (ex > 99 || ex < -99) && digits_after_point >= 2;
}

void put_e(std::string& out, double x, int w, int d, int e, int k, char letter,
           bool plus, int room = -1) {
  if (k <= -d || k > d + 1)
    throw std::invalid_argument("fortran_io: scale factor out of range for E/D");
  if (!std::isfinite(x)) return put_infnan(out, x, w, plus);
  bool neg = std::signbit(x);
  double a = std::fabs(x);
  int n = k <= 0 ? d + k : d + 1;  // significant digits
  Digits g;
  int ex = 0;
  // The usual field of grid files (0.ddddE+xx or, with 1P, d.dddE+xx)
  // assembled in one buffer.
  if (room < 0 && (k == 0 || k == 1) && e == 0 && w <= 40 && sig_round_fast(a, n, g, ex)) {
    ex += 1 - k;
    if (ex >= -99 && ex <= 99) {
      char b[48];
      int len = 0;
      if (neg || plus) b[len++] = neg ? '-' : '+';
      const bool lead0 = k == 0 && len + 1 + 1 + n + 4 <= w;
      if (lead0) b[len++] = '0';
      if (k == 1) b[len++] = g.d[0];
      b[len++] = '.';
      for (int i = k; i < n; ++i) b[len++] = g.d[i];
      b[len++] = letter;
      b[len++] = ex < 0 ? '-' : '+';
      const int ax = ex < 0 ? -ex : ex;
      b[len++] = static_cast<char>('0' + ax / 10);
      b[len++] = static_cast<char>('0' + ax % 10);
      if (len > w) return stars(out, w);
      out.append(size_t(w - len), ' ');
      out.append(b, size_t(len));
      return;
    }
    ex = 0;
  }
  if (a == 0) {
    std::memset(g.d, '0', size_t(n));
    g.n = n;
  } else {
    ex = sig_round(a, n, g) + 1 - k;
  }
  const bool ok = k <= 0 ? put_mantissa_exp(out, neg, plus, w, room, true, -k, g, 0, ex, e, letter)
                         : put_mantissa_exp(out, neg, plus, w, room, false, 0, g, k, ex, e, letter);
  if (ok) return;
  // Digits after the point: d with k <= 0, d - k + 1 with k > 0.
  if (room >= 0 && shorter_mantissa(ex, e, k <= 0 ? d : d - k + 1) && k > -(d - 1) && k <= d)
    return put_e(out, x, w, d - 1, e, k, letter, plus, room);
  stars(out, w);
}

void put_es(std::string& out, double x, int w, int d, int e, bool plus, int room = -1) {
  if (!std::isfinite(x)) return put_infnan(out, x, w, plus);
  bool neg = std::signbit(x);
  double a = std::fabs(x);
  Digits g;
  int ex = 0;
  if (a == 0) {
    std::memset(g.d, '0', size_t(d + 1));
    g.n = d + 1;
  } else {
    ex = sig_round(a, d + 1, g);
  }
  if (put_mantissa_exp(out, neg, plus, w, room, false, 0, g, 1, ex, e, 'E')) return;
  if (room >= 0 && shorter_mantissa(ex, e, d)) return put_es(out, x, w, d - 1, e, plus, room);
  stars(out, w);
}

int floor_div3(int e) { return e >= 0 ? e / 3 : -((-e + 2) / 3); }

void put_en(std::string& out, double x, int w, int d, int e, bool plus, int room = -1) {
  if (!std::isfinite(x)) return put_infnan(out, x, w, plus);
  bool neg = std::signbit(x);
  double a = std::fabs(x);
  Digits g;
  int eng = 0, ip = 1;
  if (a == 0) {
    std::memset(g.d, '0', size_t(d + 1));
    g.n = d + 1;
  } else {
    int e10 = exp10_floor(a);
    eng = floor_div3(e10) * 3;
    ip = e10 - eng + 1;
    int ex = sig_round(a, ip + d, g);
    if (ex != e10) {  // rounded up to a power of ten
      eng = floor_div3(ex) * 3;
      ip = ex - eng + 1;
      g.d[0] = '1';
      std::memset(g.d + 1, '0', size_t(ip + d - 1));
      g.n = ip + d;
    }
  }
  if (put_mantissa_exp(out, neg, plus, w, room, false, 0, g, ip, eng, e, 'E')) return;
  if (room >= 0 && shorter_mantissa(eng, e, d)) return put_en(out, x, w, d - 1, e, plus, room);
  stars(out, w);
}

void put_g_real(std::string& out, double x, int w, int d, int e, int k, bool plus) {
  if (!std::isfinite(x)) return put_infnan(out, x, w, plus);
  int nb = e > 0 ? e + 2 : 4;
  double a = std::fabs(x);
  int fd = -1;  // decimals of the F form, -1 for the E form
  if (a == 0) {
    fd = std::max(d - 1, 0);
  } else if (d > 0) {
    Digits g;
    int s = sig_round(a, d, g) + 1;
    if (s >= 0 && s <= d) fd = d - s;
  }
  if (fd < 0) return put_e(out, x, w, d, e, k, 'E', plus);
  if (w - nb < 1 || !try_put_f(out, x, w - nb, fd, 0, plus)) return stars(out, w);
  out.append(size_t(nb), ' ');
}

void put_a(std::string& out, std::string_view s, int w) {
  if (w < 0) {
    out += s;
  } else if (size_t(w) >= s.size()) {
    out.append(size_t(w) - s.size(), ' ');
    out += s;
  } else {
    out += s.substr(0, size_t(w));
  }
}

void put_l(std::string& out, bool b, int w) {
  out.append(size_t(std::max(w, 1) - 1), ' ');
  out += b ? 'T' : 'F';
}

// ---------------------------------------------------------------------------
// Formats.

enum class Op : unsigned char {
  I, F, E, D, ES, EN, G, L, A,   // data descriptors
  X, T, TL, TR, Slash, Colon, Lit, P, SP, SS, BN, BZ, Group
};

bool is_data(Op op) { return op <= Op::A; }

struct Node {
  Op op = Op::Lit;
  int rep = 1;
  int w = -1, d = -1, e = 0, m = -1;  // P keeps k in w; X/T/TL/TR n in w
  std::string lit;
  std::vector<Node> kids;
};

struct Format {
  std::vector<Node> items;
  size_t revert = 0;  // top-level index where a reused format starts
  bool revert_has_data = false;
  // Longest text written with it so far (capped): a writer reserves it, so
  // that a line grows in one allocation. The cache holding it is per thread.
  mutable size_t longest = 0;
};

bool has_data(const std::vector<Node>& list, size_t from = 0) {
  for (size_t i = from; i < list.size(); ++i) {
    const Node& n = list[i];
    if (is_data(n.op) || (n.op == Op::Group && has_data(n.kids))) return true;
  }
  return false;
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Format parse() {
    Format f;
    if (peek() != '(') fail("missing '('");
    ++i_;
    f.items = list();
    if (peek() != '\0') fail("text after the closing ')'");
    for (size_t k = 0; k < f.items.size(); ++k)
      if (f.items[k].op == Op::Group) f.revert = k;
    f.revert_has_data = has_data(f.items, f.revert);
    return f;
  }

 private:
  [[noreturn]] void fail(const char* why) { bad_format(s_, why); }

  // Next significant character (blanks are insignificant), upper case.
  char peek() {
    while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
    return i_ < s_.size() ? upper(s_[i_]) : '\0';
  }

  bool number(int& v) {
    if (!is_digit(peek())) return false;
    long long x = 0;
    while (i_ < s_.size() && (is_digit(s_[i_]) || is_blank(s_[i_]))) {
      if (is_digit(s_[i_])) x = std::min(x * 10 + (s_[i_] - '0'), 100000000LL);
      ++i_;
    }
    if (x > 1000000) fail("number too large");
    v = int(x);
    return true;
  }

  int need_number() {
    int v;
    if (!number(v)) fail("number expected");
    return v;
  }

  // ".d" when required, else optional.
  int decimals(bool required) {
    if (peek() != '.') {
      if (required) fail("'.d' expected");
      return -1;
    }
    ++i_;
    int d = need_number();
    if (d > kMaxDecimals) fail("too many decimals");
    return d;
  }

  int exp_width() {
    if (peek() == 'E') {
      size_t save = i_;
      ++i_;
      int e;
      if (number(e)) {
        if (e > kMaxExpDigits) fail("exponent too wide");
        return e;
      }
      i_ = save;
    }
    return 0;
  }

  std::vector<Node> list() {
    std::vector<Node> out;
    for (;;) {
      char c = peek();
      if (c == '\0') fail("missing ')'");
      if (c == ')') {
        ++i_;
        return out;
      }
      if (c == ',') {
        ++i_;
        continue;
      }
      out.push_back(item());
    }
  }

  Node item() {
    Node n;
    int rep = -1;
    bool neg = false, sign = false;
    char c = peek();
    if (c == '+' || c == '-') {
      neg = c == '-';
      sign = true;
      ++i_;
      if (!number(rep)) fail("number expected after sign");
    } else {
      number(rep);
    }
    c = peek();
    if (sign && c != 'P') fail("signed number not followed by P");
    auto no_rep = [&] {
      if (rep >= 0) fail("repeat count not allowed here");
    };
    if (c == '\0') fail("missing ')'");
    ++i_;
    switch (c) {
      case 'P':
        if (rep < 0) fail("P without scale factor");
        n.op = Op::P;
        n.w = neg ? -rep : rep;
        return n;
      case 'H': {
        if (rep <= 0) fail("H without count");
        if (i_ + size_t(rep) > s_.size()) fail("H text runs past the end");
        n.op = Op::Lit;
        n.lit = std::string(s_.substr(i_, size_t(rep)));
        i_ += size_t(rep);
        return n;
      }
      case '\'':
      case '"': {
        no_rep();
        n.op = Op::Lit;
        for (;;) {
          if (i_ >= s_.size()) fail("unterminated quoted text");
          char q = s_[i_++];
          if (q == c) {
            if (i_ < s_.size() && s_[i_] == c) {
              n.lit += c;
              ++i_;
              continue;
            }
            return n;
          }
          n.lit += q;
        }
      }
      case 'X':
        n.op = Op::X;
        n.w = rep < 0 ? 1 : rep;
        return n;
      case '/':
        n.op = Op::Slash;
        n.rep = rep < 0 ? 1 : rep;
        return n;
      case ':':
        no_rep();
        n.op = Op::Colon;
        return n;
      case '(':
        n.op = Op::Group;
        n.rep = rep < 0 ? 1 : rep;
        n.kids = list();
        return n;
      case 'T': {
        no_rep();
        char t = peek();
        n.op = Op::T;
        if (t == 'L' || t == 'R') {
          n.op = t == 'L' ? Op::TL : Op::TR;
          ++i_;
        }
        n.w = need_number();
        if (n.op == Op::T && n.w < 1) fail("T0");
        return n;
      }
      case 'S': {
        no_rep();
        char t = peek();
        n.op = Op::SS;
        if (t == 'P' || t == 'S') {
          if (t == 'P') n.op = Op::SP;
          ++i_;
        }
        return n;
      }
      case 'B': {
        no_rep();
        char t = peek();
        if (t != 'N' && t != 'Z') fail("BN or BZ expected");
        ++i_;
        n.op = t == 'N' ? Op::BN : Op::BZ;
        return n;
      }
      default:
        break;
    }
    if (rep == 0) fail("zero repeat count");
    n.rep = rep < 0 ? 1 : rep;
    switch (c) {
      case 'I':
        n.op = Op::I;
        n.w = need_number();
        n.m = decimals(false);
        return n;
      case 'F':
        n.op = Op::F;
        n.w = need_number();
        n.d = decimals(true);
        return n;
      case 'D':
        n.op = Op::D;
        n.w = need_number();
        n.d = decimals(true);
        if (n.w < 1) fail("zero width");
        return n;
      case 'E': {
        char t = peek();
        n.op = Op::E;
        if (t == 'S' || t == 'N') {
          n.op = t == 'S' ? Op::ES : Op::EN;
          ++i_;
        }
        n.w = need_number();
        n.d = decimals(true);
        n.e = exp_width();
        if (n.w < 1) fail("zero width");
        return n;
      }
      case 'G':
        n.op = Op::G;
        n.w = need_number();
        n.d = decimals(false);
        if (n.d >= 0) n.e = exp_width();
        if (n.w < 1) fail("G0 is not supported");
        return n;
      case 'L':
        n.op = Op::L;
        n.w = need_number();
        if (n.w < 1) fail("zero width");
        return n;
      case 'A':
        n.op = Op::A;
        if (!number(n.w)) n.w = -1;
        if (n.w == 0) fail("zero width");
        return n;
      default:
        fail("unknown edit descriptor");
    }
  }

  std::string_view s_;
  size_t i_ = 0;
};

// Parsed formats by text; the programs are single-threaded, a thread-local
// table keeps other threads safe anyway. The table is made by the first
// format a thread reads: held in the thread's own storage it would be
// cleared by every thread start, on the thread that starts it.
const Format& get_format(std::string_view text) {
  struct Slot {
    bool used = false;
    std::string key;
    Format f;
  };
  constexpr size_t kSlots = 512;
  thread_local std::unique_ptr<std::array<Slot, kSlots>> table;
  if (!table) table = std::make_unique<std::array<Slot, kSlots>>();
  Slot& slot = (*table)[std::hash<std::string_view>{}(text) % kSlots];
  if (slot.used && slot.key == text) return slot.f;
  Format f = Parser(text).parse();
  slot.f = std::move(f);
  slot.key.assign(text.data(), text.size());
  slot.used = true;
  return slot.f;
}

const char* op_name(Op op) {
  switch (op) {
    case Op::I: return "I";
    case Op::F: return "F";
    case Op::E: return "E";
    case Op::D: return "D";
    case Op::ES: return "ES";
    case Op::EN: return "EN";
    case Op::G: return "G";
    case Op::L: return "L";
    case Op::A: return "A";
    default: return "?";
  }
}

// ---------------------------------------------------------------------------
// Output engine.

class Writer {
 public:
  Writer(std::string_view text, const Value* vals, size_t n)
      : text_(text), vals_(vals), n_(n) {}

  std::string run() {
    const Format& f = get_format(text_);
    out_.reserve(f.longest);
    if (exec(f.items, 0)) {
      while (next_ < n_) {
        if (!f.revert_has_data) bad_format(text_, "values left but no descriptor for them");
        new_record();
        if (!exec(f.items, f.revert)) break;
      }
    }
    f.longest = std::min<size_t>(std::max(f.longest, out_.size()), 256);
    return std::move(out_);
  }

 private:
  // False when output stops (no values left at a data descriptor or ":").
  bool exec(const std::vector<Node>& list, size_t from) {
    for (size_t i = from; i < list.size(); ++i) {
      const Node& nd = list[i];
      for (int r = 0; r < nd.rep; ++r) {
        switch (nd.op) {
          case Op::Group:
            if (!exec(nd.kids, 0)) return false;
            break;
          case Op::Colon:
            if (next_ >= n_) return false;
            break;
          case Op::Slash: new_record(); break;
          case Op::Lit: put(nd.lit); break;
          case Op::X:
          case Op::TR: pos_ += size_t(nd.w); break;
          case Op::TL: pos_ -= std::min(pos_, size_t(nd.w)); break;
          case Op::T: pos_ = size_t(nd.w - 1); break;
          case Op::P: k_ = nd.w; break;
          case Op::SP: plus_ = true; break;
          case Op::SS: plus_ = false; break;
          case Op::BN:
          case Op::BZ: break;
          default:
            if (next_ >= n_) return false;
            emit(nd, vals_[next_]);
            ++next_;
        }
      }
    }
    return true;
  }

  [[noreturn]] void mismatch(const Node& nd) {
    bad_format(text_, std::string("item ") + std::to_string(next_ + 1) +
                          " does not suit descriptor " + op_name(nd.op));
  }

  void emit(const Node& nd, const Value& v) {
    tmp_.clear();
    const auto* i = std::get_if<long long>(&v.v);
    const auto* x = std::get_if<double>(&v.v);
    const auto* b = std::get_if<bool>(&v.v);
    const auto* s = std::get_if<std::string>(&v.v);
    switch (nd.op) {
      case Op::I:
        if (!i) mismatch(nd);
        put_int(tmp_, *i, nd.w, nd.m, plus_);
        break;
      case Op::F:
        if (!x) mismatch(nd);
        put_f(tmp_, *x, nd.w, nd.d, k_, plus_);
        break;
      case Op::E:
      case Op::D:
        if (!x) mismatch(nd);
        put_e(tmp_, *x, nd.w, nd.d, nd.e, k_, nd.op == Op::E ? 'E' : 'D', plus_);
        break;
      case Op::ES:
        if (!x) mismatch(nd);
        put_es(tmp_, *x, nd.w, nd.d, nd.e, plus_);
        break;
      case Op::EN:
        if (!x) mismatch(nd);
        put_en(tmp_, *x, nd.w, nd.d, nd.e, plus_);
        break;
      case Op::G:
        if (i) {
          put_int(tmp_, *i, nd.w, -1, plus_);
        } else if (b) {
          put_l(tmp_, *b, nd.w);
        } else if (s) {
          put_a(tmp_, *s, nd.w);
        } else {
          if (nd.d < 0) bad_format(text_, "G for a real needs Gw.d");
          put_g_real(tmp_, *x, nd.w, nd.d, nd.e, k_, plus_);
        }
        break;
      case Op::L:
        if (!b) mismatch(nd);
        put_l(tmp_, *b, nd.w);
        break;
      case Op::A:
        if (!s) mismatch(nd);
        put_a(tmp_, *s, nd.w);
        break;
      default:
        break;
    }
    put(tmp_);
  }

  void put(std::string_view s) {
    size_t len = out_.size() - rec0_;
    if (pos_ >= len) {
      out_.append(pos_ - len, ' ');
      out_ += s;
    } else {
      size_t over = std::min(s.size(), len - pos_);
      std::copy(s.begin(), s.begin() + long(over), out_.begin() + long(rec0_ + pos_));
      out_.append(s.substr(over));
    }
    pos_ += s.size();
  }

  void new_record() {
    out_ += '\n';
    rec0_ = out_.size();
    pos_ = 0;
  }

  std::string_view text_;
  const Value* vals_;
  size_t n_;
  size_t next_ = 0;
  std::string out_;
  size_t rec0_ = 0;  // start of the current record in out_
  size_t pos_ = 0;   // position within the current record
  int k_ = 0;
  bool plus_ = false;
  std::string tmp_;
};

// ---------------------------------------------------------------------------
// Number input.

// Value of a decimal text "[sign]digits e exp" into T, correctly rounded.
template <class T>
bool decimal_value(bool neg, const char* dig, int nd, long exp10, T& out) {
  while (nd > 0 && *dig == '0') {  // leading zeros
    ++dig;
    --nd;
  }
  if (nd == 0) {
    out = neg ? -T(0) : T(0);
    return true;
  }
  if (exp10 + nd > 400) {  // overflow reads as infinity, as in Fortran
    out = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return true;
  }
  if (exp10 + nd < -400) {
    out = neg ? -T(0) : T(0);
    return true;
  }
  char small[128];
  std::string big;
  char* buf = small;
  if (nd + 16 > int(sizeof small)) {
    big.resize(size_t(nd) + 16);
    buf = &big[0];
  }
  int len = 0;
  std::memcpy(buf, dig, size_t(nd));
  len = nd;
  buf[len++] = 'e';
  len = int(std::to_chars(buf + len, buf + len + 12, exp10).ptr - buf);
  T v{};
  auto r = std::from_chars(buf, buf + len, v);
  if (r.ec == std::errc::result_out_of_range) {
    v = exp10 + nd > 0 ? std::numeric_limits<T>::infinity() : T(0);
  } else if (r.ec != std::errc() || r.ptr != buf + len) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

bool match_word(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (upper(s[i]) != word[i]) return false;
  return true;
}

// A real in Fortran input form. Fixed fields (list = false): leading blanks
// skipped, other blanks ignored (BN) or zeros (BZ), a blank field or a bare
// sign or point is zero, d implied decimals when there is no point, scale k
// when there is no exponent. List items (list = true): no blanks, digits
// required, d = k = 0.
template <class T>
bool parse_real(std::string_view f, int d, int k, bool bz, bool list, T& out) {
  char small[128];
  std::string big;
  char* s = small;
  if (f.size() + 1 > sizeof small) {
    big.resize(f.size() + 1);
    s = &big[0];
  }
  int n = 0;
  size_t i = 0;
  while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
  for (; i < f.size(); ++i) {  // with BZ a blank stays, read as a zero digit
    char c = f[i];
    if (c == ' ' || c == '\t') {
      if (bz) s[n++] = ' ';
    } else {
      s[n++] = c;
    }
  }
  std::string_view t(s, size_t(n));
  if (n == 0) {
    if (list) return false;
    out = T(0);
    return true;
  }
  int p = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    ++p;
  }
  std::string_view word = t.substr(size_t(p));
  if (match_word(word, "INF") || match_word(word, "INFINITY")) {
    out = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return true;
  }
  if (match_word(word, "NAN")) {
    out = std::numeric_limits<T>::quiet_NaN();
    return true;
  }
  // mantissa digits are copied over the front of s (never ahead of p)
  int nd = 0, frac = 0;
  bool point = false, any = false;
  for (; p < n; ++p) {
    char c = t[size_t(p)];
    if (c == ' ') c = '0';
    if (is_digit(c)) {
      s[nd++] = c;
      any = true;
      if (point) ++frac;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  long ex = 0;
  bool has_exp = false;
  if (p < n) {
    char c = upper(t[size_t(p)]);
    if (c == 'E' || c == 'D' || c == 'Q') {  // blanks after the letter are skipped
      ++p;
      while (p < n && t[size_t(p)] == ' ') ++p;
    }
    if (p >= n) return false;  // letter without exponent
    c = t[size_t(p)];
    bool eneg = false;
    if (c == '+' || c == '-') {
      eneg = c == '-';
      ++p;
    }
    if (p >= n) return false;  // sign without digits
    for (; p < n; ++p) {
      char e = t[size_t(p)];
      if (e == ' ') e = '0';
      if (!is_digit(e)) return false;
      ex = std::min(ex * 10 + (e - '0'), 100000L);
    }
    // the run-time refuses five-digit exponents in fields
    if (!list && ex > 9999) return false;
    if (eneg) ex = -ex;
    has_exp = true;
  }
  if (!any) {
    if (list) return false;
    out = neg ? -T(0) : T(0);  // "+", "-", "." or ".E5" read as zero
    return true;
  }
  long e10 = ex - (point ? frac : d) - (has_exp ? 0 : k);
  return decimal_value(neg, s, nd, e10, out);
}

// An integer field or item: [sign]digits; blanks as for reals in fields.
bool parse_int(std::string_view f, bool bz, bool list, long long& out) {
  size_t i = 0;
  while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
  if (i == f.size()) {
    if (list) return false;
    out = 0;
    return true;
  }
  bool neg = false;
  if (f[i] == '+' || f[i] == '-') {
    neg = f[i] == '-';
    ++i;
  }
  unsigned long long v = 0;
  const unsigned long long lim =
      neg ? 0ull - static_cast<unsigned long long>(std::numeric_limits<long long>::min())
          : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  bool any = false;
  for (; i < f.size(); ++i) {
    char c = f[i];
    if (c == ' ' || c == '\t') {
      if (!bz) continue;
      c = '0';
    }
    if (!is_digit(c)) return false;
    unsigned dgt = unsigned(c - '0');
    if (v > (lim - dgt) / 10) return false;
    v = v * 10 + dgt;
    any = true;
  }
  if (!any) return false;
  out = neg ? static_cast<long long>(0ull - v) : static_cast<long long>(v);
  return true;
}

// ---------------------------------------------------------------------------
// Fixed-field input engine.

class FixedReader {
 public:
  FixedReader(std::string_view text, std::string_view format, const FixedItem* items,
              size_t n)
      : text_(text), format_(format), items_(items), n_(n) {}

  bool run() {
    const Format& f = get_format(format_);
    if (!next_record()) return n_ == 0;
    Flow fl = exec(f.items, 0);
    while (fl == Flow::go && next_ < n_) {
      if (!f.revert_has_data) bad_format(format_, "items left but no descriptor for them");
      if (!next_record()) return false;
      fl = exec(f.items, f.revert);
    }
    return fl != Flow::fail;
  }

 private:
  enum class Flow { go, stop, fail };

  bool next_record() {
    if (rest_at_ > text_.size()) return false;
    size_t e = text_.find('\n', rest_at_);
    if (e == std::string_view::npos) e = text_.size();
    rec_ = text_.substr(rest_at_, e - rest_at_);
    if (!rec_.empty() && rec_.back() == '\r') rec_.remove_suffix(1);
    rest_at_ = e + 1;
    pos_ = 0;
    return true;
  }

  std::string_view field(int w) {
    size_t at = std::min(pos_, rec_.size());
    pos_ += size_t(w);
    return rec_.substr(at, std::min(size_t(w), rec_.size() - at));
  }

  Flow exec(const std::vector<Node>& list, size_t from) {
    for (size_t i = from; i < list.size(); ++i) {
      const Node& nd = list[i];
      for (int r = 0; r < nd.rep; ++r) {
        switch (nd.op) {
          case Op::Group: {
            Flow fl = exec(nd.kids, 0);
            if (fl != Flow::go) return fl;
            break;
          }
          case Op::Colon:
            if (next_ >= n_) return Flow::stop;
            break;
          case Op::Slash:
            if (next_ >= n_) return Flow::stop;
            if (!next_record()) return Flow::fail;
            break;
          case Op::Lit: bad_format(format_, "quoted text in an input format");
          case Op::X:
          case Op::TR: pos_ += size_t(nd.w); break;
          case Op::TL: pos_ -= std::min(pos_, size_t(nd.w)); break;
          case Op::T: pos_ = size_t(nd.w - 1); break;
          case Op::P: k_ = nd.w; break;
          case Op::BN: bz_ = false; break;
          case Op::BZ: bz_ = true; break;
          case Op::SP:
          case Op::SS: break;
          default:
            if (next_ >= n_) return Flow::stop;
            if (!read_item(nd, items_[next_])) return Flow::fail;
            ++next_;
        }
      }
    }
    return Flow::go;
  }

  [[noreturn]] void mismatch(const Node& nd) {
    bad_format(format_, std::string("item ") + std::to_string(next_ + 1) +
                            " does not suit descriptor " + op_name(nd.op));
  }

  template <class T>
  bool read_int_into(std::string_view f, T* p) {
    long long v;
    if (!parse_int(f, bz_, false, v)) return false;
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
      return false;
    *p = T(v);
    return true;
  }

  bool read_item(const Node& nd, const FixedItem& it) {
    auto* pi = std::get_if<int*>(&it.p);
    auto* pl = std::get_if<long long*>(&it.p);
    auto* pf = std::get_if<float*>(&it.p);
    auto* pd = std::get_if<double*>(&it.p);
    auto* ps = std::get_if<std::string*>(&it.p);
    switch (nd.op) {
      case Op::A: {
        if (!ps) mismatch(nd);
        if (nd.w < 0) {
          **ps = std::string(rec_.substr(std::min(pos_, rec_.size())));
          pos_ = std::max(pos_, rec_.size());
        } else {
          std::string_view f = field(nd.w);
          (*ps)->assign(f.data(), f.size());
          (*ps)->append(size_t(nd.w) - f.size(), ' ');
        }
        return true;
      }
      case Op::L: mismatch(nd);
      case Op::I:
      case Op::G:
        if (nd.op == Op::G && ps) {
          std::string_view f = field(nd.w);
          (*ps)->assign(f.data(), f.size());
          (*ps)->append(size_t(nd.w) - f.size(), ' ');
          return true;
        }
        if (pi) return read_int_into(field(nd.w), *pi);
        if (pl) return read_int_into(field(nd.w), *pl);
        if (nd.op == Op::I) mismatch(nd);
        break;
      default:
        break;
    }
    if (ps || pi || pl) mismatch(nd);
    std::string_view f = field(nd.w);
    int d = std::max(nd.d, 0);
    if (pf) return parse_real(f, d, k_, bz_, false, **pf);
    return parse_real(f, d, k_, bz_, false, **pd);
  }

  std::string_view text_;
  std::string_view format_;
  const FixedItem* items_;
  size_t n_;
  size_t next_ = 0;
  std::string_view rec_;
  size_t rest_at_ = 0;
  size_t pos_ = 0;
  int k_ = 0;
  bool bz_ = false;
};

// Compact real for free-format lines.
void put_free_real(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-Infinity" : "Infinity";
    return;
  }
  if (x == 0) {
    out += std::signbit(x) ? "-0.0" : "0.0";
    return;
  }
  char buf[48];
  std::to_chars_result r;
  float xf = static_cast<float>(x);
  if (std::isfinite(xf) && static_cast<double>(xf) == x)
    r = std::to_chars(buf, buf + sizeof buf, std::fabs(xf), std::chars_format::scientific);
  else
    r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  char dig[24];
  int nd = 0;
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') dig[nd++] = *p;
  int ex = 0;
  std::from_chars(p + 1 + (p[1] == '+'), r.ptr, ex);
  if (x < 0) out += '-';
  if (ex >= -3 && ex < 7) {
    if (ex < 0) {
      out += "0.";
      out.append(size_t(-ex - 1), '0');
      out.append(dig, size_t(nd));
    } else {
      int ip = ex + 1;
      for (int i = 0; i < ip; ++i) out += i < nd ? dig[i] : '0';
      out += '.';
      if (nd > ip)
        out.append(dig + ip, size_t(nd - ip));
      else
        out += '0';
    }
    return;
  }
  out += "0.";
  out.append(dig, size_t(nd));
  char eb[kMaxExpDigits + 4];
  int elen;
  exponent_text(eb, elen, ex + 1, 0, 'E');
  out.append(eb, size_t(elen));
}

bool is_text(const Value& v) { return std::holds_alternative<std::string>(v.v); }

void append_free_item(std::string& out, const Value& v) {
  if (const auto* i = std::get_if<long long>(&v.v)) {
    char buf[24];
    out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, *i).ptr - buf));
  } else if (const auto* x = std::get_if<double>(&v.v)) {
    put_free_real(out, *x);
  } else if (const auto* b = std::get_if<bool>(&v.v)) {
    out += *b ? 'T' : 'F';
  } else {
    out += std::get<std::string>(v.v);
  }
}

std::string free_line_of(const Value* v, size_t n) {
  std::string out;
  if (n == 0) return out;
  // Room for every item at once: the line grows in one allocation.
  size_t room = 2 * n;
  for (size_t i = 0; i < n; ++i) {
    const auto* t = std::get_if<std::string>(&v[i].v);
    room += t ? t->size() : 24;
  }
  out.reserve(room);
  out += ' ';
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && !(is_text(v[i - 1]) && is_text(v[i]))) out += ' ';
    append_free_item(out, v[i]);
  }
  return out;
}

void check_wd(int w, int d, int e = 0) {
  if (w < 0 || d < 0 || d > kMaxDecimals || e < 0 || e > kMaxExpDigits)
    throw std::invalid_argument("fortran_io: bad width or decimals");
}

}  // namespace

// ---------------------------------------------------------------------------

std::string fmt(std::string_view format, std::initializer_list<Value> values) {
  return Writer(format, values.begin(), values.size()).run();
}

std::string fmt(std::string_view format, const std::vector<Value>& values) {
  return Writer(format, values.data(), values.size()).run();
}

std::string fmt_i(long long v, int w, int m) {
  if (w < 0) throw std::invalid_argument("fortran_io: negative width");
  std::string out;
  put_int(out, v, w, m, false);
  return out;
}

std::string fmt_f(double v, int w, int d, int scale) {
  check_wd(w, d);
  std::string out;
  put_f(out, v, w, d, scale, false);
  return out;
}

std::string fmt_f_apart(double v, int w, int d) {
  std::string out = fmt_f(v, w, d);
  return out[0] == ' ' ? out : " " + fmt_f(v, 0, d);
}

std::string fmt_i_apart(long long v, int w) {
  std::string out = fmt_i(v, w);
  return !out.empty() && out[0] == ' ' ? out : " " + fmt_i(v, 0);
}

std::string fmt_i_lead(long long v, int w) {
  std::string out = fmt_i(v, w);
  return out.find('*') == std::string::npos ? out : " " + fmt_i(v, 0);
}

std::string fmt_e(double v, int w, int d, int e, int scale) {
  check_wd(w, d, e);
  if (w == 0) throw std::invalid_argument("fortran_io: zero width for E");
  std::string out;
  put_e(out, v, w, d, e, scale, 'E', false);
  return out;
}

void append_i(std::string& out, long long v, int w) { put_int(out, v, w, -1, false); }

void append_f(std::string& out, double v, int w, int d) {
  check_wd(w, d);
  put_f(out, v, w, d, 0, false);
}

void append_e(std::string& out, double v, int w, int d, int scale) {
  check_wd(w, d);
  put_e(out, v, w, d, 0, scale, 'E', false);
}

void append_a(std::string& out, std::string_view s, int w) { put_a(out, s, w); }

std::string fmt_es(double v, int w, int d, int e) {
  check_wd(w, d, e);
  if (w == 0) throw std::invalid_argument("fortran_io: zero width for ES");
  std::string out;
  put_es(out, v, w, d, e, false);
  return out;
}

std::string fmt_g(double v, int w, int d, int e, int scale) {
  check_wd(w, d, e);
  if (w == 0) throw std::invalid_argument("fortran_io: zero width for G");
  std::string out;
  put_g_real(out, v, w, d, e, scale, false);
  return out;
}

std::string fmt_a(std::string_view s, int w) {
  std::string out;
  put_a(out, s, w);
  return out;
}

std::string free_item(const Value& v) {
  std::string out;
  append_free_item(out, v);
  return out;
}

std::string free_line(std::initializer_list<Value> values) {
  return free_line_of(values.begin(), values.size());
}

std::string free_line(const std::vector<Value>& values) {
  return free_line_of(values.data(), values.size());
}

// ---------------------------------------------------------------------------
// ListReader

ListReader::ListReader(std::string_view text) : own_(text), text_(own_) {}

ListReader::Item ListReader::next_item(std::string_view& out, bool string_item) {
  if (repeat_left_ > 0) {
    --repeat_left_;
    if (repeat_null_) return Item::null;
    out = repeat_value_;
    return Item::value;
  }
  const size_t n = text_.size();
  while (pos_ < n && is_blank(text_[pos_])) ++pos_;
  if (pos_ >= n) return Item::end;
  char c = text_[pos_];
  if (c == '/') {
    ++pos_;
    slash_ = true;
    return Item::slash;
  }
  if (c == ',') {
    ++pos_;
    return Item::null;
  }
  auto ends_word = [&](char ch) {
    return is_blank(ch) || ch == ',' || (ch == '/' && !string_item);
  };
  // repeat count "r*"
  long long rep = 0;
  size_t p = pos_;
  while (p < n && is_digit(text_[p])) {
    rep = std::min(rep * 10 + (text_[p] - '0'), 1000000000LL);
    ++p;
  }
  bool repeated = p > pos_ && p < n && text_[p] == '*';
  if (repeated) {
    if (rep == 0) {
      status_ = ReadStatus::error;
      return Item::end;
    }
    pos_ = p + 1;
  }
  size_t start = pos_;
  bool null_value = false;
  if (pos_ < n && (text_[pos_] == '\'' || text_[pos_] == '"')) {
    char q = text_[pos_++];
    for (;;) {
      if (pos_ >= n) {  // unterminated: take what there is
        break;
      }
      if (text_[pos_] == q) {
        if (pos_ + 1 < n && text_[pos_ + 1] == q) {
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      ++pos_;
    }
  } else {
    while (pos_ < n && !ends_word(text_[pos_])) ++pos_;
    null_value = repeated && pos_ == start;
  }
  out = std::string_view(text_).substr(start, pos_ - start);
  // the value separator: blanks and at most one comma
  while (pos_ < n && is_blank(text_[pos_])) ++pos_;
  if (pos_ < n && text_[pos_] == ',') ++pos_;
  if (repeated) {
    repeat_left_ = int(rep - 1);
    repeat_null_ = null_value;
    repeat_value_ = std::string(out);
  }
  return null_value ? Item::null : Item::value;
}

template <class T>
ListReader& ListReader::read_int(T& v) {
  if (status_ != ReadStatus::ok || slash_) return *this;
  std::string_view tok;
  Item it = next_item(tok, false);
  if (status_ != ReadStatus::ok) return *this;
  if (it == Item::end) {
    status_ = ReadStatus::error;
  } else if (it == Item::value) {
    long long x;
    if (!parse_int(tok, false, true, x) || x < std::numeric_limits<T>::min() ||
        x > std::numeric_limits<T>::max())
      status_ = ReadStatus::error;
    else
      v = T(x);
  }
  return *this;
}

template <class T>
ListReader& ListReader::read_real(T& v) {
  if (status_ != ReadStatus::ok || slash_) return *this;
  std::string_view tok;
  Item it = next_item(tok, false);
  if (status_ != ReadStatus::ok) return *this;
  if (it == Item::end) {
    status_ = ReadStatus::error;
  } else if (it == Item::value) {
    T x;
    if (!parse_real(tok, 0, 0, false, true, x))
      status_ = ReadStatus::error;
    else
      v = x;
  }
  return *this;
}

ListReader& ListReader::operator>>(int& v) { return read_int(v); }
ListReader& ListReader::operator>>(long long& v) { return read_int(v); }
ListReader& ListReader::operator>>(float& v) { return read_real(v); }
ListReader& ListReader::operator>>(double& v) { return read_real(v); }

ListReader& ListReader::operator>>(std::string& v) {
  if (status_ != ReadStatus::ok || slash_) return *this;
  std::string_view tok;
  Item it = next_item(tok, true);
  if (status_ != ReadStatus::ok) return *this;
  if (it == Item::end) {
    status_ = ReadStatus::error;
  } else if (it == Item::value) {
    if (!tok.empty() && (tok[0] == '\'' || tok[0] == '"')) {
      char q = tok[0];
      std::string s;
      size_t i = 1;
      size_t end = tok.size();
      if (end >= 2 && tok[end - 1] == q) --end;
      for (; i < end; ++i) {
        s += tok[i];
        if (tok[i] == q && i + 1 < end && tok[i + 1] == q) ++i;
      }
      v = std::move(s);
    } else {
      v.assign(tok.data(), tok.size());
    }
  }
  return *this;
}

bool ListReader::at_end() const {
  if (slash_) return true;
  if (repeat_left_ > 0) return false;
  for (size_t i = pos_; i < text_.size(); ++i)
    if (!is_blank(text_[i])) return false;
  return true;
}

std::string_view ListReader::rest() const {
  return std::string_view(text_).substr(std::min(pos_, text_.size()));
}

// ---------------------------------------------------------------------------

bool read_fixed(std::string_view line, std::string_view format,
                std::initializer_list<FixedItem> items) {
  return FixedReader(line, format, items.begin(), items.size()).run();
}

bool read_fixed(std::string_view line, std::string_view format,
                const std::vector<FixedItem>& items) {
  return FixedReader(line, format, items.data(), items.size()).run();
}

bool read_real_field(std::string_view field, int d, double& out) {
  return parse_real(field, std::max(d, 0), 0, false, false, out);
}

bool read_int_field(std::string_view field, long long& out) {
  return parse_int(field, false, false, out);
}

}  // namespace fio
