// Van der Waals energies between the two ENER selections: the driver that
// opens the coefficient file and picks the form from its name, the
// per-species Buckingham form, the Lennard-Jones form with per-type EPS
// and R0, and the pair-coefficient forms, with the chemical typing of
// hydrogens and carbons from the bonds of the molecule.
#include <cmath>
#include <fstream>
#include <functional>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/graph.h"
#include "Lib/inifile.h"
#include "Lib/text.h"
#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/model/cell.h"
#include "properties/potential/energy.h"
#include "properties/potential/vdw.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// The two factors are reciprocals, so change them together. The Buckingham and pair-coefficient
// forms sum in kJ/mol and convert with the first; the EPS/R0 form sums in kcal/mol and converts
// with the second.
constexpr double kKcalPerKj = 0.23884350267480778;
constexpr double kKjPerKcal = 4.18684196472168;

// Any non-zero mask entry counts as one selected atom, whatever its value.
int count_mask(const std::vector<char>& m) {
  int n = 0;
  for (char c : m) n += c ? 1 : 0;
  return n;
}

// The two terms and their sum, in kJ/mol and in the other unit (f).
void refuse_nonfinite_vdw(VZernaState& st, double ed, double er, double f) {
  // Both units are passed because both may be printed, and a value finite in one can overflow when
  // multiplied by f. The callers do this before printing their totals.
  refuse_nonfinite(st, {ed, ed * f}, "DISPERSION ENERGY");
  refuse_nonfinite(st, {er, er * f}, "REPULSION ENERGY");
  refuse_nonfinite(st, {ed + er, (ed + er) * f}, "VAN DER WAALS ENERGY");
}

// Per-species Buckingham form (CHEM blocks).
void vdw_energy_buck_species(VZernaState& st, std::istream& in, const std::string& name, Molecule& mol) {
  // Without a command file the run is interactive: the lines sent through out then go to the
  // console, otherwise to the listing. The final energies go to both.
  const bool interactive = !st.filemodule.inpexist;
  auto out = [&](const std::string& l) { interactive ? con(st, l) : lst(st, l); };
  const auto& chem = st.atomtypemodule.chemicallist;
  std::vector<VdwCoefAbc> table;
  // One row is read per chemical species, in the order of chemicallist. That order is the index
  // used by coef below, so no species may be skipped here.
  for (const ChemicalType& c : chem) {
    table.push_back(read_vdwcoef(st, c.name, in, name));
    const VdwCoefAbc& v = table.back();
    chk_free(st, {v.chem, v.disp_a, v.rep_b, v.rep_c});
  }
  auto coef = [&](int atom0) -> const VdwCoefAbc& {
    static const VdwCoefAbc none;
    // nsf numbers species from 1, so species 1 is row 0. A number of 0 or one past the table gives
    // the shared default-constructed record instead of an access out of bounds.
    const int s = mol.atom[static_cast<size_t>(atom0)].nsf - 1;
    return s >= 0 && static_cast<size_t>(s) < table.size() ? table[static_cast<size_t>(s)] : none;
  };
  PairWalk pw;
  double ed = 0.0, er = 0.0, apart = 0.0;
  walk_all_pairs(st, mol, pw, [&](int j, int k, double r, double w) {
    const VdwCoefAbc &a = coef(j), &b = coef(k);
    // The pair coefficients are combined from the two atoms: A and B are multiplied, while the
    // exponents C are added. With A = 8 for both atoms, r = 2 and w = 1, the dispersion is -64/64
    // = -1 kJ/mol.
    const double d = -a.disp_a * b.disp_a / std::pow(r, 6) * w;
    const double p = a.rep_b * b.rep_b * std::exp(-(a.rep_c + b.rep_c) * r) * w;
    ed += d;
    er += p;
    // This is a share of ed + er kept for report_pairs, not a further term: a flagged pair is in
    // the totals as well.
    if (pw.apart_pair) apart += d + p;
  });
  refuse_nonfinite_vdw(st, ed, er, kKcalPerKj);
  out(fio::fmt("(/A,2I6)", {" number of atoms in the 2 selections:", pw.n1, pw.n2}));
  // last_r is worth printing only for a single pair, where the last distance is the only one.
  if (pw.n1 * pw.n2 == 1) out(fio::fmt("(A,F8.4,A)", {" distance between the two atoms : ", pw.last_r, " Angstroem"}));
  report_pairs(pw, apart, "kJ/mol", out);
  lst(st, " The dispersion energy is    : " + fio::fmt_f_apart(ed, 12, 5) + " kJ/mol ");
  lst(st, " The repulsion energy is     : " + fio::fmt_f_apart(er, 12, 5) + " kJ/mol ");
  lst(st, " The van der Waals energy is : " + fio::fmt_f_apart(ed + er, 12, 5) + " kJ/mol ");
  con(st, " The dispersion energy is    : " + fio::fmt_f_apart(ed, 12, 5) + " kJ/mol ");
  con(st, " The repulsion energy is     : " + fio::fmt_f_apart(er, 12, 5) + " kJ/mol ");
  // Only this console line adds the kcal/mol value; the listing gets kJ/mol alone.
  con(st, " the van der Waals energy is : " + fio::fmt_f_apart(ed + er, 12, 5) + " kJ/mol" +
              fio::fmt_f_apart((ed + er) * kKcalPerKj, 12, 5) + " kcal/mol ");
  chk(st, "finished vdw_energy");
}

