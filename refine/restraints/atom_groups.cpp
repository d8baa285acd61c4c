// Group search behind the pattern forms of an atom list: a residue name,
// the neighbouring-residue forms "++" and "--", and ALL. A pattern names
// natgroup atoms once and is expanded into one group per residue (and per
// disorder alternative) in which it is found. Candidates come from the
// atoms of one residue through the pass's index, so a search costs the
// atoms of the residues involved, not the model squared.
#include <vector>

#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;
using ptext::upper;

// Reads the words of a pattern line: skipped words, the pattern word (3
// characters) and natgroup names (5 characters). False when they are not
// all there.
bool read_pattern(std::string_view line, int nskip, int natgroup, std::string& word,
                  std::vector<std::string>& names, float v[2], int& nvalues) {
  SeqRead r(line);
  r.skip(nskip).word(word, 3);
  names.assign(static_cast<size_t>(natgroup), std::string());
  for (std::string& n : names) r.word(n, 5);
  if (!r) return false;
  v[0] = v[1] = 0.0f;
  nvalues = r.reals(v, 2);
  for (std::string& n : names) n = rtrim(ptext::trim(n));
  return true;
}

const std::string& resname(const ZernaState& st, int a) {
  return st.params.ATOME[static_cast<size_t>(a - 1)].RESNAM;
}
int nres(const ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)].NRES; }

bool compatible_with_all(const ZernaState& st, int b, const std::vector<int32_t>& w, int upto) {
  for (int j = 0; j < upto; ++j)
    if (!disorder_compatible(st, b, w[static_cast<size_t>(j)])) return false;
  return true;
}

// Residue-name form: one group per residue of that name.
void residue_form(ZernaState& st, const std::string& line, int nskip, float& target, float& sigma,
                  std::string& status) {
  AtomRead& ar = st.atomread;
  ar.ngroup = 0;
  target = sigma = 0.0f;
  std::string res;
  std::vector<std::string> names;
  float v[2];
  int nv = 0;
  if (!read_pattern(line_head(line, 132), nskip, ar.natgroup, res, names, v, nv)) {
    status = "ATOM";
    return;
  }
  ar.nvalues = nv;
  target = v[0];
  sigma = v[1];
  res = rtrim(res);
  if (nb_resid(st, res) == 0) return;
  ar.allocate(nb_resid(st, res));

  std::unique_ptr<AtomListIndex> local;
  const AtomListIndex& ix = reader_index(st, local);
  const int n = ar.natgroup;
  std::vector<int32_t> w(static_cast<size_t>(n), 0);
  for (int a : ix.named(names[0])) {
    if (rtrim(resname(st, a)) != res) continue;
    if (n == 1) {
      w[0] = a;
      ar.append(w.data());
      continue;
    }
    std::fill(w.begin(), w.end(), 0);
    w[0] = a;
    const AtomSpan same = ix.residue(nres(st, a));
    for (int k = 2; k <= n; ++k) {
      w[static_cast<size_t>(k - 1)] = 0;
      const std::string& want = names[static_cast<size_t>(k - 1)];
      for (int b : same) {
        if (rtrim(resname(st, b)) != res || ix.nodis[static_cast<size_t>(b - 1)] != want) continue;
        if (!compatible_with_all(st, b, w, k - 1)) continue;
        w[static_cast<size_t>(k - 1)] = b;
        // Inner positions keep the last match; every match of the last
        // position completes a group of its own.
        if (k == n && std::find(w.begin(), w.end(), 0) == w.end()) ar.append(w.data());
      }
    }
  }
}

}  // namespace

int nb_resid(const ZernaState& st, const std::string& resname_in) {
  const std::string res = rtrim(resname_in.substr(0, std::min<size_t>(3, resname_in.size())));
  const Params& p = st.params;
  int count = 0;
  bool seen = false;
  int last = 0;
  for (int i = 0; i < p.NATOM && i < static_cast<int>(p.ATOME.size()); ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    if (rtrim(a.RESNAM) != res) continue;
    if (!seen || a.NRES != last) ++count;
    seen = true;
    last = a.NRES;
  }
  return count;
}

void readatres(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
               std::string& status) {
  if (st.atomread.natgroup == 0) return;
  st.atomread.missing.clear();  // a pattern form takes complete groups only
  std::string word;
  SeqRead r(line_head(line, 132));
  r.skip(nskip).word(word, 3);
  if (!r) word.clear();
  if (word.compare(0, 2, "++") == 0 || word.compare(0, 2, "--") == 0)
    readatplus(st, line, nskip, target, sigma, status);
  else if (upper(rtrim(word)) == "ALL")
    readatall(st, line, nskip, nval, target, sigma, status);
  else
    residue_form(st, line, nskip, target, sigma, status);
}

