// The molecule record and its atom, kappa and dummy records: allocation and
// reset, the orthogonalisation matrices, the listings, the EQUIV codes, the
// accessors of the global lines, and the atom lookups by name and number.
#include "properties/model/molecule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/graph.h"
#include "Lib/kappa_sharing.h"
#include "Lib/ortep_code.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/model/cell.h"
#include "properties/core/angles.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

std::string f_(double v, int w, int d) { return fio::fmt_f(v, w, d); }
std::string i_(long long v, int w) { return fio::fmt_i(v, w); }
const std::string kRule44(44, '=');

// The first number of a global line after its first five characters.
template <class T>
bool read_after5(const std::string& line, T& v) {
  return fio::read_list(vt::from(vt::pad(line, 80), 6), v);
}

}  // namespace

// ---- records -------------------------------------------------------------------

void initialize_atomtype(AtomType& a) { a = AtomType(); }
void initialize_kappa_type(KappaType& k) { k = KappaType(); }

// Cofactor expansion along the first row, so the sign is kept: a tensor that mirrors space gives a
// negative value. A diagonal of 2, 3, 4 gives 24.
double det3(const Mat3& a) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Each off-diagonal component fills two mirrored places, so the result is symmetric by
// construction: kel = {1, 1, 1, 0.1, 0, 0} gives the rows (1, 0.1, 0), (0.1, 1, 0) and (0, 0, 1).
Mat3 kappa_tensor(const KappaType& k) {
  const auto& e = k.kel;
  return Mat3{{{e[0], e[3], e[4]}, {e[3], e[1], e[5]}, {e[4], e[5], e[2]}}};
}
void initialize_dummytype(DummyType& d) { d = DummyType(); }

double get_val_pop_atom(const AtomType& a) { return a.pa[0]; }

int disorder_part(const AtomType& a) { return zlib::disorder_part_of_name(a.atom, a.chemat, static_cast<float>(a.occ)); }

// The populations shown depend on npol and the displacement values on jtf, so both must be set
// before the call; any jtf other than 1 is listed as anisotropic with all six components.
void write_atom(const AtomType& a, std::ostream& out) {
  const std::string rule(61, '=');
  out << rule << '\n';
  out << "Atom name = " << vt::pad(a.atom, 5) << " residue = " << vt::pad(a.amino, 3) << " nres = " << i_(a.nres, 4)
      << " chemical species & n = " << vt::pad(a.chemat, 4) << i_(a.nsf, 4) << '\n';
  out << "xyz=" << f_(a.xyz[0], 9, 4) << f_(a.xyz[1], 9, 4) << f_(a.xyz[2], 9, 4) << " local axes: " << a.axsgn
      << a.atax1 << a.atax2 << (a.naz == 0 ? " nax=" : "  nax=") << i_(a.nax, 4) << " nay=" << i_(a.nay, 4);
  if (a.naz != 0) out << " naz=" << i_(a.naz, 4);
  out << '\n';
  out << " occ & amu: " << f_(a.occ, 5, 2) << f_(a.amu, 5, 2) << " n Kappa : " << i_(a.nfk, 4) << '\n';
  if (a.jtf == 1) {
    out << " isotropic atom, Uiso = " << f_(a.beta[0], 9, 4) << '\n';
  } else {
    out << "anisotropic Uij=";
    for (double b : a.beta) out << f_(b, 9, 4);
    out << '\n';
  }
  // Formats the populations from..to, counted from 1 and both ends included, so vals(1, 2) is
  // pa[0] and pa[1], that is Pval and P00.
  auto vals = [&](int from, int to) {
    std::string s;
    for (int k = from; k <= to; ++k) s += f_(a.pa[static_cast<size_t>(k - 1)], 6, 3);
    return s;
  };
  static const char* const kHead[] = {" Monopol ", " Dipol ", " quadripol ", " octupol ",
                                      " hexadecapol ", " 32-pol ", " 64-pol "};
  if (a.npol >= 1 && a.npol <= 7) {
    // The first line ends where the level does: Pval and P00 make 2, three dipoles bring it to 5,
    // five quadrupoles to 10. Higher levels keep these 10 and add lines of 7, 9, 11 and 13 values,
    // which ends at 17, 26, 37 and finally 50, the size of pa.
    const int n1 = a.npol == 1 ? 2 : a.npol == 2 ? 5 : 10;
    out << kHead[a.npol - 1] << vals(1, n1) << '\n';
    if (a.npol >= 4) out << vals(11, 17) << '\n';
    if (a.npol >= 5) out << vals(18, 26) << '\n';
    if (a.npol >= 6) out << vals(27, 37) << '\n';
    if (a.npol >= 7) out << vals(38, 50) << '\n';
  } else {
    // A level outside 1..7 does not tell which populations matter, so all 50 are written.
    out << " multipol Level unknown " << '\n';
    out << vals(1, 10) << '\n' << vals(11, 17) << '\n' << vals(18, 26) << '\n' << vals(27, 37) << '\n'
        << vals(38, 50) << '\n';
  }
  out << rule << '\n';
}

