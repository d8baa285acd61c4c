// Fixed-column output and free-format input with the rules of Fortran
// formatted I/O, the one place where the console programs turn numbers into
// text and text into numbers. Listings and data files depend on exact
// columns, so every writer and reader of the suite goes through here.
//
// Output: fmt("(A,F9.3,2X,I5)", {"x =", 1.5, 42}) returns the record text.
//   Edit descriptors: Iw[.m], Fw.d, Ew.d[Ee], ESw.d, ENw.d, Dw.d, Gw.d, with a
//   scale factor kP (1PE12.4), A, Aw, Lw, nX, Tn, TLn, TRn, "/" (new record:
//   the result then holds '\n' between records), quoted literals '...' or
//   "...", repeat counts (3F8.3, 2(I3,1X)), and ":" . The format is reused
//   from the last open parenthesis group when values remain, as Fortran
//   does. A number that does not fit its field gives w asterisks; F output
//   drops the leading zero only when the field is too narrow for it; negative
//   zero prints as "-0.000" only when the value is a true negative zero
//   rounded (Fortran prints "-0.000" for -0.0001 with F6.3).
//
// Input: ListReader reads list-directed items from one line (blanks or
//   commas separate, "r*value" repeats, a lone "," leaves a variable
//   unchanged, "/" ends the list and leaves the remaining variables
//   unchanged, too few items or an unreadable item is an error, an integer
//   item written "1.0" is an error). read_fixed() reads a line by a format
//   with fixed fields; a real field without a decimal point takes the
//   implied decimals of its descriptor (E9.2 reading "123" gives 1.23), and
//   blank fields read as zero.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fio {

// One output item: integers, reals (float or double), logicals, texts.
struct Value {
  std::variant<long long, double, bool, std::string> v;
  Value(int x) : v(static_cast<long long>(x)) {}
  Value(long x) : v(static_cast<long long>(x)) {}
  Value(long long x) : v(x) {}
  Value(unsigned x) : v(static_cast<long long>(x)) {}
  Value(unsigned long x) : v(static_cast<long long>(x)) {}
  Value(float x) : v(static_cast<double>(x)) {}
  Value(double x) : v(x) {}
  Value(bool x) : v(x) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(std::string_view s) : v(std::string(s)) {}
};

// Formats values by a Fortran format such as "(A,F9.3,2X,I5)". Records are
// separated by '\n' (from "/"); no trailing newline. Throws
// std::invalid_argument for a malformed format or an item whose type the
// descriptor cannot take (a programming error, not a user error).
std::string fmt(std::string_view format, std::initializer_list<Value> values);
std::string fmt(std::string_view format, const std::vector<Value>& values);

// Single edit descriptors, for callers that build a line piece by piece.
std::string fmt_i(long long v, int w, int m = -1);          // Iw[.m]
std::string fmt_f(double v, int w, int d, int scale = 0);   // [kP]Fw.d
std::string fmt_e(double v, int w, int d, int e = 0, int scale = 0);  // [kP]Ew.d[Ee]
std::string fmt_es(double v, int w, int d, int e = 0);      // ESw.d[Ee]
std::string fmt_g(double v, int w, int d, int e = 0, int scale = 0);  // Gw.d[Ee]
std::string fmt_a(std::string_view s, int w = -1);          // A / Aw

// List-directed output of one item, in the compact form of the suite's
// free-format lines ("1.2345", "-3", "0.1000E-05"). Free-format lines begin
// with one blank and separate items by blanks: free_line({"x=", 1.5}).
std::string free_item(const Value& v);
std::string free_line(std::initializer_list<Value> values);
std::string free_line(const std::vector<Value>& values);

// Read status of list-directed and fixed-field input.
enum class ReadStatus { ok, error };

// List-directed reader over one line.
//   ListReader r(line); int n; float x; r >> n >> x; if (!r) ... error
// After "/" every further read leaves its variable unchanged and succeeds.
// After an error every further read fails and changes nothing.
class ListReader {
 public:
  explicit ListReader(std::string_view text);
  ListReader& operator>>(int& v);
  ListReader& operator>>(long long& v);
  ListReader& operator>>(float& v);
  ListReader& operator>>(double& v);
  ListReader& operator>>(std::string& v);  // one word, quotes removed
  explicit operator bool() const { return status_ == ReadStatus::ok; }
  ReadStatus status() const { return status_; }
  bool ended_by_slash() const { return slash_; }
  // Items not yet consumed (surplus items are allowed and ignored).
  bool at_end() const;
  std::string_view rest() const;

 private:
  enum class Item { value, null, slash, end };
  Item next_item(std::string& out);
  std::string_view text_;
  size_t pos_ = 0;
  int repeat_left_ = 0;
  std::string repeat_value_;
  bool repeat_null_ = false;
  bool slash_ = false;
  ReadStatus status_ = ReadStatus::ok;
};

// Reads a whole line as list-directed items into the given variables; true
// when every variable was read (or left unchanged by "/").
template <class... T>
bool read_list(std::string_view line, T&... vars) {
  ListReader r(line);
  (r >> ... >> vars);
  return static_cast<bool>(r);
}

// Fixed-field input by a format such as "(3I4,2F8.2)" or "(A4,1X,F10.5)".
// Each item receives its field; X/T positioning is honoured; a line shorter
// than the format reads as blanks. Returns false on an unreadable field.
struct FixedItem {
  std::variant<int*, long long*, float*, double*, std::string*> p;
  FixedItem(int& x) : p(&x) {}
  FixedItem(long long& x) : p(&x) {}
  FixedItem(float& x) : p(&x) {}
  FixedItem(double& x) : p(&x) {}
  FixedItem(std::string& x) : p(&x) {}
};
bool read_fixed(std::string_view line, std::string_view format,
                std::initializer_list<FixedItem> items);

// One fixed real field read with implied decimals d (Fw.d / Ew.d input).
bool read_real_field(std::string_view field, int d, double& out);
// One fixed integer field (Iw input); blanks read as zero.
bool read_int_field(std::string_view field, long long& out);

}  // namespace fio
