// Special positions through the built Zerna: PREP CONS FIXY on one atom of
// every kind of site of 32 space groups (every crystal system, centred and
// rhombohedral cells, both origin choices where there are two, hexagonal
// and rhombohedral axes) writes the relations that gemmi's operators give
// (constraints_sites_reference.py), and the relations, applied to the atoms
// moved off their sites, bring them back onto them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "geometry_fixture.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

std::string reference(const TempDir& d, const std::string& what) {
  int status = 0;
  const std::string out = geomtest::python("constraints_sites_reference.py", what + " " + d.str(), status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

TEST(ConstraintsSites, FixyWritesTheRelationsOfEverySite) {
  TempDir d;
  std::istringstream groups(reference(d, "models"));
  int atoms = 0, ngroups = 0;
  for (std::string tag, name; groups >> tag >> name;) {
    int n = 0;
    ASSERT_TRUE(groups >> n);
    atoms += n;
    const std::string k = tag.substr(1);
    d.write("fixy.inp", "FILE PARA g" + k + ".par\nFILE CONS c" + k + ".txt\nPREP CONS FIXY\nEXIT\n");
    const RunResult fixy = testsupport::run_zerna(d, "fixy.inp");
    ASSERT_EQ(fixy.status, 0) << name << "\n" << fixy.console;
    // The written relations applied when the file is declared, on the
    // atoms moved off their sites.
    d.write("appl.inp", "FILE PARA g" + k + "_moved.par\nFILE CONS c" + k + ".txt\nWRIT PARA out" + k + ".par\nEXIT\n");
    const RunResult appl = testsupport::run_zerna(d, "appl.inp");
    ASSERT_EQ(appl.status, 0) << name << "\n" << appl.console;
    ++ngroups;
  }
  ASSERT_EQ(ngroups, 32);
  // Every atom's relations are those of its site: each holds on the site,
  // none is missing or doubled, none for the atom on a general position.
  EXPECT_EQ(reference(d, "relations"), "checked " + std::to_string(atoms) + "\n");
  // Moved by up to hundredths of an angstrom, the atoms are back on their
  // sites (within the parameter file's six decimals) and their tensors obey
  // the site (within its five).
  std::istringstream on(reference(d, "onsite"));
  double moved = 0, x_dev = 1, u_dev = 1;
  ASSERT_TRUE(on >> moved >> x_dev >> u_dev);
  EXPECT_GT(moved, 0.01);
  EXPECT_LT(x_dev, 3e-5);
  EXPECT_LT(u_dev, 2e-5);
}

// Formaldehyde on the mirror y = 1/4 of P 21/m (hand-made coordinates).
constexpr const char* kMirrorModel = R"(! formaldehyde on the mirror
CELL 6.0 7.0 8.0 90.0 95.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, -Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 1
 1.00 1.00
ATOMS 4
ATOM 1 C1 MOL 1 0.200000 0.250000 0.300000 1.0 2 C
XY O1 H1 MON K1
UANI 0.020 0.025 0.022 0.000 0.003 0.000
4.0 0.0
ATOM 2 O1 MOL 1 0.401667 0.250000 0.300000 1.0 2 O
XY C1 H1 MON K1
UANI 0.025 0.030 0.028 0.000 0.004 0.000
6.0 0.0
ATOM 3 H1 MOL 1 0.108333 0.250000 0.419080 1.0 2 H
ZX C1 O1 MON K1
UISO 0.03
1.0 0.0
ATOM 4 H2 MOL 1 0.108333 0.250000 0.180920 1.0 2 H
ZX C1 O1 MON K1
UISO 0.03
1.0 0.0
STOP
)";

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// Coordinates or Uij of atoms on special positions selected without the
// site's relations: SELE warns on the console and in the listing, naming
// the atoms and the remedy, and the run goes on.
TEST(ConstraintsSites, SelectionWithoutSiteRelationsWarns) {
  const std::string mirror = kMirrorModel;
  // The same molecule off the mirror, on a general position.
  const std::string general = replace_all(replace_all(mirror, "0.250000", "0.300000"), " 1.0 2 ", " 1.0 1 ");
  // C1 alone on the inversion centre: its Uij obey no relation.
  const std::string centre = replace_all(general, "0.200000 0.300000 0.300000 1.0 1 C", "0.0 0.0 0.0 1.0 2 C");
  struct Case {
    const char* what;
    const std::string* model;
    const char* cons;  // constraints file, "FIXY" for PREP CONS FIXY
    const char* sele;
    std::vector<std::string> named;  // atoms the warning names, with what
  };
  const Case cases[] = {
      {"mirror, no relations", &mirror, "", "XYZ UIJ NOH NOD",
       {"MOL C1: site symmetry of order 2, refined coordinates and Uij", "MOL O1: site symmetry of order 2, refined coordinates and Uij"}},
      {"mirror, hydrogens too", &mirror, "", "XYZ", {"MOL C1", "MOL O1", "MOL H1", "MOL H2"}},
      {"mirror after PREP CONS FIXY", &mirror, "FIXY", "XYZ UIJ", {}},
      {"mirror, y and Uij fixed by hand", &mirror,
       "POINTS Y=0.25 C1 1\nPOINTS Y=0.25 O1 1\nFIXUIJ C1 1\nFIXUIJ O1 1\n", "XYZ UIJ NOH NOD", {}},
      {"mirror, y fixed by hand only", &mirror, "POINTS Y=0.25 C1 1\nPOINTS Y=0.25 O1 1\n", "XYZ UIJ NOH NOD",
       {"MOL C1: site symmetry of order 2, refined Uij without", "MOL O1: site symmetry of order 2, refined Uij without"}},
      {"general position", &general, "", "XYZ UIJ", {}},
      {"inversion centre, Uij only", &centre, "", "UIJ NOH NOD", {}},
      {"inversion centre, coordinates", &centre, "", "XYZ NOH NOD", {"MOL C1: site symmetry of order 2, refined coordinates without"}},
  };
  const std::string head = " atoms on special positions refined without their site relations (POINTS):";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.write("m.par", *c.model);
    std::string inp = "FILE PARA m.par\n";
    if (std::string(c.cons) == "FIXY") {
      inp += "FILE CONS c.txt\nPREP CONS FIXY\n";
    } else if (*c.cons) {
      d.write("c.txt", c.cons);
      inp += "FILE CONS c.txt\n";
    }
    d.write("z.inp", inp + "SELE " + c.sele + "\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("zerna.out");
    for (const std::string* text : {&r.console, &l}) {
      EXPECT_EQ(text->find(head) != std::string::npos, !c.named.empty()) << *text;
      for (const std::string& n : c.named) EXPECT_NE(text->find(n), std::string::npos) << n;
    }
    if (c.named.empty()) continue;
    EXPECT_NE(l.find("run PREP CONS FIXY (or FILE CONS with the site relations)"), std::string::npos);
    // Only the atoms named are off their site's relations.
    size_t lines = 0;
    for (size_t p = l.find("without site relations"); p != std::string::npos; p = l.find("without site relations", p + 1)) ++lines;
    EXPECT_EQ(lines, c.named.size());
  }
}

// A hand-made formamide on a general position; the cell and the cards vary.
std::string formamide(const std::string& cell, const std::string& symm) {
  return "! formamide, general position\n" + cell + "\n" + symm + R"(SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 1
 1.00 1.00
ATOMS 4
ATOM 1 C1 MOL 1 0.210000 0.320000 0.280000 1.0 1 C
XY O1 N1 MON K1
UANI 0.020 0.025 0.022 0.001 0.003 0.002
4.0 0.0
ATOM 2 O1 MOL 1 0.380000 0.350000 0.330000 1.0 1 O
XY C1 N1 MON K1
UANI 0.025 0.030 0.028 0.002 0.004 0.001
6.0 0.0
ATOM 3 N1 MOL 1 0.120000 0.190000 0.200000 1.0 1 N
XY C1 O1 MON K1
UANI 0.022 0.027 0.024 0.001 0.002 0.003
5.0 0.0
ATOM 4 H1 MOL 1 0.150000 0.420000 0.330000 1.0 1 H
ZX C1 O1 MON K1
UISO 0.03
1.0 0.0
STOP
)";
}

