// The residue-databank transfer, switched on in a fresh program state (no
// answer of the program sets its switch): L-alanine written as PDB by gemmi
// takes the populations, kappa pairs and axis atoms of a databank made from
// our own deformation model (scripts/make_import_databank.py), its
// non-charged residue neutralised.
#include <gtest/gtest.h>

#include <sstream>

#include "core/text_tools.h"
#include "databank/residue_dictionary.h"
#include "databank/transfer.h"
#include "import_fixture.h"
#include "run/main_flow.h"
#include "state/import_state.h"
#include "state/zerna_state.h"

namespace zimport::test {
namespace {

struct DbAtomRef {
  std::string x, y;
  double kappa = 1, kappa2 = 1;
  std::vector<double> pop;  // Pval, then 25 populations
};

std::map<std::string, DbAtomRef> databank_atoms(const std::string& text) {
  std::map<std::string, DbAtomRef> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l))
    if (l.compare(0, 3, "RES") == 0) break;
  while (std::getline(in, l)) {
    if (l.compare(0, 3, "RES") == 0) continue;
    std::istringstream w(l);
    std::string name;
    DbAtomRef a;
    w >> name >> a.x >> a.y;
    std::getline(in, l);
    std::istringstream(l) >> a.kappa >> a.kappa2;
    for (int k = 0; k < 3 && std::getline(in, l); ++k) {
      std::istringstream p(l);
      for (double v; p >> v;) a.pop.push_back(v);
    }
    out[name] = a;
  }
  return out;
}

// Import2Zerna on the fixture's alanine.pdb with the databank switched on
// and the given databank: the answers take its name (default), neutralise
// (yes), the first atom number (default), then the closing return.
void import_with_databank(const TempDir& d, const std::string& bank, const std::string& file = "alanine.pdb",
                          const char* format = "P", const char* out = "db.par", int databank = 1) {
  d.write("Databank.93", bank);
  ImportState st;
  st.options.databank = databank;
  std::ostringstream console;
  std::istringstream keyboard("\nY\n\n\n\n\n\n\n");
  st.io.console = &console;
  st.io.keyboard = &keyboard;
  const std::string in = d.str() + file;
  const std::string where = d.str() + out;
  const char* argv[] = {"Import2Zerna", in.c_str(), format, where.c_str()};
  ASSERT_EQ(import_main(st, 4, argv), 0) << console.str();
}