void write_dummy(const DummyType& d, std::ostream& out) {
  out << " dum_nb dum_xyz dum_name " << i_(d.number, 5) << fio::fmt_f(d.xyz[0], 9, 3) << fio::fmt_f(d.xyz[1], 9, 3)
      << fio::fmt_f(d.xyz[2], 9, 3) << "   " << d.name << '\n';
}

// ---- molecule ----------------------------------------------------------------------

void create_molecule(Molecule& m, int na, int nz, int ns, int nad) {
  const size_t a = static_cast<size_t>(std::max(na, 0)), z = static_cast<size_t>(std::max(nz, 0)),
               s = static_cast<size_t>(std::max(ns, 0)), d = static_cast<size_t>(std::max(nad, 0));
  m = Molecule();
  m.atom.resize(a);
  m.atomread.resize(a);
  m.maskatom.resize(a);
  m.dummy.resize(d);
  m.maskdum.resize(d);
  m.kappa.resize(z);
  m.maskelec.resize(a);
  m.symmcards.resize(s);
  m.rot_sym.resize(s);
  m.tran_sym.resize(s);
  // Each atom gets its own row of zeros; 0 ends a row's list of bonded atoms, so a fresh row reads
  // as an atom without bonds.
  m.bond.assign(a, std::vector<int>(zlib::kMaxBondsPerAtom, 0));
  for (auto* v : {&m.nbonds, &m.nbonds_h, &m.nbonds_c, &m.nbonds_n, &m.nbonds_o, &m.idisor}) v->resize(a);
  // Must come after the resizes: initialize_molecule takes natm, nkap, nsym and ndum from the
  // container sizes and would set them to 0 on an empty record.
  initialize_molecule(m);
}

// Resets the contents but keeps the allocation, so a record can be reused at the same size. The
// counts are taken again from the containers; a count that was lowered by hand returns to the full
// allocated size.
void initialize_molecule(Molecule& m) {
  m.natm = static_cast<int>(m.atomread.size());
  m.nkap = static_cast<int>(m.kappa.size());
  m.nsym = static_cast<int>(m.symmcards.size());
  m.ndum = static_cast<int>(m.dummy.size());
  m.kap2level = 1;
  m.cpnd_name.clear();
  m.space_grp_symbol.clear();
  for (auto& l : m.scline) l.clear();
  for (auto& c : m.symmcards) c.clear();
  m.equiv_ortep_sym.clear();
  // Zeros stand for "not yet known" here: the cell and both matrices are unusable until
  // set_cell_parameters has run, and to_orth would map every position to the origin.
  m.space_grp_nb = 0;
  m.lambda = 0.0;
  m.cell_abc = {};
  m.cell_abg = {};
  m.orth2fract = {};
  m.fract2orth = {};
  for (auto& r : m.rot_sym) r = {};
  for (auto& t : m.tran_sym) t = {};
  m.neqsym = 0;
  for (auto& b : m.bond) std::fill(b.begin(), b.end(), 0);
  std::fill(m.nbonds.begin(), m.nbonds.end(), 0);
  m.ibond = 0;
  std::fill(m.idisor.begin(), m.idisor.end(), 0);
  m.centro = false;
  m.cell_mode = ' ';
  std::fill(m.maskatom.begin(), m.maskatom.end(), 0);
  std::fill(m.maskdum.begin(), m.maskdum.end(), 0);
  std::fill(m.maskelec.begin(), m.maskelec.end(), 0);
  for (auto& k : m.kappa) initialize_kappa_type(k);
  for (auto& a : m.atom) initialize_atomtype(a);
  for (auto& a : m.atomread) initialize_atomtype(a);
  for (auto& d : m.dummy) initialize_dummytype(d);
}

