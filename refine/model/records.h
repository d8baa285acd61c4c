// Records of the refinement model: the atom table, the global parameters,
// kappa sets, anharmonic terms, cell, symmetry, run status and file names.
// They are the master copy of every model value; the parameter vector PARM
// is derived from them.
//
// Conventions used throughout:
// - Index base: every array is stored 0-based. What the file format and the
//   messages call item k (atom k, kappa set k, card k, component k) is
//   element [k-1]. Atom numbers held INSIDE records (AXAT, QLINK, VLINK,
//   MLINK, NATNO, KAPSET, CHEMNO, IANHC, IA/JA, NCHEM_AT ...) keep their
//   1-based values as the file writes them (0 = none, negative = marked).
// - Two-index arrays are stored with the last file index outermost:
//   KAPA1(c,k) is KAPA1[k-1][c-1]; JA3(j,k,s) is JA3[s-1][k-1][j-1].
// - Texts are std::string without trailing blanks (leading blanks are
//   significant, e.g. AXTYPE " ZX"); the widths in the comments are the
//   file widths that readers cut to and writers pad to.
// - Model numbers are 32-bit (int32_t / float).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

using Mat3f = std::array<std::array<float, 3>, 3>;  // [row][column]

// One atom of the model (also used for the dummy atoms at the table's end).
struct AtomRec {
  std::string NAME;      // 5: atom name (may end with an alternate-location letter)
  std::string RESNAM;    // 3: residue name
  int32_t NRES = 0;      // residue number (<= 9999)
  std::string AXTYPE;    // 3: local-axes type, right-adjusted (" ZX", "3ZX", "bXY")
  std::string SITESYM = "1";  // 8: local site-symmetry symbol
  int32_t NUMAT = 0;     // own position in the table (1-based)
  std::array<int32_t, 3> AXAT{};           // axis-atom numbers (1-based, signed, 0 unset)
  std::array<std::string, 3> AXSYM;        // 8: symmetry code of each axis atom
  int32_t CHEMNO = 0;    // chemical-type number (1-based) in CHEMTYP, 0 until listed
  int32_t KAPSET = 0;    // kappa set (1-based)
  int32_t MLEVEL = 1;    // 0 COR, 1 MON, 2 DIP, 3 QUA, 4 OCT, 5 HEX, 6 32P
  int32_t ISLOT = 0;     // reserved slot, not used by the model code
  std::array<float, 3> XYZ{};  // fractional coordinates
  float OCC = 0.0f;      // occupancy
  float MULT = 0.0f;     // site multiplicity (divisor form after reading)
  int32_t QLINK = 0;     // occupancy link (atom number, negative: 1 - Q)
  std::string CHEM;      // 4: chemical type ("C", "Cl", "O2-")
  std::string CHIRAL;    // 1: "+", "-" or blank
  std::array<float, 6> UIJ{};  // 11 22 33 12 13 23; internal form after reading:
                               // UTYPE 1: B = 8pi^2 U; UTYPE 2: beta coefficients
  int32_t UTYPE = 0;     // 1 isotropic, 2 anisotropic
  float PVAL = 0.0f;     // valence population (times OCC/MULT internally)
  std::array<float, 36> PLM{};  // multipole populations P00, P1(3) .. P5(11)
  int32_t VLINK = 0;     // valence-population link (atom number)
  int32_t MLINK = 0;     // multipole-population link (atom number)
  std::array<std::string, 3> AXSPEC;  // 24: axis atoms as written on the axes line
};

// The model.
struct Params {
  int32_t NATOM = 0;
  int32_t NDUM = 0;
  std::vector<AtomRec> ATOME;  // NATOM atoms, then NDUM dummies

  // Dummy atoms.
  std::vector<std::array<float, 3>> DUMXYZ;  // [j-1] = coordinates of dummy j
  std::vector<std::string> DUMATO;           // 5: names ("D1" when none given)
  std::vector<std::string> DUMTXT;           // 15: label after "#"

  // Global parameters: SCALEF(1..NSCALE), OVERU, KSOL, BSOL, EXTINC.
  std::string SCALEMODE = "POLF";  // 4: "POLF", "POLI", "EXP"
  int32_t UOVERMODE = 2;           // 1 isotropic, 2 anisotropic
  int32_t NSCALE = 0;              // scale factors read + 1 (FMULT in the last slot)
  int32_t NGLOB = 0;               // NSCALE + 15
  std::array<float, 20> SCALEF{};  // SCALEF[NSCALE-1] is FMULT
  // Overall displacement. Isotropic (UOVERMODE 1): OVERU[0] is B in A^2
  // (BOVER ISO 2.0 -> 2.0; UOVER ISO u -> 8pi^2 u). Anisotropic: 8pi^2 times
  // the dimensionless beta coefficients. One unit, both on reading and on
  // applying and writing.
  std::array<float, 6> OVERU{};
  float KSOL = 0.0f;
  float BSOL = 0.0f;
  std::array<float, 7> EXTINC{};   // EXTINC[0] alone for the isotropic model
  int32_t EXTTYPE = 0;             // 1 TYP1, 2 TYP2, 3 T1+2, 0 general
  int32_t EXTDIST = 1;             // 1 Gaussian, 2 Lorentzian
  int32_t EXTFORM = 1;             // 1 Nelmes-Thornley, 0 Coppens-Hamilton
  std::string EXTMODEL;            // 12: "ISOTropic", "ANISotropic", "GENEral"