// The type list of a group: types joined by blanks, cut at 70 characters.
void add_type(std::string& list, const std::string& t, int count, const char* etc) {
  // The count starts at 1 and is that of atoms, not of distinct types, so a type can appear
  // several times. Atoms 1 to 19 add their type, the 20th adds the closing text and later ones add
  // nothing. Nineteen types of four letters would take 95 characters, so the cut at 70 can come
  // first.
  if (count < 20)
    list += " " + vt::trim(t);
  else if (count == 20)
    list += etc;
  if (list.size() > 70) list.resize(70);
}

}  // namespace

// Finds the bonds with the library's cluster search and stores them in the molecule: neighbour
// counts in total and by element, and the neighbour table. The coordinates go in as they stand in
// the model, with the direct tensor of the cell supplying the metric.
void bonds_create(VZernaState& st, Molecule& mol) {
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  zlib::Metric3 g{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) g[i][j] = G[i][j];
  std::vector<std::string> types;
  std::vector<float> x, y, z;
  for (const AtomType& a : mol.atom) {
    types.push_back(vt::pad(a.chemat, 4));
    // The search takes single precision; these are copies, so the model keeps its doubles.
    x.push_back(static_cast<float>(a.xyz[0]));
    y.push_back(static_cast<float>(a.xyz[1]));
    z.push_back(static_cast<float>(a.xyz[2]));
  }
  zlib::BondClusters bc;
  zlib::bonds_cluster(mol.natm, static_cast<float>(mol.cell_abc[0]), static_cast<float>(mol.cell_abc[1]),
                      static_cast<float>(mol.cell_abc[2]), g, types, x, y, z, bc, stream_of(st, Stream::check),
                      zlib::kAllBonds);
  const size_t n = static_cast<size_t>(mol.natm);
  mol.nbonds.assign(bc.nbonds.begin(), bc.nbonds.end());
  mol.nbonds_h.assign(bc.nbonds_h.begin(), bc.nbonds_h.end());
  mol.nbonds_c.assign(bc.nbonds_c.begin(), bc.nbonds_c.end());
  mol.nbonds_n.assign(bc.nbonds_n.begin(), bc.nbonds_n.end());
  mol.nbonds_o.assign(bc.nbonds_o.begin(), bc.nbonds_o.end());
  // Each count vector is brought to one entry per atom, with zeros where the search returned
  // fewer, so that it can be indexed by atom number.
  for (auto* v : {&mol.nbonds, &mol.nbonds_h, &mol.nbonds_c, &mol.nbonds_n, &mol.nbonds_o}) v->resize(n, 0);
  mol.bond.assign(n, std::vector<int>(static_cast<size_t>(bc.width), 0));
  // bonded numbers both atoms and neighbour slots from 1, while mol.bond is indexed from 0. The
  // value is stored as returned, with no shift.
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < bc.width; ++k) mol.bond[i][static_cast<size_t>(k)] = bc.bonded(static_cast<int>(i) + 1, k + 1);
  // The energy forms search for bonds only while this flag is 0. Code that changes the atoms must
  // clear it, or the typing below goes on using the old counts.
  mol.ibond = 1;
}

