/*
 * Keeps text as a singly linked list of fixed-width lines that can be loaded from a stream,
 * copied, joined and written out. Lines enter through add_element, which sets their width, and
 * list_reading trims the padding again on output. HEAD owns the chain while TAIL merely points at
 * its last node, so the two and NLINES have to change together.
 */
#include "model/text_lines.h"

#include <algorithm>
#include <cctype>

#include "Lib/fortran_io.h"

namespace zerna {

namespace {

std::string fit_line(std::string_view s) {
  std::string out(s.substr(0, std::min<size_t>(s.size(), kLineWidth)));
  out.resize(kLineWidth, ' ');
  return out;
}

std::string_view trim_right(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// True for a plain whole-record text format: "(A)" in any case and spacing.
bool plain_text_format(std::string_view format) {
  // Blanks are dropped and letters raised before comparing, so "( a )" matches; an empty format
  // also counts as plain.
  std::string f;
  for (char c : format)
    if (c != ' ') f += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return f == "(A)" || f.empty();
}

// Moving NEXT into head detaches the rest before the old node is destroyed, so each destructor
// finds a null NEXT and does not recurse.
void release_chain(std::unique_ptr<LineNode>& head) {
  while (head) head = std::move(head->NEXT);
}

}  // namespace

LineList& LineList::operator=(LineList&& other) noexcept {
  if (this != &other) {
    release_chain(HEAD);
    HEAD = std::move(other.HEAD);
    TAIL = other.TAIL;
    NLINES = other.NLINES;
    other.TAIL = nullptr;
    other.NLINES = 0;
  }
  return *this;
}

LineList::~LineList() { release_chain(HEAD); }

void list_null(LineList& list) {
  // The chain is owned, so dropping it also releases it.
  release_chain(list.HEAD);
  list.TAIL = nullptr;
  list.NLINES = 0;
}

void list_dealloc(LineList& list) {
  if (list.NLINES == 0 && !list.HEAD) return;
  release_chain(list.HEAD);
  list.TAIL = nullptr;
  list.NLINES = 0;
}

void add_element(LineList& list, std::string_view line) {
  auto node = std::make_unique<LineNode>();
  node->LINE = fit_line(line);
  // The address is taken now because node is null once it has been moved into the chain.
  LineNode* raw = node.get();
  if (list.NLINES > 0 && list.TAIL)
    list.TAIL->NEXT = std::move(node);
  else
    list.HEAD = std::move(node);
  list.TAIL = raw;
  ++list.NLINES;
}

LineList copy_list(const LineList& list) {
  LineList out;
  for (const LineNode* p = list.HEAD.get(); p; p = p->NEXT.get()) add_element(out, p->LINE);
  return out;
}

void concatenate_lists(LineList& a, const LineList& b) {
  if (b.NLINES == 0) return;
  // Copying first leaves b untouched and also allows a list to be appended to itself.
  LineList c = copy_list(b);
  if (a.NLINES == 0) {
    a = std::move(c);
    return;
  }
  a.TAIL->NEXT = std::move(c.HEAD);
  a.TAIL = c.TAIL;
  a.NLINES += c.NLINES;
  c.TAIL = nullptr;
  c.NLINES = 0;
}

void list_reading(std::ostream& out, std::string_view format, const LineList& list) {
  for (const LineNode* p = list.HEAD.get(); p; p = p->NEXT.get())
    out << fio::fmt(format, {trim_right(p->LINE)}) << '\n';
}

LineList file_loading(std::istream& in, std::string_view format) {
  LineList list;
  const bool plain = plain_text_format(format);
  std::string rec;
  while (std::getline(in, rec)) {
    if (plain) {
      add_element(list, rec);
    } else {
      std::string field;
      // A record that does not fit the format ends the loading; the lines read before it are kept.
      if (!fio::read_fixed(rec, format, {field})) break;
      add_element(list, field);
    }
  }
  return list;
}

}  // namespace zerna
