// The parameter-file reader: header lines, kappa and dummy blocks, atom
// records with their axis atoms, defaults, the species list, and its fatal
// errors; the XYZ file of AXYZ against gemmi's orthogonalisation.
#include <cmath>
#include <sstream>

#include "properties/core/vtext.h"
#include "properties/model/param_reader.h"
#include "properties/model/xyz_writer.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

const std::string kHead = "CELL 10 11 12 90 100 90 0.7\nSYMM 1 P\n X,Y,Z\n";

std::string atom(int n, const std::string& name, int nres, const std::string& xyz, const std::string& chem,
                 const std::string& axes, const std::string& pops = "4.0 0.0", const std::string& u = "UISO 0.02") {
  return "ATOM " + std::to_string(n) + " " + name + " RES " + std::to_string(nres) + " " + xyz + " 1.0 1 " + chem +
         "\n" + axes + "\n" + u + "\n" + pops + "\n";
}

const Molecule& load(Session& s, const std::string& text) {
  s.dir().write("m.par", text);
  s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
  readpar(s.st(), false);
  return s.st().params.dens_molecul;
}

std::string fatal_of(const std::string& text) {
  Session s;
  return s.fatal([&] { load(s, text); });
}

TEST(Reader, HeaderLinesAndKappaSets) {
  Session s;
  const Molecule& m = load(s, "! comment\nscale 2 1 1\nBOVER 1.0\nUOVER 0.1 ISO\n" + kHead +
                                  "SCALE 1 0.9\nEQUIV 55501 55502\nKAPPA 4 LEVEL\n"
                                  " 1.0 1.1   ! two values and a comment\n"
                                  " 1.0 1.1 1.2 1.3 1.4 1.5\n"
                                  " 1.0 1.1 1.2 1.3 1.4 1.5 1.6 1.7\n"
                                  " 0.9 1.0 1.0 1.0 1.0 1.0 1.0 1.0      !  #  4  label\n"
                                  "ATOMS 1\n" + atom(1, "C1", 1, "0.1 0.2 0.3", "C", "ZX 1 1 MON K4"));
  EXPECT_EQ(m.kap2level, 5);
  EXPECT_EQ(m.scline[0], "SCALE 1 0.9");
  EXPECT_EQ(m.scline[2], "UOVER 0.1 ISO");
  EXPECT_EQ(m.scline[1], "");
  EXPECT_EQ(m.neqsym, 2);
  EXPECT_EQ(m.equiv_ortep_sym[1], "55502");
  ASSERT_EQ(m.nkap, 4);
  EXPECT_EQ(m.kappa[0].kap2, (std::array<double, 7>{1.1, 1.1, 1.1, 1.1, 1.1, 1.1, 1.1}));
  EXPECT_EQ(m.kappa[1].kap2, (std::array<double, 7>{1.1, 1.2, 1.3, 1.4, 1.5, 1.5, 1.5}));
  // A LEVEL set keeps all seven kappa', the 32- and 64-pole ones included.
  EXPECT_EQ(m.kappa[2].kap2, (std::array<double, 7>{1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7}));
  EXPECT_EQ(m.kappa[3].kap_num, 4);

  for (const char* line : {"KAPPA 1\n", "KAPPA 1 LEVEL X\n"}) {
    Session t;
    EXPECT_EQ(load(t, kHead + line + " 1 1\nATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 MON K1")).kap2level, 1);
  }
}