// Gives the four-character type under which atom j, counted from 0, is looked up in the
// coefficient tables. Only hydrogen and carbon are refined by their bonds; other elements keep
// their own symbol. The padding matters because the callers compare whole strings.
std::string vdw_chem_type(const Molecule& mol, int j) {
  std::string t = vt::trim(mol.atom[static_cast<size_t>(j)].chemat);
  if (zlib::is_hydrogen_isotope(t)) t = "H";  // deuterium takes hydrogen's well and radius
  const size_t J = static_cast<size_t>(j);
  // A missing count reads as 0, so without bond data a hydrogen stays "H" and a carbon becomes
  // "C3".
  auto at = [&](const std::vector<int>& v) { return J < v.size() ? v[J] : 0; };
  if (t == "H") {
    // The order decides when a hydrogen has several neighbours: one nitrogen and one carbon give
    // "Hn". Each test wants exactly one neighbour of that element, so a hydrogen with two
    // nitrogens goes on to the oxygen test.
    if (at(mol.nbonds_n) == 1) return "Hn  ";
    if (at(mol.nbonds_o) == 1) return "Ho  ";
    if (at(mol.nbonds_c) == 1) return "Hc  ";
  } else if (t == "C") {
    // Four neighbours make "C4" and fewer make "C3", even none. A carbon with more than four keeps
    // the plain "C".
    if (at(mol.nbonds) == 4) return "C4  ";
    if (at(mol.nbonds) < 4) return "C3  ";
  }
  return vt::pad(t, 4);
}

