// Chemically equivalent atoms: whether a candidate atom has the site
// symmetry, a compatible axes type and the level string of a reference
// atom, for the automatic equivalence constraints (PREP CONS) that look for
// atoms sharing multipole or kappa parameters. The caller makes the
// reference's strings beforehand with the same rules:
//   ref_string  = equivalence_string(ref, 3, "CH")   (level 2: depth 2, no exclusion)
//   ref_partner = equivalence_string(partner oxygen of ref, 1)   (terminal oxygens)
// and owns `marks` (1 marks an equivalent candidate, never cleared here)
// and `triples` (three values per atom; a marked candidate whose values do
// not sum to 0 is not tested again).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zerna {

struct AxesContext;

// The level string the tests compare: sorted shells to `depth`, over the
// ordered atoms and one disorder alternative, so that an atom beside a
// disordered group sees that group once, as its ordered twin does.
std::string equivalence_string(AxesContext& cx, int start, int depth, std::string_view exclude = "");

// Atoms other than hydrogen. A terminal oxygen on a carbon carrying one
// more oxygen (carboxylate, ester) is told apart by the depth-1 string of
// that partner oxygen.
void connect_equiv_all(AxesContext& cx, const std::string& ref_string, const std::string& ref_partner,
                       const std::string& ref_label, const std::string& ref_axtype, int j, int level,
                       std::vector<int>& marks, const std::vector<std::array<int, 3>>& triples);

// Hydrogen atoms: the axes type must match exactly.
void connect_equiv_h1(AxesContext& cx, const std::string& ref_string, const std::string& ref_label,
                      const std::string& ref_axtype, int j, int level, std::vector<int>& marks,
                      const std::vector<std::array<int, 3>>& triples);

}  // namespace zerna
