// One model, two programs: the parameter files of the refinement tests and
// examples (every section, K1K2 and LEVEL sets, every axes form, dummies,
// axis atoms with symmetry codes, urea's special positions), the files the
// refinement program writes from them, and the fragments SELE SAVE writes,
// read by VZerna to the same atoms, coordinates, occupancies,
// multiplicities, populations, kappa sets, axis atoms and codes as by the
// refinement program's reader.
#include <cmath>
#include <sstream>

#include "model/param_writer.h"
#include "model/symmetry.h"
#include "model_fixture.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
#include "cross_fixture.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

using zerna::testing::ModelDir;

// P -4 21 m, atoms on special positions (site-symmetry orders 4 and 2),
// an axis atom of a neighbouring molecule.
const char* kUrea = R"(! urea
CELL 5.5780 5.5780 4.6860 90.0 90.0 90.0 0.5996
SYMM 8 P
 X, Y, Z
 -X, -Y, Z
 Y, -X, -Z
 -Y, X, -Z
 1/2-X, 1/2+Y, -Z
 1/2+X, 1/2-Y, -Z
 1/2-Y, 1/2-X, Z
 1/2+Y, 1/2+X, Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
EXTIN 0.0
DUMMY 0
KAPPA 3
 1.00 1.00
 0.98 0.95
 1.15 1.20
ATOMS 5
ATOM 1 O UREA 1 0.000000 0.500000 0.59672 1.0 4 O
ZX C N HEX K1
UANI 0.02023 0.02023 0.00659 0.0031 0.0 0.0
6.0 0.0 0.0 0.0 0.1 0.02 0.0 0.0 0.0 0.03
0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.01
ATOM 2 N UREA 1 0.14465 0.64465 0.17896 1.0 2 N
ZX C H1 HEX K1
UANI 0.03012 0.03012 0.00950 -0.0159 0.00009 0.00009
5.0 0.0 0.0 0.0 0.1 0.02 0.0 0.0 0.0 0.03
0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 3 H1 UREA 1 0.2434 0.7434 0.2749 1.0 2 H
ZX N C DIP K3
UISO 0.058
1.0 0.0 0.0 0.0 0.12
ATOM 4 H2 UREA 1 0.1400 0.6400 -0.008 1.0 2 H
ZX N C DIP K3
UISO 0.041
1.0 0.0 0.0 0.0 0.12
ATOM 5 C UREA 1 0.000000 0.500000 0.32823 1.0 4 C
ZX O N_SYM55502 HEX K2
UANI 0.01 0.01 0.01 0.0 0.0 0.0
4.0 0.0 0.0 0.0 0.1 0.02 0.0 0.0 0.0 0.03
0.0 0.0 0.0 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
STOP
)";

std::string rtrim(const std::string& s) { return vt::rtrim(s); }