// Elliptical sets as the refinement program writes them ("E", the six
// tensor components, one kappa' or one per order), and the lines the
// reader refuses.
TEST(Reader, EllipticalKappaSets) {
  Session s;
  const Molecule& m =
      load(s, kHead + "KAPPA 3 LEVEL\n"
                      "E 1.03982 0.95049 0.98970 0.03037 -.04955 0.01998 1.05000         !#  1 C1     1\n"
                      "E 1.1 1.2 0.9 0.05 -0.02 0.03 0.9 1.0 1.1 1.2 1.3 1.4 1.5\n"
                      " 1.0 1.1 1.2 1.3 1.4 1.5 1.6 1.7\n"
                      "ATOMS 1\n" + atom(1, "C1", 1, "0.1 0.2 0.3", "C", "ZX 1 1 MON K1"));
  ASSERT_EQ(m.nkap, 3);
  EXPECT_TRUE(m.kappa[0].ell);
  EXPECT_EQ(m.kappa[0].kel, (std::array<double, 6>{1.03982, 0.95049, 0.98970, 0.03037, -0.04955, 0.01998}));
  // One kappa' in LEVEL mode is that of P00, the orders keep 1.
  EXPECT_EQ(m.kappa[0].kap2, (std::array<double, 7>{1.05, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}));
  EXPECT_NEAR(m.kappa[0].kap1, std::cbrt(det3(kappa_tensor(m.kappa[0]))), 1e-15);
  EXPECT_TRUE(m.kappa[1].ell);
  EXPECT_EQ(m.kappa[1].kap2, (std::array<double, 7>{0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5}));
  EXPECT_EQ(kappa_tensor(m.kappa[1])[0][2], -0.02);
  EXPECT_EQ(kappa_tensor(m.kappa[1])[2][1], 0.03);
  EXPECT_FALSE(m.kappa[2].ell);
  EXPECT_EQ(m.kappa[2].kap1, 1.0);

  struct Bad {
    const char* line;
    const char* message;
  };
  for (const Bad& b : {Bad{"E 0 0 0 0 0 0 1.0", "SINGULAR ELLIPTICAL KAPPA SET no"},
                       Bad{"E 1 1 1 0 0 0", "ERROR READING KAPPA no"},
                       Bad{"E 1 1 1 0 x 0 1.0", "ERROR READING KAPPA no"},
                       Bad{"e 1 1 1 0 0 0 1.0", "ERROR READING KAPPA no"}})
    EXPECT_NE(fatal_of(kHead + "KAPPA 1\n" + b.line + "\nATOMS 0\n").find(b.message), std::string::npos) << b.line;
  // Outside LEVEL mode one kappa' serves every order.
  Session t;
  EXPECT_EQ(load(t, kHead + "KAPPA 1\nE 1 1 1 0 0 0 0.9\nATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 MON K1"))
                .kappa[0]
                .kap2,
            (std::array<double, 7>{0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9}));
}

TEST(Reader, DummyAtomsAndAxisAtoms) {
  std::string dummies = "DUMMY 3\nDUMY 0.1 0.1 0.1\n\n 0.2 0.2 0.2 DX\nDUMY 0.3 0.3 0.3 DZ ! last\n";
  std::string atoms = "ATOMS 6\n" + atom(1, "C1", 1, "0.1 0.2 0.3", "C", "ZX C2 12 MON K1") +
                      atom(2, "C2", 1, "0.2 0.2 0.3", "c", "bXY C1_SYM55501 C2_2 DIP K1", "4 0 0.1 0.2 0.3") +
                      atom(3, "C2", 2, "0.3 0.2 0.3", "cl02", "3zx -C1_1 2_C2 DX qua K1") +
                      atom(4, "O1", 2, "0.4 0.2 0.3", "O", "3ZX C2 1_C1_SYMM55502+R1 1_C1_SYM65501 OCT K1",
                           "6 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0") +
                      atom(5, "H1", 2, "0.5 0.2 0.3", "H", "ZX DZ O1 SPH K1") +
                      atom(6, "H2", 9999, "0.6 0.2 0.3", "H", "ZX 1_C1 DX MON K1", "1 0", " UANI 0.01 0.02");
  Session s;
  const Molecule& m = load(s, kHead + dummies + "KAPPA 1\n 1 1\n" + atoms);
  ASSERT_EQ(m.ndum, 3);
  EXPECT_EQ(m.dummy[0].name, "DUM1");
  EXPECT_EQ(m.dummy[1].name, "DX");
  EXPECT_EQ(m.dummy[2].position, 9);
  const auto& a = m.atom;
  EXPECT_EQ(a[0].nay, 12);                     // a number, whatever it is
  EXPECT_EQ(a[0].nax, 2);                      // C2 of the atom's residue
  EXPECT_EQ(a[1].chemat, "C");
  EXPECT_EQ(a[1].isymx, "55501");
  EXPECT_EQ(a[1].nay, 3);                      // name_residue
  EXPECT_EQ(a[2].chemat, "Cl02");
  EXPECT_EQ(a[2].axsgn, '3');
  EXPECT_EQ(a[2].atax1, 'z');
  EXPECT_EQ(a[2].nax, -1);
  EXPECT_EQ(a[2].naz, 8);                      // a dummy as third axis atom
  EXPECT_EQ(a[2].npol, 3);                     // level words in any case
  EXPECT_EQ(a[3].isymy, "55502+R1");           // the refinement program's forms
  EXPECT_EQ(a[3].isymz, "65501");
  EXPECT_EQ(a[3].naz, 1);
  EXPECT_EQ(a[4].nax, 9);
  EXPECT_EQ(a[4].npol, 1);                     // SPH, as the refinement program reads it
  EXPECT_EQ(a[5].nres, 9999);
  EXPECT_EQ(a[5].jtf, 1);                      // a blank before UANI: six values, isotropic kind
  EXPECT_EQ(a[5].beta[1], 0.02);
  EXPECT_EQ(a[1].pa[4], 0.3);
  EXPECT_EQ(a[0].nsf, a[1].nsf);               // "c" and "C" are one species
  EXPECT_EQ(s.st().atomtypemodule.nchemlist, 4);
  EXPECT_EQ(s.st().params.nresmax, 9999);
  EXPECT_EQ(m.maskatom, std::vector<char>(6, 1));
  EXPECT_EQ(s.st().plm_max_lvl, 4);
}