  // Per-atom constraint words, NATOM entries.
  std::vector<std::string> CONPVA;  // 14: default "V0"
  std::vector<std::string> CONMUL;  // 14: default "M0"
  std::vector<std::string> CONOCC;  // 14: default "Q0"

  // Kappa sets (NKAPPA sets, set k at [k-1]).
  int32_t NKAPPA = 0;
  int32_t NKP2 = 1;                  // kappa' per set: 1, or 7 in LEVEL mode
  int32_t NKAPPAR = 0;               // (6 + NKP2) * NKAPPA
  std::string KAPPA_MODE = "K1K2";   // 5: "K1K2", "LEVEL" (or what the file gave)
  std::vector<std::array<float, 6>> KAPA1;  // [k-1][c-1]; elliptical: 11 22 33 12 13 23
  std::vector<std::array<float, 7>> KAPA2;  // [k-1][j-1], j < NKP2 meaningful
  std::vector<char> KAPEL;                  // 'E' elliptical, ' ' otherwise
  std::vector<int32_t> IFZ;                 // scattering type of the set
  std::vector<int32_t> KATOMS;              // atoms using the set
};

// Per-atom bookkeeping and parameter counts.
struct ParamRef {
  std::vector<int32_t> MPOL;    // NATOM: MLEVEL^2 + 1, 0 for MLEVEL 0
  std::vector<float> OCCOLD;    // NATOM
  // NATOM: the 37 populations per unit occupancy (file values / MULT) of an
  // atom whose occupancy is too small for the held products to carry them;
  // set when the occupancy falls that low, read when it comes back.
  std::vector<std::array<float, 37>> POPUNIT;
  std::vector<float> PVALCON;   // NATOM, 1.0 at allocation
  int32_t NPARAT = 47;
  int32_t NPOPAT = 37;
  int32_t NPARNA = 0;
  int32_t NPARAB = 0;
  int32_t NPAR = 0;
  int32_t PARVERSION = 3;       // 3 current, 2 old format

  // Kappa matrices, one per set ([k-1]).
  std::vector<Mat3f> KPEL;      // elliptical kappa matrix K
  std::vector<Mat3f> RKPEL;     // inverse of KPEL
  std::vector<Mat3f> KRK;       // RKPEL . G* . RKPEL
  std::vector<std::array<float, 8>> KAP2INV;  // [k-1]: -1/kappa^2, -1/kappa'(j)^2

  // Two values per chemical type (filled by the atomic-table reader):
  // PARZ[t-1][0..1]; their sum is the type's valence-electron number.
  std::vector<std::array<float, 2>> PARZ;
};

// Anharmonic (Gram-Charlier) terms.
struct ParamAnh {
  int32_t MAXO = 3;             // highest order 3..6
  int32_t NANH = 0;             // anharmonic atoms
  int32_t MAXANH = 10;          // coefficients per atom: 10, 25, 46, 74
  int32_t ANHSWITCH = 0;        // 1 once an ANHAR section with atoms was read
  std::vector<int32_t> NATNO;   // [ia-1] = atom number (1-based)
  std::vector<std::vector<float>> ANCOEF;  // [ia-1][c-1], MAXANH each, internal scaling
  std::vector<int32_t> ANHARM;  // NATOM: 1 anharmonic atom, 0 otherwise
};

// Site-symmetry ties between Gram-Charlier coefficients (GRAMC section).
// Per definition s: IAn[s-1][k-1] is the receiving coefficient of row k of
// order n (0 ends the block); JAn[s-1][k-1][j-1] / AAn[...] the pairs
// (contributing coefficient, integer divisor), JA 0 ends the row.
struct PointsymAnh {
  int32_t NSYMANH = 0;
  std::vector<int32_t> IANHC;   // anharmonic atom (position 1..NANH in ANHAR)
  std::vector<std::array<int32_t, 4>> IA3;
  std::vector<std::array<int32_t, 6>> IA4;
  std::vector<std::array<int32_t, 8>> IA5;
  std::vector<std::array<int32_t, 10>> IA6;
  std::vector<std::array<std::array<int32_t, 4>, 4>> JA3, AA3;
  std::vector<std::array<std::array<int32_t, 6>, 6>> JA4, AA4;
  std::vector<std::array<std::array<int32_t, 8>, 8>> JA5, AA5;
  std::vector<std::array<std::array<int32_t, 10>, 10>> JA6, AA6;
};

