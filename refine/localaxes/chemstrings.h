// Chemical-environment strings: fixed-width texts that identify an atom's
// surroundings by walking the bond graph. Both kinds are compared character
// by character and stored in databank files, so their form is a format.
//
// - Level string (60 characters): the element symbols of a breadth-first
//   walk, shell by shell, "_" between shells: "C_OHHH_H" for the carbon of
//   methanol to depth 2 with sorted shells.
// - Branch string (150 characters): a depth-first walk with the bond order
//   before every atom, nesting signs for the branches ("[" at depth 2, "("
//   at 3, "{" at 4, "<" at 5, "|" deeper) and, on request, axis marks:
//   "C1o[1h]1h1h1h" for the same carbon.
//
// Each maker replaces the walk kept in the context's records, which
// get_atnum reads back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zerna {

struct AxesContext;
struct Connectivity;

// Level string of entry `start` to `maxdepth`. sorted != 0 orders each
// shell by decreasing atomic number (stable). `exclude` holds element
// letters ("CH"): the first atom of the last shell whose symbol is one of
// them ends the string. `bondtab` null: the edited bond table.
// one_alternative: the walk keeps the ordered atoms and one disorder
// alternative, as dfs_chemstring_nodis does (an ordered CH2 beside a methyl
// disordered over two parts sees one methyl, not six hydrogens).
std::string bfs_chemstring(AxesContext& cx, int start, int maxdepth, int sorted = 0, std::string_view exclude = "",
                           const Connectivity* bondtab = nullptr, bool one_alternative = false);

// Branch string of entry `start` to `maxdepth`. axmarks >= 0 sets the axis
// mark switch of this maker; a negative value (the default) keeps the
// switch from earlier calls. `bondtab` null: the edited bond table.
std::string dfs_chemstring(AxesContext& cx, int start, int maxdepth, int axmarks = -1,
                           const Connectivity* bondtab = nullptr);

// As dfs_chemstring over the ordered atoms and one disorder alternative
// (the start atom's, else the first met), with a switch of its own;
// `bondtab` null: the molecule bond table.
std::string dfs_chemstring_nodis(AxesContext& cx, int start, int maxdepth, int axmarks = -1,
                                 const Connectivity* bondtab = nullptr);

// Disorder part of atom `atom` (0 ordered or no disorder data).
int disorder_group(const AxesContext& cx, int atom);

// Keeps the positions of a walk (entries with their depths) on the ordered
// atoms and one disorder alternative: part g0's, or for g0 = 0 the first
// part met. The rule of the _nodis strings, for any walk or neighbour list.
void keep_one_alternative(const AxesContext& cx, int g0, std::vector<int>& entries, std::vector<int>& depths);

// Atom at position i (1-based) of the last walk; 0 when no walk is stored
// or i lies outside it.
int get_atnum(const AxesContext& cx, int i);

// The closing sign of an opening one and the reverse ("[" <-> "]", "(" <->
// ")", "{" <-> "}", "<" <-> ">"); any other character unchanged.
char completing_sign(char c);

// Axis mark of `other` for atom `atom`: "$" when it is the first axis atom,
// "%" the second, "&" the third, blank otherwise.
char axe_sigil(const AxesContext& cx, int atom, int other);

}  // namespace zerna
