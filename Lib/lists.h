// Doubly linked lists of integers, reals and words, for values whose count
// is not known in advance (atoms met in a traversal, words of a line), and
// the splitting of a text into such a list and joining it back.
//
// One template, three element types: dlist_int (int32), dlist_real (float)
// and dlist_char (words). Every routine exists under its generic name
// (add_to_last) and under the per-type names (add_to_last_int,
// add_to_last_real, add_to_last_char). Positions are 1-based from the head.
//
// A list owns its nodes: copying a list copies its values, destroying it
// releases them. Words are held cut to 200 characters and without their
// trailing blanks (a blank word is held as ""), so blank-padded comparison
// is plain equality of the held texts.
#pragma once

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zlib {

inline constexpr std::size_t kListWordWidth = 200;

template <class T>
struct DNode {
  T val{};
  DNode* prev = nullptr;
  DNode* next = nullptr;
};

template <class T>
struct DList {
  using Node = DNode<T>;
  int length = 0;
  Node* head = nullptr;
  Node* tail = nullptr;

  DList() = default;
  ~DList() { release(); }
  DList(const DList& o) { append_copies(o); }
  DList& operator=(const DList& o) {
    if (this != &o) {
      DList tmp(o);
      swap_with(tmp);
    }
    return *this;
  }
  DList(DList&& o) noexcept { swap_with(o); }
  DList& operator=(DList&& o) noexcept {
    if (this != &o) {
      release();
      swap_with(o);
    }
    return *this;
  }

  void release() {
    Node* n = head;
    while (n) {
      Node* nx = n->next;
      delete n;
      n = nx;
    }
    head = tail = nullptr;
    length = 0;
  }
  void swap_with(DList& o) noexcept {
    std::swap(length, o.length);
    std::swap(head, o.head);
    std::swap(tail, o.tail);
  }
  void push_back(T v) {
    Node* n = new Node{std::move(v), tail, nullptr};
    if (tail) tail->next = n; else head = n;
    tail = n;
    ++length;
  }
  void push_front(T v) {
    Node* n = new Node{std::move(v), nullptr, head};
    if (head) head->prev = n; else tail = n;
    head = n;
    ++length;
  }
  void append_copies(const DList& o) {
    for (const Node* n = o.head; n; n = n->next) push_back(n->val);
  }
  // Node at a 1-based position (1..length), walking from the nearer end.
  Node* at(int number) const {
    if (number < 1 || number > length) return nullptr;
    if (number <= length / 2 + 1) {
      Node* n = head;
      for (int k = 1; k < number; ++k) n = n->next;
      return n;
    }
    Node* n = tail;
    for (int k = length; k > number; --k) n = n->prev;
    return n;
  }
  // Unlinks and releases a node of this list, returning its value.
  T unlink(Node* n) {
    if (n->prev) n->prev->next = n->next; else head = n->next;
    if (n->next) n->next->prev = n->prev; else tail = n->prev;
    T v = std::move(n->val);
    delete n;
    --length;
    return v;
  }
};

using node_int = DNode<int>;
using node_real = DNode<float>;
using node_char = DNode<std::string>;
using dlist_int = DList<int>;
using dlist_real = DList<float>;
using dlist_char = DList<std::string>;

namespace detail {
template <class T>
struct nondeduced { using type = T; };
template <class T>
using nd = typename nondeduced<T>::type;

// The form in which a value is held: words cut to 200 characters and
// without trailing blanks; numbers as they are.
template <class T>
inline T held(const T& v) { return v; }
inline std::string held(const std::string& w) {
  std::size_t n = w.size() < kListWordWidth ? w.size() : kListWordWidth;
  while (n > 0 && w[n - 1] == ' ') --n;
  return w.substr(0, n);
}
void print_value(std::ostream& out, int v);
void print_value(std::ostream& out, float v);
void print_value(std::ostream& out, const std::string& v);
}  // namespace detail

// Empties the list. A list owns its nodes, so they are released here too
// (a list variable that holds no nodes is simply left empty).
template <class T>
void null_list(DList<T>& newlist) { newlist.release(); }
template <class T>
void clear_list(DList<T>& newlist) { newlist.release(); }
template <class T>
int list_len(const DList<T>& currlist) { return currlist.length; }

// Position of the nextocc-th node equal to element; 0 when there are fewer.
template <class T>
int indexof(const DList<T>& currlist, const detail::nd<T>& element, int nextocc = 1) {
  const T e = detail::held(element);
  int pos = 0, found = 0;
  for (const auto* n = currlist.head; n; n = n->next) {
    ++pos;
    if (n->val == e && ++found == nextocc) return pos;
  }
  return 0;
}

// Largest / smallest value (0 for an empty list) and the position of its
// first occurrence (0 for an empty list). Numeric lists only.
template <class T>
T max(const DList<T>& currlist) {
  static_assert(std::is_arithmetic_v<T>, "numeric lists only");
  if (!currlist.head) return T(0);
  T m = currlist.head->val;
  for (const auto* n = currlist.head->next; n; n = n->next)
    if (n->val > m) m = n->val;
  return m;
}
template <class T>
T min(const DList<T>& currlist) {
  static_assert(std::is_arithmetic_v<T>, "numeric lists only");
  if (!currlist.head) return T(0);
  T m = currlist.head->val;
  for (const auto* n = currlist.head->next; n; n = n->next)
    if (n->val < m) m = n->val;
  return m;
}
template <class T>
int maxloc(const DList<T>& currlist) {
  static_assert(std::is_arithmetic_v<T>, "numeric lists only");
  if (!currlist.head) return 0;
  T m = currlist.head->val;
  int loc = 1, pos = 1;
  for (const auto* n = currlist.head->next; n; n = n->next) {
    ++pos;
    if (n->val > m) { m = n->val; loc = pos; }
  }
  return loc;
}
template <class T>
int minloc(const DList<T>& currlist) {
  static_assert(std::is_arithmetic_v<T>, "numeric lists only");
  if (!currlist.head) return 0;
  T m = currlist.head->val;
  int loc = 1, pos = 1;
  for (const auto* n = currlist.head->next; n; n = n->next) {
    ++pos;
    if (n->val < m) { m = n->val; loc = pos; }
  }
  return loc;
}

template <class T>
void add_to_last(DList<T>& currlist, const detail::nd<T>& element) {
  currlist.push_back(detail::held(element));
}
template <class T>
void add_to_first(DList<T>& currlist, const detail::nd<T>& element) {
  currlist.push_front(detail::held(element));
}

// Remove the tail / head node and return its value in element; an empty
// list is left alone and element keeps its value (the result is false).
template <class T>
bool remove_last(DList<T>& currlist, T& element) {
  if (!currlist.tail) return false;
  element = currlist.unlink(currlist.tail);
  return true;
}
template <class T>
bool remove_first(DList<T>& currlist, T& element) {
  if (!currlist.head) return false;
  element = currlist.unlink(currlist.head);
  return true;
}

// Value at a position; a default value (0, "") outside the list.
template <class T>
T show_element(const DList<T>& currlist, int number) {
  const auto* n = currlist.at(number);
  return n ? n->val : T{};
}

// The node at the position takes element's value, element receives the
// node's former value; nothing happens outside the list.
template <class T>
void substitute(DList<T>& currlist, int number, T& element) {
  auto* n = currlist.at(number);
  if (!n) return;
  T old = n->val;
  n->val = detail::held(element);
  element = std::move(old);
}

// number 0 inserts at the head, number = length appends, 1..length-1
// inserts after that node; other numbers do nothing.
template <class T>
void insert_after(DList<T>& currlist, int number, const detail::nd<T>& element) {
  if (number < 0 || number > currlist.length) return;
  if (number == 0) { currlist.push_front(detail::held(element)); return; }
  if (number == currlist.length) { currlist.push_back(detail::held(element)); return; }
  auto* p = currlist.at(number);
  auto* n = new DNode<T>{detail::held(element), p, p->next};
  p->next->prev = n;
  p->next = n;
  ++currlist.length;
}

// Removes the node at a position and returns its value; positions outside
// 1..length do nothing (false).
template <class T>
bool remove(DList<T>& currlist, int number, T& element) {
  auto* n = currlist.at(number);
  if (!n) return false;
  element = currlist.unlink(n);
  return true;
}

template <class T>
void reverse_list(DList<T>& currlist) {
  auto* n = currlist.head;
  while (n) {
    std::swap(n->prev, n->next);
    n = n->prev;  // the former next
  }
  std::swap(currlist.head, currlist.tail);
}

template <class T>
DList<T> copy_list(const DList<T>& currlist) { return DList<T>(currlist); }

// A new list: copies of list1's values followed by copies of list2's.
template <class T>
DList<T> join_list(const DList<T>& list1, const DList<T>& list2) {
  DList<T> out(list1);
  out.append_copies(list2);
  return out;
}

// Array of the values head to tail; an empty list gives an empty array.
template <class T>
void list2array(const DList<T>& list, std::vector<T>& array) {
  array.clear();
  if (list.length == 0) {
    array.shrink_to_fit();
    return;
  }
  array.reserve(static_cast<std::size_t>(list.length));
  for (const auto* n = list.head; n; n = n->next) array.push_back(n->val);
}

// The list made anew from the array's elements in order.
template <class T>
void array2list(const std::vector<T>& array, DList<T>& list) {
  list.release();
  for (const T& v : array) list.push_back(detail::held(v));
}

// Keeps the first node of each value, removes every later equal one.
template <class T>
void remove_duplicates(DList<T>& list) {
  std::unordered_set<T> seen;
  seen.reserve(static_cast<std::size_t>(list.length));
  auto* n = list.head;
  while (n) {
    auto* nx = n->next;
    if (!seen.insert(n->val).second) list.unlink(n);
    n = nx;
  }
}

// The values, one per line, head to tail / tail to head.
template <class T>
void print_list(const DList<T>& currlist, std::ostream& out = std::cout) {
  for (const auto* n = currlist.head; n; n = n->next) detail::print_value(out, n->val);
}
template <class T>
void rprint_list(const DList<T>& currlist, std::ostream& out = std::cout) {
  for (const auto* n = currlist.tail; n; n = n->prev) detail::print_value(out, n->val);
}

// Per-type names of the routine family.
#define ZLIB_DLIST_NAMED(SUF, T)                                                        \
  inline void null_list_##SUF(DList<T>& l) { null_list(l); }                             \
  inline void clear_list_##SUF(DList<T>& l) { clear_list(l); }                           \
  inline int list_len_##SUF(const DList<T>& l) { return list_len(l); }                   \
  inline int indexof_##SUF(const DList<T>& l, const T& e, int nextocc = 1) {             \
    return indexof(l, e, nextocc);                                                       \
  }                                                                                      \
  inline void add_to_last_##SUF(DList<T>& l, const T& e) { add_to_last(l, e); }          \
  inline void add_to_first_##SUF(DList<T>& l, const T& e) { add_to_first(l, e); }        \
  inline bool remove_last_##SUF(DList<T>& l, T& e) { return remove_last(l, e); }         \
  inline bool remove_first_##SUF(DList<T>& l, T& e) { return remove_first(l, e); }       \
  inline T show_element_##SUF(const DList<T>& l, int k) { return show_element(l, k); }   \
  inline void substitute_##SUF(DList<T>& l, int k, T& e) { substitute(l, k, e); }        \
  inline void insert_after_##SUF(DList<T>& l, int k, const T& e) { insert_after(l, k, e); } \
  inline bool remove_##SUF(DList<T>& l, int k, T& e) { return remove(l, k, e); }         \
  inline void reverse_list_##SUF(DList<T>& l) { reverse_list(l); }                       \
  inline DList<T> copy_list_##SUF(const DList<T>& l) { return copy_list(l); }            \
  inline DList<T> join_list_##SUF(const DList<T>& a, const DList<T>& b) {                \
    return join_list(a, b);                                                              \
  }                                                                                      \
  inline void list2array_##SUF(const DList<T>& l, std::vector<T>& a) { list2array(l, a); } \
  inline void array2list_##SUF(const std::vector<T>& a, DList<T>& l) { array2list(a, l); } \
  inline void remove_duplicates_##SUF(DList<T>& l) { remove_duplicates(l); }             \
  inline void print_list_##SUF(const DList<T>& l, std::ostream& o = std::cout) {         \
    print_list(l, o);                                                                    \
  }                                                                                      \
  inline void rprint_list_##SUF(const DList<T>& l, std::ostream& o = std::cout) {        \
    rprint_list(l, o);                                                                   \
  }