void compare(zerna::ZernaState& z, VZernaState& v, const std::string& what) {
  const zerna::Params& p = z.params;
  const Molecule& m = v.params.dens_molecul;
  ASSERT_EQ(p.NATOM, m.natm) << what;
  ASSERT_EQ(p.NDUM, m.ndum) << what;
  ASSERT_EQ(p.NKAPPA, m.nkap) << what;
  EXPECT_EQ(z.symmmodule.NSYM, get_independant_nsym(v, m)) << what;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(z.cellmodule.CELLPAR[static_cast<size_t>(k)], m.cell_abc[static_cast<size_t>(k)], 1e-4) << what;
    EXPECT_NEAR(z.cellmodule.CELLPAR[static_cast<size_t>(k + 3)], m.cell_abg[static_cast<size_t>(k)], 1e-4) << what;
  }
  const bool level = p.NKP2 == 7;
  EXPECT_EQ(level, m.kap2level == 5) << what;
  for (int k = 0; k < p.NKAPPA; ++k) {
    const size_t K = static_cast<size_t>(k);
    const bool ell = p.KAPEL[K] == 'E';
    EXPECT_EQ(ell, m.kappa[K].ell) << what << " set " << k + 1;
    // An elliptical set: the tensor components (VZerna's kappa is then the
    // cube root of the determinant).
    for (int c = 0; c < (ell ? 6 : 1); ++c)
      EXPECT_NEAR(p.KAPA1[K][static_cast<size_t>(c)], ell ? m.kappa[K].kel[static_cast<size_t>(c)] : m.kappa[K].kap1, 1e-6)
          << what << " set " << k + 1 << " component " << c + 1;
    for (int j = 0; j < 7; ++j)
      EXPECT_NEAR(p.KAPA2[K][static_cast<size_t>(level ? j : 0)], m.kappa[K].kap2[static_cast<size_t>(j)], 1e-6)
          << what << " set " << k + 1 << " kappa' " << j;
  }
  for (int d = 0; d < p.NDUM; ++d)
    for (int q = 0; q < 3; ++q)
      EXPECT_NEAR(p.DUMXYZ[static_cast<size_t>(d)][static_cast<size_t>(q)],
                  m.dummy[static_cast<size_t>(d)].xyz[static_cast<size_t>(q)], 1e-6)
          << what;
  static const int kPops[7] = {1, 1, 4, 9, 16, 25, 36};  // multipole populations by level
  for (int i = 0; i < p.NATOM; ++i) {
    const zerna::AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    const AtomType& b = m.atom[static_cast<size_t>(i)];
    const std::string at = what + " atom " + rtrim(a.NAME);
    EXPECT_EQ(rtrim(a.NAME), rtrim(b.atom)) << at;
    EXPECT_EQ(rtrim(a.RESNAM), rtrim(b.amino)) << at;
    EXPECT_EQ(a.NRES, b.nres) << at;
    EXPECT_EQ(rtrim(a.CHEM), rtrim(b.chemat)) << at;
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(a.XYZ[static_cast<size_t>(q)], b.xyz[static_cast<size_t>(q)], 1e-6) << at;
    EXPECT_NEAR(a.OCC, b.occ, 1e-6) << at;
    EXPECT_EQ(a.MULT, b.amu) << at;
    EXPECT_EQ(a.KAPSET, b.nfk) << at;
    EXPECT_EQ(std::max(a.MLEVEL, 1), b.npol) << at;
    EXPECT_EQ(a.MLEVEL == 0, b.core_only) << at;
    // Populations as the file gives them (the refinement program holds
    // them times occupancy over multiplicity).
    const double f = a.OCC / a.MULT;
    EXPECT_NEAR(a.PVAL / f, b.pa[0], 2e-5) << at;
    const int npop = a.MLEVEL == 0 ? 1 : kPops[a.MLEVEL];
    for (int k = 0; k < npop; ++k)
      EXPECT_NEAR(a.PLM[static_cast<size_t>(k)] / f, b.pa[static_cast<size_t>(k + 1)], 2e-5) << at << " pop " << k + 2;
    const int naxes = b.axsgn == '3' ? 3 : 2;
    for (int j = 0; j < naxes; ++j) {
      const int nv = j == 0 ? b.nax : j == 1 ? b.nay : b.naz;
      const std::string& cv = j == 0 ? b.isymx : j == 1 ? b.isymy : b.isymz;
      EXPECT_EQ(a.AXAT[static_cast<size_t>(j)], nv) << at << " axis " << j;
      EXPECT_EQ(vt::trim(a.AXSYM[static_cast<size_t>(j)]), vt::trim(cv)) << at << " axis " << j;
      // The axis point the code names: the same in both programs (the
      // rhombohedral suffixes included).
      const int q = std::abs(nv);
      if (!vt::blank(cv) && q >= 1 && q <= m.natm) {
        zerna::Mat3f R{};
        std::array<float, 3> t{};
        int status = 0;
        zerna::decodesym(z, a.AXSYM[static_cast<size_t>(j)], R, t, status);
        const auto& x = p.ATOME[static_cast<size_t>(q - 1)].XYZ;
        Vec3 y{};
        sym_xyz(v, m.atom[static_cast<size_t>(q - 1)].xyz, cv, y);
        for (int r = 0; r < 3; ++r) {
          const double zx = R[r][0] * x[0] + R[r][1] * x[1] + R[r][2] * x[2] + t[static_cast<size_t>(r)];
          EXPECT_NEAR(zx, y[static_cast<size_t>(r)], 1e-5) << at << " axis " << j << " code " << cv;
        }
      }
    }
    EXPECT_EQ(vt::upper(vt::trim(a.AXTYPE)), vt::upper(vt::trim(std::string(1, b.axsgn) + b.atax1 + b.atax2)))
        << at;
  }
}

// Reads a text with both programs and compares; returns the file the
// refinement program writes from its model.
std::string read_both(const std::string& text, const std::string& what) {
  ModelDir z;
  const std::string zm = z.read_text(text);
  EXPECT_EQ(zm, "") << what;
  Session v;
  v.dir().write("m.par", text);
  v.st().filemodule.paramfil = "%" + v.dir().file("m.par");
  const std::string vm = v.fatal([&] { readpar(v.st(), false); });
  EXPECT_EQ(vm, "") << what;
  if (!zm.empty() || !vm.empty()) return std::string();
  compare(z.st(), v.st(), what);
  std::ostringstream out;
  zerna::writepar(z.st(), out, 60, z.st().params.NATOM, z.st().params.ATOME, z.st().cellmodule.CELLPAR,
                  z.st().cellmodule.CELLSIG);
  return out.str();
}