void set_symmetry_line(Molecule& m, const std::vector<std::string>& cards, int ncards) {
  // The smallest of the three limits keeps both indexings in range. With nsym 8 and 4 cards, only
  // the first four entries are written and the other four stay as they were.
  const int n = std::min({m.nsym, ncards, static_cast<int>(cards.size())});
  for (int b = 0; b < n; ++b) m.symmcards[static_cast<size_t>(b)] = vt::head(vt::trim(cards[static_cast<size_t>(b)]), 199);
}

void set_symmetry_rot_trans(VZernaState& st, Molecule& m, const std::vector<Mat3>& rot, const std::vector<Vec3>& tran) {
  // Both lists must have exactly nsym entries, since write_molecule indexes them up to nsym
  // without a further check.
  if (static_cast<int>(rot.size()) != m.nsym || static_cast<int>(tran.size()) != m.nsym)
    errorw(st, 0, "pb in symmetry definition in type molecule");
  m.rot_sym = rot;
  m.tran_sym = tran;
}

void set_cell_parameters(VZernaState& st, Molecule& m, const Vec3& abc, const Vec3& abg) {
  m.cell_abc = abc;
  m.cell_abg = abg;
  // The matrices are derived from the cell, so they have to be rebuilt whenever it changes;
  // writing cell_abc or cell_abg directly would leave them describing the old cell.
  set_matrix(st, m);
}

// The columns of fract2orth are the cell vectors a, b and c in Cartesian axes. With a along x and
// b in the xy plane the matrix is upper triangular. The lengths a and b and the sine of gamma must
// not be zero, as they are divided by.
void set_matrix(VZernaState& st, Molecule& m) {
  const double a = m.cell_abc[0], b = m.cell_abc[1], c = m.cell_abc[2];
  const double r = std::acos(-1.0) / 180.0;
  const double al = m.cell_abg[0] * r, be = m.cell_abg[1] * r, ga = m.cell_abg[2] * r;
  const double V = get_cell_volume(st, m.cell_abc, m.cell_abg);
  Mat3& F = m.fract2orth;
  // Clears the three elements below the diagonal, which are not assigned afterwards.
  F = {};
  F[0][0] = a;
  F[0][1] = b * std::cos(ga);
  F[0][2] = c * std::cos(be);
  F[1][1] = b * std::sin(ga);
  // Follows from the scalar product of b and c, which must equal b c cos(alpha): the x parts
  // contribute b c cos(beta) cos(gamma), and the rest is divided by the y part of b.
  F[1][2] = c * (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga);
  // Height of the cell above the ab plane, volume over base area. For a 10 x 12 x 15 A cell with
  // right angles this is 1800 / 120 = 15, the c length.
  F[2][2] = V / (a * b * std::sin(ga));
  inverse_matrice3_3(st, F, m.orth2fract);
}

// The order of the lines is fixed, because the accessors below pick them by index: 0 scale, 1
// anomalous dispersion, 2 thermal agitation, 3 solvent, 4 extinction.
void set_global_coef_mol(Molecule& m, const std::array<std::string, 5>& lines) {
  for (size_t k = 0; k < 5; ++k) m.scline[k] = vt::head(vt::trim(lines[k]), 80);
}

