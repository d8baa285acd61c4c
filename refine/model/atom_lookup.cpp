// Atom words to atom numbers, atom numbers to labels.
#include "model/atom_lookup.h"

#include <algorithm>

#include "Lib/axis_atoms.h"
#include "Lib/fortran_io.h"
#include "geometry/connectivity.h"
#include "model/line_tools.h"
#include "model/neighbour_services.h"
#include "modelview/atom_labels.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;

namespace {

// Turns atom words into atom numbers, and numbers into fixed-width labels. Numbers count from 1
// and dummies follow the atoms, so dummy j is NATOM + j; the name searches here answer 0 when
// nothing matches. findnatr and findnatom search the tables directly or through an AtomIndex when
// given one, which spares a scan per name but reflects the tables as they were when it was built.
// atom_nres and nres_atom return blanks for a number outside the tables.
std::string digits(long v, int w) { return fio::fmt_i(v, w); }

// The table name is trimmed but name is compared as it comes, so it must have no trailing blanks.
// The first match in table order wins.
int find_atom_linear(const Params& p, const std::string& name, int nres) {
  for (int k = 0; k < p.NATOM; ++k) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(k)];
    if (a.NRES == nres && rtrim(a.NAME) == name) return k + 1;
  }
  return 0;
}

// Dummies are numbered after the atoms: with NATOM 20, the second dummy is 22.
int find_dummy_linear(const Params& p, const std::string& name) {
  for (int j = 0; j < p.NDUM && j < static_cast<int>(p.DUMATO.size()); ++j)
    if (rtrim(p.DUMATO[static_cast<size_t>(j)]) == name) return p.NATOM + j + 1;
  return 0;
}

}  // namespace

namespace {

std::string_view rtrim_view(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

}  // namespace

AtomIndex::AtomIndex(const ZernaState& st) {
  const Params& p = st.params;
  natom_ = p.NATOM;
  const int na = std::max(std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size())), 0);
  atoms_.reserve(static_cast<size_t>(na));
  for (int k = 0; k < na; ++k) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(k)];
    // The view points into the table, so the entry takes its own copy. Names or residues changed
    // later are not seen by the index.
    atoms_.push_back({std::string(rtrim_view(a.NAME)), a.NRES, k + 1});
  }
  const int nd = std::max(std::min<int>(p.NDUM, static_cast<int>(p.DUMATO.size())), 0);
  dummies_.reserve(static_cast<size_t>(nd));
  for (int j = 0; j < nd; ++j)
    dummies_.push_back({std::string(rtrim_view(p.DUMATO[static_cast<size_t>(j)])), 0, p.NATOM + j + 1});
  // The number comes last so that equal residue and name keep table order: if C1 of residue 1
  // stands at 5 and at 9, the lookup finds 5.
  auto less = [](const Entry& a, const Entry& b) {
    if (a.nres != b.nres) return a.nres < b.nres;
    if (a.name != b.name) return a.name < b.name;
    return a.number < b.number;
  };
  std::sort(atoms_.begin(), atoms_.end(), less);
  std::sort(dummies_.begin(), dummies_.end(), less);
}

int AtomIndex::atom(std::string_view name, int nres) const {
  const std::string_view n = rtrim_view(name);
  // The same order as the sort, without the number, so the search stops at the first of equal
  // keys. Changing one order without the other breaks the lookup.
  auto it = std::lower_bound(atoms_.begin(), atoms_.end(), n, [nres](const Entry& e, std::string_view k) {
    return e.nres != nres ? e.nres < nres : std::string_view(e.name) < k;
  });
  return it != atoms_.end() && it->nres == nres && it->name == n ? it->number : 0;
}

int AtomIndex::dummy(std::string_view name) const {
  const std::string_view n = rtrim_view(name);
  // The name alone is enough, because the dummies were sorted with residue 0 throughout.
  auto it = std::lower_bound(dummies_.begin(), dummies_.end(), n,
                             [](const Entry& e, std::string_view k) { return std::string_view(e.name) < k; });
  return it != dummies_.end() && it->name == n ? it->number : 0;
}

std::string fullatom(const ZernaState& st, int i) { return fullatom(st.params, i); }