std::vector<std::pair<std::string, std::string>> models() {
  return {
      {"l-alanine.par", slurp(source_file("refine/tests/data/l-alanine.par"))},
      {"alanine_01.par", slurp(source_file("examples/first-run/alanine_01.par"))},
      {"true.par", slurp(source_file("examples/first-run/true.par"))},
      {"model_rt_level.par", slurp(source_file("refine/tests/data/model_rt_level.par"))},
      {"model_rt_gene.par", slurp(source_file("refine/tests/data/model_rt_gene.par"))},
      {"base model", zerna::testing::kBaseModel},
      {"urea", kUrea},
  };
}

TEST(CrossReader, BothProgramsReadOneModel) {
  for (const auto& [name, text] : models()) {
    const std::string written = read_both(text, name);
    ASSERT_FALSE(written.empty()) << name;
    // The refinement program's own file of that model, read by both again.
    read_both(written, name + " as written by Zerna");
  }
}

TEST(CrossReader, EllipticalKappaSetsAreReadAsTheRefinementProgramReadsThem) {
  Session v;
  v.dir().write("m.par", slurp(source_file("refine/tests/data/model_rt_level.par")));
  v.st().filemodule.paramfil = "%" + v.dir().file("m.par");
  EXPECT_EQ(v.fatal([&] { readpar(v.st(), false); }), "");
  const Molecule& m = v.st().params.dens_molecul;
  int n = 0;
  for (const KappaType& k : m.kappa) n += k.ell ? 1 : 0;
  EXPECT_EQ(n, 1);
}

// Fragments saved by SELE SAVE are read by the refinement program too, to
// the atoms, kappa sets and axis atoms VZerna reads back.
TEST(CrossReader, SavedSelectionsReadByBothPrograms) {
  struct Case {
    std::string model, selection, capping;
  };
  const std::string level = slurp(source_file("refine/tests/data/model_rt_level.par"));
  // The 24 codes of an atom on a cubic site: more than twelve fields of 10
  // would not fit the line the readers take.
  std::string cubic = slurp(source_file("examples/first-run/alanine_01.par")), equiv = "EQUIV";
  for (const char* t : {"555", "565", "655", "556", "455", "545"})
    for (int op = 1; op <= 4; ++op) equiv += " " + std::string(t) + "0" + std::to_string(op);
  cubic.insert(cubic.find("ATOMS "), equiv + "\n");
  const std::vector<Case> cases = {
      {slurp(source_file("examples/first-run/alanine_01.par")), "+ATOM\nC1\n+ATOM\nN1\n+ATOM\nH1\n", "Y"},
      {slurp(source_file("examples/first-run/alanine_01.par")), "+ATOM\nC1\n+ATOM\nN1\n", "N"},
      {level, "+ATOM\n2\n+ATOM\n4\n+ATOM\n5\n", "Y"},
      {level, "+ATOM\n4\n+ATOM\n6\n", "N"},
      {kUrea, "+ATOM\n5\n+ATOM\n2\n", "N"},
      {cubic, "+ATOM\nC1\n+ATOM\nN1\n", "N"},
  };
  for (const Case& c : cases) {
    Session s;
    s.dir().write("m.par", c.model);
    s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
    readpar(s.st(), false);
    s.feed(c.selection + "SAVE\n" + c.capping + "\nfrag.par\nEND\n");
    const Molecule& m = s.st().params.dens_molecul;
    std::vector<int> ma(static_cast<size_t>(m.natm)), md(static_cast<size_t>(m.ndum));
    int n = 0, nd = 0;
    selection(s.st(), n, nd, ma, md);
    const std::string frag = s.dir().slurp("frag.par");
    read_both(frag, "fragment of " + c.selection);
    if (&c.model == &cases.back().model) {
      EXPECT_NE(frag.find(equiv.substr(6)), std::string::npos) << frag;
    }
  }
}