void write_molecule(const Molecule& m, std::ostream& out) {
  out << " compound name : " << vt::trim(m.cpnd_name) << '\n';
  out << '\n' << " space group symbol : " << vt::trim(m.space_grp_symbol) << '\n';
  out << " space group number : " << i_(m.space_grp_nb, 6) << '\n';
  out << " wavelength " << f_(m.lambda, 9, 6) << " Angstrom" << '\n' << '\n';
  for (const auto& l : m.scline) out << vt::trim(l) << '\n';
  out << '\n' << " lattice parameters a, b, c, alpha, beta, gamma : " << '\n';
  for (double v : m.cell_abc) out << f_(v, 9, 3);
  for (double v : m.cell_abg) out << f_(v, 9, 3);
  out << '\n' << " orthog 2 fract " << std::string(13, ' ') << " fract 2 orth matrix " << '\n';
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out << f_(m.orth2fract[i][j], 9, 3);
    out << std::string(10, ' ');
    for (int j = 0; j < 3; ++j) out << f_(m.fract2orth[i][j], 9, 3);
    out << '\n';
  }
  out << '\n' << " nb of sym : " << i_(m.nsym, 5) << vt::pad(m.centro ? " centrosymmetric " : " no centrosymmetric", 20)
      << " lattice mode : " << m.cell_mode << '\n';
  out << " rotation matrix    translation vector " << '\n' << kRule44 << '\n';
  for (int L = 0; L < m.nsym; ++L) {
    out << "symmetry " << i_(L + 1, 5) << "   " << vt::pad(m.symmcards[static_cast<size_t>(L)], 199) << '\n';
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) out << f_(m.rot_sym[static_cast<size_t>(L)][i][j], 6, 3);
      out << std::string(10, ' ') << f_(m.tran_sym[static_cast<size_t>(L)][i], 6, 3) << '\n';
    }
    out << kRule44 << '\n';
  }
  out << '\n' << " nb of kappa : " << i_(m.nkap, 5) << '\n' << "kapnum  kap1  kap2 " << '\n';
  for (const auto& k : m.kappa) {
    // Only the first kap2 value, that of P00, is listed; the other orders do not appear. For an
    // elliptical set the six tensor components follow on the same line.
    out << i_(k.kap_num, 5) << f_(k.kap1, 6, 3) << f_(k.kap2[0], 6, 3);
    if (k.ell) {
      out << "  elliptical:";
      for (double v : k.kel) out << f_(v, 8, 4);
    }
    out << '\n';
  }
  out << kRule44 << '\n';
  out << " nb of dummy atoms : " << i_(m.ndum, 5) << '\n' << " nb,    name,    xyz " << '\n';
  for (const auto& d : m.dummy)
    out << i_(d.number, 5) << "  " << vt::pad(d.name, 5) << "  " << f_(d.xyz[0], 8, 4) << f_(d.xyz[1], 8, 4)
        << f_(d.xyz[2], 8, 4) << '\n';
  out << kRule44 << '\n';
  out << " nb of atoms : " << i_(m.natm, 5) << '\n';
  double pv = 0.0;
  // Lists the atoms as read, not the working copy, so the sum of Pval below also belongs to the
  // atoms as read.
  for (const auto& a : m.atomread) {
    write_atom(a, out);
    pv += a.pa[0];
  }
  out << "sum of all pval " << f_(pv, 9, 3) << '\n' << kRule44 << '\n';
}

// Replaces the codes of an earlier call; an empty line leaves none and neqsym at 0. The count
// comes from the cleaned text, the same text the reader then walks through.
void set_equiv_symm_ortep(VZernaState& st, Molecule& m, const std::string& line) {
  m.equiv_ortep_sym.clear();
  const std::string l = vt::clean(line);
  const int n = zlib::nbwords(l);
  if (n > 0) {
    chk_free(st, {"# equiv symmetries : ", n});
    chk_free(st, {"equiv symm line : " + l});
  }
  // The import and Zerna write as many codes as a cubic site needs (up to
  // 24); the line's width bounds them.
  m.neqsym = n;
  m.equiv_ortep_sym.resize(static_cast<size_t>(n));
  fio::ListReader r(l);
  for (int k = 0; k < n; ++k) {
    std::string w;
    r >> w;
    // Codes are stored in one canonical spelling and at most 10 characters are taken from each
    // word, so later comparisons need not handle variants.
    m.equiv_ortep_sym[static_cast<size_t>(k)] = zlib::canonical_ortep_code(vt::head(w, 10));
  }
  std::string s = "EQUIV: ";
  for (int k = 0; k < n; ++k) s += " " + m.equiv_ortep_sym[static_cast<size_t>(k)];
  chk(st, s);
}