TEST(DatabankTransfer, AlanineTakesItsDatabankParameters) {
  TempDir d("import_transfer_");
  make_inputs(d);
  const std::string bank = slurp(std::string(ZERNA_SOURCE_DIR) + "/import/tests/data/Databank.93");
  ASSERT_NO_FATAL_FAILURE(import_with_databank(d, bank));
  const std::string log = d.slurp("Import2Zerna.log");
  EXPECT_NE(log.find("Starting DataBase Transfer"), std::string::npos);
  EXPECT_NE(log.find("Neutralizing applied on: "), std::string::npos) << log;
  EXPECT_NE(log.find(" Protein should start with N-terminus NT H1 H2 H3"), std::string::npos);

  const auto want = databank_atoms(bank);
  const auto axes = par_atoms(d.slurp("db.par"));
  auto s = read_par(d, "db.par");
  const zerna::Params& p = s->st().params;
  ASSERT_EQ(p.NATOM, 13);
  for (int i = 0; i < p.NATOM; ++i) {
    const zerna::AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    const std::string name = rtrim(a.NAME);
    SCOPED_TRACE(name);
    ASSERT_TRUE(want.count(name));
    const DbAtomRef& w = want.at(name);
    // The residue's charge excess 0.13 shared by its 13 atoms; H1 to H3
    // come from the N-terminal group, not neutralised.
    const bool nterm = name == "H1" || name == "H2" || name == "H3";
    const double fac = a.MULT / std::max(a.OCC, 0.001f);
    EXPECT_NEAR(a.PVAL * fac, w.pop[0] - (nterm ? 0.0 : 0.01), 6e-4);
    const int npop = a.MLEVEL >= 1 ? a.MLEVEL * a.MLEVEL : 0;
    for (int k = 0; k < npop && k < 25; ++k) EXPECT_NEAR(a.PLM[static_cast<size_t>(k)] * fac, w.pop[static_cast<size_t>(k + 1)], 6e-4) << k;
    EXPECT_NEAR(p.KAPA1[static_cast<size_t>(a.KAPSET - 1)][0], w.kappa, 1e-5);
    EXPECT_NEAR(p.KAPA2[static_cast<size_t>(a.KAPSET - 1)][0], w.kappa2, 1e-5);
    if (name[0] != 'H') {
      // Heavy atoms: X and Y on the databank's named atoms.
      const ParAtom& pa = axes.at(name);
      EXPECT_EQ(pa.axtype, "XY");
      EXPECT_TRUE(pa.ax1 == w.x || pa.ax1 == "1_" + w.x) << pa.ax1;
      EXPECT_TRUE(pa.ax2 == w.y || pa.ax2 == "1_" + w.y) << pa.ax2;
    } else {
      // Hydrogens: X on the atom they are bonded to.
      const std::map<std::string, std::string> bonded = {{"H1", "N1"}, {"H2", "N1"}, {"H3", "N1"}, {"H4", "C1"},
                                                         {"H5", "C2"}, {"H6", "C2"}, {"H7", "C2"}};
      const std::string x = axes.at(name).ax1;
      EXPECT_TRUE(x == bonded.at(name) || x == "1_" + bonded.at(name)) << x;
    }
  }
  // Atoms of equal kappa pairs share a set: four pairs in the model.
  EXPECT_EQ(p.NKAPPA, 4);
}

// Equal transferred pairs on atoms of two types: N1 given the pair of the
// carboxylate oxygens. A set has the radial functions of one type, so N1
// keeps a set of its own with that pair, the oxygens share theirs.
TEST(DatabankTransfer, EqualPairsOfTwoTypesMakeTwoSets) {
  TempDir d("import_transfer_types_");
  make_inputs(d);
  std::string bank = slurp(std::string(ZERNA_SOURCE_DIR) + "/import/tests/data/Databank.93");
  const std::string n1 = "N1 C1 H1\n0.9900 0.9500 2\n";
  ASSERT_NE(bank.find(n1), std::string::npos);
  bank.replace(bank.find(n1), n1.size(), "N1 C1 H1\n0.9800 0.9200 2\n");
  ASSERT_NO_FATAL_FAILURE(import_with_databank(d, bank));
  auto s = read_par(d, "db.par");
  const zerna::Params& p = s->st().params;
  auto set_of = [&p](const std::string& name) {
    for (const zerna::AtomRec& a : p.ATOME)
      if (rtrim(a.NAME) == name) return a.KAPSET;
    return 0;
  };
  const int kn = set_of("N1"), ko1 = set_of("O1"), ko2 = set_of("O2");
  ASSERT_GT(kn, 0);
  EXPECT_EQ(ko1, ko2);
  EXPECT_NE(kn, ko1);
  EXPECT_NEAR(p.KAPA1[static_cast<size_t>(kn - 1)][0], 0.98, 1e-5);
  EXPECT_NEAR(p.KAPA2[static_cast<size_t>(kn - 1)][0], 0.92, 1e-5);
  // Every set serves one chemical type.
  for (const zerna::AtomRec& a : p.ATOME)
    for (const zerna::AtomRec& b : p.ATOME) {
      if (a.KAPSET == b.KAPSET) {
        EXPECT_EQ(rtrim(a.CHEM), rtrim(b.CHEM)) << rtrim(a.NAME) << " " << rtrim(b.NAME);
      }
    }
  // The four pairs of the model, N1's now apart from the oxygens'.
  EXPECT_EQ(p.NKAPPA, 4);
}