// One atom at (0.12, 0.23, 0.34) under the cards of a group, its header
// ("2 P CENTRO") and cards as the parameter file gives them.
std::string one_atom(const std::string& header, const std::vector<std::string>& cards) {
  std::string t = "CELL 7.1 8.3 9.2 90.0 100.0 90.0 0.71073\nSYMM " + header + "\n";
  for (const auto& c : cards) t += " " + c + "\n";
  return t + "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 1\n 1.00 1.00\nDUMMY 0\nATOMS 1\n"
             "ATOM 1 O1 MOL 1 0.120000 0.230000 0.340000 1.0 1 O\nZX 0 0 MON K1\nUISO 0.02\n6.0 0.0\nSTOP\n";
}

// A symmetry code names the same copy in both programs, or a program
// refuses it. Truth: gemmi's operators of the group applied to (0.12,
// 0.23, 0.34), a digit d shifting by d - 5 cells and 0 by none, as the
// refinement program reads a parameter file. The properties program
// numbers the centring copies after the cards and their inverses; the
// refinement program names those by a suffix only.
TEST(CrossReader, SymmetryCodesNameTheSameCopyInBothPrograms) {
  enum class Taken { both, neither, vzerna };
  struct Case {
    const char* code;
    Taken taken;
    std::array<double, 3> x;
  };
  struct Group {
    const char* what;
    std::string model;
    std::vector<Case> cases;
  };
  const std::vector<Group> groups = {
      {"P-1", one_atom("1 P CENTRO", {"X, Y, Z"}),
       {{"55501", Taken::both, {0.12, 0.23, 0.34}},
        {"05501", Taken::both, {0.12, 0.23, 0.34}},
        {"50501", Taken::both, {0.12, 0.23, 0.34}},
        {"55001", Taken::both, {0.12, 0.23, 0.34}},
        {"00001", Taken::both, {0.12, 0.23, 0.34}},
        {"95101", Taken::both, {4.12, 0.23, -3.66}},
        {"55502", Taken::both, {-0.12, -0.23, -0.34}},
        {"65402", Taken::both, {0.88, -0.23, -1.34}},
        {"55551", Taken::both, {-0.12, -0.23, -0.34}},
        {"2", Taken::both, {-0.12, -0.23, -0.34}},
        {"55503", Taken::neither, {}},
        {"3", Taken::neither, {}}}},
      {"P2_1/c", one_atom("2 P CENTRO", {"X, Y, Z", "-X, 1/2+Y, 1/2-Z"}),
       {{"55502", Taken::both, {-0.12, 0.73, 0.16}},
        {"55503", Taken::both, {-0.12, -0.23, -0.34}},
        {"55504", Taken::both, {0.12, 0.27, 0.84}},
        {"45604", Taken::both, {-0.88, 0.27, 1.84}},
        {"55052", Taken::both, {0.12, 0.27, 0.84}},
        {"3", Taken::both, {-0.12, -0.23, -0.34}},
        {"4", Taken::both, {0.12, 0.27, 0.84}},
        {"55505", Taken::neither, {}},
        {"5", Taken::neither, {}}}},
      {"C2/c", one_atom("2 C CENTRO", {"X, Y, Z", "-X, Y, 1/2-Z"}),
       {{"55501+C", Taken::both, {0.62, 0.73, 0.34}},
        {"55502+C", Taken::both, {0.38, 0.73, 0.16}},
        {"55503+C", Taken::both, {0.38, 0.27, -0.34}},
        {"55504+C", Taken::both, {0.62, 0.27, 0.84}},
        {"55551+C", Taken::both, {0.38, 0.27, -0.34}},
        {"45603-C", Taken::both, {-1.62, -0.73, 0.66}},
        {"05501+C", Taken::both, {0.62, 0.73, 0.34}},
        {"55504", Taken::both, {0.12, -0.23, 0.84}},
        {"55505", Taken::vzerna, {0.62, 0.73, 0.34}},
        {"55509", Taken::neither, {}}}},
      {"Cc", one_atom("2 C", {"X, Y, Z", "X, -Y, 1/2+Z"}),
       {{"55502", Taken::both, {0.12, -0.23, 0.84}},
        {"55502+C", Taken::both, {0.62, 0.27, 0.84}},
        {"55551", Taken::both, {-0.12, -0.23, -0.34}},  // the inversion offset is taken in any group
        // Past the cards of a group without a centre: no inverted card.
        {"3", Taken::vzerna, {0.62, 0.73, 0.34}},
        {"55503", Taken::vzerna, {0.62, 0.73, 0.34}},
        {"55505", Taken::neither, {}}}},
  };
  for (const Group& g : groups) {
    ModelDir z;
    ASSERT_EQ(z.read_text(g.model), "") << g.what;
    Session v;
    v.dir().write("m.par", g.model);
    v.st().filemodule.paramfil = "%" + v.dir().file("m.par");
    ASSERT_EQ(v.fatal([&] { readpar(v.st(), false); }), "") << g.what;
    const auto& zx = z.st().params.ATOME[0].XYZ;
    const Vec3 vx = v.st().params.dens_molecul.atom[0].xyz;
    for (const Case& c : g.cases) {
      const std::string what = std::string(g.what) + " code " + c.code;
      zerna::Mat3f R{};
      std::array<float, 3> t{};
      int status = 0;
      const std::string zm = zerna::testsupport::fatal_message<zerna::ZernaError>(
          [&] { zerna::decodesym(z.st(), c.code, R, t, status); });
      Vec3 y{};
      const std::string vm = v.fatal([&] { sym_xyz(v.st(), vx, c.code, y); });
      EXPECT_EQ(zm.empty(), c.taken == Taken::both) << what << ": " << zm;
      EXPECT_EQ(vm.empty(), c.taken != Taken::neither) << what << ": " << vm;
      // A refusal names the code.
      if (!zm.empty()) {
        EXPECT_NE(zm.find(c.code), std::string::npos) << what << ": " << zm;
      }
      for (int r = 0; r < 3; ++r) {
        const size_t k = static_cast<size_t>(r);
        const double zr = R[r][0] * zx[0] + R[r][1] * zx[1] + R[r][2] * zx[2] + t[k];
        if (zm.empty()) {
          EXPECT_NEAR(zr, c.x[k], 1e-5) << what << " Zerna, component " << r;
        }
        if (vm.empty()) {
          EXPECT_NEAR(y[k], c.x[k], 1e-5) << what << " VZerna, component " << r;
        }
      }
    }
  }
}

