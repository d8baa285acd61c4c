// Symmetry of the model in the properties program: the numbered operator
// list built from the SYMM cards (cards, their centrosymmetric partners,
// then the whole block again for each centring vector), the operator sets
// kept for a calculation, the ORTEP codes that name an operator of the list
// with a cell shift and a centring suffix, and the texts of operators.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// One set of operators kept for a calculation (codes with their rotation,
// full translation, cell-shift index and centring suffix).
struct KeptSet {
  int nsym = 0;
  std::vector<std::string> ortep;     // codes as given (up to 8 characters, "55501+R1")
  std::vector<Mat3> rot;              // rotation, negated for operator numbers above 50
  std::vector<Vec3> trans;            // operator translation + cell shift + centring vector
  std::vector<int> itrans;            // index 1..125 of the cell shift, 0 outside -2..2
  std::vector<std::string> itrans_abci;  // centring suffix (characters 6 on)
  void clear() { *this = KeptSet(); }
};

// `symmmodule`: the current kept set with its word, and the density and
// potential sets of the interaction energies.
struct SymmModule {
  std::string kwdsym;   // 4: AUTO, XTAL, CELL, or SELE for explicit codes
  KeptSet keep;         // nsym_keep, ortep_keep, rot_keep, ...
  KeptSet den;          // density side of an interaction energy
  KeptSet pot;          // potential side
  // The words the two sides were chosen with: the second selection resets
  // kwdsym, and XTAL or CELL on one side must not filter the other.
  std::string kwd_den, kwd_pot;
};

// ---- operator list -------------------------------------------------------------

// Lattice translations (zero one included) of a lattice letter; 0 for an
// unknown letter.
int lattice_translations(char mode);
void set_symmetry_mol(VZernaState& st, Molecule& mol);
int get_independant_nsym(VZernaState& st, const Molecule& mol);
void write_symmetry(int nsym, const std::vector<Mat3>& rot, const std::vector<Vec3>& tran, std::ostream& out);

// ---- ORTEP codes --------------------------------------------------------------

// Translation of a centring suffix ("+A" .. "-I", "+R1", "+R2"); zero for
// anything else.
Vec3 suffix_translation(const std::string& suffix);
// AUTO, XTAL and CELL keep every operator with the cell shifts -2..+2.
constexpr int kAutoCellShifts = 2;
// Index (1..125) of a cell shift with components -2..2; 0 otherwise.
int translation_index(int ta, int tb, int tc);
// The cell shift of index k (1..125) of the table `abcfract`.
std::array<int, 3> abcfract(int k);

// Digits 1-3 (5 = no shift; 0 and a blank read as 5) and the operator
// number 4-5 of a code; false on a bad field.
bool read_code(const std::string& code, std::array<int, 3>& itr, int& isym);
void symortep(VZernaState& st, std::array<int, 3>& itr, int& isym, std::string& abci);
void decodesymortep(VZernaState& st, std::array<int, 3>& itr, int& isym, std::string& code, Vec3& transabci,
                    int iprint);
void symatom(VZernaState& st, int nat, const std::string& code, Vec3& xyz);
void sym_xyz(VZernaState& st, const Vec3& xyz_in, const std::string& code, Vec3& xyz_out);

// ---- kept operators ---------------------------------------------------------

// `list_later`: an AUTO or XTAL set is not listed yet; the caller keeps the
// copies it needs of it and lists those (list_kept_operators).
void prepar_sym(VZernaState& st, const std::string& word, bool list_later = false);
// `selected`: the atoms the kept set serves (1 selected); nullptr, the
// potential's selection for a potential and the density's otherwise.
void symtokeep(VZernaState& st, const std::vector<char>* selected = nullptr, bool list_later = false);
// The listing's lines of the kept operators, one per operator.
void list_kept_operators(VZernaState& st);
void sym_to_keep_defined(VZernaState& st, const std::string& codes);
void symmenu(VZernaState& st, std::string& answer);
// Operator card "X ; -Y ; Z+1/2" (at most 25 characters).
std::string printsymop(const Vec3& trans, const Mat3& rot, const std::string& suffix);
// ORTEP code of an operator of the list.
std::string print_ortep(const Vec3& trans, int isym, bool inverted, const std::string& mode);

}  // namespace vzerna
