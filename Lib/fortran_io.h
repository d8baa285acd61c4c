// Fixed-column output and free-format input with the rules of Fortran
// formatted I/O, the one place where the console programs turn numbers into
// text and text into numbers. Listings and data files depend on exact
// columns, so every writer and reader of the suite goes through here.
//
// Output: fmt("(A,F9.3,2X,I5)", {"x =", 1.5, 42}) returns the record text.
//   Edit descriptors: Iw[.m], Fw.d, Ew.d[Ee], ESw.d[Ee], ENw.d[Ee], Dw.d,
//   Gw.d[Ee], with a scale factor kP (1PE12.4; it stays in force for the
//   following F, E, D and G descriptors, as in Fortran), A, Aw, Lw, nX, Tn,
//   TLn, TRn, "/" (new record: the result then holds '\n' between records),
//   quoted literals '...' or "..." and nH..., SP/SS/S, BN/BZ, repeat counts
//   (3F8.3, 2(I3,1X)), and ":". Blanks in a format are insignificant, as in
//   Fortran ("(I3 2X)" is "(I32X)"). I0 and F0.d give the shortest field.
//   The format is reused from the last top-level parenthesis group (with its
//   repeat count) when values remain, starting a new record; output stops at
//   the first data descriptor (or ":") met when no values remain.
//   Numbers are rounded from their exact binary value, ties to even (0.125
//   in F5.2 is " 0.12"), like the Fortran run-time. A number that does not
//   fit its field gives w asterisks; F and E output drop the leading zero
//   only when the field is too narrow for it (0.123 in F4.3 is ".123").
//   A negative value that rounds to zero keeps its sign ("-0.000" for
//   -0.0001 in F6.3), as does -0.0. Trailing X/TR positioning that writes
//   nothing after it adds no blanks. An exponent beyond 99 keeps its letter
//   (Fortran writes 1e300 in E9.1 as " 0.1+301", which reads as 0.1): Ew.d,
//   Dw.d, ESw.d and ENw.d without Ee write " 0.1E+301" in the same width,
//   taking the character from the leading blank, the leading zero or else
//   the last digit of the mantissa (1PE12.6 of 1e299 is "1.00000E+299"),
//   so that fixed columns stay where their readers expect them.
//
// Input: ListReader reads list-directed items from one line (blanks, tabs or
//   commas separate, "r*value" repeats, "r*" repeats a null, an empty item
//   between commas leaves a variable unchanged, "/" ends the list and leaves
//   the remaining variables unchanged, too few items or an unreadable item is
//   an error, an integer item written "1.0" is an error, surplus items are
//   ignored). A string item is one word ended by a blank or a comma (a "/"
//   inside a word such as a path belongs to the word), or a quoted text.
//   read_fixed() reads a line by a format with fixed fields; a real field
//   without a decimal point takes the implied decimals of its descriptor
//   (E9.2 reading "123" gives 1.23), blanks inside a numeric field are
//   ignored (BN) and blank fields read as zero. A real too large for its
//   type reads as infinity, as the Fortran run-time does. Everything is
//   independent of the C locale.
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
// descriptor cannot take (a programming error, not a user error): I takes
// integers, F/E/D/ES/EN take reals, L logicals, A texts, G any of them.
std::string fmt(std::string_view format, std::initializer_list<Value> values);
std::string fmt(std::string_view format, const std::vector<Value>& values);

// Single edit descriptors, for callers that build a line piece by piece.
// w = 0 gives the shortest field for I and F.
std::string fmt_i(long long v, int w, int m = -1);          // Iw[.m]
std::string fmt_f(double v, int w, int d, int scale = 0);   // [kP]Fw.d
// Fw.d with a blank before the number, for files read by words: a value
// that would fill or overflow w takes the width it needs, one blank ahead.
std::string fmt_f_apart(double v, int w, int d);
// Iw the same way: an integer that fills or overflows w gets one blank ahead.
std::string fmt_i_apart(long long v, int w);
// Iw opening a line: a value that fills w stays as it is (nothing ahead to
// fuse with); one too wide for w is written whole with one blank ahead.
std::string fmt_i_lead(long long v, int w);
std::string fmt_e(double v, int w, int d, int e = 0, int scale = 0);  // [kP]Ew.d[Ee]
std::string fmt_es(double v, int w, int d, int e = 0);      // ESw.d[Ee]
std::string fmt_g(double v, int w, int d, int e = 0, int scale = 0);  // Gw.d[Ee]
std::string fmt_a(std::string_view s, int w = -1);          // A / Aw

