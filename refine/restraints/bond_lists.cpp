// Atom lists drawn from the connectivity: every bonded pair or every pair
// two bonds apart (ALL BON, ALL ANG of RIGIDB, SIMUIJ, RIGUIJ), and the
// atoms of a chemical type, optionally bonded to a second type (CHEM).
#include <string.h>

#include "Lib/elements.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "restraints/bond_access.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;

bool is_h(const ZernaState& st, int a) { return zlib::is_hydrogen_isotope(st.params.ATOME[static_cast<size_t>(a - 1)].CHEM); }

// A chemical-type word of a CHEM list: "HYD" stands for hydrogen.
std::string chem_word(std::string w) { return rtrim(w.substr(0, std::min<size_t>(4, w.size()))); }

// The type of an atom against such a word; HYD takes deuterium too.
bool chem_matches(const std::string& chem, const std::string& word) {
  return word == "HYD" ? zlib::is_hydrogen_isotope(chem) : rtrim(chem) == word;
}

}  // namespace

void read_1atom_chem(ZernaState& st, int nskip, const std::string& line) {
  ensure_bonds(st);
  AtomRead& ar = st.atomread;
  ar.missing.clear();
  ar.natgroup = 1;
  ar.ngroup = 0;
  std::string chem, t;
  SeqRead r(line);
  r.skip(nskip).word(chem, 11).word(t, 11);
  if (!r) return;
  const Params& p = st.params;
  std::vector<int32_t> marked;
  const size_t us = t.find('_');
  if (us == std::string::npos) {
    const std::string type = chem_word(t);
    for (int i = 1; i <= p.NATOM; ++i)
      if (chem_matches(p.ATOME[static_cast<size_t>(i - 1)].CHEM, type)) marked.push_back(i);
  } else if (us > 0) {
    const std::string type_a = chem_word(t.substr(0, us));
    std::string rest = t.substr(us + 1), second;
    SeqRead r2(rest);
    r2.word(second, 11);
    const std::string type_b = chem_word(r2 ? second : std::string());
    for (int i = 1; i <= p.NATOM; ++i) {
      if (!chem_matches(p.ATOME[static_cast<size_t>(i - 1)].CHEM, type_a)) continue;
      for (int k = 1; k <= bond_count(st, i); ++k) {
        const int j = unique_atom(st, bond_entry(st, i, k));
        if (j >= 1 && chem_matches(p.ATOME[static_cast<size_t>(j - 1)].CHEM, type_b)) {
          marked.push_back(i);
          break;
        }
      }
    }
  }
  if (marked.empty()) return;
  ar.allocate(static_cast<int>(marked.size()));
  for (int32_t a : marked) ar.append(&a);
}

void readatallbon(ZernaState& st, const std::string& line, const std::string& kind, float& target, float& sigma,
                  std::string& status) {
  st.atomread.missing.clear();
  st.io.to_check("readatomallbon" + rtrim(line));
  AtomRead& ar = st.atomread;
  ar.ngroup = 0;
  ar.natgroup = 2;
  target = sigma = 0.0f;
  std::string copy(line_head(line, 132));
  const bool noh = copy.find("NOH") != std::string::npos || line.find("NOH") != std::string::npos;
  const bool hyd = copy.find("HYD") != std::string::npos || line.find("HYD") != std::string::npos;
  for (const char* w : {"NOH", "HYD"})
    for (size_t p = copy.find(w); p != std::string::npos; p = copy.find(w)) copy.replace(p, 3, "   ");
  {
    SeqRead r(copy);
    std::string k, a, b;
    r.word(k, 6).word(a, 3).word(b, 3);
    float v[2] = {0.0f, 0.0f};
    const int nv = r ? r.reals(v, 2) : 0;
    ar.nvalues = nv;
    target = v[0];
    sigma = v[1];
    if (nv < 2) status = "SIGT";
    if (nv < 1) status = "TARG";
  }
  ensure_bonds(st);
  const Params& p = st.params;
  ar.allocate(2 * p.NATOM + 9);
  auto keep = [&](std::initializer_list<int> atoms) {
    bool any_h = false;
    for (int a : atoms) any_h = any_h || is_h(st, a);
    if (hyd && !any_h) return false;
    if (noh && any_h) return false;
    return true;
  };
  // A hydrogen atom of a pair with a heavier atom comes first.
  auto add = [&](int i, int j) {
    int32_t g[2] = {i, j};
    if (!is_h(st, i) && is_h(st, j)) std::swap(g[0], g[1]);
    ar.append(g);
  };
  if (kind == "BON") {
    for (int i = 1; i <= p.NATOM; ++i)
      for (int k = 1; k <= 12; ++k) {
        const int e = bond_entry(st, i, k);
        if (e == 0) break;
        const int j = unique_atom(st, e);
        if (j < 1 || j >= i || !keep({i, j}) || !disorder_compatible(st, i, j)) continue;
        add(i, j);
      }
  } else if (kind == "ANG") {
    auto iso = [&](int a) { return p.ATOME[static_cast<size_t>(a - 1)].UTYPE != 2; };
    for (int i = 1; i <= p.NATOM; ++i) {
      if (iso(i)) continue;
      for (int km = 1; km <= 12; ++km) {
        const int em = bond_entry(st, i, km);
        if (em == 0) break;
        const int m = unique_atom(st, em);
        if (m < 1) continue;
        for (int kk = 1; kk <= 12; ++kk) {
          const int ek = bond_entry(st, em, kk);
          if (ek == 0) break;
          const int k = unique_atom(st, ek);
          if (k <= i || iso(k) || !disorder_compatible(st, i, k) || !keep({i, m, k})) continue;
          if (is_h(st, i) && is_h(st, k) && target != 0.0f && sigma != 0.0f) continue;
          add(i, k);
        }
      }
    }
  }
}

}  // namespace zerna