std::string fullatomwithsymmetry(ZernaState& st, int k) {
  const int atom = unique_atom(st, k);
  std::string out = fullatom(st, atom) + ptext::pad(ibcent_sym(st, k), 8) + " ";
  return out;
}

std::string atom_nres(const ZernaState& st, int i) {
  const Params& p = st.params;
  std::string out(10, ' ');
  if (i < 1 || i > p.NATOM + p.NDUM) return out;
  if (i > p.NATOM) {
    const size_t j = static_cast<size_t>(i - p.NATOM - 1);
    out.replace(0, 5, ptext::pad(j < p.DUMATO.size() ? p.DUMATO[j] : std::string(), 5));
    out.replace(5, 3, " 0 ");
    return out;
  }
  const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
  out.replace(0, 5, ptext::pad(a.NAME, 5));
  const int r = a.NRES;
  // From 10000 on the number takes columns 4..9, counted from 0, and overwrites the fifth column
  // of the name. A number such as 9999 starts at column 6 and leaves the name whole.
  if (r >= 10000) {
    out.replace(4, 6, digits(r, 6));
  } else {
    // As wide as the number, its sign included (a negative residue in one
    // column would print as "*").
    const int w = static_cast<int>(std::to_string(r).size());
    out.replace(6, static_cast<size_t>(w), digits(r, w));
  }
  return out;
}

std::string nres_atom(const ZernaState& st, int i) {
  const Params& p = st.params;
  std::string out(10, ' ');
  if (i < 1 || i > p.NATOM + p.NDUM) return out;
  if (i > p.NATOM) {
    const size_t j = static_cast<size_t>(i - p.NATOM - 1);
    out.replace(0, 3, " 0 ");
    out.replace(3, 7, ptext::pad(j < p.DUMATO.size() ? p.DUMATO[j] : std::string(), 7));
    return out;
  }
  const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
  // Numbers of 10000 and more do not fit the four columns and are left blank.
  if (a.NRES < 10000) out.replace(0, 4, digits(a.NRES, 4));
  out.replace(5, 5, ptext::pad(a.NAME, 5));
  return out;
}

int findnatom(const ZernaState& st, const std::string& word, int nres, const AtomIndex* index) {
  const Params& p = st.params;
  return zlib::atom_word_number(
      word, nres,
      [&](std::string_view name, int r) {
        return index ? index->atom(name, r) : find_atom_linear(p, std::string(name), r);
      },
      [&](std::string_view name) { return index ? index->dummy(name) : find_dummy_linear(p, std::string(name)); });
}

int findnatr(const ZernaState& st, const std::string& name_in, int nres, const AtomIndex* index) {
  const Params& p = st.params;
  std::string name = ptext::trim(name_in).substr(0, std::min<size_t>(5, ptext::trim(name_in).size()));
  int sign = 1;
  if (!name.empty() && name[0] == '-') {
    name.erase(0, 1);
    sign = -1;
  }
  name = rtrim(name);
  int k = index ? index->atom(name, nres) : find_atom_linear(p, name, nres);
  if (k != 0) return sign * k;
  // An atom of residue 0 goes before a dummy of the same name. The sign applies to atoms; a dummy
  // number comes back positive.
  if (nres == 0) return index ? index->dummy(name) : find_dummy_linear(p, name);
  return 0;
}

int getx(const std::string& name, int nres, const std::vector<AtomRec>& table, int natom) {
  const std::string n = rtrim(ptext::field(name, 5));
  for (int k = 0; k < natom && k < static_cast<int>(table.size()); ++k)
    if (table[static_cast<size_t>(k)].NRES == nres && rtrim(table[static_cast<size_t>(k)].NAME) == n)
      return k + 1;
  return 0;
}

// The result is the place in kRes, from ALA as 1 to NAD as 27, so inserting or reordering entries
// would change the numbers. The comparison is case-sensitive.
int getamino(const std::string& res) {
  static const char* kRes[27] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS",
                                 "ILE", "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP",
                                 "TYR", "VAL", "CO2", "NH3", "HOH", "ASH", "HIP", "CYT", "NAD"};
  const std::string r = ptext::pad(res, 3);
  for (int i = 0; i < 27; ++i)
    if (r == kRes[i]) return i + 1;
  return 0;
}

void reformat(std::string& text) { text = ptext::compact(text); }

}  // namespace zerna