// Alternate locations (NATOM + NDUM entries).
struct Disorder {
  std::vector<char> DISOR;          // disorder letter, ' '
  std::vector<int32_t> IDISOR;
  std::vector<std::string> ATONOD;  // 5: name without its disorder letter
};

// Section flags of the parameter file (0 until the section is read).
struct CheckPars {
  int32_t FLAG_ATOMS = 0;   // counts ATOMS lines
  int32_t FLAG_SCALE = 0;
  int32_t FLAG_DUMMY = 0;
  int32_t FLAG_BOVER = 0;   // BOVER or UOVER
  int32_t FLAG_FMULT = 0;
  int32_t FLAG_EXTIN = 0;
  int32_t FLAG_KAPPA = 0;
  int32_t SBULK = 0;        // bulk-solvent (envelope) model
  int32_t SOLVT = 0;        // exponential solvent model
};

// Unit cell.
struct CellModule {
  std::array<float, 6> CELLPAR{};    // a b c alpha beta gamma as read
  std::array<float, 6> CELLSIG{};    // ZERR uncertainties
  std::array<float, 3> ABC{};        // direct a, b, c
  std::array<float, 3> COSABG{};     // cos alpha, beta, gamma
  Mat3f GDIRECT{};                   // direct metric
  Mat3f GRECIP{};                    // reciprocal metric
  std::array<float, 3> RCPABC{};     // a*, b*, c*
  std::array<float, 3> RCPCOSABG{};  // cos alpha*, beta*, gamma*
  std::array<float, 6> PRCP{};       // (sin theta/lambda)^2 coefficients
  std::array<float, 6> UIJFAC{};     // 2pi^2 a*^2 ... 4pi^2 b*c*
  float WAVELENGTH = 0.0f;
  float VOLUME = 0.0f;
  // Data-collection temperature in K (0: not known), from the parameter
  // file's "! TEMPERATURE" comment, which an import from a CIF writes.
  float TEMPERATURE = 0.0f;
  // ROTA left the atoms in orthogonal coordinates with the unit cube as
  // cell; the data still belong to the cell read.
  bool orthogonal_atoms = false;
};

// Symmetry.
struct SymmModule {
  static constexpr int kMaxCards = 192;
  std::string SYMHEAD;          // 80: header line
  int32_t CENTRO = 0;           // 1 when the header declares CENTRO
  std::string LATTICE;          // 1: P A B C I R F (empty until read)
  int32_t LATCODE = 0;          // 1..7
  int32_t NSYM = 0;
  int32_t NLAT = 0;
  int32_t NCENT = 1;
  float LATMULT = 0.0f;
  std::array<std::array<float, 3>, 4> LATT{};  // [l-1] = translation vector l
  std::vector<std::string> SYMLIN;             // 70: cards, normalised
  // ROT_SYM[n-1][j][k]: coefficient of coordinate j in component k of card n
  // (the transpose of the operator matrix R).
  std::array<Mat3f, kMaxCards> ROT_SYM{};
  std::array<std::array<float, 3>, kMaxCards> TRAN_SYM{};
  std::string SGSYMBOL;          // 15: from the "SPACE GROUP" comment
  int32_t SGNUMBER = 0;
  int32_t ISCENTRO = 0;          // centrosymmetric (declared or by a card), for the reflection code
  int32_t NEQSYM = 0;            // EQUIV codes
  std::vector<std::string> EQUIV_ORTEP_SYM;
  int32_t sym_2a = 0, sym_2b = 0, sym_2c = 0, sym_hk = 0, sym_cubic = 0, sym_hexa = 0;  // reflection classes
};

// Run state shared with the command interpreter.
struct CurrentStatus {
  int32_t NCELLREAD = 0;   // CELL lines read
  int32_t NSYMMREAD = 0;   // SYMM sections read
  int32_t IPARREAD = 0;    // 1 after a parameter file was read
  int32_t NFORMULA = 0;    // formula-report counter
  int32_t IWRITTEN = 0;    // a parameter file was written (orderly stop names it)
  int32_t NSOLVFILE = 0;   // FILE SOLV count
  int32_t IREFLOADED = 0;  // reflections loaded
  int32_t NTABREAD = 0;    // atomic tables read
  int32_t NCONSTR = 0;     // constraint count
  int32_t IREFDECL = 0;    // refinement declared
};