int get_nb_scalefactor(VZernaState& st, const Molecule& m) {
  int n = 0;
  if (!read_after5(m.scline[0], n)) errorw(st, 1, "cannot read the scale factor line :", vt::pad(m.scline[0], 80));
  return n;
}

// Values follow their own count on the line: "SCALE 2 1.01 0.98" with count 2 gives {1.01, 0.98}.
// The leading number is read only to step over it; the argument decides how many values are taken,
// and a negative one gives an empty list.
std::vector<double> get_scalefactors(VZernaState& st, const Molecule& m, int count) {
  fio::ListReader r(vt::from(vt::pad(m.scline[0], 80), 6));
  int n = 0;
  r >> n;
  std::vector<double> v(static_cast<size_t>(std::max(count, 0)));
  for (auto& x : v) r >> x;
  // One test after the loop covers the count and all the values.
  if (!r) errorw(st, 1, "cannot read the scale factors in the line :", vt::pad(m.scline[0], 80));
  return v;
}

double get_anomal_dispersion_fctor(VZernaState& st, const Molecule& m) {
  double v = 0;
  if (!read_after5(m.scline[1], v))
    errorw(st, 1, " cannot read the anomal dispersion factor in line : ", vt::pad(m.scline[1], 80));
  return v;
}

double get_thermal_agitation_coef(VZernaState& st, const Molecule& m) {
  double v = 0;
  if (!read_after5(m.scline[2], v))
    errorw(st, 1, "cannot read the thermal agitation coef in line : ", vt::pad(m.scline[2], 80));
  return v;
}

std::array<double, 2> get_solvant_correction(VZernaState& st, const Molecule& m) {
  double a = 0, b = 0;
  if (!fio::read_list(vt::from(vt::pad(m.scline[3], 80), 6), a, b))
    errorw(st, 1, " cannot read the solvant corrections in line ", vt::pad(m.scline[3], 80));
  return {a, b};
}

double get_extinction_coef(VZernaState& st, const Molecule& m) {
  double v = 0;
  if (!read_after5(m.scline[4], v))
    errorw(st, 1, "cannot read the isotropic extinction coef in line : ", vt::pad(m.scline[4], 80));
  return v;
}

// n is the 1-based atom number and must lie in 1..natm, as it is not checked. A kappa set number
// outside 1..nkap gives 0.
double get_kap1_atom(const Molecule& m, int n) {
  const int k = m.atomread[static_cast<size_t>(n - 1)].nfk;
  return k >= 1 && k <= m.nkap ? m.kappa[static_cast<size_t>(k - 1)].kap1 : 0.0;
}

double get_pval_selected_atoms(const Molecule& m, const std::string& word) {
  const std::string w = vt::pad(word, 4);
  if (w != "STAT" && w != "ELEC") return 0.0;
  // STAT and ELEC have separate selections, so an atom can count in one sum and not in the other.
  // Any other word has already returned 0.
  const auto& mask = w == "STAT" ? m.maskatom : m.maskelec;
  double s = 0.0;
  for (int i = 0; i < m.natm; ++i)
    if (mask[static_cast<size_t>(i)]) s += m.atom[static_cast<size_t>(i)].pa[0];
  return s;
}

Vec3 to_orth(const Molecule& m, const Vec3& x) {
  Vec3 y{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) y[i] += m.fract2orth[i][j] * x[j];
  return y;
}

