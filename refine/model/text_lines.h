// Lists of text lines: whole files held in memory (the expanded command
// file, lines prepared by the constraint and restraint generators).
// A singly linked list that owns its nodes; every line is held exactly 199
// characters wide, the width of a command line.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace zerna {

constexpr int kLineWidth = 199;

struct LineNode {
  std::unique_ptr<LineNode> NEXT;  // null for the last node
  std::string LINE;                // kLineWidth characters, blank-padded
};

struct LineList {
  std::unique_ptr<LineNode> HEAD;  // owns the chain
  LineNode* TAIL = nullptr;        // last node, null when empty
  int NLINES = 0;

  LineList() = default;
  LineList(LineList&&) noexcept = default;
  LineList& operator=(LineList&& other) noexcept;
  LineList(const LineList&) = delete;
  LineList& operator=(const LineList&) = delete;
  // Nodes are released one by one: a recursive release of a long chain
  // would exhaust the stack.
  ~LineList();
};

// Makes the list empty. Only for lists whose nodes were handed over
// (a moved-from list); ownership in C++ means nothing leaks either way.
void list_null(LineList& list);
// Releases every node, then makes the list empty.
void list_dealloc(LineList& list);
// Appends a node holding the line (cut or blank-padded to 199).
void add_element(LineList& list, std::string_view line);
// A new list with copies of all lines.
LineList copy_list(const LineList& list);
// Appends copies of b's lines to a; b is unchanged.
void concatenate_lists(LineList& a, const LineList& b);
// Writes every line, trailing blanks removed, one record per line, through
// the caller's format (a text format such as "(A)").
void list_reading(std::ostream& out, std::string_view format, const LineList& list);
// Reads records from an open stream until the end, each into a 199-character
// line; the stream is neither rewound nor closed.
LineList file_loading(std::istream& in, std::string_view format = "(A)");

}  // namespace zerna