// File names (299 characters each in the file-name fields).
struct FileNames {
  std::string DIR;              // working directory ("" or ending with '/')
  std::string PARFILE;          // parameter file named by FILE PARA (read)
  std::string PARFILE_BARE;     // same, folder removed
  std::string PARNEXT;          // next version (where printpar writes)
  std::string PARNEXT_BARE;
  std::string CONSLOG;          // DIR + "CONSTRAIN.log"
  std::string CONSLOG_BARE = "CONSTRAIN.log";
  std::string RESTLOG;          // DIR + "RESTRAIN.log"
  std::string RESTLOG_BARE = "RESTRAIN.log";
  std::string CONSFILE = "CONSTRAIN.txt";
  std::string RESTFILE = "RESTRAIN.txt";
  std::string TORVA2 = "TORVA2.txt";
  std::string REFTEMPLATE = "ref_template.txt";
  std::string REFCURRENT = "ref_current.txt";
  std::string CHECKFILE = "zerna.check";
  std::string OUTFILE = "zerna.out";
  std::string LOGFILE = "zerna.log";
  std::string INPFILE = "zerna.inp";
};

// Parameter vector and refinement flags (positions p at [p-1]).
struct Refinement {
  std::vector<float> PARM;
  std::vector<int32_t> KIREF01;  // 1 refined, 0 fixed
  std::vector<int32_t> KIREF;    // running number of a refined position, 0 fixed
  int32_t NVAR = 0;              // number of refined variables
  // Of these, the ones the constraints of the last cycle fold into others
  // or pin: they are not solved for, so the goodness of fit and the
  // parameter count of the reports leave them out.
  int32_t nvar_folded = 0;
  // A REFI ran on this model: without one the counts and statistics of a
  // refinement are not the model's.
  bool refined = false;
};

// Variables the last cycle solved for.
inline int32_t independent_nvar(const Refinement& r) { return r.NVAR - r.nvar_folded; }

// Chemical types of the model (the scattering tables are sized by them).
struct ChemTypes {
  static constexpr int kMaxChem = 50;
  std::array<std::string, kMaxChem> CHEMTYP;      // 4
  int32_t NCHEMTYP = 0;
  std::array<std::string, kMaxChem> CHEMTYP_OLD;
  int32_t NCHEMTYP_OLD = 0;
  std::array<float, kMaxChem> CHEMCELL{};         // atoms of the type per cell
};

// Atoms grouped by chemical type.
struct AtoChemModule {
  std::vector<int32_t> NATOCHEM;               // [t-1]
  std::vector<int32_t> NCHEM_AT;               // [i-1] = type (1-based, 0 none)
  std::vector<std::vector<int32_t>> IATOCHEM;  // [t-1] = atom numbers of the type, ascending
};

// The coefficients of a weighting scheme.
struct WsigCoefficients {
  std::string scheme = "FIXD";  // 4
  float a = 1.0f, b = 0.0f, c = 0.0f;
  float bdw = 0.0f;  // B of EBS2
  float shel_a = 0.0f, shel_b = 0.0f;
};

// Weighting-scheme settings read from WSIG lines (the weighting part of the
// run options; kept in its own record so that the run-option record of the
// command interpreter stays separate).
struct WsigOptions {
  std::string wsig_scheme = "FIXD";  // 4
  float wsig_a = 1.0f;
  float wsig_b = 0.0f;
  float wsig_c = 0.0f;
  float wsig_bdw = 0.0f;   // B of EBS2
  float shel_a = 0.0f;
  float shel_b = 0.0f;
  int32_t weights_set = 0;
  int32_t verb_wsig = 0;
  int32_t wsig_decl = 0;   // WSIG lines read
  int32_t fpower = 1;      // 1 refinement on F, 2 on F^2
  // The scheme every sigma_w was last computed with: the automatic
  // schemes refit the coefficients above after that.
  WsigCoefficients applied;
};

inline WsigCoefficients coefficients_of(const WsigOptions& o) {
  return WsigCoefficients{o.wsig_scheme, o.wsig_a, o.wsig_b, o.wsig_c, o.wsig_bdw, o.shel_a, o.shel_b};
}

// A population line of fewer values than its atom's level needs.
struct ShortPopulation {
  int line = 0;  // 1-based
  std::string atom;
  int held = 0, needed = 0;
};

// The parameter file being read (unit 21 of the file layout): its lines are
// held in memory while the model is read; "rewinding" sets the cursor back.
struct ParInput {
  std::vector<std::string> lines;  // raw lines, newline and '\r' removed
  size_t pos = 0;                  // index of the next line to read
  bool open = false;
  std::vector<ShortPopulation> short_lines;  // of the file read last, for the import's own report
};

}  // namespace zerna