TEST(Reader, DefaultsAndManySpecies) {
  std::string atoms = "ATOMS 25\n";
  for (int k = 1; k <= 25; ++k) {
    std::string line = atom(k, "X" + std::to_string(k), 1, "0.1 0.1 0.1", "T" + std::to_string(k), "ZX 1 1 MON K0");
    if (k == 1) line.replace(line.find(" 1.0 1 T1"), 9, " 1.0 0 T1");
    atoms += line;
  }
  Session s;
  const Molecule& m = load(s, kHead + "KAPPA 1\n 1 1\n" + atoms);
  EXPECT_EQ(s.st().atomtypemodule.nchemlist, 25);  // more than twenty types
  EXPECT_EQ(s.st().atomtypemodule.chemicallist[24].name, "T25");
  EXPECT_EQ(m.atom[24].nsf, 25);
  EXPECT_EQ(m.atom[0].amu, 1.0);  // multiplicity 0 becomes 1
  EXPECT_EQ(m.atom[0].nfk, 1);    // kappa set 0 becomes 1
  // Without SYMM the model is one cell of P 1.
  Session p;
  EXPECT_EQ(load(p, "CELL 10 10 10 90 90 90 0.7\nKAPPA 1\n1 1\nATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 MON K1"))
                .nsym,
            1);
}

TEST(Reader, FatalErrors) {
  struct Case {
    std::string text;
    const char* message;
  };
  const std::string k1 = "KAPPA 1\n 1 1\n";
  const std::vector<Case> cases = {
      {kHead + k1 + "ATOMS 1\nATOM 1 C1 RES 1 0 0 0 1 1\n", "ERROR: MISSING DATA FOR ATOM, format is :"},
      {kHead + k1 + "ATOMS 1\n" + atom(1, "C1", 10000, "0 0 0", "C", "ZX 1 1 MON K1"), "ERROR:  USE RESIDUE NUMBERS < 9999 !!"},
      {kHead + k1 + "ATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "Z 1 1 MON K1"), "ERROR: MISSING AXES DEFINITION ON ATOM"},
      {kHead + k1 + "ATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 MON K2"), " kappa # is larger than number of kappas"},
      // A level word of no level (here the kappa set's number) read no population at all.
      {kHead + k1 + "ATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 1 K1"), "ERROR READING MULTIPOLE LEVEL of ATOM #"},
      {kHead + k1 + "ATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 MON K1", "x 0"), "cannot read monopole Pval of atom #"},
      {kHead + k1 + "ATOMS 2\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 MON K1"), "check if number of declared atoms is correct"},
      {kHead + k1 + "ATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 OCT K1", "4 0 0 0 0 0 0 0 0 0") + "x y\n",
       "cannot read octapoles of atom #"},
      {"CELL 10 10 10 90 90 90 0.7\nSYMM 1\n X,Y,Z\n", " NO LATTICE MODE SPECIFIED"},
      {"CELL 10 10 10 90 90 90 0.7\nSYMM 1 Q\n X,Y,Z\n", " UNKNOWN LATTICE MODE AFTER SYMM : Q"},
      {kHead + "DUMMY 1\nDUMY a b c\n", "CANNOT READ DUMMY ATOM"},
      {kHead + "ATOMS x\n", "cannot read number of atoms after \"ATOM\""},
      {kHead, "UNEXPECTED END OF RECORD IN PARAMETERS FILE"},
  };
  for (const Case& c : cases) EXPECT_NE(fatal_of(c.text).find(c.message), std::string::npos) << c.text;
}

