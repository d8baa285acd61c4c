// The element table (symbols, masses, valence electrons, radii and
// electronegativities up to lawrencium) and the lookups from a chemical
// symbol to the atomic number and to the bond-distance correction.
#pragma once

#include <array>
#include <string_view>

namespace zlib {

// Read-only table indexed by atomic number 0..nchem. Entry 0 is the
// pseudo-element "Q" (a charge or dummy centre) with every value 0.
struct MendelModule {
  static constexpr int nchem = 103;
  // Two characters, second lower case or blank: "C ", "Cl".
  std::array<std::string_view, nchem + 1> mendel;
  std::array<float, nchem + 1> mendelmass;          // g/mol
  std::array<float, nchem + 1> nvalence;            // valence electrons; 0 from Np on
  std::array<float, nchem + 1> coval_radii;         // A; 0 from Bk on
  std::array<float, nchem + 1> vdw_radii;           // A; 0 where none is tabulated
  std::array<float, nchem + 1> allred_rochow_eneg;  // 0 for Rn and Lr
};

extern const MendelModule mendelmodule;

// Atomic number of a symbol (its first two characters, case-sensitive). A
// second character "-", "+", "2".."5" or "_" is read as a blank ("O-",
// "Fe3", "C_"). "Q" and "Lp" (lone pair) give 0, "D" (deuterium) 1, an
// unknown symbol -999.
int zatomic(std::string_view symbol);

// Atomic number of a chemical type (a symbol with a label, charge or
// suffix: "C1", "O2-", "CA"): that of its first two characters, else that of
// its first letter; 0 for "Q" and "Lp", -999 when neither is an element.
// `by_first_letter` tells which was taken.
int type_atomic_number(std::string_view type, bool* by_first_letter = nullptr);

// Hydrogen or deuterium: the type reads "H" or "D" with blanks at most
// after it ("H   ", "D"). Bonds, riding rules, frames and hydrogen bonds
// take both; form factors, lengths, masses and formulae keep them apart.
bool is_hydrogen_isotope(std::string_view type);

// Disorder part 1..4 of an atom named `name`, of chemical type `type`, at
// occupancy `occ`: the letter a..d that ends the name of a partly occupied
// atom; 0 otherwise. An element's own small letter is no part ("Ca1",
// "Cd", "Na1" partly occupied are ordered atoms of a mixed site).
int disorder_part_of_name(std::string_view name, std::string_view type, float occ);

// Lower end of the bond window: the most negative distance minus covalent
// radius sum at which atomic numbers z1 and z2 still bond (A). -0.5 for
// every pair but a d-block metal (Sc-Zn, Y-Cd, La, Hf-Hg) with C, N, O or
// S, where it is -0.75: their single-bond radii are far longer than their
// multiple bonds (V=O 1.60 A lies 0.59 below the sum, Mo-N of a nitride
// 0.61). The lanthanides Ce-Lu keep -0.5. Numbers outside the table, 0
// and -999 among them, take -0.5.
float bond_excess_min(int z1, int z2);

// Bond-distance correction of an element: 0.4 for hydrogen, 1.0 for Z = 0,
// otherwise 0.3 - sqrt(max(Z - 1, 0)) / 7 (0.3 for an unknown symbol).
float distdelta(std::string_view symbol);
// The same in double precision, where Z = 0 follows the formula (0.3).
double distdelta_dp(std::string_view symbol);

}  // namespace zlib