// An ethyl of P 21 whose CH3 carbon is split over two parts (0.6/0.4, C-C
// 1.51 and 1.53 A, tetrahedral hydrogens), with the CONANG lines that place
// its hydrogens: the CH2 by its two carbons, each methyl on its carbon.
const char* kEthyl = R"(! ethyl, CH3 over two parts
CELL 8.0 9.0 10.0 90.0 90.0 90.0 0.71073
SYMM 2 P
 X, Y, Z
 -X, 1/2+Y, -Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
DUMMY 0
KAPPA 2
 1.00 1.00
 1.00 1.00
ATOMS 14
ATOM 1 C4 MOL 1 0.250000 0.333333 0.400000 1.0 1 C
XY C7 C8Aa MON K1
UANI 0.020 0.025 0.022 0.001 0.003 0.002
4.0 0.0
ATOM 2 C7 MOL 1 0.438750 0.333333 0.400000 1.0 1 C
XY C4 C8Aa MON K1
UANI 0.020 0.025 0.022 0.001 0.003 0.002
4.0 0.0
ATOM 3 C8Aa MOL 1 0.510394 0.427906 0.513487 0.6 1 C
XY C7 C4 MON K1
UANI 0.020 0.025 0.022 0.001 0.003 0.002
4.0 0.0
ATOM 4 H7A1a MOL 1 0.479425 0.372365 0.313351 0.6 1 H
ZX C7 C4 MON K2
UISO 0.03
1.0 0.0
ATOM 5 H7A2a MOL 1 0.479425 0.229978 0.409462 0.6 1 H
ZX C7 C4 MON K2
UISO 0.03
1.0 0.0
ATOM 6 H8A1a MOL 1 0.579232 0.507686 0.475861 0.6 1 H
ZX C8Aa C4 MON K2
UISO 0.03
1.0 0.0
ATOM 7 H8A2a MOL 1 0.418604 0.471172 0.565406 0.6 1 H
ZX C8Aa C4 MON K2
UISO 0.03
1.0 0.0
ATOM 8 H8A3a MOL 1 0.579232 0.365433 0.571882 0.6 1 H
ZX C8Aa C4 MON K2
UISO 0.03
1.0 0.0
ATOM 9 C8Bb MOL 1 0.510394 0.427906 0.286513 0.4 1 C
XY C7 C4 MON K1
UANI 0.020 0.025 0.022 0.001 0.003 0.002
4.0 0.0
ATOM 10 H7B1b MOL 1 0.479425 0.229978 0.390538 0.4 1 H
ZX C7 C4 MON K2
UISO 0.03
1.0 0.0
ATOM 11 H7B2b MOL 1 0.479425 0.372365 0.486649 0.4 1 H
ZX C7 C4 MON K2
UISO 0.03
1.0 0.0
ATOM 12 H8B1b MOL 1 0.579232 0.365433 0.228118 0.4 1 H
ZX C8Bb C4 MON K2
UISO 0.03
1.0 0.0
ATOM 13 H8B2b MOL 1 0.418604 0.471172 0.234594 0.4 1 H
ZX C8Bb C4 MON K2
UISO 0.03
1.0 0.0
ATOM 14 H8B3b MOL 1 0.579232 0.507686 0.324139 0.4 1 H
ZX C8Bb C4 MON K2
UISO 0.03
1.0 0.0
STOP
)";
const char* kEthylConang = R"(CONANG AXYHH 1 C7 C4 C8Aa H7A1a H7A2a
CONANG AXYHH 1 C7 C4 C8Bb H7B1b H7B2b
CONANG AXHHH 1 C8Aa C7 H8A1a H8A2a H8A3a
CONANG AXHHH 1 C8Bb C7 H8B1b H8B2b H8B3b
)";

