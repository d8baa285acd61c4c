// Shared pieces of the atom-list readers: sequential list-directed reading
// of one line, the per-pass index of atoms by residue and by name, the
// disorder test, and the refusal of a line that a reader cannot hold.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/fortran_io.h"
#include "model/atom_lookup.h"

namespace zerna {

struct ZernaState;

// Atom-number list of the plain forms: at most 30 atoms on one line.
constexpr int kMaxLineAtoms = 30;
using AtomList30 = std::array<int32_t, kMaxLineAtoms>;

// Sequential list-directed reading of one line (blanks or commas separate,
// "/" ends the list leaving later variables unchanged). Every read after a
// failure fails.
// A named line is read in place (the readers read a line many times); a
// temporary one is copied.
class SeqRead {
 public:
  explicit SeqRead(std::string_view line) : r_(line, fio::ListReader::Borrowed{}) {}
  explicit SeqRead(std::string&& line) : r_(line) {}
  // Skips n words.
  SeqRead& skip(int n) {
    for (int k = 0; k < n && r_; ++k) r_ >> scratch_;
    return *this;
  }
  // One word cut to `width` characters (blank words stay "").
  SeqRead& word(std::string& w, size_t width) {
    r_ >> scratch_;
    if (r_) w.assign(scratch_, 0, width);
    return *this;
  }
  SeqRead& integer(int& v) {
    r_ >> v;
    return *this;
  }
  SeqRead& real(float& v) {
    r_ >> v;
    return *this;
  }
  // Reads up to n reals in order, stopping at the first failure; returns
  // how many were read (a "/" counts as read).
  int reals(float* v, int n) {
    int k = 0;
    for (; k < n; ++k) {
      r_ >> v[k];
      if (!r_) break;
    }
    return k;
  }
  explicit operator bool() const { return static_cast<bool>(r_); }

 private:
  fio::ListReader r_;
  std::string scratch_;
};

// The first `n` characters of the line (the readers examine a prefix).
inline std::string_view line_head(const std::string& line, size_t n) {
  return std::string_view(line).substr(0, std::min(n, line.size()));
}

// Atom numbers of one residue or one name, in model order.
class AtomSpan {
 public:
  AtomSpan(const int* b, const int* e) : b_(b), e_(e) {}
  const int* begin() const { return b_; }
  const int* end() const { return e_; }
  size_t size() const { return static_cast<size_t>(e_ - b_); }
  int operator[](size_t k) const { return b_[k]; }

 private:
  const int* b_;
  const int* e_;
};

// Atoms of the model indexed for the group searches of one pass: by
// residue number and by disorder-free name (model order within each). Flat
// sorted lists: a pass builds one, so its few allocations matter.
struct AtomListIndex {
  explicit AtomListIndex(const ZernaState& st);
  AtomIndex names;                 // name + residue -> atom
  std::vector<std::string> nodis;  // [i-1]: disorder-free name, trimmed
  AtomSpan residue(int nres) const;
  AtomSpan named(std::string_view name) const;

 private:
  std::vector<int> res_keys_;  // residue numbers, ascending (one per atom)
  std::vector<int> by_res_;    // atoms in the order of res_keys_
  std::vector<int> by_name_;   // atoms by disorder-free name
};

// The index of the current restraint run, or a fresh one held in `local`.
const AtomListIndex& reader_index(const ZernaState& st, std::unique_ptr<AtomListIndex>& local);

// Two atoms may share a group: at least one is ordered, or both carry the
// same disorder letter. Atom 0 is compatible with anything.
bool disorder_compatible(const ZernaState& st, int a, int b);
// Disorder part of an atom (0 ordered, 1..4 for a..d).
int disorder_part(const ZernaState& st, int a);

// Atom of `name` (5 characters) in residue nres through the run's index;
// 0 when not found, a name with a leading '-' included.
int find_atom(const ZernaState& st, const AtomListIndex& ix, const std::string& name, int nres);

// An atom of a line as the message about a name not found shows it: the
// name and its residue number, or the name within a residue name.
std::string named_atom(const std::string& name, int nres);
std::string named_atom(const std::string& resname, const std::string& name);

// A line that a reader cannot hold: a restraint warning while a restraint
// run is under way, else a listing warning; the reader then finds nothing.
void reader_refuse(ZernaState& st, const std::string& text, const std::string& line);

}  // namespace zerna