ZLIB_DLIST_NAMED(int, int)
ZLIB_DLIST_NAMED(real, float)
ZLIB_DLIST_NAMED(char, std::string)
#undef ZLIB_DLIST_NAMED

#define ZLIB_DLIST_NUMERIC(SUF, T)                                 \
  inline T max_##SUF(const DList<T>& l) { return max(l); }         \
  inline T min_##SUF(const DList<T>& l) { return min(l); }         \
  inline int maxloc_##SUF(const DList<T>& l) { return maxloc(l); } \
  inline int minloc_##SUF(const DList<T>& l) { return minloc(l); }
ZLIB_DLIST_NUMERIC(int, int)
ZLIB_DLIST_NUMERIC(real, float)
#undef ZLIB_DLIST_NUMERIC

// ---- splitting and joining -------------------------------------------------

// Appends the tokens of string (up to its last non-blank character) that
// the separator character delimits. Leading separators and runs of them
// give no empty token, except that a string ending in two or more
// separators adds one blank word. Tokens are cut to 200 characters; the
// numeric forms read each token in free format, 0 when it does not read.
void split_int(char pattern, std::string_view string, dlist_int& dlist);
void split_real(char pattern, std::string_view string, dlist_real& dlist);
void split_char(char pattern, std::string_view string, dlist_char& dlist);

// The values joined into one text, pattern (full width) between them and
// each value without trailing blanks; an empty list gives "".
void join_int(std::string_view pattern, const dlist_int& dlist, std::string& string);
void join_real(std::string_view pattern, const dlist_real& dlist, std::string& string);
void join_char(std::string_view pattern, const dlist_char& dlist, std::string& string);
std::string join_int(std::string_view pattern, const dlist_int& dlist);
std::string join_real(std::string_view pattern, const dlist_real& dlist);
std::string join_char(std::string_view pattern, const dlist_char& dlist);

}  // namespace zlib