void readatplus(ZernaState& st, const std::string& line, int nskip, float& target, float& sigma,
                std::string& status) {
  AtomRead& ar = st.atomread;
  ar.ngroup = 0;
  target = sigma = 0.0f;
  std::string word;
  std::vector<std::string> names;
  float v[2];
  int nv = 0;
  if (!read_pattern(line_head(line, 132), nskip, ar.natgroup, word, names, v, nv)) {
    status = "ATOM";
    return;
  }
  ar.nvalues = nv;
  target = v[0];
  sigma = v[1];
  if (nv < 2) status = "SIGT";
  if (nv < 1) status = "TARG";
  ar.allocate(st.params.NATOM / 20 + 5);

  const int dir = word[0] == '+' ? 1 : -1;
  // Trailing atoms that lie in the neighbouring residue; a third character
  // that is no digit nor sign means none.
  const char c3 = word.size() > 2 ? word[2] : ' ';
  const int shift = (c3 == '+' || c3 == '-') ? 1 : (c3 >= '0' && c3 <= '9') ? c3 - '0' : 0;
  const int n = ar.natgroup;

  std::unique_ptr<AtomListIndex> local;
  const AtomListIndex& ix = reader_index(st, local);
  std::vector<std::vector<int>> cand(static_cast<size_t>(n));
  std::vector<int32_t> g(static_cast<size_t>(n), 0);
  std::vector<size_t> slot(static_cast<size_t>(n), 0);
  for (int a : ix.named(names[0])) {
    bool any_empty = false;
    for (int k = 2; k <= n; ++k) {
      std::vector<int>& c = cand[static_cast<size_t>(k - 1)];
      c.clear();
      const int r = nres(st, a) + (k > n - shift ? dir : 0);
      for (int b : ix.residue(r)) {
        if (ix.nodis[static_cast<size_t>(b - 1)] != names[static_cast<size_t>(k - 1)]) continue;
        if (!disorder_compatible(st, a, b)) continue;
        c.push_back(b);
      }
      if (c.size() > 4) {
        // Four alternatives per position is what the form resolves; more
        // would silently lose groups.
        reader_refuse(st, "MORE THAN 4 ATOMS MATCH ONE NAME OF A ++/-- GROUP: line refused", line);
        ar.ngroup = 0;
        return;
      }
      if (c.empty()) any_empty = true;
    }
    if (any_empty) continue;
    // Every combination of candidates, the second position varying fastest.
    std::fill(slot.begin(), slot.end(), 0);
    for (;;) {
      g[0] = a;
      for (int k = 2; k <= n; ++k) g[static_cast<size_t>(k - 1)] = cand[static_cast<size_t>(k - 1)][slot[static_cast<size_t>(k - 1)]];
      bool ok = true;
      for (int i = 0; i < n && ok; ++i)
        for (int j = i + 1; j < n && ok; ++j) ok = disorder_compatible(st, g[static_cast<size_t>(i)], g[static_cast<size_t>(j)]);
      if (ok) ar.append(g.data());
      int k = 2;
      for (; k <= n; ++k) {
        size_t& s = slot[static_cast<size_t>(k - 1)];
        if (++s < cand[static_cast<size_t>(k - 1)].size()) break;
        s = 0;
      }
      if (k > n) break;
    }
  }
}

void readatall(ZernaState& st, const std::string& line, int nskip, int nval, float& target, float& sigma,
               std::string& status) {
  AtomRead& ar = st.atomread;
  target = sigma = 0.0f;
  std::string word;
  std::vector<std::string> names;
  float v[2];
  int nv = 0;
  if (!read_pattern(line_head(line, 132), nskip, ar.natgroup, word, names, v, nv)) {
    ar.ngroup = 0;
    status = "ATOM";
    return;
  }
  if (upper(rtrim(word)) != "ALL") return;
  ar.nvalues = nv;
  target = v[0];
  sigma = v[1];
  if (nv < 2 && nval == 2) status = "SIGT";
  if (nv < 1 && nval == 1) status = "TARG";

  int parts = 1;
  for (int i = 1; i <= st.params.NATOM; ++i) parts = std::max(parts, disorder_part(st, i));
  ar.allocate(st.params.NATOM / 10 + 5);
  const int n = ar.natgroup;

  std::unique_ptr<AtomListIndex> local;
  const AtomListIndex& ix = reader_index(st, local);
  std::vector<int32_t> w(static_cast<size_t>(n), 0);
  for (int a : ix.named(names[0])) {
    if (n == 1) {
      w[0] = a;
      ar.append(w.data());
      continue;
    }
    const int pa = disorder_part(st, a);
    const AtomSpan same = ix.residue(nres(st, a));
    for (int p = 1; p <= parts; ++p) {
      if (pa != 0 && pa != p) continue;
      std::fill(w.begin(), w.end(), 0);
      w[0] = a;
      for (int k = 2; k <= n; ++k) {
        const std::string& want = names[static_cast<size_t>(k - 1)];
        for (int b : same) {
          const int pb = disorder_part(st, b);
          if (ix.nodis[static_cast<size_t>(b - 1)] != want || (pb != 0 && pb != p)) continue;
          w[static_cast<size_t>(k - 1)] = b;
          if (k < n) continue;
          if (std::find(w.begin(), w.end(), 0) == w.end()) {
            bool ordered = true;
            for (int32_t x : w) ordered = ordered && disorder_part(st, x) == 0;
            // A fully ordered group was already taken with the first part;
            // after an append the group is done for this atom and part.
            if (!(p >= 2 && ordered)) {
              ar.append(w.data());
              break;
            }
          }
        }
      }
    }
  }
}

}  // namespace zerna
