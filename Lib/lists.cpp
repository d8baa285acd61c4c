#include "Lib/lists.h"

#include "Lib/fortran_io.h"
#include "Lib/text.h"

namespace zlib {

namespace detail {
void print_value(std::ostream& out, int v) { out << fio::free_line({v}) << '\n'; }
void print_value(std::ostream& out, float v) { out << fio::free_line({v}) << '\n'; }
void print_value(std::ostream& out, const std::string& v) {
  out << fio::free_line({std::string_view(trim_right(v))}) << '\n';
}
}  // namespace detail

namespace {

// Walks the string up to its last non-blank character and hands each token
// to add. The last character added starts as the separator, so leading
// separators and runs of them end no token; at the last position the token
// ends in any case, which adds one blank token when the string ends in a
// run of separators.
template <class Add>
void split_tokens(char sep, std::string_view s, Add add) {
  const std::size_t n = trimmed_length(s);
  std::string token;
  token.reserve(32);
  char last = sep;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    const bool at_end = i + 1 == n;
    if (c != sep) {
      if (token.size() < kListWordWidth) token += c;
      last = c;
      if (at_end) add(token);
    } else if (last == sep) {
      if (at_end) add(token);
    } else {
      add(token);
      token.clear();
      last = sep;
    }
  }
}

template <class T>
T read_token(const std::string& token) {
  T v = 0;
  if (!fio::read_list(token, v)) v = 0;
  return v;
}

std::string number_text(const fio::Value& v) {
  std::string s = fio::free_item(v);
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : std::string(trim_right(s.substr(b)));
}

template <class T, class Text>
std::string join_values(std::string_view pattern, const DList<T>& dlist, Text text_of) {
  std::string out;
  bool first = true;
  for (const auto* n = dlist.head; n; n = n->next) {
    if (!first) {
      out.resize(trimmed_length(out));
      out += pattern;
    }
    out += text_of(n->val);
    first = false;
  }
  return out;
}

}  // namespace

void split_int(char pattern, std::string_view string, dlist_int& dlist) {
  split_tokens(pattern, string,
               [&](const std::string& t) { dlist.push_back(read_token<int>(t)); });
}

void split_real(char pattern, std::string_view string, dlist_real& dlist) {
  split_tokens(pattern, string,
               [&](const std::string& t) { dlist.push_back(read_token<float>(t)); });
}

void split_char(char pattern, std::string_view string, dlist_char& dlist) {
  split_tokens(pattern, string,
               [&](const std::string& t) { dlist.push_back(detail::held(t)); });
}

std::string join_int(std::string_view pattern, const dlist_int& dlist) {
  return join_values(pattern, dlist, [](int v) { return number_text(v); });
}
std::string join_real(std::string_view pattern, const dlist_real& dlist) {
  return join_values(pattern, dlist, [](float v) { return number_text(v); });
}
std::string join_char(std::string_view pattern, const dlist_char& dlist) {
  return join_values(pattern, dlist,
                     [](const std::string& w) { return std::string(trim_right(w)); });
}

void join_int(std::string_view pattern, const dlist_int& dlist, std::string& string) {
  string = join_int(pattern, dlist);
}
void join_real(std::string_view pattern, const dlist_real& dlist, std::string& string) {
  string = join_real(pattern, dlist);
}
void join_char(std::string_view pattern, const dlist_char& dlist, std::string& string) {
  string = join_char(pattern, dlist);
}

}  // namespace zlib