int valence_species(const Molecule& m, int n) {
  if (n < 1 || n > m.natm) return 0;
  const int k = m.atom[static_cast<size_t>(n - 1)].nfk;
  if (k < 1) return 0;
  // The first atom in file order decides, which may be atom n itself. If atom 3 (species 2) and
  // atom 7 (species 5) share kappa set 4, both get species 2.
  for (const AtomType& a : m.atom)
    if (a.nfk == k) return a.nsf;
  return 0;
}

void warn_shared_kappa_sets(VZernaState& st, const std::vector<AtomType>& atoms) {
  std::vector<zlib::KappaSetUser> users;
  users.reserve(atoms.size());
  for (const AtomType& a : atoms)
    users.push_back({a.nfk, vt::trim(a.chemat), vt::trim(a.atom) + " " + std::to_string(a.nres), !a.core_only});
  for (const std::string& text : zlib::shared_kappa_set_warnings(users)) {
    con(st, text);
    lst(st, text);
  }
}

// ---- lookups -----------------------------------------------------------------------

int findat(const VZernaState& st, const std::string& name_in, int nres) {
  const Molecule& m = st.params.dens_molecul;
  std::string w = vt::trim(name_in);
  int s = 1;
  if (!w.empty() && w[0] == '-') {
    s = -1;
    w = vt::trim(w.substr(1));
  }
  if (w.empty()) return 0;
  // With a residue number only atoms are searched, since dummies have none; with 0 the first match
  // in any residue wins, then the dummies.
  if (nres != 0) {
    for (int i = 0; i < m.natm; ++i) {
      const AtomType& a = m.atom[static_cast<size_t>(i)];
      if (vt::trim(a.atom) == w && a.nres == nres) return s * (i + 1);
    }
    return 0;
  }
  // One index runs over both lists: with 100 atoms, i = 101 is the second dummy and returns 102.
  for (int i = 0; i < m.natm + m.ndum; ++i) {
    const std::string& n = i < m.natm ? m.atom[static_cast<size_t>(i)].atom : m.dummy[static_cast<size_t>(i - m.natm)].name;
    if (vt::trim(n) == w) return s * (i + 1);
  }
  return 0;
}

// Accepts a plain number, residue_name or name_residue, so 12_CA and CA_12 mean the same atom. A
// plain number is returned as typed, without a range check, so the caller has to test it.
int findnatom(VZernaState& st, const std::string& word_in) {
  const Molecule& m = st.params.dens_molecul;
  const std::string word = vt::trim(word_in);
  const size_t us = word.find('_');
  if (us == std::string::npos) {
    int k = 0;
    if (fio::read_list(word, k)) return k;
    chk_free(st, {"cannot find atom : ", word});
    return 0;
  }
  const std::string before = word.substr(0, us), after = word.substr(us + 1);
  int R = 0;
  std::string name;
  if (!before.empty() && fio::read_list(before, R)) {
    // Six characters leave room for a minus sign in front of a five-character name.
    name = vt::head(after, 6);
  } else {
    if (!fio::read_list(after, R)) {
      chk_free(st, {"cannot find atom : ", word});
      return 0;
    }
    name = before;
  }
  // The minus may stand before the residue or the name. -CA_12 and CA_-12 both give a negative
  // number, and two signs cancel.
  int s = R < 0 ? -1 : 1;
  R = std::abs(R);
  if (!name.empty() && name[0] == '-') {
    name = name.substr(1);
    s = -s;
  }
  name = vt::rtrim(vt::head(name, 5));
  // For a name starting with D the residue is ignored: D1 with residue 7 matches the first atom
  // called D1 in any residue, and failing that the dummy D1.
  const bool dname = !name.empty() && name[0] == 'D';
  for (int i = 0; i < m.natm; ++i) {
    const AtomType& a = m.atom[static_cast<size_t>(i)];
    if (vt::rtrim(a.atom) == name && (a.nres == R || dname)) return s * (i + 1);
  }
  if (dname || R == 0) {
    for (int j = 0; j < m.ndum; ++j)
      if (vt::rtrim(m.dummy[static_cast<size_t>(j)].name) == name) return m.natm + j + 1;
  }
  chk_free(st, {"cannot find atom : ", word});
  return 0;
}

