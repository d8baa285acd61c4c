// Atom lists of restraint and analysis lines: groups of one to four atoms.
// Each reader tries the plain forms first (names with residue numbers), then
// the pattern forms (residue name, "++"/"--", ALL), then the residue-name
// patterns of the similarity readers.
#include "Lib/text.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;
using ptext::upper;

// Words 1..N of the line, each cut to `width` characters ("" when absent).
template <size_t N>
std::array<std::string, N> first_words(std::string_view line, size_t width) {
  std::array<std::string, N> w;
  SeqRead r(line);
  for (std::string& x : w) {
    r.word(x, width);
    if (!r) break;
  }
  return w;
}

// Word n of the line cut to `width` characters ("" when absent).
std::string word_at(std::string_view line, int n, size_t width) {
  std::string w;
  SeqRead r(line);
  r.skip(n - 1).word(w, width);
  return w;
}

bool all_found(const AtomList30& atoms, int n) {
  for (int k = 0; k < n; ++k)
    if (atoms[static_cast<size_t>(k)] == 0) return false;
  return true;
}

// One group of the n atoms found by the plain forms.
void single_group(AtomRead& ar, const AtomList30& atoms) {
  ar.allocate(1);
  ar.append(atoms.data());
}

// Groups of natgroup atoms: plain forms, then the pattern forms.
bool plain_then_patterns(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
                         std::string& status) {
  AtomRead& ar = st.atomread;
  AtomList30 atoms{};
  readatoms(st, line, nskip, ar.natgroup, atoms, target, sigma);
  if (all_found(atoms, ar.natgroup)) {
    single_group(ar, atoms);
    return true;
  }
  readatres(st, line, nskip, nval, target, sigma, status);
  return ar.ngroup > 0;
}

// One atom per group, in the order of the list.
void one_per_row(AtomRead& ar, const AtomList30& atoms, int n) {
  ar.natgroup = 1;
  ar.allocate(n);
  for (int k = 0; k < n; ++k) ar.append(&atoms[static_cast<size_t>(k)]);
}

}  // namespace

void readatom2res(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
                  std::string& status) {
  AtomRead& ar = st.atomread;
  ar.natgroup = 2;
  ar.release();
  ar.nvalues = -1;
  const std::array<std::string, 3> w = first_words<3>(line, 11);
  if ((w[0] == "RIGIDB" || w[0] == "SIMUIJ" || w[0] == "RIGUIJ") && w[1].compare(0, 3, "ALL") == 0 &&
      (w[2].compare(0, 3, "BON") == 0 || w[2].compare(0, 3, "ANG") == 0)) {
    readatallbon(st, line, w[2].substr(0, 3), target, sigma, status);
    return;
  }
  if (plain_then_patterns(st, line, nskip, nval, target, sigma, status)) return;
  // The residue-name pattern of one pair; its single number is the sigma.
  ar.natgroup = 2;
  readatsim2r(st, line, nskip, sigma, status);
}

void readatom3res(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
                  std::string& status) {
  AtomRead& ar = st.atomread;
  ar.natgroup = 3;
  ar.release();
  ar.nvalues = -1;
  if (plain_then_patterns(st, line, nskip, nval, target, sigma, status)) return;
  ar.natgroup = 3;
  readatsim3r(st, line, nskip, target, sigma);
}

void readatom4res(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
                  std::string& status) {
  AtomRead& ar = st.atomread;
  ar.natgroup = 4;
  ar.release();
  ar.nvalues = -1;
  plain_then_patterns(st, line, nskip, nval, target, sigma, status);
}

void readatom1res(ZernaState& st, const std::string& line, int nval, float& v1, float& v2, std::string& status) {
  AtomRead& ar = st.atomread;
  const int m = zlib::nbwords(line) - nval - 1;
  status = "    ";
  ar.release();
  AtomList30 atoms{};
  if (m % 2 == 0 && m / 2 > 0) {
    const int n = m / 2;
    ar.natgroup = n;
    read_at_nr(st, line, 1, n, atoms, v1, v2);
    if (n <= kMaxLineAtoms && atoms[0] != 0 && atoms[1] != 0 && atoms[static_cast<size_t>(n - 1)] != 0) {
      one_per_row(ar, atoms, n);
      if ((nval == 1 && v1 == 0.0f) || (nval == 2 && v2 == 0.0f)) status = "SIGT";
      return;
    }
  }
  ar.natgroup = m - 1;
  if (m > 1) {
    read_nr_at(st, line, 1, m - 1, atoms, v1, v2);
    if (m - 1 <= kMaxLineAtoms && atoms[0] != 0 && atoms[1] != 0) {
      one_per_row(ar, atoms, m - 1);
      return;
    }
    ar.natgroup = m - 1;
    readatres(st, line, 1, nval, v1, v2, status);
    reorderat(st, 1);
  }
  if (ar.ngroup <= 0) {
    if (m % 2 == 0) {
      ar.natgroup = m / 2;
      if (ar.natgroup > 0) readatsim1r(st, line, 1, v1, v2, status);
    } else {
      status = "SIGT";
    }
  }
}

void read1atom(ZernaState& st, int nskip, const std::string& line) {
  AtomRead& ar = st.atomread;
  ar.natgroup = 1;
  ar.release();
  std::string status = "    ";
  AtomList30 atoms{};
  read_atom(st, line, nskip, 1, atoms);
  if (atoms[0] != 0) {
    single_group(ar, atoms);
    return;
  }
  float s1 = 0.0f, s2 = 0.0f;
  readatres(st, line, nskip, 0, s1, s2, status);
  if (ar.ngroup > 0) {
    for (int g = 1; g <= ar.ngroup; ++g)
      if (ar.at(g, 1) == 0) {
        ar.ngroup = g - 1;
        break;
      }
    if (ar.ngroup > 0) return;
  }
  if (upper(rtrim(word_at(line, nskip + 1, 11))) == "CHEM") read_1atom_chem(st, nskip, line);
}

}  // namespace zerna
