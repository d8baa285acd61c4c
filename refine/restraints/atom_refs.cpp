// The two plain written forms of atoms on a restraint, constraint or
// analysis line (name and residue number per atom, or one residue number
// and names), the pair
// reader of UIJPLU, and the two rewrites of a filled list: one atom per
// kappa set, and distinct single atoms, pairs or triples.
#include <unordered_set>

#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// The word after the skipped ones opens a list form of its own.
bool list_form_word(std::string_view line, int n) {
  std::string w;
  SeqRead r(line);
  r.skip(n).word(w, 200);
  if (!r) return false;
  return w.compare(0, 2, "++") == 0 || w.compare(0, 2, "--") == 0 || w.compare(0, 3, "ALL") == 0;
}

bool too_many(ZernaState& st, int nat, const std::string& line) {
  if (nat <= kMaxLineAtoms) return false;
  reader_refuse(st, "MORE THAN 30 ATOMS ON ONE LINE: line refused", line);
  return true;
}

// At most 30 names and numbers (too_many refuses more): fixed arrays, no
// allocation per line.
using Names30 = std::array<std::string, kMaxLineAtoms>;

// Reads nat name/residue pairs after n words; the names and numbers go to
// `names` and `res`.
bool read_pairs(SeqRead& r, int n, int nat, Names30& names, AtomList30& res) {
  for (int k = 0; k < nat; ++k) {
    names[static_cast<size_t>(k)].clear();
    res[static_cast<size_t>(k)] = 0;
  }
  r.skip(n);
  for (int k = 0; k < nat; ++k) r.word(names[static_cast<size_t>(k)], 5).integer(res[static_cast<size_t>(k)]);
  return static_cast<bool>(r);
}

// Reads one residue number and nat names after n words.
bool read_res_names(SeqRead& r, int n, int nat, int& resno, Names30& names) {
  for (int k = 0; k < nat; ++k) names[static_cast<size_t>(k)].clear();
  r.skip(n).integer(resno);
  for (int k = 0; k < nat; ++k) r.word(names[static_cast<size_t>(k)], 5);
  return static_cast<bool>(r);
}

bool is_integer_word(std::string_view line, int n) {
  SeqRead r(line);
  int v = 0;
  r.skip(n).integer(v);
  return static_cast<bool>(r);
}

// Values after the first `skip` words of the (132-character) line.
void values_after(std::string_view line, int skip, float* v, int n) {
  for (int k = 0; k < n; ++k) v[k] = 0.0f;
  SeqRead r(line);
  r.skip(skip);
  if (r) r.reals(v, n);
}

}  // namespace

namespace {

// The plain forms after n words: name/residue pairs (when `pairs`), then
// one residue number and names (when `residue_first`); the two values after
// the atoms go to v. Entries of `atoms` stay 0 for names not found.
void plain_forms(ZernaState& st, const std::string& line, int n, int nat, AtomList30& atoms, float v[2], bool pairs,
                 bool residue_first) {
  atoms.fill(0);
  v[0] = v[1] = 0.0f;
  std::vector<std::string>& missing = st.atomread.missing;
  missing.clear();
  if (too_many(st, nat, line)) return;
  if (list_form_word(line, n)) return;
  std::unique_ptr<AtomListIndex> local;
  const AtomListIndex& ix = reader_index(st, local);
  Names30 names;
  AtomList30 res;
  if (pairs) {
    SeqRead r(line);
    if (read_pairs(r, n, nat, names, res)) {
      for (int k = 0; k < nat; ++k) {
        const size_t i = static_cast<size_t>(k);
        atoms[i] = find_atom(st, ix, names[i], res[i]);
        if (atoms[i] == 0) missing.push_back(named_atom(names[i], res[i]));
      }
      st.atomread.nvalues = r.reals(v, 2);
      return;
    }
  }
  if (!residue_first || !is_integer_word(line, n)) return;
  SeqRead r(line);
  int resno = 0;
  if (!read_res_names(r, n, nat, resno, names)) return;
  for (int k = 0; k < nat; ++k) {
    const size_t i = static_cast<size_t>(k);
    atoms[i] = find_atom(st, ix, names[i], resno);
    if (atoms[i] == 0) missing.push_back(named_atom(names[i], resno));
  }
  st.atomread.nvalues = r.reals(v, 2);
}

}  // namespace

void readatoms(ZernaState& st, const std::string& line, int nskip, int n, AtomList30& atoms, float& target,
               float& sigma) {
  if (n == 0) return;
  float v[2];
  st.atomread.nvalues = -1;
  plain_forms(st, line, nskip, n, atoms, v, true, true);
  target = v[0];
  sigma = v[1];
}