// The EQUIV line is read 199 characters wide: as many codes as it holds
// are kept (a cubic import writes up to 24); beyond it the run stops naming
// the file and the line.
TEST(Reader, EquivCodesUpToTheLineWidthAreKept) {
  const std::string k1 = "KAPPA 1\n 1 1\nATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 MON K1");
  auto codes = [](int n, const std::string& tail) {
    std::string l = "EQUIV";
    for (int k = 0; k < n; ++k) l += " " + std::to_string(55502 + k) + tail;
    return l + "\n";
  };
  for (int n : {12, 13, 24}) {
    Session s;
    const Molecule& m = load(s, kHead + codes(n, "") + k1);
    EXPECT_EQ(m.neqsym, n);
    ASSERT_EQ(m.equiv_ortep_sym.size(), static_cast<size_t>(n));
    EXPECT_EQ(m.equiv_ortep_sym.back(), std::to_string(55501 + n));
  }
  const std::string msg = fatal_of(kHead + codes(12, std::string(12, '0')) + k1);
  EXPECT_NE(msg.find("EQUIV LINE LONGER THAN 199 CHARACTERS IN PARAMETERS FILE"), std::string::npos) << msg;
  EXPECT_NE(msg.find("m.par   line 4"), std::string::npos) << msg;
}

TEST(Reader, NamesFromTheCommandLineAndBlankAnswers) {
  // "%" with a name that exists only in the working folder.
  Session s;
  s.dir().write("only.par", kHead + "KAPPA 1\n1 1\nATOMS 1\n" + atom(1, "C1", 1, "0 0 0", "C", "ZX 1 1 MON K1"));
  s.st().filemodule.paramfil = "%only.par";
  readpar(s.st(), false);
  EXPECT_EQ(s.st().filemodule.paramfil, s.dir().file("only.par"));
  EXPECT_TRUE(s.st().filemodule.paramread);
  // An interactive start answered with a blank line reads nothing and
  // records an empty line.
  Session i(false);
  i.feed("\n");
  readpar(i.st(), false);
  EXPECT_FALSE(i.st().filemodule.paramread);
  i.st().run.recorded.close();
  EXPECT_EQ(i.dir().slurp("vzerna.inp"), "\n");
}

// AXYZ writes Cartesian coordinates of the model's frame, right in a
// monoclinic cell (gemmi's orthogonalisation as the reference).
TEST(Axyz, MonoclinicCellAgainstGemmi) {
  Session s;
  load(s, "CELL 8.0 9.0 10.0 90.0 105.0 90.0 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n1 1\nATOMS 2\n" +
              atom(1, "C1", 1, "0.1 0.2 0.3", "C", "ZX 2 2 MON K1") + atom(2, "O1", 1, "0.7 -0.2 0.95", "O", "ZX 1 1 MON K1"));
  s.feed("\n");
  writexyzfile(s.st());
  const std::string xyz = s.dir().slurp("mol.xyz");
  const std::string ref = run_python(
      "import gemmi\nu=gemmi.UnitCell(8,9,10,90,105,90)\n"
      "for t,x in [('C',[0.1,0.2,0.3]),('O',[0.7,-0.2,0.95])]:\n"
      "  p=u.orthogonalize(gemmi.Fractional(*x)); print('%-4s%10.5f%10.5f%10.5f' % (t,p.x,p.y,p.z))\n",
      s.dir().path());
  EXPECT_EQ(xyz, ref);
  EXPECT_NE(s.listing().find(" Opened  xyz file: " + s.dir().file("mol.xyz")), std::string::npos);
}

}  // namespace
}  // namespace vzerna::vztest
