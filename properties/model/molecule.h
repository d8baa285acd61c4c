// The properties program's structure model: the atom, kappa-set, dummy-atom
// and capping-hydrogen records, the molecule record that holds them with the
// cell, symmetry and selection masks, and the operations on both (reset,
// listing, lookups of atoms by name, residue or number, printable labels).
//
// Conventions: vectors are 0-based (atom n is atom[n-1]); numbers held in
// records keep the 1-based common numbering of the file (atoms 1..natm, then
// dummy k as natm + k; a negative axis-atom number marks the reversed
// direction, 0 an unresolved one). Texts are held without trailing blanks and
// cut to the widths given in the comments.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace vzerna {

struct VZernaState;

using Mat3 = std::array<std::array<double, 3>, 3>;  // [row][column]
using Vec3 = std::array<double, 3>;

// One atom of the model (`atomtype`).
struct AtomType {
  std::string atom;     // 5: atom name
  std::string amino;    // 3: residue name
  int nres = 0;         // residue number
  char axsgn = ' ';     // first character of the 3-character axes type ("3", "b" or blank)
  char atax1 = ' ';     // letter of the first local axis
  char atax2 = ' ';     // letter of the second local axis
  int nax = 0;          // first axis atom (common numbering, signed)
  int nato = 0;         // own number (position in the file)
  int nay = 0;          // second axis atom
  int naz = 0;          // third axis atom of the 3ZX, 3ZB, 3BZ types; 0 otherwise
  std::string isymx, isymy, isymz;  // 8: ORTEP codes applied to the axis atoms
  int nsf = 0;          // chemical species of the atom's own type (core density)
  int nfk = 0;          // kappa set
  int npol = 0;         // multipole level 1 (monopole) .. 7 (64-pole); 0 unknown word
  // Level COR: read like a monopole atom, but the refinement program builds
  // such an atom from its core alone (no valence, no P00), and so must the
  // density code.
  bool core_only = false;
  Vec3 xyz{};           // fractional coordinates
  double occ = 0.0;     // occupancy
  double amu = 0.0;     // site multiplicity (the integer of the ATOM line)
  int jconst = 0;
  std::array<double, 6> beta{};  // U (jtf 1) or U11 U22 U33 U12 U13 U23 (jtf 2), A^2
  int jtf = 0;          // 1 isotropic, 2 anisotropic
  std::array<double, 50> pa{};   // Pval, P00, 3 dipoles, 5 quadrupoles ... 13 64-poles
  int vconst = 0, mconst = 0;
  std::string chemat;   // 4: chemical type (first letter upper, second lower case)
};

// One kappa set of the model (`kappa_type`).
struct KappaType {
  double kap1 = 0.0;             // kappa of the spherical valence
  std::array<double, 7> kap2{};  // kappa' of the orders 0 (P00) .. 6
  int kap_num = 0;
  // An elliptical set ("E" line): the valence density of its atoms is the
  // spherical one at K x (x fractional, from the atom) times |det K|, K the
  // symmetric tensor of the components 11 22 33 12 13 23. kap1 then holds
  // |det K|^(1/3), the kappa of the same volume.
  bool ell = false;
  std::array<double, 6> kel{};
};

// The tensor K of an elliptical set, rows (11 12 13) (12 22 23) (13 23 33).
Mat3 kappa_tensor(const KappaType& k);
double det3(const Mat3& a);

// A kappa set collected when a selection is saved (`kaptype`).
struct KapType {
  int natom = 0;                 // first saved atom using the set
  double kap1 = 0.0;
  std::array<double, 7> kap2{};
  int num = 0;                   // number in the new file
  int oldnfk = 0;                // number in the model
  std::string txt;               // 50: comment
  bool ell = false;              // elliptical, with its tensor components
  std::array<double, 6> kel{};
};

// One dummy atom (`dummytype`).
struct DummyType {
  Vec3 xyz{};          // fractional coordinates
  std::string name;    // 5
  int number = 0;      // place in the dummy list
  int position = 0;    // common number natm + number
  std::string txt;     // 50: comment
};

// A capping hydrogen made when a selection is saved (`hydrogentype`).
struct HydrogenType {
  std::string name;    // 5
  std::string amino;   // 3
  Vec3 xyz{};
  int number = 0;
  int nres = 0;
  std::string atomx, atomy;  // references to its own two axis atoms
};

// One atom of a cube file's atom list (`cubatom`), for the grid code.
struct CubAtom {
  int nelec = 0;
  Vec3 xyz{};
  bool doubled = false;
  std::string atomname;  // 8
  AtomType densmol;
};