// The same descriptors appended to a line under construction, for writers
// of large files (no allocation per value).
void append_i(std::string& out, long long v, int w);
void append_f(std::string& out, double v, int w, int d);
void append_e(std::string& out, double v, int w, int d, int scale = 0);  // [kP]Ew.d
void append_a(std::string& out, std::string_view s, int w = -1);        // A / Aw

// List-directed output of one item, in the compact form of the suite's
// free-format lines. Integers in plain decimal ("-3"); logicals "T"/"F";
// texts as they are; reals by their shortest decimal digits that read back
// to the same value (a double that is exactly a float value uses the float
// digits, so 0.1f gives "0.1"), written "1.2345", "3.0", "-0.5" when
// 0.001 <= |x| < 1e7 and "0.1E-05", "0.25E+11" otherwise; zero is "0.0";
// "NaN", "Infinity", "-Infinity".
// Free-format lines begin with one blank and set items off by one blank,
// except that two adjacent texts are joined without one:
// free_line({"x=", 1.5, 2}) is " x= 1.5 2", free_line({"a", "b"}) is " ab",
// free_line({}) is "".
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
  // Reads a copy of the text: callers often hand over a temporary line.
  explicit ListReader(std::string_view text);
  // Reads the text in place, without a copy: it must outlive the reader.
  struct Borrowed {};
  ListReader(std::string_view text, Borrowed) : text_(text) {}
  // Not copied: a copy's view would still read the original's text.
  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;
  ListReader& operator>>(int& v);
  ListReader& operator>>(long long& v);
  ListReader& operator>>(float& v);
  ListReader& operator>>(double& v);
  ListReader& operator>>(std::string& v);  // one word, quotes removed
  explicit operator bool() const { return status_ == ReadStatus::ok; }
  ReadStatus status() const { return status_; }
  bool ended_by_slash() const { return slash_; }
  // Items not yet consumed (surplus items are allowed and ignored).
  // at_end() is true after "/" or when only blanks remain; rest() is the
  // unread text (a pending "r*" repeat is not part of it).
  bool at_end() const;
  std::string_view rest() const;

 private:
  enum class Item { value, null, slash, end };
  // The raw text of the next item (quotes kept); a string item's word ends
  // only at a blank or a comma, a number's also at "/".
  Item next_item(std::string_view& out, bool string_item);
  template <class T> ListReader& read_int(T& v);
  template <class T> ListReader& read_real(T& v);
  std::string own_;        // the copy, when the reader holds one
  std::string_view text_;  // what is read: own_, or the borrowed text
  size_t pos_ = 0;
  int repeat_left_ = 0;
  std::string repeat_value_;
  bool repeat_null_ = false;
  bool slash_ = false;
  ReadStatus status_ = ReadStatus::ok;
};

// Reads a whole line as list-directed items into the given variables; true
// when every variable was read (or left unchanged by "/" or a null item).
template <class... T>
bool read_list(std::string_view line, T&... vars) {
  ListReader r(line);
  (r >> ... >> vars);
  return static_cast<bool>(r);
}

// Fixed-field input by a format such as "(3I4,2F8.2)" or "(A4,1X,F10.5)".
// Each item receives its field; X/T positioning is honoured; a line shorter
// than the format reads as blanks. Returns false on an unreadable field (or
// an integer out of the item's range). Descriptors: I, F, E, D, ES, EN, G,
// A, Aw, nX, Tn, TLn, TRn, kP, BN/BZ, "/", ":" and repeat counts. Aw gives
// the string exactly w characters (blank padded); A without w takes the rest
// of the record. The text may hold several records separated by '\n'
// (reached by "/" or by reuse of the format); a missing record is an error.
// Throws std::invalid_argument for a malformed format or a descriptor that
// does not suit its item's type.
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
bool read_fixed(std::string_view line, std::string_view format,
                const std::vector<FixedItem>& items);

// One fixed real field read with implied decimals d (Fw.d / Ew.d input):
// blanks ignored, blank field = 0, exponent "E+2", "D-3", "Q4" or "+2".
bool read_real_field(std::string_view field, int d, double& out);
// One fixed integer field (Iw input); blanks ignored, blank field = 0.
bool read_int_field(std::string_view field, long long& out);

}  // namespace fio