// Counts changes of residue number along the list, so atoms of a residue must be adjacent: 1 1 2 2
// 3 gives 3, while 1 2 1 also gives 3. Leading atoms with residue 0 match the start value and are
// not counted.
int get_nres(const std::vector<AtomType>& atoms, int natm) {
  int n = 0, prev = 0;
  for (int i = 0; i < natm && i < static_cast<int>(atoms.size()); ++i) {
    if (atoms[static_cast<size_t>(i)].nres != prev) {
      ++n;
      prev = atoms[static_cast<size_t>(i)].nres;
    }
  }
  return n;
}

// A number that is neither an atom nor a dummy gives 14 blanks, so listing columns stay aligned.
std::string fullatom(const VZernaState& st, int n) {
  const Molecule& m = st.params.dens_molecul;
  std::string s;
  if (n >= 1 && n <= m.natm) {
    const AtomType& a = m.atom[static_cast<size_t>(n - 1)];
    s = vt::trim(a.atom) + " " + vt::trim(a.amino) + " " + vt::trim(fio::fmt_i(a.nres, 5));
  } else if (n > m.natm && n <= m.natm + m.ndum) {
    s = vt::trim(m.dummy[static_cast<size_t>(n - m.natm - 1)].name);
  }
  return vt::pad(s, 14);
}

// Takes either form of the value: 4 and 0.25 both give 4. Below 0.01, which includes an unset 0,
// the atom counts as being on a general position.
double site_multiplicity(const AtomType& a) {
  // A fraction stands for its inverse.
  const double mu = a.amu < 0.01 ? 1.0 : a.amu;
  return mu < 1.0 ? 1.0 / mu : mu;
}

void site_weight_notice(VZernaState& st, const std::vector<int>& atoms, const std::vector<std::string>& intro,
                        const std::vector<std::vector<std::string>>* places) {
  const Molecule& mol = st.params.dens_molecul;
  // Per atom its line and the lines of its places.
  std::vector<std::pair<std::string, const std::vector<std::string>*>> lines;
  for (size_t k = 0; k < atoms.size(); ++k) {
    const int n = atoms[k];
    if (n < 1 || n > mol.natm || static_cast<size_t>(n) > mol.atom.size()) continue;
    const AtomType& at = mol.atom[static_cast<size_t>(n - 1)];
    const double mult = site_multiplicity(at);
    // The margin keeps rounding of an inverted fraction from listing a general position; the
    // negated comparison also skips a value that is not a number.
    if (!(mult > 1.0 + 1e-6)) continue;
    // An atom of occupancy 1 on a site of multiplicity 2 is shown with weight 0.5. The places are
    // matched by position in `atoms`, not by atom number, and only pointed to, so the caller's
    // lists must last through the call.
    lines.push_back({"   " + fullatom(st, n) + " weight" + fio::fmt("(F8.4)", {at.occ / mult}) + " = occupancy" +
                         fio::fmt("(F7.4)", {at.occ}) + " / multiplicity" + fio::fmt("(F7.3)", {mult}),
                     places && k < places->size() ? &(*places)[k] : nullptr});
  }
  if (lines.empty()) return;
  // A network's hundreds of places go to the listing; the console shows a few.
  constexpr size_t kShown = 8;
  // Pass 0 writes to the console, pass 1 to the listing. With 20 places the console shows 8 and a
  // line for the other 12, while the listing gets all 20.
  for (int pass = 0; pass < 2; ++pass) {
    auto out = [&](const std::string& l) { pass == 0 ? con(st, l) : lst(st, l); };
    out("");
    for (const std::string& l : intro) out(l);
    for (const auto& l : lines) {
      out(l.first);
      if (!l.second) continue;
      const size_t n = l.second->size();
      for (size_t q = 0; q < n && (pass == 1 || q < kShown); ++q) out((*l.second)[q]);
      if (pass == 0 && n > kShown) out("      ... and " + std::to_string(n - kShown) + " more places (listing file)");
    }
  }
}

}  // namespace vzerna