void read_atom(ZernaState& st, const std::string& line, int n, int nat, AtomList30& atoms) {
  if (nat == 0) return;
  float v[2];
  plain_forms(st, line, n, nat, atoms, v, true, true);
}

void read_at_nr(ZernaState& st, const std::string& line, int n, int nat, AtomList30& atoms, float& v1, float& v2) {
  if (nat == 0) return;
  float v[2];
  plain_forms(st, line, n, nat, atoms, v, true, false);
  v1 = v[0];
  v2 = v[1];
}

void read_nr_at(ZernaState& st, const std::string& line, int n, int nat, AtomList30& atoms, float& v1, float& v2) {
  if (nat == 0) return;
  float v[2];
  plain_forms(st, line, n, nat, atoms, v, false, true);
  v1 = v[0];
  v2 = v[1];
}

void read_2atom_nval(ZernaState& st, const std::string& line_in, int n, int nval, float& v1, float& v2, float& v3,
                     std::string& status) {
  const std::string line(line_head(line_in, 132));
  AtomRead& ar = st.atomread;
  ar.natgroup = 2;
  ar.release();
  float v[3] = {0.0f, 0.0f, 0.0f};
  auto take = [&](int skip) {
    values_after(line, skip, v, 3);
    v1 = v[0];
    v2 = v[1];
    v3 = v[2];
  };
  AtomList30 atoms{};
  float s1 = 0.0f, s2 = 0.0f;
  read_nr_at(st, line, n, 2, atoms, s1, s2);
  if (atoms[0] != 0 && atoms[1] != 0) {
    ar.allocate(1);
    ar.append(atoms.data());
    take(4);
    return;
  }
  read_at_nr(st, line, n, 2, atoms, s1, s2);
  if (atoms[0] != 0 && atoms[1] != 0) {
    ar.allocate(1);
    ar.append(atoms.data());
    take(5);
    return;
  }
  readatres(st, line, n, nval, s1, s2, status);
  if (ar.ngroup >= 1) {
    take(4);
    return;
  }
  ar.natgroup = 2;
  readatsim2r(st, line, n, s1, status);
  if (ar.ngroup >= 1) take(5);
}

int reduce_kap_iatr(ZernaState& st) {
  AtomRead& ar = st.atomread;
  const Params& p = st.params;
  std::vector<int32_t> kept;
  std::unordered_set<int32_t> sets;
  for (int g = 1; g <= ar.ngroup; ++g) {
    const int a = ar.at(g, 1);
    if (a < 1 || a > p.NATOM) continue;
    const int k = p.ATOME[static_cast<size_t>(a - 1)].KAPSET;
    // Atoms without a kappa set are never taken as duplicates.
    if (k != 0 && !sets.insert(k).second) continue;
    kept.push_back(a);
  }
  for (int g = 1; g <= ar.ngroup; ++g)
    ar.at(g, 1) = g <= static_cast<int>(kept.size()) ? kept[static_cast<size_t>(g - 1)] : 0;
  return static_cast<int>(kept.size());
}

void reorderat(ZernaState& st, int m) {
  AtomRead& ar = st.atomread;
  if (ar.ngroup <= 0 || m >= ar.natgroup || m < 1 || m > 3) return;
  const int natom = st.params.NATOM;
  std::vector<int32_t> out;
  std::unordered_set<uint64_t> seen;
  auto key = [](const int32_t* t, int len) {
    uint64_t k = 0;
    for (int i = 0; i < len; ++i) k = (k << 21) ^ static_cast<uint32_t>(t[i] & 0x1FFFFF);
    return k;
  };
  // Packed keys may collide only for atom numbers beyond two million; a
  // collision is checked against the tuples kept.
  auto already = [&](const int32_t* t) {
    if (seen.insert(key(t, m)).second) return false;
    for (size_t i = 0; i < out.size(); i += static_cast<size_t>(m))
      if (std::equal(t, t + m, out.begin() + static_cast<std::ptrdiff_t>(i))) return true;
    return false;
  };
  for (int g = 1; g <= ar.ngroup; ++g) {
    const int32_t* row = &ar.atgroup[static_cast<size_t>(g - 1) * static_cast<size_t>(ar.natgroup)];
    if (m == 1) {
      for (int k = 0; k < ar.natgroup; ++k) {
        const int a = row[k];
        if (a <= 0 || a > natom) break;
        if (!already(row + k)) out.push_back(a);
      }
    } else {
      for (int k = 0; k + m <= ar.natgroup; k += m)
        if (!already(row + k)) out.insert(out.end(), row + k, row + k + m);
    }
  }
  ar.natgroup = m;
  ar.atgroup = std::move(out);
  ar.ngroup = static_cast<int32_t>(ar.atgroup.size()) / m;
  ar.allocated = true;
}

}  // namespace zerna