// Sums the Lennard-Jones energy in kcal/mol from a well depth and a radius per atom type. The
// three callbacks given to walk_pairs share state: the first sets cj for the first atom, the
// second sets eps and r0 for the pair, and the third uses them. They therefore depend on being
// called in that order.
void vdw_energy_er(VZernaState& st, std::istream& in, const std::string& name, Molecule& mol) {
  const bool interactive = !st.filemodule.inpexist;
  auto out = [&](const std::string& l) { interactive ? con(st, l) : lst(st, l); };
  for (const char* l : {"Evdw = Sum   EPS * [ (ro/r)**12 - 2*(ro/r)**6 ]",
                        "Eps(i,j) = [EPSi*EPSj]**0.5   EPS=vdW energy well depth", "R0(i,j)  = R0i + R0j  ",
                        "reading chem   Eps     R0  coefficients"})
    con_free(st, {l});
  VdwTables t;
  read_vdw_coef_er(st, t, in, name);
  for (size_t i = 0; i < t.chem_vdw.size(); ++i) con(st, fio::fmt("(9X,A,2F8.4)", {t.chem_vdw[i], t.eps_vdw[i], t.r0_vdw[i]}));
  const int n1 = count_mask(mol.maskatom), n2 = count_mask(mol.maskelec);
  con_free(st, {"Edisp = - 2*EPS * (r0/distij)**6  "});
  con_free(st, {"Erepu =     Eps * (r0/distij)**12 "});
  // vdw_chem_type reads the bond counts, so they must exist before the walk starts.
  if (mol.ibond == 0) bonds_create(st, mol);
  // Single pairs are written to the check file only for at most 25 of them: 5 by 5 atoms are
  // listed, 2 by 13 are not.
  const bool per_pair = n1 * n2 < 26;
  if (per_pair) chk(st, fio::fmt("(/A)", {"chem1 chem2    distance     dispersion      repulsion"}));
  // If a type stands twice in the file, its first row is used; -1 means it has none.
  auto find = [&](const std::string& type) {
    for (size_t i = 0; i < t.chem_vdw.size(); ++i)
      if (t.chem_vdw[i] == type) return static_cast<int>(i);
    return -1;
  };
  std::string l1, l2;
  int i1 = 0, p2 = 0, cj = -1;
  PairWalk pw;
  double ed = 0.0, er = 0.0, eps = 0.0, r0 = 0.0, apart = 0.0;
  walk_pairs(
      st, mol, pw,
      [&](int j) {
        ++i1;
        const std::string tj = vdw_chem_type(mol, j);
        cj = find(tj);
        if (cj < 0) {
          // An atom whose type is not in the file is refused with a warning and the run goes on,
          // so the totals can lack its pairs.
          con_free(st, {"Warning: chemical not found in vdw file: ", tj});
          return false;
        }
        add_type(l1, tj, i1, "etc...");
        return true;
      },
      [&](int j, int k) {
        ++p2;
        const std::string tk = vdw_chem_type(mol, k);
        const int ck = find(tk);
        if (ck < 0) {
          con_free(st, {"Warning: chemical not found in vdw file: ", tk});
          return false;
        }
        // Second atoms are listed during the first atom's pass only, otherwise each would be
        // listed again for every first atom. p2 is never reset, but within that pass it counts the
        // second atoms.
        if (i1 == 1) add_type(l2, tk, p2, " etc...");
        (void)j;
        // The well depth is the geometric mean and the distance is the sum of the radii. EPS 0.04
        // and 0.16 give sqrt(0.0064) = 0.08; R0 1.5 and 1.7 give 3.2.
        eps = std::sqrt(t.eps_vdw[static_cast<size_t>(cj)] * t.eps_vdw[static_cast<size_t>(ck)]);
        r0 = t.r0_vdw[static_cast<size_t>(cj)] + t.r0_vdw[static_cast<size_t>(ck)];
        // With a zero eps or r0 both terms would be zero, so skipping the pair changes no sum.
        return eps * r0 != 0.0;
      },
      [&](int j, int k, double r, double w) {
        // x is (r0/r) squared, so x cubed is the 6th power and x to the sixth the 12th. At r = r0
        // with eps = 0.08 and w = 1, the terms are -0.16 and 0.08, and their sum is -eps, the
        // bottom of the well.
        const double x = (r0 / r) * (r0 / r);
        const double d = -2.0 * eps * x * x * x * w, p = eps * x * x * x * x * x * x * w;
        ed += d;
        er += p;
        if (pw.apart_pair) apart += d + p;
        // Each pair is checked here, so that a bad value is reported as that of a pair before the
        // check of the totals.
        refuse_nonfinite(st, {d}, "DISPERSION ENERGY OF A PAIR");
        refuse_nonfinite(st, {p}, "REPULSION ENERGY OF A PAIR");
        if (per_pair)
          chk(st, fio::fmt("(A,2X,A,F9.5,2(1PE15.5))",
                           {vt::pad(mol.atom[static_cast<size_t>(j)].atom, 5), vt::pad(mol.atom[static_cast<size_t>(k)].atom, 5), r, d, p}));
      });
  out(fio::fmt("(/A,2I6)", {" number of atoms in the 2 selections:", n1, n2}));
  con_free(st, {"chemical types in mol#1: ", l1});
  con_free(st, {"chemical types in mol#2: ", l2});
  if (n1 * n2 == 1) out(fio::fmt("(1X,A,F8.4,A)", {"distance between the two atoms: ", pw.last_r, " Angstrom"}));
  report_pairs(pw, apart, "kcal/mol", out);
  const double f = kKjPerKcal;
  refuse_nonfinite_vdw(st, ed, er, f);
  // The texts are built once so that listing and console show the same figures.
  const std::string lines[3] = {
      " The dispersion energy is   :" + fio::fmt_f_apart(ed, 12, 5) + " kcal/mol  " + fio::fmt_f_apart(ed * f, 12, 5) +
          " kJ/mol",
      " The  repulsion energy is   :" + fio::fmt_f_apart(er, 12, 5) + " kcal/mol  " + fio::fmt_f_apart(er * f, 12, 5) +
          " kJ/mol ",
      " The van der Waals energy is:" + fio::fmt_f_apart(ed + er, 12, 5) + " kcal/mol  " +
          fio::fmt_f_apart((ed + er) * f, 12, 5) + " kJ/mol "};
  for (const std::string& l : lines) lst(st, l);
  for (const std::string& l : lines) con(st, l);
  chk(st, fio::fmt("(A,(1PE13.5),A,5X,A )", {" The van der Waals energy is:", (ed + er) * f, " kJ/mol", ""}));
}

