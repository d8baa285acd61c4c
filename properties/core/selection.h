// The atom-selection language of the properties program (SELE and the
// selections of other commands): the dialogue of sub-words that add or
// remove atoms by residue range, residue name, chemical type, single atom,
// disorder, main chain or peptide unit, and the saving of a selection as a
// new parameter file whose local axes stay those of the full model.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// The dialogue over an atom mask and a dummy mask (1 selected, 0 not);
// returns the counts of selected atoms and dummies.
void selection(VZernaState& st, int& nsel, int& ndsel, std::vector<int>& maskatom, std::vector<int>& maskdum);
void menuselect(VZernaState& st, int nsel);

// Criteria; sign 1 adds, 0 removes. `line` is the selection line (blanked
// when its value has been used).
void selezone(VZernaState& st, std::vector<int>& mask, int sign, std::string& line);
void seleresi(VZernaState& st, std::vector<int>& mask, int sign, std::string& line);
void selechem(VZernaState& st, std::vector<int>& mask, int sign, std::string& line);
void seleatom(VZernaState& st, std::vector<int>& mask, int sign, std::string& line, std::vector<int>& maskdum);
void seledisor(VZernaState& st, std::vector<int>& mask, int sign);
void sele_mainchain(VZernaState& st, std::vector<int>& mask, int sign);
void sele_pept(VZernaState& st, std::vector<int>& mask, int sign);

// Decodes an atom specification: three coordinates (result -1 unless they
// equal a stored position), an atom or dummy number, or a name with an
// optional residue number. result: 0 not found, -1 a free position, k the
// atom or dummy k (dummies numbered after the atoms).
void decodebuff(VZernaState& st, const std::string& text, Vec3& xyz, int& natom, std::string& name, int& nres,
                int& result);
int calc_disorder(const std::string& name, double occ);
int nbm(const std::string& text);

// Selection of a fragment with its kept operators (interaction energies).
void select_mask_sym(VZernaState& st, KeptSet& set, int natm, int ndum, std::vector<char>& masksel,
                     std::vector<char>& maskdum);

// SELE SAVE: writes the selected atoms and dummies as a new parameter file.
void saveselection(VZernaState& st, Molecule& mol);
// Shortens written zeros (" 0.000000" -> " 0.", " 0.000 " -> " 0. "); mode 1
// also writes "-0." as " -.".
std::string clearzero(std::string line, int mode);

// Reference of an axis atom in the saved file: a saved atom (bare name in
// the same residue, else residue_name), a dummy (its number in the new
// file) or a capping hydrogen (its name), with the sign mark and the
// symmetry code of the axis atom.
struct AxisRef {
  enum Kind { kNone, kAtom, kDummy, kHydrogen } kind = kNone;
  bool negative = false;
  std::string text;   // atom or hydrogen reference without sign
  int dummy = 0;      // place in the new dummy list (1-based)
  std::string code;   // ORTEP code of the axis atom, "" for none
};

struct SavedFragment {
  std::vector<DummyType> dummies;          // the new dummy list (number = place)
  std::vector<HydrogenType> hydrogens;     // capping hydrogens
  std::vector<std::array<AxisRef, 3>> axes;  // per model atom: first, second, third axis atom
  int ndumsel = 0;                         // selected dummies among the new dummies
};

// Decides how every saved atom's axis atoms are named in the new file,
// building the dummy and capping-hydrogen lists.
void finddummy(VZernaState& st, const Molecule& mol, int nsel_atoms, bool capping, SavedFragment& out);
// Text of a reference once the number of saved atoms (S) and of hydrogens
// (H) is known: dummies are numbered after all atoms, S + H + k.
std::string axis_ref_text(const AxisRef& r, int nsaved, int nhydrogen);

}  // namespace vzerna
