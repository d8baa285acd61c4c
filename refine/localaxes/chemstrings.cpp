// Chemical-environment strings by breadth-first and depth-first walks.
#include "localaxes/chemstrings.h"

#include <vector>

#include "Lib/elements.h"
#include "Lib/graph.h"
#include "localaxes/bond_order.h"
#include "modelview/atom_labels.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"

namespace zerna {

namespace {

// Both widths fix the length of the returned text: longer strings are cut and shorter ones filled
// with blanks, so a change alters every string made.
constexpr size_t kLevelWidth = 60;
constexpr size_t kBranchWidth = 150;

std::string rtrim(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// Fortran-style append: the trimmed text so far, then the piece, cut at
// the width.
void append(std::string& out, const std::string& piece, size_t width) {
  // Trimming first lets a buffer that starts as all blanks fill from its first character, and
  // removes a blank axis mark as soon as the next piece arrives.
  out = rtrim(out) + piece;
  if (out.size() > width) out.resize(width);
}

std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// Chemical symbol: the first two characters of the atom's chemical type
// (deuterium's is hydrogen's).
std::string symbol_of(const AxesContext& cx, int atom) { return chemistry_type(cx.params, atom).substr(0, 2); }

char opening_sign(int depth) {
  switch (depth) {
    // Depth 1 gets a blank, which is trimmed from the text but still pushed on the stack, so that
    // the stack keeps step with the depth. Direct partners of the start atom therefore stand
    // without brackets.
    case 0: case 1: return ' ';
    case 2: return '[';
    case 3: return '(';
    case 4: return '{';
    case 5: return '<';
    default: return '|';
  }
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The branch string over a walk (atoms and depths), marks from `start`.
std::string branch_string(AxesContext& cx, int start, const std::vector<int>& atoms, const std::vector<int>& depths,
                          int marks) {
  std::string out(kBranchWidth, ' ');
  std::string bond = "   ";
  std::vector<char> stack;
  char popped = ' ';  // an empty stack repeats the sign popped last
  auto pop = [&]() {
    if (!stack.empty()) {
      popped = stack.back();
      stack.pop_back();
    }
    return completing_sign(popped);
  };
  int previous = 0;
  const size_t n = atoms.size();
  for (size_t i = 0; i < n; ++i) {
    const int d = depths[i];
    // In a depth-first walk the parent is the nearest earlier entry one level up. The start atom
    // has none and keeps the blank bond, so the string begins with its symbol.
    for (size_t k = i; k-- > 0;) {
      if (depths[k] == d - 1) {
        bond = get_bondorder(cx, atoms[k], atoms[i]);
        break;
      }
    }
    std::string sym = symbol_of(cx, atoms[i]);
    // Only the start atom keeps its capital; "Cl" further along becomes "cl".
    if (i > 0) sym = lower(sym);
    if (d > previous) {
      stack.push_back(opening_sign(d));
      append(out, rtrim(std::string(1, opening_sign(d))), kBranchWidth);
    } else if (d < previous) {
      std::string closing;
      // Signs close innermost first: going from depth 3 back to 1 pops "(" and then "[", which
      // gives ")]".
      for (int k = 0; k < previous - d; ++k) closing += pop();
      append(out, rtrim(closing), kBranchWidth);
    }
    append(out, rtrim(bond), kBranchWidth);
    append(out, rtrim(sym), kBranchWidth);
    if (marks != 0) append(out, std::string(1, axe_sigil(cx, start, atoms[i])), kBranchWidth);
    previous = d;
  }
  std::string closing;
  while (!stack.empty()) closing += pop();
  // Branches still open at the end of the walk are closed here; the blank sign of depth 1 is
  // trimmed away.
  append(out, rtrim(closing), kBranchWidth);
  return padded(out, kBranchWidth);
}

}  // namespace

int disorder_group(const AxesContext& cx, int atom) {
  const Disorder* d = cx.disorder;
  return d && atom >= 1 && static_cast<size_t>(atom) <= d->IDISOR.size() ? d->IDISOR[static_cast<size_t>(atom - 1)] : 0;
}

void keep_one_alternative(const AxesContext& cx, int g0, std::vector<int>& entries, std::vector<int>& depths) {
  int chosen = g0;
  size_t k = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int p = disorder_group(cx, unique_atom(cx, entries[i]));
    // The first nonzero part met becomes the choice for the rest of the walk. With g0 = 0 and
    // parts 0, 2, 1, 2, 0, part 2 is chosen and only the third entry is dropped.
    if (p != 0 && chosen == 0) chosen = p;
    if (p != 0 && p != chosen) continue;
    // Kept entries move forward in place. k never passes i, so no unread entry is overwritten, and
    // both lists shift together to keep each depth with its entry.
    entries[k] = entries[i];
    depths[k] = depths[i];
    ++k;
  }
  entries.resize(k);
  depths.resize(k);
}

std::string bfs_chemstring(AxesContext& cx, int start, int maxdepth, int sorted, std::string_view exclude,
                           const Connectivity* bondtab, bool one_alternative) {
  const Connectivity& t = bondtab ? *bondtab : cx.edited_bonds();
  std::vector<int> entries, depths;
  zlib::bfs_cyclic(start, maxdepth, neighbour_matrix(t), entries, depths);
  // The filter has to run before n is taken and the symbols are made, since it shortens both
  // lists.
  if (one_alternative) keep_one_alternative(cx, disorder_group(cx, unique_atom(cx, start)), entries, depths);
  const size_t n = entries.size();
  std::vector<int> atom(n);
  std::vector<std::string> sym(n);
  for (size_t i = 0; i < n; ++i) {
    atom[i] = unique_atom(cx, entries[i]);
    sym[i] = symbol_of(cx, atom[i]);
  }
  if (sorted != 0) {
    // Each shell by decreasing atomic number, equal numbers in walk order.
    for (size_t l = 1; l < n;) {
      size_t e = l;
      while (e < n && depths[e] == depths[l]) ++e;
      // Stable insertion sort within one shell: H, O, C, N becomes O, N, C, H. The depths need no
      // move because the whole shell shares one value, but from here on atom, not entries, holds
      // the order.
      for (size_t i = l + 1; i < e; ++i) {
        const int ai = atom[i];
        const int zi = zlib::zatomic(symbol_of(cx, ai));
        size_t j = i;
        while (j > l && zlib::zatomic(symbol_of(cx, atom[j - 1])) < zi) {
          atom[j] = atom[j - 1];
          --j;
        }
        atom[j] = ai;
      }
      for (size_t i = l; i < e; ++i) sym[i] = symbol_of(cx, atom[i]);
      l = e;
    }
  }
  for (char letter : exclude) {
    if (letter == ' ') continue;
    // The added blank makes this a whole-symbol match: "C" excludes carbon but not "Cl".
    const std::string l = std::string(1, letter) + " ";
    for (size_t i = 0; i < n; ++i) {
      // Only the outermost shell is affected; carbon and hydrogen nearer the start stay in the
      // string. An excluded position is stored as atom 0, which get_atnum then returns.
      if (depths[i] == maxdepth && sym[i] == l) {
        sym[i] = "  ";
        atom[i] = 0;
      }
    }
  }
  std::string out(kLevelWidth, ' ');
  int previous = 0;
  for (size_t i = 0; i < n; ++i) {
    // The string stops here and does not skip ahead. A sorted last shell O, C, H with "CH"
    // excluded leaves "O", whereas an unsorted H, O would leave nothing of that shell.
    if (sym[i] == "  ") break;
    if (depths[i] > previous) append(out, "_", kLevelWidth);
    append(out, rtrim(sym[i]), kLevelWidth);
    previous = depths[i];
  }
  // The walk is stored in its sorted order, so get_atnum positions follow the symbols of the
  // string.
  cx.rec.trav_atoms = atom;
  cx.rec.walk_stored = true;
  return padded(out, kLevelWidth);
}

std::string dfs_chemstring(AxesContext& cx, int start, int maxdepth, int axmarks, const Connectivity* bondtab) {
  // The switch outlives the call: a later call with a negative axmarks reuses it.
  // dfs_chemstring_nodis keeps its own, so neither maker changes the other's.
  if (axmarks >= 0) cx.rec.axmarks_dfs = axmarks;
  const Connectivity& t = bondtab ? *bondtab : cx.edited_bonds();
  std::vector<int> entries, depths;
  zlib::dfs_cyclic(start, maxdepth, neighbour_matrix(t), entries, depths);
  std::vector<int> atoms(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) atoms[i] = unique_atom(cx, entries[i]);
  const std::string s = branch_string(cx, start, atoms, depths, cx.rec.axmarks_dfs);
  cx.rec.trav_atoms = atoms;
  cx.rec.walk_stored = true;
  return s;
}

std::string dfs_chemstring_nodis(AxesContext& cx, int start, int maxdepth, int axmarks, const Connectivity* bondtab) {
  if (axmarks >= 0) cx.rec.axmarks_nodis = axmarks;
  const Connectivity& t = bondtab ? *bondtab : cx.bonds();
  std::vector<int> entries, depths;
  zlib::dfs_cyclic(start, maxdepth, neighbour_matrix(t), entries, depths);
  // Filtering comes before the mapping to atoms, so the stored walk and the string both lack the
  // other alternatives.
  keep_one_alternative(cx, disorder_group(cx, start), entries, depths);
  std::vector<int> atoms(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) atoms[i] = unique_atom(cx, entries[i]);
  const std::string s = branch_string(cx, start, atoms, depths, cx.rec.axmarks_nodis);
  cx.rec.trav_atoms = atoms;
  cx.rec.walk_stored = true;
  return s;
}

int get_atnum(const AxesContext& cx, int i) {
  // The walk belongs to whichever maker ran last, so read positions before making another string.
  if (!cx.rec.walk_stored || i < 1 || static_cast<size_t>(i) > cx.rec.trav_atoms.size()) return 0;
  return cx.rec.trav_atoms[static_cast<size_t>(i - 1)];
}

char completing_sign(char c) {
  switch (c) {
    case '[': return ']';
    case ']': return '[';
    case '(': return ')';
    case ')': return '(';
    case '{': return '}';
    case '}': return '{';
    case '<': return '>';
    case '>': return '<';
    // Blank and "|" close with themselves, so levels deeper than 5 open and close with the same
    // sign.
    default: return c;
  }
}

char axe_sigil(const AxesContext& cx, int atom, int other) {
  if (atom < 1 || static_cast<size_t>(atom) > cx.params.ATOME.size()) return ' ';
  const AtomRec& a = cx.params.ATOME[static_cast<size_t>(atom - 1)];
  // The order of the tests decides when one atom fills two axis roles: the first role wins.
  if (a.AXAT[0] == other) return '$';
  if (a.AXAT[1] == other) return '%';
  if (a.AXAT[2] == other) return '&';
  return ' ';
}

}  // namespace zerna