// Sums the energy from coefficients given for pairs of types, in kJ/mol. A kind of "BU" selects
// the Buckingham form and any other text the Lennard-Jones form; the choice sets the number of
// coefficients read per row as well as the formulas.
void vdw_energy_abcij(VZernaState& st, std::istream& in, const std::string& name, const std::string& kind,
                      Molecule& mol) {
  const bool interactive = !st.filemodule.inpexist;
  auto out = [&](const std::string& l) { interactive ? con(st, l) : lst(st, l); };
  const bool bu = kind == "BU";
  if (bu)
    con_free(st, {"BU", " : reading disp_aij, rep_bij, rep_cij ", "coeffs. in file: ", vt::trim(name)});
  else
    con_free(st, {"LJ", " : reading  disp_aij, rep_bij  coeffs.", " in file: ", vt::trim(name)});
  VdwTables t;
  read_vdw_coef_ij(st, bu ? 3 : 2, t, in, name);
  con_free(st, {"finished reading  dispersion repulsion  coeffs."});
  const int n1 = count_mask(mol.maskatom), n2 = count_mask(mol.maskelec);
  const std::string label = vt::pad(bu ? "Buckingham" : "Lennard-Jones", 20);
  if (bu) {
    con_free(st, {"Edisp = - Aij / Dij**6       ", label});
    con_free(st, {"Erepu =   Bij * exp(-Cij*Dij) "});
  } else {
    con_free(st, {"Edisp = - (aij/distij)**6  ", label});
    con_free(st, {"Erepu =   (bij/distij)**12 "});
  }
  con(st, fio::fmt("(1X,A)", {"CHEM types molecule #1: "}));
  chk(st, fio::fmt("(/A)", {"chem1 chem2    distance     dispersion      repulsion"}));
  if (mol.ibond == 0) bonds_create(st, mol);
  // The row found by the second callback is used by the third, so it is valid only for a pair just
  // accepted.
  int row = -1;
  PairWalk pw;
  double ed = 0.0, er = 0.0, apart = 0.0;
  walk_pairs(
      st, mol, pw, [](int) { return true; },
      [&](int j, int k) {
        const std::string tj = vdw_chem_type(mol, j), tk = vdw_chem_type(mol, k);
        row = -1;
        // The first matching row wins, and the two types may stand in either order: a row "Hn",
        // "O" also serves the pair "O", "Hn".
        for (size_t i = 0; i < t.chemij_vdw.size() && row < 0; ++i) {
          const auto& p = t.chemij_vdw[i];
          if ((p[0] == tj && p[1] == tk) || (p[0] == tk && p[1] == tj)) row = static_cast<int>(i);
        }
        // A pair counts only if it has a row and both its A and B are non-zero. A pair without a
        // row is passed over with no message.
        return row >= 0 && t.disp_aij[static_cast<size_t>(row)] * t.repu_bij[static_cast<size_t>(row)] != 0.0;
      },
      [&](int j, int k, double r, double w) {
        const size_t R = static_cast<size_t>(row);
        const double A = t.disp_aij[R], B = t.repu_bij[R], C = t.repu_cij[R];
        // The coefficients differ in kind between the forms. In Buckingham A is divided by r**6,
        // while in Lennard-Jones A and B are lengths inside the power. With A = 4, r = 2 and w =
        // 1, the first gives -4/64 = -0.0625 and the second -(2**6) = -64, so a file of one form
        // cannot serve the other.
        const double d = bu ? -A / std::pow(r, 6) * w : -std::pow(A / r, 6) * w;
        const double p = bu ? B * std::exp(-C * r) * w : std::pow(B / r, 12) * w;
        ed += d;
        er += p;
        if (pw.apart_pair) apart += d + p;
        // Up to nine pairs are checked and shown one by one; for more, only the totals are
        // checked.
        if (n1 * n2 < 10) {
          refuse_nonfinite(st, {d}, "DISPERSION ENERGY OF A PAIR");
          refuse_nonfinite(st, {p}, "REPULSION ENERGY OF A PAIR");
          con(st, fio::fmt("(4(A,2X),F9.3,A,2(1PE15.5))", {" pair ", vt::pad(mol.atom[static_cast<size_t>(j)].atom, 5),
                                                         vt::pad(mol.atom[static_cast<size_t>(k)].atom, 5), " d=", r,
                                                         " Erepu/disp=", p, d}));
        }
      });
  refuse_nonfinite_vdw(st, ed, er, kKcalPerKj);
  out(fio::fmt("(/A,2I6)", {" number of atoms in the 2 selections:", n1, n2}));
  if (n1 * n2 == 1) out(fio::fmt("(A,F8.4,A)", {" distance between the two atoms : ", pw.last_r, " Angstroem"}));
  report_pairs(pw, apart, "kJ/mol", out);
  // The first pass writes to the console and the second to the listing.
  for (int u = 0; u < 2; ++u) {
    auto w = [&](const std::string& l) { u == 0 ? con(st, l) : lst(st, l); };
    w(" The repulsion energy is     : " + fio::fmt_f_apart(er, 13, 5) + " kJ/mol ");
    w(" The dispersion energy is    : " + fio::fmt_f_apart(ed, 13, 5) + " kJ/mol ");
  }
  lst(st, " the van der Waals energy is : " + fio::fmt_f_apart(ed + er, 13, 5) + " kJ/mol      " + label);
  lst(st, " the van der Waals energy is : " + fio::fmt_f_apart((ed + er) * kKcalPerKj, 13, 5) + " kcal/mol      " + label);
  con(st, fio::fmt("(A,1PE13.5,A,1PE13.5,A )",
                   {" The van der Waals energy is : ", ed + er, " kJ/mol  ", (ed + er) * kKcalPerKj, " kcal/mol "}));
}

