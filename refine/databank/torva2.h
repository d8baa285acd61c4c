// Records of the multipole databank: one atom type, the loaded databank with
// the transfer's settings and tested atoms (`torva2`), the wildcard
// definitions of the type under test, and the per-atom descriptions the
// databank writer leaves behind (`WATOTYPE`).
//
// Texts are held blank-padded to their stated widths, because atom and type
// are compared field by field as fixed-width texts. Type numbers t, entry
// numbers k and atom numbers are 1-based; element [t-1] holds type t.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

// One multipolar atom type of the databank, also the description of a
// model atom under test, so that the two are compared field by field.
struct AtypeRecord {
  std::string atype_name = std::string(10, ' ');  // 10: type name (atom label for a tested atom)
  int32_t atype_index = 0;                        // own number in dbank; atom number for a tested atom
  std::string chemat = "  ";                      // 2: chemical type ("Q ", "Lp" are virtual atoms)
  std::string axes = "   ";                       // 3: local-axes type
  std::string ax = "  ", ay = "  ", az = "  ";    // 2: chemical types of the axis atoms
  std::string firstshell = std::string(8, ' ');   // 8: element symbols of the bonded neighbours
  std::string dfs_string = std::string(60, ' ');  // 60: depth-first environment string or pattern
  int32_t nbond = -1;                             // bonded neighbours, -1 not given
  std::string cycl = "    ";                      // 4: ring information
  std::string chiv = "     ";                     // 5: chirality volume as text
  std::string chir = " ";                         // 1: chirality sign "+", "-"
  std::string symplm = "    ";                    // 4: site-symmetry code of the multipoles
  // Distance and angle tables; empty until their DIST or ANGL line is read
  // (a tested atom: built from the model). Labels 5 and 8 characters.
  std::vector<std::string> dist_names, dist_names_sorted;
  std::vector<float> dist_values, dist_values_sorted, dist_esd;  // A
  std::vector<std::string> angl_names;
  std::vector<float> angl_values, angl_esd;  // degrees
  bool has_dist = false, has_angl = false;   // DIST / ANGL line read
  float kp1 = 1.0f, kp1_esd = 0.0f;          // kappa
  float kp2 = 1.0f, kp2_esd = 0.0f;          // kappa'
  float pval = 0.0f, pval_esd = 0.0f;        // valence population
  std::array<float, 25> plm{};               // P00, dipoles .. hexadecapoles
  std::array<float, 25> plm_esd{};
  std::string level = "MON";                       // 3: highest population line read
  std::string wildcard = std::string(100, ' ');    // 100: wildcard definitions, blanks removed
  std::string info = std::string(200, ' ');        // 200: free text
  bool score = false;                              // true: scored matching
};

// Wildcard definitions of the type under test: per definition its symbol
// and its alternatives (only their first two characters take part).
struct Wildcards {
  std::vector<char> symbols;
  std::vector<std::vector<std::string>> alternatives;
};

// One atom as the databank writer described it (`bank_atom_type`).
struct BankAtomType {
  std::string atype_name = std::string(10, ' ');  // 10: atom label
  std::string chemat = "    ";                     // 4
  std::string axes = "   ";                        // 3
  std::string ax = "    ", ay = "    ";            // 4
  std::string az = "-   ";                         // 4
  std::string symplm = std::string(8, ' ');        // 8
  std::string conval = "-         ";               // 10: label of the Pval link atom
  std::string conplm = "-         ";               // 10: label of the multipole link atom
  std::string conkap = "-         ";               // 10: first atom of the kappa set, when another
  int32_t nbond = 0;
  std::array<std::string, 12> neigh;               // 12 each: neighbour element symbols
  std::array<float, 12> dist{};                    // A
  std::array<float, 66> angl{};                    // degrees
  float chiv = 0.0f;
  std::string chir = " ";
  std::string ring = std::string(16, ' ');         // ring listing of the geometry side
  std::string bfs_string = std::string(60, ' ');   // 60
  std::string dfs_string = std::string(150, ' ');  // 150
  std::string group = std::string(5, ' ');         // chemical-group check of the local axes
  BankAtomType() { neigh.fill(std::string(12, ' ')); }
};

// The databank module: the loaded types, the tested atoms and the settings
// of the transfer command.
struct Torva2 {
  int32_t bank_loaded = 0;            // 1 after a complete reading
  int32_t natypes = 0;                // types counted in the file
  std::vector<AtypeRecord> dbank;     // [t-1]
  std::vector<int32_t> kappaTable;    // [t-1]: first model atom that received type t, 0 none
  std::vector<AtypeRecord> testedAtom;  // [k-1]: atoms under test of one TRDB
  std::vector<int32_t> tested_entry;    // [i]: entry k last built for atom i (a hint, checked)
  // Environment strings of the atom under test by depth 1..3, made once per
  // atom (the working copy of the bonds does not change while it is tested).
  int32_t dfs_atom = 0;
  std::array<std::string, 4> dfs_depth;
  // Tolerance coefficients of the geometric tests; kept for the run.
  float tol_volume = 2.0f, tol_distance = 4.0f, tol_angle = 4.0f;
  // Options of one TRDB line, 0 again when the command ends.
  int32_t silent_mode = 0, warn_only = 0, force_mode = 0, no_geometry = 0;
  Wildcards wildcards;                // definitions of the type under test
  std::vector<BankAtomType> WATOTYPE;  // [i-1]: atoms of the last WRIT BANK
  int ntested() const { return static_cast<int>(testedAtom.size()); }
};

// Element symbol of an atomic number, two characters: "Q " for 0, "H ",
// "He" .. "Lr" for 1..103, "??" outside.
std::string element_symbol(int z);

}  // namespace zerna