// P2_1/c: a dipole on O1 whose x axis points at the centrosymmetric copy of
// C2, named by `code` on the axes line and on the EQUIV line.
std::string copy_axis_model(const std::string& code) {
  auto atom = [](const char* n, const char* name, const char* xyz, const char* chem, const std::string& axes,
                 const char* pops) {
    return std::string("ATOM ") + n + " " + name + " MOL 1 " + xyz + " 1.0 1 " + chem + "\n" + axes +
           "\nUISO 0.02\n" + pops + "\n";
  };
  return "CELL 7.1 8.3 9.2 90.0 100.0 90.0 0.71073\nSYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n"
         "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 1\n 1.00 1.00\nDUMMY 0\nEQUIV " + code + "\nATOMS 3\n" +
         atom("1", "O1", "0.100000 0.150000 0.080000", "O", "ZX C1 C2_SYM" + code + " DIP K1", "6.0 0.0 0.05 0.08 0.11") +
         atom("2", "C1", "0.220000 0.160000 0.130000", "C", "ZX O1 C2 MON K1", "4.0 0.0") +
         atom("3", "C2", "0.150000 0.050000 0.250000", "C", "ZX O1 C1 MON K1", "4.0 0.0");
}

// The copy of a parameter file's code through both programs as a user runs
// them: 05503 is 55503 (a digit 0 is no shift), the inverted first card of
// a centrosymmetric structure. The refinement program takes the EQUIV copy
// and the axis atom; the properties program builds the same frame from
// either spelling, so the molecule's dipole is the same.
TEST(CrossReader, CopyCodesOfAParameterFileThroughBothPrograms) {
  std::vector<std::string> dipoles;
  for (const std::string code : {"55503", "05503"}) {
    SCOPED_TRACE(code);
    TempDir d("copy_codes_");
    d.write("home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("m_01.par", copy_axis_model(code));
    std::string zc;
    ASSERT_EQ(zerna_reads_model(d, zc), 0) << zc;
    const std::string check = d.slurp("zerna.check");
    const size_t at = check.find(" Applying following ORTEP symmetry cards: ");
    ASSERT_NE(at, std::string::npos) << check;
    EXPECT_NE(check.find(code, at), std::string::npos);
    d.write("v.inp", "m_01.par\nWRIT\nDIPO\nY\nN\nCOOR\nd.pdb\nEND\n");
    const ExeRun v = run_vzerna(d, "v.inp", "", true);
    ASSERT_EQ(v.status, 0) << v.console;
    const size_t p = v.console.find(" total dipole moment                      :");
    ASSERT_NE(p, std::string::npos) << v.console;
    dipoles.push_back(v.console.substr(p, v.console.find('\n', p) - p));
  }
  EXPECT_EQ(dipoles[0], dipoles[1]);
}

}  // namespace
}  // namespace vzerna::vztest