// Checks the declared file name, opens the file, makes the selections and hands the open stream to
// one of the three energy routines. A missing name, a file that does not open or a name of no
// known form ends the command with a message and no energy.
void vdw_energy(VZernaState& st, Molecule& mol) {
  chk_free(st, {"start vdw_energy"});
  // This is a copy: the quotes and blanks are taken off here and the stored setting stays as
  // declared.
  std::string name = st.filemodule.vdwfile;
  con_free(st, {"van der Waals energy coef. from file: ", vt::trim(name)});
  lst_free(st, {"van der Waals energy coef. from file: ", vt::trim(name)});
  zlib::removequotes(name);
  name = vt::trim(name);
  if (name.empty()) {
    for (const char* l : {"NO van der Waals energy coef. file is defined.", "Please, declare vdW file with  INIT  menu  of VZerna",
                          "or", "in  FILE menu  of VZerna:  Executable/Data_files"})
      con_free(st, {l});
    return;
  }
  std::string base = name;
  zlib::diremove(base);
  base = vt::trim(base);
  const std::string up = vt::upper(base);
  // These tests look at the bare name in capitals, so folder names and letter case do not matter.
  // They choose only the messages; the form computed comes from vdw_form_of. A name such as
  // "my_lj_er.dat" announces Lennard-Jones with EPSi and R0i.
  auto has = [&](const char* g) { return up.find(g) != std::string::npos; };
  if (has("BU"))
    con_free(st, {"Buckingham potential A*Exp(-B*R) -C*R**6"});
  else if (has("LJ"))
    con_free(st, {"Lennard-Jones potential A * R**12 - B * R**6"});
  // IJ is tested first because a pair file also matches the plain BU or LJ tests further down.
  if (has("LJ") && has("IJ"))
    con_free(st, {"reading Aij Bij coefficients of atom pairs"});
  else if (has("BU") && has("IJ"))
    con_free(st, {"reading Aij Bij Cij coefficients of atom pairs"});
  else if (has("BU"))
    con_free(st, {"reading Ai Bi Ci coefficients of atoms "});
  else if (has("LJ") && !has("ER"))
    con_free(st, {"reading Ai Bi coefficients of atoms "});
  else if (has("LJ") && has("ER"))
    con_free(st, {"reading EPSi R0i coefficients of atoms "});
  chk_free(st, {"open van der Waals energy file: ", name});
  refuse_special_input(st, name, "van der Waals coefficients file");
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    con_free(st, {"Cannot open the van der Waals coefficients file:"});
    con(st, fio::fmt("(1X,2A,/1X,A)", {"check 'FILE VDW' declaration", "\tin vzerna initialization file:",
                                       vt::trim(st.filemodule.zerna_fil_ini)}));
    for (const char* l : {"vdW file can be declared with INIT vzerna command", "or",
                          "in ZernaViewer:  Options -> Preferences"})
      con_free(st, {l});
    return;
  }
  con_free(st, {"opened van der Waals coef file: ", base});
  // The selections come before the energy routines, which count the atoms of both masks and walk
  // their pairs.
  sele_energy(st, "ENE");
  const VdwForm form = vdw_form_of(name);
  if (form == VdwForm::none) {
    con_free(st, {"van der Waals energy data file not handled"});
    con_free(st, {"expected file names: *LJ_ER* *BU* *BU_IJ* *LJ_IJ*"});
    return;
  }
  switch (form) {
    case VdwForm::lj_pairs:
      vdw_energy_abcij(st, in, name, "LJ", mol);
      break;
    case VdwForm::buck_pairs:
      vdw_energy_abcij(st, in, name, "BU", mol);
      break;
    case VdwForm::lj_er:
      con_free(st, {"Lennard-Jones potential A/R**12 -B/R**6"});
      con_free(st, {"uses  (EPS,R0) coefficient for each atom type"});
      vdw_energy_er(st, in, name, mol);
      break;
    // The none form has already returned above, so what is left here is the Buckingham form with
    // coefficients per species.
    default:
      vdw_energy_buck_species(st, in, name, mol);
      break;
  }
}

}  // namespace vzerna