// The origin of a polar group floats along the directions every rotation
// leaves alone (gemmi's operators give the same directions: P 21 y, C c x
// and z, P 1 all, P 31 z, R 3 rhombohedral [1 1 1], none in P 21/c and
// P 31 2 1). SELE warns when every atom's coordinate along such a direction
// is refined, and the POINTS lines it proposes fix the origin.
TEST(ConstraintsSites, FloatingOriginOfPolarGroupsWarns) {
  const std::string mono = "CELL 6.0 7.0 8.0 90.0 95.0 90.0 0.71073";
  const std::string hexa = "CELL 6.0 6.0 8.0 90.0 90.0 120.0 0.71073";
  const std::string rhomb = "CELL 7.0 7.0 7.0 80.0 80.0 80.0 0.71073";
  const std::string p21 = formamide(mono, "SYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\n");
  const std::string cc = formamide(mono, "SYMM 2 C\n X, Y, Z\n X, -Y, 1/2+Z\n");
  const std::string p1 = formamide(mono, "SYMM 1 P\n X, Y, Z\n");
  const std::string p21c = formamide(mono, "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n");
  const std::string p31 = formamide(hexa, "SYMM 3 P\n X, Y, Z\n -Y, X-Y, 1/3+Z\n Y-X, -X, 2/3+Z\n");
  const std::string p3121 = formamide(hexa, "SYMM 6 P\n X, Y, Z\n -Y, X-Y, 1/3+Z\n Y-X, -X, 2/3+Z\n"
                                            " Y, X, -Z\n X-Y, -Y, 2/3-Z\n -X, Y-X, 1/3-Z\n");
  const std::string r3 = formamide(rhomb, "SYMM 3 P\n X, Y, Z\n Z, X, Y\n Y, Z, X\n");
  const std::string ethyl = kEthyl;
  // The disordered carbon is the CH2's reference and the methyl's carrier,
  // no atom the lines place: its y held, the origin is held.
  const std::string ethyl_held = std::string(kEthylConang) + "POINTS Y=0.427906 C8Aa 1\n";
  // A bromine on the threefold axis, heavier than O1 but no atom to hold.
  std::string r3br = r3;
  const std::string h1 = "H1 MOL 1 0.150000 0.420000 0.330000 1.0 1 H";
  r3br.replace(r3br.find(h1), h1.size(), "BR1 MOL 1 0.300000 0.300000 0.300000 1.0 3 Br");
  struct Case {
    const char* what;
    const std::string* model;
    const char* cons;
    const char* sele;
    const char* free;  // directions named, "" for no warning
  };
  const Case cases[] = {
      {"P 21", &p21, "", "XYZ UIJ", "y"},
      {"C c", &cc, "", "XYZ", "x and z"},
      {"P 1", &p1, "", "XYZ UIJ", "x, y and z"},
      {"P 21/c", &p21c, "", "XYZ UIJ", ""},
      {"P 31", &p31, "", "XYZ", "z"},
      {"P 31 2 1", &p3121, "", "XYZ", ""},
      {"R 3, rhombohedral axes", &r3, "", "XYZ", "[1 1 1]"},
      {"C c, x only", &cc, "", "X UIJ", "x"},
      {"P 1, hydrogen not refined", &p1, "", "XYZ NOH", ""},
      {"P 21, one atom's y held", &p21, "POINTS Y=0.35 O1 1\n", "XYZ UIJ", ""},
      {"C c, one atom's x held", &cc, "POINTS X=0.21 C1 1\n", "XYZ", "z"},
      {"P 21, only x and z refined", &p21, "", "XZ", ""},
      {"R 3, bromine on the axis", &r3br, "POINTS Y=X BR1 1\nPOINTS Z=X BR1 1\n", "XYZ", "[1 1 1]"},
      {"P 21, a disordered carbon's y held beside CONANG lines", &ethyl, ethyl_held.c_str(), "XYZ UIJ", ""},
  };
  const std::string head = " origin free along ";
  auto run = [](const std::string& model, const std::string& cons, const std::string& sele) {
    TempDir d;
    d.write("m.par", model);
    std::string inp = "FILE PARA m.par\n";
    if (!cons.empty()) {
      d.write("c.txt", cons);
      inp += "FILE CONS c.txt\n";
    }
    d.write("z.inp", inp + "SELE " + sele + "\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "z.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    return std::make_pair(r.console, d.slurp("zerna.out"));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [console, listing] = run(*c.model, c.cons, c.sele);
    const std::string named = std::string(head) + c.free + " (polar space group)";
    for (const std::string* text : {&console, &listing}) {
      EXPECT_EQ(text->find(head) != std::string::npos, *c.free != '\0') << *text;
      if (*c.free) {
        EXPECT_NE(text->find(named), std::string::npos) << *text;
      }
    }
    if (!*c.free) continue;
    // The proposed lines, added to the constraints file, fix the origin.
    std::string cons = c.cons;
    std::istringstream in(console);
    for (std::string l; std::getline(in, l);)
      if (l.rfind("   POINTS ", 0) == 0) {
        EXPECT_EQ(l.substr(l.size() - 5), " O1 1") << l;
        cons += l.substr(3) + "\n";
      }
    EXPECT_NE(cons, c.cons);
    const auto [console2, listing2] = run(*c.model, cons, c.sele);
    EXPECT_EQ(console2.find(head), std::string::npos) << cons << console2;
    EXPECT_EQ(listing2.find("VIOLATION"), std::string::npos) << listing2;
  }
}

// A CONANG line rides the atoms it places, not its carrier and reference
// atoms: in the CIF the hydrogens of the ethyl are riding (R) and its
// carbons, the disordered ones among them, refined (.).
TEST(ConstraintsSites, ConangRidesOnlyTheAtomsItPlaces) {
  TempDir d;
  d.write("m.par", kEthyl);
  d.write("c.txt", kEthylConang);
  d.write("z.inp", "FILE PARA m.par\nFILE CONS c.txt\nSELE XYZ UIJ\nWRIT CIF e.cif\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "z.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cif = d.slurp("e.cif");
  // The atom-site loop: its items, then one row per atom.
  std::istringstream in(cif.substr(cif.find("_atom_site_type_symbol")));
  std::vector<std::string> items;
  std::string l;
  while (std::getline(in, l) && l.rfind("_atom_site_", 0) == 0) items.push_back(l.substr(0, l.find(' ')));
  size_t label = 0, posn = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k] == "_atom_site_label") label = k;
    if (items[k] == "_atom_site_refinement_flags_posn") posn = k;
  }
  ASSERT_GT(posn, label) << cif;
  int rows = 0;
  for (; !l.empty() && l.rfind("loop_", 0) != 0; std::getline(in, l)) {
    std::istringstream row(l);
    std::vector<std::string> w;
    for (std::string t; row >> t;) w.push_back(t);
    ASSERT_EQ(w.size(), items.size()) << l;
    ++rows;
    EXPECT_EQ(w[posn], w[label][0] == 'H' ? "R" : ".") << l;
  }
  EXPECT_EQ(rows, 14) << cif;
}