// The lookups on small lists: the atom of a residue by name with disorder
// flags, the residue before another in list order.
TEST(DatabankTransfer, Lookups) {
  std::vector<ImpAtom> at(5);
  const char* names[] = {"CA", "CB", "CB", "N", "CA"};
  const int res[] = {1, 1, 1, 2, 2};
  const int dis[] = {0, 1, 2, 0, 0};
  for (size_t k = 0; k < 5; ++k) {
    at[k].name = names[k];
    at[k].resnum = res[k];
    at[k].disorder = dis[k];
  }
  at[1].disorder = 1;
  EXPECT_EQ(getnat(at, 1, "CA", 1), 1);
  EXPECT_EQ(getnat(at, 3, "CB", 1), 3);  // atom 3 is disorder b: its own CB
  EXPECT_EQ(getnat(at, 2, "CB", 1), 2);
  EXPECT_EQ(getnat(at, 4, "CB", 2), 0);
  EXPECT_EQ(nres_prec(at, 2), 1);
  EXPECT_EQ(nres_prec(at, 1), 0);
  EXPECT_EQ(nres_prec(at, 7), 1);  // no residue 7: the first atom's
  EXPECT_EQ(nres_next(at, 1), 2);
  EXPECT_EQ(nres_next(at, 2), 2);
}

// Atoms the bank does not know keep their automatic frames, and a frame on
// a symmetry image keeps its code: in CsCl each ion's axes run to its own
// images one cell along a and b (written once without the code, the frame
// fell on the ion itself and the import stopped). Zerna's WRIT AXES table
// of the transferred file must match the one of the plain import.
TEST(DatabankTransfer, FramesOnSymmetryImagesKeepTheirCodes) {
  TempDir d("import_transfer_images_");
  const std::string bank = slurp(std::string(ZERNA_SOURCE_DIR) + "/import/tests/data/Databank.93");
  // Written by gemmi (write_minimal_pdb); the transfer refuses CIF files.
  d.write("cscl.pdb",
          "CRYST1    4.120    4.120    4.120  90.00  90.00  90.00 P m -3 m                 \n"
          "HETATM    1 CS    CS A   1       0.000   0.000   0.000  1.00  0.79          CS  \n"
          "HETATM    2 CL    CL A   2       2.060   2.060   2.060  1.00  0.79          CL  \n");
  ASSERT_NO_FATAL_FAILURE(import_with_databank(d, bank, "cscl.pdb", "P", "plain.par", 0));
  ASSERT_NO_FATAL_FAILURE(import_with_databank(d, bank, "cscl.pdb", "P", "db.par", 1));
  EXPECT_NE(d.slurp("Import2Zerna.log").find("Starting DataBase Transfer"), std::string::npos);
  const auto db = par_atoms(d.slurp("db.par"));
  for (const std::string ion : {"CS", "CL"}) {
    ASSERT_TRUE(db.count(ion)) << d.slurp("db.par");
    EXPECT_NE(db.at(ion).ax1.find("_SYM"), std::string::npos) << ion << " " << db.at(ion).ax1;
    EXPECT_NE(db.at(ion).ax2.find("_SYM"), std::string::npos) << ion << " " << db.at(ion).ax2;
  }
  d.write("zerna.tab", slurp(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", slurp(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  auto axes_table = [&](const std::string& par) {
    // Each run in a fresh program.
    d.write("a.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA " + par + "\nWRIT AXES\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "a.inp");
    EXPECT_EQ(z.status, 0) << z.console;
    const std::string out = d.slurp("zerna.out");
    const size_t at = out.find("COORDINATES AXES SYSTEM of ATOMS");
    EXPECT_NE(at, std::string::npos) << out;
    if (at == std::string::npos) return std::string();
    const size_t end = out.find("\n\n", at);
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  const std::string plain = axes_table("plain.par"), transferred = axes_table("db.par");
  EXPECT_NE(plain.find("CS"), std::string::npos) << plain;
  EXPECT_EQ(transferred, plain);
}

}  // namespace
}  // namespace zimport::test
