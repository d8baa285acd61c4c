// Axis-atom texts to atom numbers.
#include "Lib/axis_atoms.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"

namespace zlib {

namespace {

// Only blanks are stripped, not tabs, and a text of nothing but blanks becomes empty.
std::string trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string rtrimmed(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Strict signed integer.
bool strict_int(std::string_view s, int& out) {
  // Anything but an optional sign and digits fails, and out then keeps its old value.
  const std::string t = trimmed(s);
  if (t.empty()) return false;
  const size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  errno = 0;
  const long v = std::strtol(t.c_str(), nullptr, 10);
  // INT_MIN is refused too, so the value can later be negated without overflow, as
  // atom_word_number does with a negative residue.
  if (errno != 0 || v > 2147483647L || v < -2147483647L) return false;
  out = static_cast<int>(v);
  return true;
}

// A name in residue nres; a leading minus marks it. Dummies only when nres
// is 0, and then without the mark.
int name_in_residue(std::string_view name_in, int nres, const AtomByName& atom, const DummyByName& dummy) {
  std::string name = trimmed(name_in);
  // The cut to five characters counts the minus, so a marked name keeps four: "-ABCDE" is looked
  // up as "ABCD".
  name = name.substr(0, std::min<size_t>(5, name.size()));
  int sign = 1;
  if (!name.empty() && name[0] == '-') {
    name.erase(0, 1);
    sign = -1;
  }
  name = rtrimmed(name);
  // A lookup gives 0 for no match, which leaves the sign of any other result free to carry the
  // mark.
  if (const int k = atom(name, nres)) return sign * k;
  return nres == 0 ? dummy(name) : 0;
}

}  // namespace

int atom_word_number(std::string_view word, int nres, const AtomByName& atom, const DummyByName& dummy) {
  std::string w = trimmed(word);
  w = w.substr(0, std::min<size_t>(12, w.size()));
  size_t us = w.find('_');
  // A leading underscore names no residue: it is blanked and the rest is read as a word without
  // one, so "_7" gives atom number 7.
  if (us == 0) {
    w[0] = ' ';
    w = trimmed(w);
    us = std::string::npos;
  }
  std::string name;
  int r = nres;
  if (us == std::string::npos) {
    int n = 0;
    if (strict_int(w, n)) return n;
    const size_t e = w.find_first_of(" ,/");
    name = w.substr(0, std::min<size_t>(e == std::string::npos ? w.size() : e, 6));
  } else {
    const std::string before = w.substr(0, us), after = w.substr(us + 1);
    int n = 0;
    // A number before the underscore wins over one after it: "5_C1" and "C1_5" both mean C1 in
    // residue 5, while "5_6" seeks an atom named 6 in residue 5.
    if (strict_int(before, n) && w[0] != 'F') {
      r = n;
      name = after;
    } else {
      if (!strict_int(after, n)) return 0;
      r = n;
      name = before;
    }
  }
  // A negative residue number marks the atom, as a minus on its name does.
  int sign = 1;
  if (r < 0) {
    sign = -1;
    r = -r;
  }
  // Two marks cancel: "-C1_-5" turns the sign over twice and gives a positive number for C1 in
  // residue 5.
  if (!name.empty() && name[0] == '-') {
    name = name.substr(1, 5);
    sign = -sign;
  } else {
    name = name.substr(0, std::min<size_t>(5, name.size()));
  }
  name = rtrimmed(name);
  int k = atom(name, r);
  if (k == 0) k = dummy(name);
  return sign * k;
}

int axis_atom_number(std::string_view text, int own_nres, const AtomByName& atom, const DummyByName& dummy,
                     std::string& code, bool& has_code) {
  std::string t = trimmed(text);
  t = t.substr(0, std::min<size_t>(24, t.size()));
  code.clear();
  // upper keeps the length, so a position found in the upper-case copy is valid in t itself, whose
  // own case is kept for the name lookup.
  const size_t k = upper(t).find("_SYM");
  has_code = k != std::string::npos;
  if (has_code) {
    std::string s = t.substr(k + 4);
    if (!s.empty() && s[0] == 'M') s.erase(0, 1);
    // One spelling per copy: the programs compare the codes as texts.
    code = canonical_ortep_code(rtrimmed(s.substr(0, std::min<size_t>(8, s.size()))));
    t = rtrimmed(t.substr(0, k));
  }
  if (t.find('_') == std::string::npos) {
    int num = 0;
    if (fio::read_list(t, num) && !t.empty() && t[0] != 'F' && t[0] != 'f') return num;
    // A name: in the atom's own residue, else among residue 0 (the dummies).
    const bool away = !t.empty() && t[0] == '-';
    const std::string nm = away ? t.substr(1, 5) : t.substr(0, std::min<size_t>(5, t.size()));
    int n = name_in_residue(nm, own_nres, atom, dummy);
    if (n == 0) n = name_in_residue(nm, 0, atom, dummy);
    return away ? -n : n;
  }
  // An underscore was found, so t is not empty here. The minus is taken off first: "-5_C1" is read
  // as C1 in residue 5 and the result negated once.
  if (t[0] == '-') return -atom_word_number(std::string_view(t).substr(1), own_nres, atom, dummy);
  return atom_word_number(t, own_nres, atom, dummy);
}

}  // namespace zlib
