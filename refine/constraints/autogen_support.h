// Pieces shared by the generators that choose every atom's optimal local
// axes and symmetry (PREP CONS SYMP, EQUI, KAPP and PREP REST SYMP, EQUI,
// KAPP): their tolerances, the axes proposal of one atom, the description
// of present against proposed axes, and the lines of a class of
// equivalent atoms.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "constraints/cons_records.h"
#include "constraints/reference_atom.h"

namespace zerna {

struct ZernaState;
struct AxesContext;

// A command line of more than three words gives the three tolerances
// (distance, angle, chirality-volume ratio) after its first three words;
// words that are not numbers leave the tolerances as they are.
void read_gen_tolerances(const std::string& line, GenTolerances& t);

// The proposed local axes of one atom and whether they are the atom's own.
// The symmetry is the one its chemistry gives, made to hold every operator
// of the atom's crystallographic site (site_local_symmetry).
struct AxesProposal {
  int ax1 = 0, ax2 = 0, ax3 = 0;  // bond-table entries
  std::string type;               // 3 characters
  std::string sym;                // 8 characters
  int same = 1;
  std::string chemical;           // the chemistry's symmetry, when the site changed it
  std::string untabled;           // the chemistry's symmetry, when the table lacks it
  bool site_expressible = true;   // false: no keyword holds the site in these axes
  std::string extra;              // a second keyword beside sym, where one does not hold the site
  std::string lost;               // multipoles site and chemistry allow that the keywords fix, by name
  std::string stricter;           // stricter_notice: what the site allows that the chemistry fixes; empty: none
  std::array<std::string, 2> own_images;  // codes of the atom's own images for " ZX" along its site's axes
                                          // (the entries then 0); empty: axes on the entries
  std::array<int, 2> image_atoms{};       // not 0: axes on these atoms at the codes of own_images ("" the atom
                                          // itself), neighbours of an atom whose partners give no frame
  // Axes on atoms at codes rather than on bond-table entries.
  bool coded() const { return !own_images[0].empty() || image_atoms[0] != 0; }
};
AxesProposal propose_axes(ZernaState& st, AxesContext& cx, int iat, const GenTolerances& t);

// The present axes of atom iat against the proposal, for the commented
// line of an atom whose axes are not the optimal ones: items separated by
// one blank, `calc_text` between the two systems.
std::string axes_description(AxesContext& cx, int iat, const AxesProposal& p, const std::string& calc_text);

// The warning on atoms whose present axes are not the optimal ones.
void nonstandard_axes_warning(ZernaState& st, int count, const std::string& advice);

// The signs of chirality, computed once per run.
void chirality_once(AxesContext& cx);

// The local-axes pass of the equivalence generators: every atom's computed
// local symmetry becomes its label; returns the count of atoms whose axes
// are not the optimal ones.
int store_symmetries(ZernaState& st, AxesContext& cx, const GenTolerances& t);

// Lines of one class: `start` is the line start naming the reference;
// each member adds two blanks, its name (5) and residue number (I5); a
// line is finished after every sixth member and after the last, with
// `tail` appended (after trailing blanks are removed).
std::vector<std::string> class_lines(const ZernaState& st, const std::string& start, const std::vector<int>& members,
                                     const std::string& tail);

// Members of reference r in column `kind`: the atoms j in file order with
// ref_of[j][kind-1] == r (and, when `same_chem`, r's chemical type, D as H).
std::vector<int> class_members(const ZernaState& st, const KindTable& ref_of, int r, int kind, bool same_chem);

// Sum of column `kind` of the class sizes.
int class_count(const KindTable& class_size, int kind);

}  // namespace zerna