// A sequence of SELE commands (the stages of REFI ALL) gives each of
// these warnings once per run, and again when it names other atoms,
// other parameters or other directions.
TEST(ConstraintsSites, SelectionWarningsOncePerRun) {
  const std::string mirror = kMirrorModel;
  const std::string cc = formamide("CELL 6.0 7.0 8.0 90.0 95.0 90.0 0.71073", "SYMM 2 C\n X, Y, Z\n X, -Y, 1/2+Z\n");
  struct Case {
    const char* what;
    const std::string* model;
    std::vector<const char*> seles;
    const char* text;  // the warning's head
    int count;         // times given
  };
  const Case cases[] = {
      {"special positions, same selection", &mirror, {"XYZ UIJ NOH NOD", "XYZ UIJ NOH NOD", "XYZ UIJ NOH NOD"},
       " atoms on special positions refined without their site relations (POINTS):", 1},
      {"special positions, other parameters", &mirror, {"XYZ UIJ NOH NOD", "XYZ UIJ NOH NOD", "XYZ NOH NOD"},
       " atoms on special positions refined without their site relations (POINTS):", 2},
      {"floating origin, same directions", &cc, {"XYZ", "XYZ UIJ", "XYZ"}, " origin free along x and z (polar", 1},
      {"floating origin, other directions", &cc, {"XYZ", "X UIJ", "XYZ"}, " origin free along ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.write("m.par", *c.model);
    std::string inp = "FILE PARA m.par\n";
    for (const char* s : c.seles) inp += std::string("SELE ") + s + "\n";
    d.write("z.inp", inp + "EXIT\n");
    const RunResult r = testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    // Before the warning summary of the run's end, which names each kind again.
    const std::string given = r.console.substr(0, r.console.find(" Check for "));
    EXPECT_EQ(testsupport::count_of(given, c.text), c.count) << r.console;
    EXPECT_EQ(testsupport::count_of(d.slurp("zerna.out"), c.text), c.count);
  }
}

// A coordinate that a site's pair relation folds onto another (Y=X, Z=X on
// the threefold axis of R 3) takes the flag of the one it follows: refined
// alone it was set back after every shift, left out beside a refined x it
// moved without its derivative and the refinement diverged. The refined
// coordinates SELE counts: two per general atom (three of them) for YZ and
// none of the axis atom, one per general atom and the axis atom's three for X.
TEST(ConstraintsSites, PairRelationsFollowTheKeptCoordinate) {
  std::string model = formamide("CELL 7.0 7.0 7.0 80.0 80.0 80.0 0.71073", "SYMM 3 P\n X, Y, Z\n Z, X, Y\n Y, Z, X\n");
  const std::string h1 = "H1 MOL 1 0.150000 0.420000 0.330000 1.0 1 H";
  model.replace(model.find(h1), h1.size(), "BR1 MOL 1 0.300000 0.300000 0.300000 1.0 3 Br");
  struct Case {
    const char* sele;
    int xyz;              // coordinates refined
    const char* follows;  // the log line on BR1, "" for none
  };
  const Case cases[] = {
      {"YZ", 6, "BR1  Y not refined: it follows X, which is not refined"},
      {"Y", 3, "BR1  Y not refined: it follows X, which is not refined"},
      {"X", 6, "BR1  Y refined: it follows X, which is refined"},
      {"XYZ", 12, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sele);
    TempDir d;
    d.write("m.par", model);
    d.write("c.txt", "POINTS Y=X BR1 1\nPOINTS Z=X BR1 1\n");
    d.write("z.inp", std::string("FILE PARA m.par\nFILE CONS c.txt\nSELE ") + c.sele + "\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("zerna.out");
    const size_t t = l.find("   SCA   XYZ   OCC");
    ASSERT_NE(t, std::string::npos) << l;
    std::istringstream row(l.substr(l.find('\n', t) + 1));
    int sca = -1, xyz = -1;
    row >> sca >> xyz;
    EXPECT_EQ(xyz, c.xyz) << l.substr(t, 200);
    const std::string log = d.slurp("CONSTRAIN.log");
    EXPECT_EQ(log.find("it follows") != std::string::npos, *c.follows != '\0') << log;
    if (*c.follows) {
      EXPECT_NE(log.find(c.follows), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace zerna