// The structure model (`molecule`).
struct Molecule {
  std::string cpnd_name;          // 128, not filled
  std::string space_grp_symbol;   // 128, not filled
  int space_grp_nb = 0;
  double lambda = 0.0;            // wavelength, A
  std::array<std::string, 5> scline;  // 80: SCALE, FMULT, UOVER, SOLVT/SBULK, EXTIN lines
  Vec3 cell_abc{};                // a, b, c (A)
  Vec3 cell_abg{};                // alpha, beta, gamma (degrees)
  Mat3 orth2fract{};              // Cartesian (A) to fractional
  Mat3 fract2orth{};              // fractional to Cartesian: x along a, b in the xy plane
  std::vector<Mat3> rot_sym;      // numbered operator list: rotation (fractional)
  std::vector<Vec3> tran_sym;     //   and translation
  std::vector<std::string> symmcards;  // 199: cards (entries 1..number of cards filled)
  bool centro = false;
  bool cell_triclinic = false;
  char cell_mode = ' ';           // P A B C I F R, blank when not given
  int neqsym = 0;
  std::vector<std::string> equiv_ortep_sym;  // EQUIV codes, 10 characters each
  std::vector<KappaType> kappa;
  std::vector<AtomType> atomread;  // atoms as read
  std::vector<AtomType> atom;      // working copy used by the calculations
  std::vector<DummyType> dummy;
  std::vector<char> maskatom, maskdum, maskelec;  // selection flags (0/1)
  // Bonded atoms of each atom (1-based), 0 after the last; every row as
  // wide as the most bonds of an atom and at least 8.
  std::vector<std::vector<int>> bond;
  std::vector<int> nbonds, nbonds_h, nbonds_o, nbonds_n, nbonds_c;
  int ibond = 0;
  std::vector<int> idisor;
  int natm = 0, nkap = 0, nsym = 0, ndum = 0;
  int kap2level = 1;               // 1, or 5 after a KAPPA line carrying LEVEL
};

// ---- record operations --------------------------------------------------------

void initialize_atomtype(AtomType& a);
void initialize_kappa_type(KappaType& k);
void initialize_dummytype(DummyType& d);

// Listing of one atom (a block between rules of "=") and of one dummy.
void write_atom(const AtomType& a, std::ostream& out);
void write_dummy(const DummyType& d, std::ostream& out);
double get_val_pop_atom(const AtomType& a);
// The disorder part of an atom as the parameter files name it: 1 to 4 for
// a last letter a to d of a partly occupied atom (C2a, C2b), 0 for an
// ordered one. Atoms of two different parts are alternatives: they never
// coexist.
int disorder_part(const AtomType& a);
inline bool parts_coexist(int p, int q) { return p == 0 || q == 0 || p == q; }

// ---- the molecule record ------------------------------------------------------

void create_molecule(Molecule& m, int na, int nz, int ns, int nad);
void initialize_molecule(Molecule& m);
void set_symmetry_line(Molecule& m, const std::vector<std::string>& cards, int ncards);
void set_symmetry_rot_trans(VZernaState& st, Molecule& m, const std::vector<Mat3>& rot,
                            const std::vector<Vec3>& tran);
// Stores the cell and builds fract2orth / orth2fract (set_matrix).
void set_cell_parameters(VZernaState& st, Molecule& m, const Vec3& abc, const Vec3& abg);
void set_matrix(VZernaState& st, Molecule& m);
void set_global_coef_mol(Molecule& m, const std::array<std::string, 5>& lines);
void write_molecule(const Molecule& m, std::ostream& out);
void set_equiv_symm_ortep(VZernaState& st, Molecule& m, const std::string& line);

int get_nb_scalefactor(VZernaState& st, const Molecule& m);
std::vector<double> get_scalefactors(VZernaState& st, const Molecule& m, int count);
double get_anomal_dispersion_fctor(VZernaState& st, const Molecule& m);
double get_thermal_agitation_coef(VZernaState& st, const Molecule& m);
std::array<double, 2> get_solvant_correction(VZernaState& st, const Molecule& m);
double get_extinction_coef(VZernaState& st, const Molecule& m);
double get_kap1_atom(const Molecule& m, int n);
double get_pval_selected_atoms(const Molecule& m, const std::string& word);

// Cartesian position (A) of a fractional one.
Vec3 to_orth(const Molecule& m, const Vec3& f);

// The chemical species whose valence, P00 and multipole radial functions an
// atom uses: the species of the first atom (in file order) of its kappa set.
// The refinement program builds its structure factors so (the radial
// functions of a kappa set come from the type of the set's first atom, the
// core from the atom's own type), and the properties program follows it;
// the two differ from the atom's own species only when one set serves
// several types. 0 when the atom has no valid kappa set.
int valence_species(const Molecule& m, int n);
// A warning on the console and the listing for each kappa set whose atoms
// with valence terms are of more than one chemical type: they all take the
// radial functions of the set's first atom.
void warn_shared_kappa_sets(VZernaState& st, const std::vector<AtomType>& atoms);

// ---- lookups (always over the program's model) -------------------------------

int findat(const VZernaState& st, const std::string& name, int nres);
int findnatom(VZernaState& st, const std::string& word);
int get_nres(const std::vector<AtomType>& atoms, int natm);
std::string fullatom(const VZernaState& st, int n);  // 14 characters, trailing blanks kept

// An atom on a special position enters a sum over stored atoms with
// occupancy / multiplicity and without its images by the site symmetry.
// Writes `intro`, then each of `atoms` (1-based) whose multiplicity is
// above 1 with that weight, as a NOTICE to the console and the listing;
// nothing when none of them is on a special position.
// Site multiplicity as the density weighs an atom (at least 1).
double site_multiplicity(const AtomType& a);
// `places`: per atom of `atoms` the lines of its places that are short.
void site_weight_notice(VZernaState& st, const std::vector<int>& atoms, const std::vector<std::string>& intro,
                        const std::vector<std::vector<std::string>>* places = nullptr);

}  // namespace vzerna
