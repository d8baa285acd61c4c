// The density commands as a command file drives them, on the L-alanine
// model of the example: the static density of a box holds the molecule's
// 48 electrons; on one plane the Laplacian equals the sum of the three
// Hessian eigenvalue maps, which come ordered, the NCI map follows from the
// density and gradient maps by its definition, and MAPR draws the STAT map;
// a cube of a centred centrosymmetric crystal agrees with numpy's crystal;
// the critical-point kinds that search nothing, a selection that names no
// atom, a search restricted to one atom, a Laplacian search of a kind
// without start table, and the helix row at a chain end.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "density_fixture.h"
#include "properties/core/dispatcher.h"
#include "properties/density/critical.h"
#include "properties/density/derivatives.h"

namespace vzerna::vztest {
namespace {

// The plane of the carboxylate group (origin C3, X towards O1), 101 x 101
// points 0.05 A apart.
const std::string kPlane = "XY\nC3\n\nO1\n\nO2\n\n\n\n\n\n\n";

// Values of a plane grid file.
std::vector<double> plane_values(const std::string& text) {
  std::vector<double> v;
  const size_t from = text.find("! NX  NY  NZ");
  EXPECT_NE(from, std::string::npos);
  std::istringstream in(text.substr(text.find('\n', from) + 1));
  std::string line;
  while (std::getline(in, line) && line.compare(0, 5, "--End") != 0) {
    std::istringstream w(line);
    for (double x; w >> x;) v.push_back(x);
  }
  return v;
}

TEST(DensityMaps, BoxHoldsTheElectronsOfTheMolecule) {
  Commands c;
  // Box around all atoms, 3 A margin, orthogonal frame, 0.1 A steps.
  ASSERT_EQ(c.run("STAT", "TOT\nXP\n55501\nY\n\nO\n\n\n\nbox.xplor\n"), "");
  const std::string l = c.s.listing();
  const size_t at = l.find(" summation over volume :");
  ASSERT_NE(at, std::string::npos);
  // C3 H7 N O2: 48 electrons (the cusps of the cores cost a few thousandths).
  EXPECT_NEAR(std::stod(l.substr(at + 24, 20)), 48.0, 0.02);
  EXPECT_TRUE(c.s.dir().exists("box.xplor"));
  EXPECT_EQ(c.s.st().calcul_option.neg_dens, 0);
}

TEST(DensityMaps, PlaneMapsAgreeWithTheirDefinitions) {
  Commands c;
  const std::string nocp = "cp.dat\n0\n";
  ASSERT_EQ(c.run("STAT", "TOT\nPL\n55501\n" + kPlane + "stat.grd\n"), "");
  ASSERT_EQ(c.run("GRAD", "STAT\nTOT\nPL\n55501\n" + kPlane + nocp + "grad.grd\n"), "");
  // The Laplacian map with the bond points of the atoms near the plane.
  ASSERT_EQ(c.run("LAPL", "TOT\nPL\n55501\n" + kPlane + "cp.dat\nB\n\n\nlapl.grd\n"), "");
  const std::string lapl = c.s.dir().slurp("lapl.grd");
  EXPECT_NE(lapl.find("\n cp1        0.4942      0.3994     -0.1297    -1\n"), std::string::npos) << lapl.substr(0, 1500);
  EXPECT_NE(lapl.find("\n cp2 "), std::string::npos);
  for (const char* w : {"LMIN", "LMED", "LMAX", "NCI"})
    ASSERT_EQ(c.run(w, "TOT\nPL\n55501\n" + kPlane + nocp + vt::lower(w) + ".grd\n"), "") << w;
  ASSERT_EQ(c.run("MAPR", "STAT\nTOT\n55501\n" + kPlane + "mapr.grd\n"), "");
  std::map<std::string, std::vector<double>> v;
  for (const char* w : {"stat", "grad", "lapl", "lmin", "lmed", "lmax", "nci", "mapr"}) {
    v[w] = plane_values(c.s.dir().slurp(std::string(w) + ".grd"));
    ASSERT_EQ(v[w].size(), 101u * 101u) << w;
  }
  EXPECT_EQ(v["mapr"], v["stat"]);
  double lmax = 0;
  for (double x : v["lmin"]) lmax = std::max(lmax, std::fabs(x));
  int nci_checked = 0;
  for (size_t i = 0; i < v["stat"].size(); ++i) {
    // Six significant digits in the file.
    const double lsum = v["lmin"][i] + v["lmed"][i] + v["lmax"][i];
    EXPECT_NEAR(v["lapl"][i], lsum, 2e-6 * lmax + 2e-6 * std::fabs(lsum)) << i;
    EXPECT_GE(v["lmax"][i], v["lmed"][i]) << i;
    EXPECT_GE(v["lmed"][i], v["lmin"][i]) << i;
    // s = |grad rho| / (2 (3 pi^2)^(1/3) rho^(4/3)); the map holds 0.1 |grad rho|.
    const double rho = v["stat"][i];
    if (rho > 1e-3 && rho < 1.3) {
      const double s = 0.1616204 * 10.0 * v["grad"][i] / std::pow(rho, 1.3333);
      EXPECT_NEAR(v["nci"][i], s, 2e-5 * s + 1e-6) << i;
      ++nci_checked;
    }
  }
  EXPECT_GT(nci_checked, 5000);
}

// Formaldehyde on the mirror y = 1/4 of P 21/m (hand-made coordinates,
// every atom of multiplicity 2). With the identity alone a map of the
// stored atoms has each of them at half weight: a batch run says so, naming
// them; with the mirror's operator too, or off the mirror, it does not.
TEST(DensityMaps, IdentityAloneOnAMirrorMoleculeIsNoticed) {
  auto model = [](const std::string& y, const std::string& mult) {
    auto block = [&](int n, const std::string& name, const std::string& x, const std::string& z, const std::string& chem,
                     const std::string& axes, const std::string& pops) {
      return "ATOM " + std::to_string(n) + " " + name + " RES 1 " + x + " " + y + " " + z + " 1.0 " + mult + " " + chem +
             "\n" + axes + "\nUISO 0.02\n" + pops + "\n";
    };
    return "CELL 6.0 7.0 8.0 90.0 95.0 90.0 0.71073\nSYMM 2 P CENTRO\n X,Y,Z\n -X,1/2+Y,-Z\nKAPPA 1\n 1.0 1.0\nATOMS 4\n" +
           block(1, "C1", "0.200000", "0.300000", "C", "XY O1 H1 MON K1", "4.0 0.0") +
           block(2, "O1", "0.401667", "0.300000", "O", "XY C1 H1 MON K1", "6.0 0.0") +
           block(3, "H1", "0.108333", "0.419080", "H", "ZX C1 O1 MON K1", "1.0 0.0") +
           block(4, "H2", "0.108333", "0.180920", "H", "ZX C1 O1 MON K1", "1.0 0.0");
  };
  struct Case {
    const char* what;
    std::string par;
    const char* codes;
    bool notice;
  };
  const Case cases[] = {
      {"mirror, identity", model("0.250000", "2"), "55501", true},
      {"mirror, identity and mirror", model("0.250000", "2"), "55501 55552", false},
      {"general position, identity", model("0.300000", "1"), "55501", false},
  };
  const std::string head = " NOTICE: only the identity is applied: selected atoms on special positions count";
  const std::string half = " weight  0.5000 = occupancy 1.0000 / multiplicity  2.000";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.write("m.par", c.par);
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nSTAT\nTOT\nXP\n" + std::string(c.codes) + "\nY\n\nO\n\n6 6 6\n\nbox.xplor\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("vzerna.out");
    for (const std::string* text : {&r.console, &l}) {
      EXPECT_EQ(text->find(head) != std::string::npos, c.notice) << *text;
      size_t named = 0;
      for (size_t at = text->find(half); at != std::string::npos; at = text->find(half, at + 1)) ++named;
      EXPECT_EQ(named, c.notice ? 4u : 0u);
    }
  }
}

// Urea in P -4 21 m: C and O on the mm2 sites (multiplicity 4), N and H on
// the mirror (2). The model's own codes (55501 and its EQUIV 56503, the
// two-fold copy) hold only half of each site's operators: every atom counts
// at half weight and the C-O bond point has half the density that the
// site's full set of codes gives. Given explicitly, a batch run must say so;
// the default answer adds the site operators that make no new atom.
TEST(DensityMaps, MoleculeCodesMissingSiteOperatorsAreNoticed) {
  struct Case {
    const char* what;
    const char* codes;
    bool notice;
  };
  const std::string full = "55501 56503 55506 45508";
  const Case cases[] = {
      {"the model's codes given", "55501 56503", true},
      {"every operator of the sites", "55501 56503 55506 45508", false},
      {"the default", "", false},
  };
  const std::string head = " NOTICE: the codes given miss operators of the sites of selected atoms on special";
  std::map<std::string, double> rho_co;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.write("urea.par", slurp(source_file("refine/tests/data/urea.par")));
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "urea.par\nCRIT\nSTAT\nTOT\n" + std::string(c.codes) + "\ncp.dat\nB\n\n\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("vzerna.out");
    for (const std::string* text : {&r.console, &l}) {
      EXPECT_EQ(text->find(head) != std::string::npos, c.notice) << *text;
      EXPECT_EQ(text->find("   C URE 1        weight  0.2500 = occupancy 1.0000 / multiplicity  4.000") !=
                    std::string::npos,
                c.notice);
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l, m, std::regex(R"( 1 O +1 C +[0-9.]+ [0-9.]+ [0-9.]+ +([0-9.]+) .*\(3,-1\))")))
        << l;
    rho_co[c.codes] = std::stod(m[1].str());
  }
  EXPECT_NEAR(rho_co["55501 56503"], 0.5 * rho_co[full], 2e-4);
  EXPECT_NEAR(rho_co[""], rho_co[full], 2e-4);
}

// Corundum on hexagonal axes (R -3 c, a = 4.759, c = 12.991 A, Al on the
// three-fold, O on a two-fold; hand-made near the published positions),
// with the EQUIV codes the import writes. The code that completes the
// stored Al's face-sharing partner and one O of the Al's long bonds is an
// EQUIV code times a site operator: it moves the stored atoms themselves,
// so the default left that O at half its density (0.30 against 0.39 at
// its bond point). Given explicitly, the model's codes are still noticed.
TEST(DensityMaps, DefaultCompletesCopiesTheEquivCodesPlace) {
  const std::string model =
      "CELL     4.7590   4.7590  12.9910  90.0000  90.0000 120.0000  0.71073\n"
      "SYMM     6   R   CENTRO\n X , Y,  Z\n -Y , X-Y,  Z\n Y , X,  1/2-Z\n -X+Y , -X,  Z\n -X , -X+Y,  1/2-Z\n"
      " X-Y , -Y,  1/2-Z\n"
      "EQUIV    55502  55503  55504  55453+R1  44455+R2  54456+R2  54551+R2  55453+R2\n"
      "KAPPA      2\n   1.000000   1.000000\n   1.000000   1.000000\nATOMS      2\n"
      "ATOM     1  Al1   MOL    1   0.000000   0.000000   0.352100  1.0000   3 Al\n"
      "3ZX  O1        O1_SYM55502 O1_SYM55504   MON  K1      V0   M0   Q0\nUISO  0.003000\n 3.00000  0.\n"
      "ATOM     2  O1    MOL    1   0.306400   0.000000   0.250000  1.0000   2 O\n"
      "bZX  Al1       Al1_SYM55503    MON  K2      V0   M0   Q0\nUISO  0.004000\n 6.00000  0.\n";
  // The Al1-O bond points of the listing, long (1.971 A) bonds first.
  auto bonds = [&](const std::string& codes, std::string& listing) {
    TempDir d;
    d.write("m.par", model);
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nCRIT\nSTAT\nTOT\n" + codes + "\ncp.dat\nB\n\n\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    EXPECT_EQ(r.status, 0) << r.console;
    listing = d.slurp("vzerna.out");
    std::map<int, std::vector<double>> rho;
    const std::regex row(R"( cp\d+ +1 Al1 +1 O1 +([0-9.]+) [0-9.]+ [0-9.]+ +([0-9.]+) .*\(3,-1\))");
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), row); it != std::sregex_iterator(); ++it)
      rho[static_cast<int>(std::lround(std::stod((*it)[1].str()) * 100))].push_back(std::stod((*it)[2].str()));
    return rho;
  };
  std::string crystal_listing, listing, given_listing;
  auto crystal = bonds("AUTO", crystal_listing);
  ASSERT_EQ(crystal[197].size(), 1u) << crystal_listing;
  auto cluster = bonds("", listing);
  ASSERT_EQ(cluster[197].size(), 3u) << listing;
  // Each long bond's O and the Al1 are whole copies: the crystal's density
  // there but for the tails of atoms the cluster lacks (about 0.02).
  for (double v : cluster[197]) EXPECT_NEAR(v, crystal[197][0], 0.03) << listing;
  EXPECT_NE(listing.find(" Symmetry Operator:        55505         -X ; -X+Y ; -Z+1/2"), std::string::npos) << listing;

  // No place of the default's copies holds more than its atom's multiplicity,
  // and the Al1, its face-sharing Al and the long bonds' O are whole.
  std::string cards;
  const std::regex op(R"( Symmetry Operator: +\S+ +(.+))");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), op); it != std::sregex_iterator(); ++it) {
    std::string c = (*it)[1].str();
    std::replace(c.begin(), c.end(), ';', ',');
    cards += "'" + c + "',";
  }
  TempDir py;
  const std::string out = run_python("import gemmi, numpy as np\ncards = [" + cards + R"(]
atoms = {'Al': ([0, 0, 0.3521], 3), 'O': ([0.3064, 0, 0.25], 2)}
whole = {'Al': [(0, 0, 0.3521), (0, 0, 0.1479)], 'O': [(0.3064, 0, 0.25), (0, 0.3064, 0.25), (-0.3064, -0.3064, 0.25)]}
for name, (x, mult) in atoms.items():
    count = {}
    for c in cards:
        p = tuple(np.round(gemmi.Op(c.replace(' ', '').lower()).apply_to_xyz(x), 4) + 0.0)
        count[p] = count.get(p, 0) + 1
    print(name, 'over', int(max(count.values()) > mult), 'whole', all(count.get(w, 0) == mult for w in whole[name]))
)", py.path());
  EXPECT_NE(out.find("Al over 0 whole True"), std::string::npos) << out << cards;
  EXPECT_NE(out.find("O over 0 whole True"), std::string::npos) << out << cards;

  // The model's own codes given explicitly leave copies short: noticed.
  bonds("55501 55502 55503 55504 55453+R1 44455+R2 54456+R2 54551+R2 55453+R2", given_listing);
  EXPECT_NE(given_listing.find(" NOTICE: the codes given miss operators of the sites of selected atoms on special"),
            std::string::npos);
}

// A chain -Cu(-Cl-)2Cu- along a of P 21/c, Cu on the inversion centres at
// the cell corners, as the import writes it: EQUIV 45501 55551 65501
// 65551. The copy 45501 places a Cu at x-1 that none of the codes'
// inversions keeps; the default answer adds the operator that completes it
// (-x-1, -y, -z), so that the density at the middle of that Cu's bond to
// the bridging Cl is the crystal's and no atom is noticed at half weight.
TEST(DensityMaps, DefaultCodesOfAChainCompleteItsMetalCopies) {
  const std::string par = R"(CELL 3.7000 13.0000 17.0000 90.0 96.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, 1/2-Z
EQUIV 45501 55551 65501 65551
KAPPA 1
 1.0 1.0
ATOMS 3
ATOM 1 Cu1 MOL 1 0.000000 0.000000 0.000000 1.0 2 Cu
ZX N1 Cl1 MON K1
UISO 0.02
11.0 0.0
ATOM 2 Cl1 MOL 1 0.470000 0.124620 0.000000 1.0 1 Cl
ZX Cu1 N1 MON K1
UISO 0.02
7.0 0.0
ATOM 3 N1 MOL 1 0.057670 0.000000 0.120070 1.0 1 N
ZX Cu1 Cl1 MON K1
UISO 0.02
5.0 0.0
STOP
)";
  // Profile of three points about the middle of Cl1(x-1)-Cu1(x-1), 2.3767 A.
  const std::string profile = "XY\nCl1\n45501\nCu1\n45501\nN1\n55501\n1.1383487 1.2383487\n0 0\n\n0\n0.05\n";
  std::map<std::string, std::vector<double>> rho;
  std::map<std::string, std::string> listing;
  const char* completed = "55501 45501 55551 65501 65551 45503";
  for (const char* codes : {"", "AUTO", "55501 45501 55551 65501 65551", completed}) {
    SCOPED_TRACE(codes);
    TempDir d;
    d.write("m.par", par);
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nSTAT\nTOT\nPL\n" + std::string(codes) + "\n" + profile + "mid.grd\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    rho[codes] = plane_values(d.slurp("mid.grd"));
    ASSERT_EQ(rho[codes].size(), 3u);
    listing[codes] = d.slurp("vzerna.out") + r.console;
  }
  const std::string notice = " NOTICE: the codes given miss operators of the sites of selected atoms on special";
  EXPECT_EQ(listing[""].find(notice), std::string::npos) << listing[""];
  EXPECT_NE(listing[""].find("-X-1 ; -Y ; -Z"), std::string::npos) << listing[""];
  // The import's codes alone leave that Cu at half weight, and say so.
  EXPECT_NE(listing["55501 45501 55551 65501 65551"].find(notice), std::string::npos);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(rho[""][k], rho[completed][k], 1e-6) << k;
    // Only the farther atoms that AUTO adds differ.
    EXPECT_NEAR(rho[""][k], rho["AUTO"][k], 1e-2 * rho["AUTO"][k]) << k;
    EXPECT_LT(rho["55501 45501 55551 65501 65551"][k], 0.95 * rho["AUTO"][k]) << k;
  }
}

// K2NiF6 in F m -3 m (a = 8.01 A): Ni on m-3m (multiplicity 48), K on
// -43m (24), F on 4mm (8), spherical atoms, with the EQUIV codes the import
// writes, a cluster of the network about the stored Ni.
std::string k2nif6_model() {
  std::string par = "CELL 8.0100 8.0100 8.0100 90.0 90.0 90.0 0.71073\nSYMM 24 F CENTRO\n";
  for (const char* c : {"X, Y, Z", "-Y, X, Z", "X, -Y, -Z", "Z, X, Y", "-X, -Y, Z", "Y, X, -Z", "-X, Z, Y", "-Y, -X, -Z",
                        "Z, -X, -Y", "Z, -Y, X", "-Z, X, -Y", "Y, Z, X", "Y, -X, Z", "-X, Y, -Z", "-Z, -X, Y", "X, Z, -Y",
                        "-X, -Z, -Y", "-Z, Y, X", "Z, Y, -X", "Y, -Z, -X", "-Z, -Y, -X", "-Y, Z, -X", "-Y, -Z, X", "X, -Z, Y"})
    par += std::string(" ") + c + "\n";
  return par +
         "EQUIV 55551 55502 55552 55505 55555 55510 55560 55655 56510 65502 55501+A 55552+A 55560+A 55501+B 55551+B "
         "55502+B 55560+B 55501+C 55551+C 55552+C 55510+C\n"
         "KAPPA 3\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\nATOMS 3\n"
         "ATOM 1 Ni1 MOL 1 0.000000 0.000000 0.000000 1.0 48 Ni\nZX F1 K1 MON K1\nUISO 0.005\n8.9 0.0\n"
         "ATOM 2 K1 MOL 1 0.250000 0.250000 0.250000 1.0 24 K\nZX Ni1 F1 MON K2\nUISO 0.012\n0.3 0.0\n"
         "ATOM 3 F1 MOL 1 0.220960 0.000000 0.000000 1.0 8 F\nZX Ni1 K1 MON K3\nUISO 0.01\n7.4 0.0\nSTOP\n";
}

// The plane through Ni with F along x and y, 4 x 4 A about Ni, 21 x 21
// points: on it the Ni site's four-fold axis and mirrors.
const std::string kNiPlane = "XY\nNi1\n55501\nF1\n55501\nF1\n55510\n-2.0 2.0\n-2.0 2.0\n1\n0.0\n0.2\n";

// In the network every copy completed places new short ones, and the
// default stopped at a count of operators: the eight K about the Ni held 6
// to 24 of their 24 copies and the next Ni 22 to 28 of 48, so that the
// Laplacian at the corners of the plane, equivalent under the four-fold,
// differed by half. The default's map about the molecule is the crystal's:
// it has the site's symmetry, equals the AUTO map, and every place within
// an atom's reach (8 A) of the plane holds its atom whole.
TEST(DensityMaps, DefaultCodesOfANetworkCompleteThePlacesAboutTheMolecule) {
  std::map<std::string, std::vector<double>> grid;
  std::string listing;
  for (const char* codes : {"", "AUTO"}) {
    SCOPED_TRACE(codes);
    TempDir d;
    d.write("m.par", k2nif6_model());
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nLAPL\nTOT\nPL\n" + std::string(codes) + "\n" + kNiPlane + "cp.dat\n0\nlapl.grd\nlapl.ps\nN\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    grid[codes] = plane_values(d.slurp("lapl.grd"));
    ASSERT_EQ(grid[codes].size(), 21u * 21u);
    if (*codes == '\0') listing = d.slurp("vzerna.out");
  }
  const std::vector<double>& v = grid[""];
  auto at = [&](int i, int j) { return v[static_cast<size_t>(i + 21 * j)]; };
  for (int i = 0; i < 21; ++i)
    for (int j = 0; j < 21; ++j) {
      const double x = at(i, j), tol = 1e-5 * std::fabs(x) + 1e-6;
      EXPECT_NEAR(at(20 - i, j), x, tol) << i << " " << j;
      EXPECT_NEAR(at(i, 20 - j), x, tol) << i << " " << j;
      EXPECT_NEAR(at(j, i), x, tol) << i << " " << j;
      EXPECT_NEAR(grid["AUTO"][static_cast<size_t>(i + 21 * j)], x, tol) << i << " " << j;
    }

  // The places of the default's copies within an atom's reach (8 A) of the
  // plane's square (|x|, |z| <= 2 A, y = 0 about the Ni at the origin) are
  // those of the crystal, and each holds its atom's multiplicity.
  std::string cards;
  const std::regex op(R"( Symmetry Operator: +\S+ +(.+))");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), op); it != std::sregex_iterator(); ++it) {
    std::string c = (*it)[1].str();
    std::replace(c.begin(), c.end(), ';', ',');
    cards += "'" + c + "',";
  }
  TempDir py;
  const std::string out = run_python("import gemmi, numpy as np\ncards = [" + cards + R"(]
atoms = {'Ni': ([0, 0, 0], 48), 'K': ([0.25, 0.25, 0.25], 24), 'F': ([0.22096, 0, 0], 8)}
def reach(p):
    c = np.abs(np.array(p)) * 8.01
    return np.hypot(np.hypot(max(c[0] - 2, 0), c[1]), max(c[2] - 2, 0)) <= 8.0
crystal = gemmi.find_spacegroup_by_name('F m -3 m').operations()
for name, (x, mult) in atoms.items():
    count = {}
    for c in cards:
        p = tuple(np.round(gemmi.Op(c.replace(' ', '').lower()).apply_to_xyz(x), 4) + 0.0)
        count[p] = count.get(p, 0) + 1
    near = {p: n for p, n in count.items() if reach(p)}
    # The crystal's places there, from the group's operators and the cells about the origin.
    whole = set()
    for o in crystal:
        for n in np.ndindex(5, 5, 5):
            p = np.array(o.apply_to_xyz(x)) + np.array(n) - 2
            if reach(p):
                whole.add(tuple(np.round(p, 4) + 0.0))
    print(name, 'places', int(set(near) == whole), 'short', sum(n != mult for n in near.values()),
          'over', int(max(count.values()) > mult))
)", py.path());
  for (const char* name : {"Ni", "K", "F"})
    EXPECT_NE(out.find(std::string(name) + " places 1 short 0 over 0"), std::string::npos) << out;
}

// An AUTO plane of the crystal lists only the copies within an atom's reach
// (8 A) of its square, not the 125 cells of every operator (72000 atoms),
// and its map is that of the crystal about the molecule (the default codes).
TEST(DensityMaps, AutoPlaneListsTheCopiesNearItsSquare) {
  std::map<std::string, std::vector<double>> grid;
  for (const char* codes : {"", "AUTO"}) {
    SCOPED_TRACE(codes);
    TempDir d;
    d.write("m.par", k2nif6_model());
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nSTAT\nTOT\nPL\n" + std::string(codes) + "\n" + kNiPlane + "stat.grd\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    grid[codes] = plane_values(d.slurp("stat.grd"));
    ASSERT_EQ(grid[codes].size(), 21u * 21u);
    if (*codes == '\0') continue;
    const std::string l = d.slurp("vzerna.out");
    const std::smatch m = [&] {
      std::smatch x;
      std::regex_search(l, x, std::regex(R"( Number of ATOMS CONTRIBUTING TO MAP: +(\d+))"));
      return x;
    }();
    ASSERT_FALSE(m.empty()) << l;
    EXPECT_LT(std::stoi(m[1].str()), 10000);
  }
  for (size_t k = 0; k < grid[""].size(); ++k)
    EXPECT_NEAR(grid["AUTO"][k], grid[""][k], 1e-5 * std::fabs(grid[""][k]) + 1e-6) << k;
}

// The NOTICE names the places that the codes leave short, not only their
// atoms: the 48 operators of the Ni site hold the Ni and its six F whole,
// and each of the eight K about the Ni at 6 of its 24 copies.
TEST(DensityMaps, NoticeNamesTheShortPlacesWithTheirWeights) {
  std::string codes;
  for (int k = 1; k <= 48; ++k) codes += (k < 10 ? " 5550" : " 555") + std::to_string(k);
  TempDir d;
  d.write("m.par", k2nif6_model());
  write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\nSTAT\nTOT\nPL\n" + codes + "\n" + kNiPlane + "stat.grd\nEND\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = d.slurp("vzerna.out");
  for (const std::string* text : {&r.console, &l}) {
    EXPECT_NE(text->find(" NOTICE: the codes given miss operators of the sites of selected atoms on special"),
              std::string::npos);
    EXPECT_NE(text->find("   K1 MOL 1       weight  0.0417 = occupancy 1.0000 / multiplicity 24.000"), std::string::npos);
    EXPECT_EQ(text->find("   Ni1 MOL 1 "), std::string::npos);
    EXPECT_EQ(text->find("   F1 MOL 1 "), std::string::npos);
    std::set<std::string> places;
    const std::regex row(R"(      at +(-?0\.25000) +(-?0\.25000) +(-?0\.25000)    6 copies of 24\.000, weight  0\.2500)");
    for (auto it = std::sregex_iterator(text->begin(), text->end(), row); it != std::sregex_iterator(); ++it)
      places.insert((*it)[1].str() + (*it)[2].str() + (*it)[3].str());
    EXPECT_EQ(places.size(), 8u) << *text;
    EXPECT_EQ(text->find(" copies of 48.000"), std::string::npos);
    EXPECT_EQ(text->find(" copies of  8.000"), std::string::npos);
  }
}

// AUTO on a plane of a group of 192 operators keeps 24000 with the cell
// shifts: the bond search tested each product of two of them against all
// and did not end. It finds the Ni-F bond point of the crystal, and counts
// each Ni copy kept once, not once per operator of its site.
TEST(DensityMaps, AutoOnAPlaneOfACubicFGroupSearchesItsBonds) {
  std::map<std::string, std::string> listing;
  for (const char* codes : {"", "AUTO"}) {
    SCOPED_TRACE(codes);
    TempDir d;
    d.write("m.par", k2nif6_model());
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nLAPL\nTOT\nPL\n" + std::string(codes) + "\n" + kNiPlane + "cp.dat\nB\nNi1\n300\nlapl.grd\nlapl.ps\nN\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    listing[codes] = d.slurp("vzerna.out");
    if (std::string(codes) == "AUTO") {
      // Each Ni copy kept once, not once per operator of its site: at most
      // the 500 of the block, at least the 33 places within 8 A of the square.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(r.console, m, std::regex(R"(number of Ni1 atoms found: +(\d+))"))) << r.console;
      EXPECT_LE(std::stoi(m[1].str()), 500);
      EXPECT_GE(std::stoi(m[1].str()), 33);
    }
  }
  const std::regex row(R"( cp\d+ +1 Ni1 +1 F1 +1\.7699 [0-9.]+ [0-9.]+ +([0-9.]+) +([-0-9.]+) .*\(3,-1\))");
  std::map<std::string, std::vector<double>> rho;
  for (const auto& [codes, l] : listing)
    for (auto it = std::sregex_iterator(l.begin(), l.end(), row); it != std::sregex_iterator(); ++it)
      rho[codes].push_back(std::stod((*it)[1].str()));
  ASSERT_FALSE(rho["AUTO"].empty()) << listing["AUTO"];
  ASSERT_EQ(rho[""].size(), 6u) << listing[""];
  for (double x : rho[""]) EXPECT_NEAR(x, rho["AUTO"][0], 1e-4);
}

// A cube of the density of K2NiF6 (F m -3 m, 192 operators) over an
// eighth of the cell: the list holds the copies of the cell-shift block
// within an atom's reach of the box, not all 24000 copies of each atom
// (72000 lines), and the density is the crystal's as before: the values the
// whole block gave, and the same under the box's permutations of x, y, z.
TEST(DensityMaps, AutoCubeOfACubicFGroupListsTheCopiesNearItsBox) {
  TempDir d;
  d.write("m.par", k2nif6_model());
  write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\nSTAT\nTOT\nCU\nAUTO\nY\n\nF\n0 0 0\nX\n0.5 0.5 0.5\n\n8 8 8\ncell.cube\nEND\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = d.slurp("vzerna.out");
  const size_t at = l.find(" Number of ATOMS CONTRIBUTING TO MAP:");
  ASSERT_NE(at, std::string::npos);
  const long n = std::strtol(l.c_str() + at + 37, nullptr, 10);
  // The box widened by 8 A holds about 16 cells of 36 atoms, each place
  // once per operator of its site.
  EXPECT_GT(n, 1000);
  EXPECT_LT(n, 12000);
  const std::vector<double> v = cube_file_values(d.slurp("cell.cube"));
  ASSERT_EQ(v.size(), 512u);
  auto rho = [&](int i, int j, int k) { return v[static_cast<size_t>(64 * i + 8 * j + k)]; };
  struct Point {
    int i, j, k;
    double value;
  };
  for (const Point& p : std::vector<Point>{{1, 0, 0, 0.63783}, {2, 1, 0, 0.083225}, {3, 3, 3, 0.5655}, {5, 2, 6, 0.011243}, {4, 4, 0, 0.0033532}, {7, 7, 7, 0.00092362}}) {
    SCOPED_TRACE(std::to_string(p.i) + " " + std::to_string(p.j) + " " + std::to_string(p.k));
    EXPECT_EQ(rho(p.i, p.j, p.k), p.value);
  }
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 8; ++k) {
        const double x = rho(i, j, k);
        EXPECT_NEAR(rho(j, i, k), x, 1e-5 * x) << i << j << k;
        EXPECT_NEAR(rho(k, j, i), x, 1e-5 * x) << i << j << k;
      }
}

// AUTO in F m -3 m keeps 24000 operators (192 under 125 cell shifts). The
// listing named every code twice, once as it was decoded and once as a kept
// operator line, before the map's box was known: 48000 lines for three atoms.
// Each code is now listed once, and a map lists the operators it sums (the
// copies within an atom's reach of its box or plane), one line each.
TEST(DensityMaps, AutoInACubicFGroupListsEachKeptOperatorOnce) {
  struct Case {
    const char* name;
    std::string job;
    bool map;  // lists only the copies of its box
  };
  const std::vector<Case> cases = {
      {"plane", "m.par\nLAPL\nTOT\nPL\nAUTO\n" + kNiPlane + "cp.dat\nB\nNi1\n300\nlapl.grd\nlapl.ps\nN\nEND\n", true},
      {"cube", "m.par\nSTAT\nTOT\nCU\nAUTO\nY\n\nF\n0 0 0\nX\n0.5 0.5 0.5\n\n8 8 8\ncell.cube\nEND\n", true},
      {"crit", "m.par\nCRIT\nSTAT\nTOT\nAUTO\ncp.dat\nB\n\n\nEND\n", false},
  };
  const std::regex code_line(R"((?:symmetry code applied on atom for local axis|Symmetry Operator:) +(\S+))");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    d.write("m.par", k2nif6_model());
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", c.job);
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("vzerna.out");
    std::map<std::string, int> times;
    size_t operators = 0;
    for (auto it = std::sregex_iterator(l.begin(), l.end(), code_line); it != std::sregex_iterator(); ++it) {
      ++times[(*it)[1].str()];
      if (it->str().rfind("Symmetry Operator:", 0) == 0) ++operators;
    }
    ASSERT_FALSE(times.empty()) << l.substr(0, 4000);
    int twice = 0;
    for (const auto& [code, n] : times) twice += n > 1;
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(times.size(), operators);
    if (!c.map) {
      EXPECT_EQ(operators, 24000u);
      continue;
    }
    // One line per operator whose copy the map sums: its three atoms each.
    const size_t at = l.find(" Number of ATOMS CONTRIBUTING TO MAP:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(3 * operators, static_cast<size_t>(std::strtol(l.c_str() + at + 37, nullptr, 10)));
    EXPECT_LT(operators, 6000u);
    EXPECT_LT(std::count(l.begin(), l.end(), '\n'), 20000);
    EXPECT_LT(l.size(), 1500000u);
  }
}

TEST(DensityMaps, TerminalInputEndingAtAFileQuestionStops) {
  // At the terminal, the grid file exists and the input ends before the
  // overwrite answer: the program stops instead of asking for ever.
  TempDir d;
  d.write("alanine.par", slurp(source_file("examples/first-run/true.par")));
  d.write("box.xplor", "an older map\n");
  write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
  const ExeRun r = run_vzerna(d, "", "alanine.par\nSTAT\nTOT\nXP\n55501\nY\n\nO\n\n20 20 20\n\nbox.xplor\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("end of the input while asking:"), std::string::npos) << r.console.substr(r.console.size() - 600);
  EXPECT_EQ(d.slurp("box.xplor"), "an older map\n");
}

// A kappa set written as the tensor kappa times the identity: the built
// VZerna writes the box of the spherical set, word for word and value for
// value.
TEST(DensityMaps, IsotropicEllipticalSetGivesTheSphericalSetsBox) {
  std::string files[2];
  for (int k = 0; k < 2; ++k) {
    TempDir d;
    std::string model = slurp(source_file("examples/first-run/true.par"));
    const std::string set1 = " 0.9800 0.9200\n";
    if (k == 1) model.replace(model.find(set1), set1.size(), "E 0.98 0.98 0.98 0.0 0.0 0.0 0.92\n");
    d.write("alanine.par", model);
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "alanine.par\nSTAT\nTOT\nXP\n55501\nY\n\nO\n\n16 16 16\n\nbox.xplor\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    files[k] = d.slurp("box.xplor");
  }
  ASSERT_GT(files[0].size(), 1000u);
  // The two paths round differently in the last bits, so a printed value may
  // differ by one in its last digit on some processors; words must agree.
  std::istringstream a(files[0]), b(files[1]);
  std::string wa, wb;
  size_t words = 0;
  while (a >> wa) {
    ASSERT_TRUE(b >> wb) << "shorter after " << words << " words";
    ++words;
    // The header's date and time of each run (two runs may straddle a second).
    if (wa.find(':') != std::string::npos || wa.find('/') != std::string::npos) continue;
    char* ea = nullptr;
    char* eb = nullptr;
    const double xa = std::strtod(wa.c_str(), &ea), xb = std::strtod(wb.c_str(), &eb);
    if (*ea == '\0' && *eb == '\0' && ea != wa.c_str() && eb != wb.c_str())
      EXPECT_NEAR(xa, xb, 2e-5 * std::max(std::fabs(xa), std::fabs(xb))) << "word " << words;
    else
      EXPECT_EQ(wa, wb) << "word " << words;
  }
  EXPECT_FALSE(b >> wb) << "longer after " << words << " words";
  EXPECT_GT(words, 4000u);
}

TEST(DensityMaps, EnergyMapIsMinusDensityTimesPotential) {
  Commands c;
  ASSERT_EQ(c.run("MAPR", "STAT\nTOT\n55501\n" + kPlane + "rho.grd\n"), "");
  ASSERT_EQ(c.run("MAPR", "ELEC\nNUC\n55501\n" + kPlane + "pot.grd\n"), "");
  // Potential kind, its atoms and operators, density kind, then the map.
  ASSERT_EQ(c.run("MAPR", "ENER\nNUC\n+ALL\nEND\n55501\nTOT\n55501\n" + kPlane + "ener.grd\n"), "");
  const std::vector<double> rho = plane_values(c.s.dir().slurp("rho.grd")), pot = plane_values(c.s.dir().slurp("pot.grd")),
                            e = plane_values(c.s.dir().slurp("ener.grd"));
  ASSERT_EQ(e.size(), 101u * 101u);
  // The file says what it holds.
  EXPECT_EQ(c.s.dir().slurp("ener.grd").rfind("-- Electrostatic Energy Density (-rho V) of: ", 0), 0u);
  // Six significant digits (E14.6, up to 5e-6 relative) in each of the three files.
  for (size_t i = 0; i < e.size(); ++i)
    EXPECT_NEAR(e[i], -rho[i] * pot[i], 1.6e-5 * std::fabs(e[i]) + 1e-9) << i;
}

// The interpolated map is the fast density the basin tracing follows: the
// total density to within its tabulation (coarse at the core cusps, which
// the 0.05 A table steps cannot follow).
TEST(DensityMaps, InterpolatedMapFollowsTheDensity) {
  Commands c;
  ASSERT_EQ(c.run("MAPR", "STAT\nTOT\n55501\n" + kPlane + "rho.grd\n"), "");
  ASSERT_EQ(c.run("MAPR", "STIN\nTOT\n55501\n" + kPlane + "stin.grd\n"), "");
  const std::vector<double> rho = plane_values(c.s.dir().slurp("rho.grd")), fast = plane_values(c.s.dir().slurp("stin.grd"));
  ASSERT_EQ(fast.size(), rho.size());
  double worst = 0.0;
  size_t wi = 0;
  for (size_t i = 0; i < rho.size(); ++i) {
    if (rho[i] > 2.0) continue;  // the cores
    const double e = std::fabs(fast[i] - rho[i]) / (std::fabs(rho[i]) + 0.01);
    if (e > worst) worst = e, wi = i;
  }
  EXPECT_LT(worst, 5e-3) << wi << " " << rho[wi] << " " << fast[wi];
}


// A stack of planes of the static density written as one cube: every
// computed plane in it, in e/bohr^3, in the order of the planes.
TEST(DensityMaps, PlaneStackWrittenAsCube) {
  Commands c;
  ASSERT_EQ(c.run("STAT", "TOT\nPL\n55501\nXY\nO1\n\nC3\n\nO2\n\n-2 3\n-2 3\nS\n-0.5 0.5\n0.25\nCU\nstack.cube\n"), "");
  ASSERT_TRUE(c.s.dir().exists("stack.cube"));
  const GridModule& g = c.s.st().gridmodule;
  ASSERT_EQ(g.nnz, 5);
  std::istringstream in(c.s.dir().slurp("stack.cube"));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int natoms = 0;
  in >> natoms;
  std::getline(in, line);
  std::array<int, 3> n{};
  for (int k = 0; k < 3; ++k) {
    in >> n[static_cast<size_t>(k)];
    std::getline(in, line);
  }
  EXPECT_EQ(n, (std::array<int, 3>{g.nnx, g.nny, g.nnz}));
  for (int a = 0; a < natoms; ++a) std::getline(in, line);
  const double b3 = std::pow(constantes::bohr, 3);
  double worst = 0.0;
  for (int ix = 0; ix < g.nnx; ++ix)
    for (int iy = 0; iy < g.nny; ++iy)
      for (int iz = 0; iz < g.nnz; ++iz) {
        double v = 0.0;
        ASSERT_TRUE(in >> v);
        const double want = g.at(ix, iy, iz) * b3;
        // E13.5: half a unit of the fifth digit.
        const double half = 5e-6 * std::pow(10.0, std::ceil(std::log10(std::max(std::fabs(want), 1e-30))));
        worst = std::max(worst, std::fabs(v - want) / (1.01 * half + 1e-300));
      }
  EXPECT_LT(worst, 1.0);
}

// A molecule completed by a symmetry element of the crystal is one
// molecule in CRIT: the bond across the element and the ring point of a
// ring on an inversion centre are intramolecular, in the crystal (AUTO,
// whose codes are not those of the model's EQUIV line) and in the
// molecule; contacts between molecules stay intermolecular. Hand-made
// spherical models: 1,4-dichlorobenzene on the centre at the origin of
// P b c a, and an H-O-O-H molecule whose O-O bond is cut in half by the
// 2-fold axis x = 0, z = 1/4 of P 2/c or the mirror y = 1/4 of P 21/m.
TEST(CritKinds, AMoleculeCompletedBySymmetryIsOneMolecule) {
  const std::string dcb = kDichlorobenzene;
  // The peroxide: the second operator, O1 and H1 (no EQUIV line).
  auto peroxide = [](const std::string& op, const std::string& o1, const std::string& h1) {
    return "! peroxide\nCELL 7.0 7.0 9.0 90.0 90.0 90.0 0.71073\nSYMM 2 P CENTRO\n X , Y, Z\n " + op +
           "\nSCALE 1 1.0\nDUMMY 0\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 2\n"
           "ATOM     1  O1    MOL    1 " + o1 + "  1.0000   1 O\n ZX  H1        O1           MON  K1      V0   M0   Q0\n"
           "UISO  0.020000\n 6.00000  0.\n"
           "ATOM     2  H1    MOL    1 " + h1 + "  1.0000   1 H\n ZX  O1        O1           MON  K2      V0   M0   Q0\n"
           "UISO  0.025000\n 1.00000  0.\nSTOP\n";
  };
  struct Want {
    const char* atom1;
    const char* atom2;
    const char* sym2;
    const char* sig;
    const char* type;  // search type and bond label
    Vec3 frac;         // where symmetry puts the point (NaN: anywhere)
  };
  const double any = std::nan("");
  struct Case {
    const char* what;
    std::string model, codes;
    std::vector<Want> want;
    std::set<std::string> molecule;  // the codes of the reference molecule's copies
  };
  const std::vector<Case> cases = {
      {"dichlorobenzene, crystal", dcb, "AUTO",
       {{"C1", "C3", "55505", "(3,-1)", "Intramolecular  BOND", {any, any, any}},
        {"C1", "C1", "55505", "(3,+1)", "Long Distance Intra", {0, 0, 0}},
        {"Cl1", "Cl1", "54403", "(3,-1)", "Intermolecular", {any, any, any}},
        {"H2", "H3", "45505", "(3,-1)", "Intermolecular", {any, any, any}}},
       {"55501", "55505"}},
      {"dichlorobenzene, molecule", dcb, "55501 55551",
       {{"C1", "C3", "55551", "(3,-1)", "Intramolecular  BOND", {any, any, any}},
        {"C1", "C1", "55551", "(3,+1)", "Long Distance Intra", {0, 0, 0}}},
       {"55501", "55551"}},
      {"O-O across a 2-fold axis", peroxide("-X , Y, 1/2-Z", "  0.105000   0.100000   0.250000", "  0.146120   0.175390   0.333160"),
       "AUTO", {{"O1", "O1", "55502", "(3,-1)", "Intramolecular  BOND", {0, any, 0.25}}}, {"55501", "55502"}},
      {"O-O across a mirror", peroxide("-X , 1/2+Y, -Z", "  0.200000   0.355000   0.300000", "  0.306923   0.396124   0.358640"),
       "AUTO", {{"O1", "O1", "55504", "(3,-1)", "Intramolecular  BOND", {any, 0.25, any}}}, {"55501", "55504"}},
  };
  const std::regex head(R"(^(cp\d+) +(\S+) +(\S+) +(\S+) +\S+ +\S+ +\S+ +\d+ (\S+) +\d+ (\S+) +sym(\d+) +(\(3,[-+]\d\)) +(.*\S) +sym1 (\d+) *$)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.write("m.par", c.model);
    d.write("home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nCRIT\nSTAT\nTOT\n" + c.codes + "\ncp.dat\nA\n\n\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string cp = d.slurp("cp.dat");
    std::istringstream in(cp);
    std::vector<int> found(c.want.size(), 0);
    int records = 0;
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      if (!std::regex_match(l, m, head)) continue;
      ++records;
      const std::string type = m[9];
      // A bond path between two atoms of the reference molecule: never
      // headed intermolecular (a ring point is headed by the atoms around
      // it, not by the pair that reached it: the Cl1...H2 pair reaches a
      // ring closed by the Cl1 of a neighbour).
      if (c.molecule.count(m[7]) && c.molecule.count(m[10]) && m[8] == "(3,-1)") {
        EXPECT_NE(type, "Intermolecular") << l;
      }
      const Vec3 f{std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
      for (size_t k = 0; k < c.want.size(); ++k) {
        const Want& w = c.want[k];
        const bool pair = (m[5] == w.atom1 && m[6] == w.atom2) || (m[5] == w.atom2 && m[6] == w.atom1);
        if (!pair || m[7] != w.sym2 || m[8] != w.sig) continue;
        ++found[k];
        EXPECT_EQ(type, w.type) << l;
        for (int q = 0; q < 3; ++q)
          if (!std::isnan(w.frac[q])) {
            EXPECT_NEAR(f[q] - std::round(f[q] - w.frac[q]), w.frac[q], 2e-4) << l;
          }
      }
    }
    EXPECT_GT(records, 0) << cp;
    for (size_t k = 0; k < c.want.size(); ++k)
      EXPECT_EQ(found[k], 1) << c.want[k].atom1 << " " << c.want[k].atom2 << " " << c.want[k].sym2 << "\n" << cp;
    // The molecule's bonds are the intramolecular pass's: six, or two.
    EXPECT_EQ(count_of(cp, "Intramolecular  BOND"), c.model == dcb ? 6 : 2) << cp;
  }
}

// The molecule's bonds to copies whose EQUIV codes carry a centring suffix
// (55454+R1) are intramolecular bonds: corundum on hexagonal axes (R -3 c,
// hand-made near the published Al z and O x), each Al with three O at 1.855
// and three at 1.971 A (gemmi's distances of the same coordinates).
TEST(CritKinds, EquivCodesWithACentringSuffixAreTheMolecule) {
  const std::string model = corundum_model("EQUIV    55502  55503  55504  55454+R1  44456+R2  54455+R2  54551+R2  55454+R2");
  TempDir d;
  d.write("m.par", model);
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  // The default codes: 55501 and the EQUIV line.
  d.write("job.inp", "m.par\nCRIT\nSTAT\nTOT\n\ncp.dat\nB\n\n\nEND\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::regex row(R"(^ cp\d+ +1 (\S+) +1 (\S+) +([0-9.]+) .*\(3,-1\) *$)");
  int shorter = 0, longer = 0;
  std::istringstream in(r.console);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, row) || m[1] == m[2]) continue;
    const double d12 = std::stod(m[3]);
    if (std::fabs(d12 - 1.8547) < 2e-3) ++shorter;
    if (std::fabs(d12 - 1.9712) < 2e-3) ++longer;
  }
  EXPECT_EQ(shorter, 3) << r.console;
  EXPECT_EQ(longer, 3) << r.console;
}

// A run read from a command file does not wait: before this fatal error
// the search waited 5 s, and every run 1 s at its end.
TEST(CritKinds, CommandFileRunsDoNotWait) {
  TempDir d;
  d.write("m.par", slurp(source_file("examples/first-run/true.par")));
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\nCRIT\nSTAT\nTOT\n55501\ncp.dat\nB\nXX9\n\nEND\n");
  const auto t0 = std::chrono::steady_clock::now();
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("ATOM does not exist:"), std::string::npos) << r.console;
  EXPECT_LT(s, 4.0);
}

// cp.dat is replaced, also when the working directory comes from the path
// of the command file (it was kept there and the points went to a dated
// file, while the viewer of a plane's Laplacian reads cp.dat).
TEST(CritKinds, CpDatIsReplacedInTheWorkingDirectoryOfTheCommandFile) {
  TempDir d;
  d.write("m.par", slurp(source_file("examples/first-run/true.par")));
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  // The default answer, then the name typed.
  d.write("job.inp", "m.par\nCRIT\nSTAT\nTOT\n55501\n\nB\nC1\n\nCRIT\nSTAT\nTOT\n55501\ncp.dat\nB\nC2\n\nEND\n");
  const ExeRun r = run_vzerna(d, "'" + d.file("job.inp") + "'", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Working Directory:"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("already exists"), std::string::npos) << r.console;
  for (const auto& e : fs::directory_iterator(d.path()))
    EXPECT_NE(e.path().filename().string().compare(0, 3, "cp_"), 0) << e.path();
  // The second search's points, around C2 (C2-H5 is no bond of C1).
  EXPECT_NE(d.slurp("cp.dat").find("H5"), std::string::npos);
  EXPECT_NE(r.console.find("The file  '" + d.file("cp.dat") + "'  was written"), std::string::npos) << r.console;
}

// A second command of a command file that names an existing output keeps
// the first file and writes a new one with the date and time in its name:
// the console and the listing name the file actually written (a CP file
// and an xyz file, each asked twice by the same name).
TEST(CritKinds, AnOutputNamedTwiceGoesToADatedFileTheConsoleNames) {
  TempDir d;
  d.write("m.par", slurp(source_file("examples/first-run/true.par")));
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  const std::string crit = "CRIT\nSTAT\nTOT\n55501\nmycp.dat\nB\nC1\n\n", xyz = "AXYZ\nm.xyz\n";
  d.write("job.inp", "m.par\n" + crit + crit + xyz + xyz + "END\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string listing = d.slurp("vzerna.out");
  // Everything after the first line, which holds the date.
  auto body = [&](const std::string& name) {
    const std::string t = d.slurp(name);
    return t.substr(std::min(t.size(), t.find('\n') + 1));
  };
  struct Case {
    std::string first, stem, ext, written;  // written: the console's line of the written file, "" for none
  };
  for (const Case& c : {Case{"mycp.dat", "mycp_", ".dat", "The file  '"}, Case{"m.xyz", "m_", ".xyz", ""}}) {
    SCOPED_TRACE(c.first);
    std::vector<std::string> dated;
    for (const auto& e : fs::directory_iterator(d.path())) {
      const std::string n = e.path().filename().string();
      if (n != c.first && n.compare(0, c.stem.size(), c.stem) == 0 && n.size() > c.ext.size() &&
          n.compare(n.size() - c.ext.size(), c.ext.size(), c.ext) == 0)
        dated.push_back(n);
    }
    ASSERT_EQ(dated.size(), 1u) << r.console;
    const std::string& name = dated[0];
    // _YYYYMMDD_hhmmss before the extension.
    EXPECT_TRUE(std::regex_match(name, std::regex(c.stem + "[0-9]{8}_[0-9]{6}(_[0-9]+)?\\" + c.ext))) << name;
    ASSERT_TRUE(d.exists(c.first));
    EXPECT_EQ(body(c.first), body(name));
    EXPECT_NE(r.console.find(" Warning! The file  " + c.first + "  already exists !\n The new file is named :  " + name),
              std::string::npos)
        << r.console;
    if (!c.written.empty()) {
      EXPECT_NE(r.console.find(c.written + c.first + "'  was written"), std::string::npos) << r.console;
      EXPECT_NE(r.console.find(c.written + name + "'  was written"), std::string::npos) << r.console;
      EXPECT_NE(listing.find("CPs file: " + name), std::string::npos) << listing;
    } else {
      // The second of the listing's lines, with or without the folder.
      const size_t at = listing.rfind(" Opened  xyz file: ");
      ASSERT_NE(at, std::string::npos) << listing;
      const std::string line = listing.substr(at, listing.find('\n', at) - at);
      EXPECT_TRUE(line == " Opened  xyz file: " + name || line == " Opened  xyz file: " + d.file(name)) << line;
    }
  }
}

TEST(CritKinds, NothingSearchedUnknownSelectionAndOneAtom) {
  {
    Commands c;
    ASSERT_EQ(c.run("CRIT", "STAT\nTOT\n55501\ncp.dat\n0\n"), "");
    EXPECT_NE(c.s.console().find(" critical points are NOT searched "), std::string::npos);
  }
  {
    // Around the nuclei the density has its maxima: nothing to search.
    Commands c;
    ASSERT_EQ(c.run("CRIT", "STAT\nTOT\n55501\ncp.dat\nN\n"), "");
    EXPECT_NE(c.s.console().find("CPs of  density or potential cannot be searched around nuclei"), std::string::npos);
    EXPECT_NE(c.s.console().find(" critical points are NOT searched "), std::string::npos);
  }
  {
    Commands c;
    EXPECT_NE(c.run("CRIT", "STAT\nTOT\n55501\ncp.dat\nB\nXX9\n").find("ATOM does not exist:"), std::string::npos);
  }
  {
    // The bonds of C1 only: N1, H4, C2, C3.
    Commands c;
    ASSERT_EQ(c.run("CRIT", "STAT\nTOT\n55501\ncp.dat\nB\nC1\n\n"), "");
    const std::string cp = c.s.dir().slurp("cp.dat");
    std::set<std::string> partners;
    std::istringstream in(cp);
    for (std::string l; std::getline(in, l);) {
      if (l.compare(0, 2, "cp") != 0 || l.find("(3,-1)") == std::string::npos) continue;
      const std::string a = vt::trim(l.substr(67, 5)), b = vt::trim(l.substr(78, 5));
      ASSERT_TRUE(a == "C1" || b == "C1") << l;
      partners.insert(a == "C1" ? b : a);
    }
    EXPECT_EQ(partners, (std::set<std::string>{"N1", "H4", "C2", "C3"}));
    for (const AtomContrib& p : c.s.st().atom_contrib.contrib_crit) {
      DensityDerivs d;
      density_derivs(c.s.st(), p.atomuv, d);
      EXPECT_LT(norme(d.grad) * std::pow(0.52917721, 4), 1e-10);
    }
  }
}

TEST(CritKinds, LaplacianSearchOfAKindWithoutStartTable) {
  // Long-distance pairs of H5 on the Laplacian: each start is the middle of
  // the pair; every point found is a stationary point of the Laplacian.
  Commands c;
  ASSERT_EQ(c.run("CRIT", "LAPL\nTOT\n55501\ncp.dat\nL\nH5\n\n"), "");
  VZernaState& st = c.s.st();
  ASSERT_GT(st.atom_contrib.nbcrit, 0);
  const PointField L = laplacian_field(st);
  for (const AtomContrib& p : st.atom_contrib.contrib_crit) {
    const double g = std::sqrt(gradient_norm2(p.atomuv, L));
    // The gradient 0.05 A away sets the scale.
    const Vec3 q{p.atomuv[0] + 0.05, p.atomuv[1], p.atomuv[2]};
    EXPECT_LT(g, 1e-3 * std::sqrt(gradient_norm2(q, L))) << p.atomuv[0];
  }
}

// A cube of the crystal's density over the cell, through the built
// program: the same file for any thread count.
TEST(DensityMaps, CrystalCubeIsTheSameForAnyThreadCount) {
  auto cube = [](const std::string& threads) {
    TempDir d;
    d.write("m.par", slurp(source_file("examples/first-run/true.par")));
    d.write("home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nSTAT\nTOT\nCU\nAUTO\nY\n\nF\n0 0 0\nX\n0.95 0.95 0.95\n\n20 20 20\ncell.cube\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true, "ZERNA_THREADS=" + threads);
    EXPECT_EQ(r.status, 0) << r.console;
    return d.slurp("cell.cube");
  };
  const std::string one = cube("1");
  EXPECT_GT(count_of(one, "\n"), 1000);
  EXPECT_EQ(cube("2"), one);
  EXPECT_EQ(cube("8"), one);
}

// A C-centred centrosymmetric crystal (C m c m with the inversion at the
// origin, four cards, SYMM 4 C CENTRO): the cube of its density over the
// cell holds, at every point, the density of numpy_cps.py's crystal (all
// sixteen operators, neighbouring cells, the multipole frames turned by
// each), whose expansion of the cards is gemmi's group; the cube's atoms
// are the crystal's atoms inside the box.
TEST(DensityMaps, CentredCentrosymmetricCrystalCubeAgreesWithNumpy) {
  TempDir d;
  d.write("m.par",
          "! A hand-made O-H and C fragment in C m c m (inversion at the origin)\n"
          "CELL 6.0000 7.0000 8.0000 90.00 90.00 90.00 0.71073\n"
          "SYMM 4 C CENTRO\n X, Y, Z\n -X, -Y, 1/2+Z\n -X, Y, 1/2-Z\n X, -Y, -Z\n"
          "SCALE 1 1.00000\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 3\n 0.9900 0.9500\n 1.0000 1.0000\n 1.0100 0.9800\n"
          "DUMMY 0\nATOMS 3\n"
          "ATOM 1 O1 RES 1 0.200000 0.150000 0.100000 1.0 1 O\nZX H1 C1 QUA K1\nUISO 0.01000\n"
          "6.2000 0.0000 0.2500 -0.1500 0.1000 0.2000 -0.1000 0.1500 0.0500 -0.2500\n"
          "ATOM 2 H1 RES 1 0.320000 0.230000 0.140000 1.0 1 H\nZX O1 C1 MON K2\nUISO 0.02000\n0.9000 0.0000\n"
          "ATOM 3 C1 RES 1 0.190000 0.330000 0.080000 1.0 1 C\nZX O1 H1 DIP K3\nUISO 0.01000\n"
          "4.0000 0.0000 0.1000 -0.1500 0.2000\nSTOP\n");
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\nSTAT\nTOT\nCU\nAUTO\nY\n\nF\n0 0 0\nX\n0.9 0.9 0.9\n\n10 10 10\ncell.cube\nEND\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("cell.cube")) << r.console;
  const std::string out = run_python("import os\nos.chdir('" + d.str() + "')\nTAB, WF = '" + data_file("zerna.tab") + "', '" +
                                         data_file("WAVEF") + "'\n" + R"PY(
import gemmi
import numpy as np
from numpy_cps import Structure, triplet
from numpy_density import Model, read_table, read_wavef
m = Model('m.par', read_table(TAB), read_wavef(WF))
ours = sorted(gemmi.Op(triplet(R, t)).triplet() for R, t in m.ops)
print('GEMMI', int(ours == sorted(o.triplet() for o in gemmi.SpaceGroup('C m c m').operations())), len(m.ops))
B = 0.52917706
t = open('cell.cube').read().split('\n')
nat = int(t[2].split()[0])
origin = np.array([float(x) for x in t[2].split()[1:4]]) * B
n = [int(t[3 + k].split()[0]) for k in range(3)]
V = np.array([[float(x) for x in t[3 + k].split()[1:4]] for k in range(3)]) * B
Finv = np.linalg.inv(m.F)
atoms = np.array([[float(x) for x in t[6 + k].split()[2:5]] for k in range(nat)]) * B @ Finv.T
cell = []
for at in m.atoms:
    for R, tr in m.ops:
        f = (R @ at['xyz'] + tr) % 1.0
        if all(np.abs((f - g + 0.5) % 1.0 - 0.5).max() > 1e-4 for g in cell):
            cell.append(f)
inside = [f for f in cell if (f < 0.9 + 1e-6).all()]
far = max(min(np.abs((a - g + 0.5) % 1.0 - 0.5).max() for g in cell) for a in atoms)
print('ATOMS %d %d %d %.1e' % (len(cell), len(inside), nat, far))
values = np.array(' '.join(t[6 + nat:]).split(), dtype=float) / B ** 3
P = origin + np.indices(n).reshape(3, -1).T @ V
rho = Structure(m, True, [], np.zeros(3), np.full(3, 0.9)).derivs(P)[0]
print('POINTS %d REL %.2e' % (len(values), np.max(np.abs(rho - values) / rho)))
)PY",
                                     d.path());
  EXPECT_NE(out.find("GEMMI 1 16\n"), std::string::npos) << out;
  // 48 atoms in the cell, 44 of them inside the box of the cube.
  const size_t atoms = out.find("ATOMS 48 44 44 ");
  ASSERT_NE(atoms, std::string::npos) << out;
  EXPECT_LT(std::stod(out.substr(atoms + 15)), 1e-5) << out;
  const size_t at = out.find("POINTS 1000 REL ");
  ASSERT_NE(at, std::string::npos) << out;
  // The cube prints five digits; VZerna's spherical densities and numpy's
  // agree to a few 1e-5 besides.
  EXPECT_LT(std::stod(out.substr(at + 16)), 1e-4) << out;
}

// An I-centred crystal whose Al sits on the origin, a node of the cube's
// grid, as does its centring image at (1/2, 1/2, 1/2): the Laplacian cube
// is the same at a node and at the node half a cell along the diagonal,
// the two nuclei included, where the value is finite.
TEST(DensityMaps, LaplacianCubeIsTheSameAtEquivalentNuclei) {
  TempDir d;
  d.write("m.par",
          "! A hand-made AlO2 fragment in I m m m, Al on the origin\n"
          "CELL 6.0000 7.0000 8.0000 90.00 90.00 90.00 0.71073\n"
          "SYMM 4 I CENTRO\n X, Y, Z\n -X, -Y, Z\n -X, Y, -Z\n X, -Y, -Z\n"
          "SCALE 1 1.00000\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 2\n 1.0000 1.0000\n 0.9800 0.9500\n"
          "DUMMY 0\nATOMS 3\n"
          "ATOM 1 Al1 RES 1 0.000000 0.000000 0.000000 1.0 1 Al\nZX O1 O2 MON K1\nUISO 0.01000\n"
          "2.0000 0.0000\n"
          "ATOM 2 O1 RES 1 0.200000 0.150000 0.100000 1.0 2 O\nZX Al1 O2 QUA K2\nUISO 0.01000\n"
          "6.2000 0.0000 0.2500 -0.1500 0.1000 0.2000 -0.1000 0.1500 0.0500 -0.2500\n"
          "ATOM 3 O2 RES 1 0.050000 0.300000 0.150000 1.0 2 O\nZX Al1 O1 MON K2\nUISO 0.01000\n"
          "6.0000 0.0000\nSTOP\n");
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\nLAPL\nTOT\nCU\nAUTO\nY\n\nF\n0 0 0\nX\n0.9 0.9 0.9\n\n10 10 10\nlap.cube\nEND\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("lap.cube")) << r.console;
  std::istringstream in(d.slurp("lap.cube"));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int nat = 0;
  in >> nat;
  std::getline(in, line);
  int n[3] = {0, 0, 0};
  for (int& k : n) {
    in >> k;
    std::getline(in, line);
  }
  ASSERT_EQ(n[0] * n[1] * n[2], 1000);
  for (int k = 0; k < nat; ++k) std::getline(in, line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  ASSERT_EQ(v.size(), 1000u);
  auto at = [&v](int i, int j, int k) { return v[static_cast<size_t>(((i % 10) * 10 + j % 10) * 10 + k % 10)]; };
  // The Al nuclei are the most negative points; the cube prints five digits.
  EXPECT_LT(at(0, 0, 0), -1e6);
  int differ = 0;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      for (int k = 0; k < 10; ++k) {
        const double a = at(i, j, k), b = at(i + 5, j + 5, k + 5);
        ASSERT_TRUE(std::isfinite(a));
        if (std::fabs(a - b) > 1e-4 * std::max(std::fabs(a), 1.0)) {
          if (++differ <= 5) ADD_FAILURE() << "node " << i << " " << j << " " << k << ": " << a << " against " << b;
        }
      }
  EXPECT_EQ(differ, 0);
}

// A small C-O-H fragment with multipoles on O and C, two kappa sets.
const char* const kCohFragment =
    "! A hand-made C-O-H fragment\n"
    "CELL 6.0000 7.0000 8.0000 90.00 90.00 90.00 0.71073\nSYMM 1 P\n X, Y, Z\n"
    "SCALE 1 1.00000\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 2\n 0.9900 0.9500\n 1.0100 0.9800\nDUMMY 0\nATOMS 3\n"
    "ATOM 1 O1 RES 1 0.300000 0.300000 0.300000 1.0 1 O\nZX C1 H1 QUA K1\nUISO 0.01000\n"
    "6.2000 0.0000 0.2500 -0.1500 0.1000 0.2000 -0.1000 0.1500 0.0500 -0.2500\n"
    "ATOM 2 C1 RES 1 0.480000 0.350000 0.330000 1.0 1 C\nZX O1 H1 DIP K2\nUISO 0.01000\n"
    "4.0000 0.0000 0.1000 -0.1500 0.2000\n"
    "ATOM 3 H1 RES 1 0.350000 0.450000 0.300000 1.0 1 H\nZX O1 C1 MON K2\nUISO 0.02000\n0.9000 0.0000\nSTOP\n";

// The XPLOR maps of the Laplacian and of the gradient norm of a small
// C-O-H fragment hold, in the unit their title states (a number before the
// unit scales it), what numpy_density.py's differences of its own density
// give at the grid's points.
TEST(DensityMaps, XplorDerivativeMapsHoldTheUnitOfTheirTitle) {
  TempDir d;
  d.write("m.par", kCohFragment);
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  // A 6 x 6 x 6 box along the cell axes over the three atoms.
  const std::string box = "XP\n\n\n3.0\nA\n0.8 1.0 1.2 3.2 3.4 3.6\n6 6 6\n\n";
  const struct {
    const char* file;
    const char* commands;
    int power;  // of the length in the unit
  } maps[] = {
      {"lap.xplor", "LAPL\nTOT\n", 5},
      {"grad.xplor", "GRAD\nSTAT\nTOT\n", 4},
  };
  std::string job = "m.par\n";
  for (const auto& m : maps) job += m.commands + box + m.file + "\n";
  d.write("job.inp", job + "END\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = run_python("import os\nos.chdir('" + d.str() + "')\nTAB, WF = '" + data_file("zerna.tab") + "', '" +
                                         data_file("WAVEF") + "'\n" + R"PY(
import re
import numpy as np
import xplor_grid
from numpy_density import Model, read_table, read_wavef
m = Model('m.par', read_table(TAB), read_wavef(WF))
nuclei = np.array([a['pos'] for a in m.atoms])
for name in ('lap.xplor', 'grad.xplor'):
    title = open(name).read().split('\n')[2]
    u = re.search(r'(\d*)e/A(\d)\b', title)
    if not u:
        print('MAP %s no unit in %r' % (name, title))
        continue
    g, _, v = xplor_grid.read_xplor(name)
    P = xplor_grid.fractions(g).reshape(-1, 3) @ m.F.T
    grad, lap = m.derivs(P)
    truth = lap if name == 'lap.xplor' else np.linalg.norm(grad, axis=1)
    # The points within 0.3 A of a nucleus, where differences of the cusp
    # disagree, are left out.
    far = np.min(np.linalg.norm(P[:, None, :] - nuclei[None], axis=2), axis=1) > 0.3
    x = v.reshape(-1) * float(u.group(1) or 1)
    print('MAP %s %s %d %.3e' % (name, u.group(2), far.sum(),
                                 np.max(np.abs(x - truth)[far]) / np.max(np.abs(truth[far]))))
)PY",
                                     d.path());
  for (const auto& m : maps) {
    SCOPED_TRACE(m.file);
    const size_t at = out.find(std::string("MAP ") + m.file + " ");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream in(out.substr(at + 5 + std::string(m.file).size()));
    int power = 0, points = 0;
    double rel = 1.0;
    ASSERT_TRUE(in >> power >> points >> rel) << out;
    EXPECT_EQ(power, m.power) << out;
    EXPECT_GT(points, 200) << out;
    // The file prints five digits; VZerna's and numpy's differences agree
    // to a few 1e-5 besides.
    EXPECT_LT(rel, 1e-3) << out;
  }
}

// The gradient norm of the potential is of a potential (e/A), not of a
// density: its XPLOR title states 10 e/A^2, and ten times its values are
// the norm of the differences of the potential map on the same box.
TEST(DensityMaps, PotentialGradientMapStatesItsUnit) {
  TempDir d;
  d.write("m.par", kCohFragment);
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  // An 11^3 box of 0.05 A steps beside the fragment, in a fresh program each.
  const std::string box = "XP\n\n\n3.0\nA\n3.6 0.6 0.6 4.1 1.1 1.1\n11 11 11\n\n";
  d.write("v.inp", "m.par\nELEC\nTOT\n" + box + "v.xplor\nEND\n");
  d.write("g.inp", "m.par\nGRAN\nELEC\nTOT\n" + box + "g.xplor\nEND\n");
  for (const char* job : {"v.inp", "g.inp"}) {
    const ExeRun r = run_vzerna(d, job, "", true);
    ASSERT_EQ(r.status, 0) << r.console;
  }
  EXPECT_NE(d.slurp("g.xplor").find("REMARK -- Gradient of Electrostatic Potential 10e/A2 :m.par"), std::string::npos)
      << d.slurp("g.xplor").substr(0, 200);
  const std::string out = run_python("import os\nos.chdir('" + d.str() + "')\n" + R"PY(
import numpy as np
import xplor_grid
_, _, v = xplor_grid.read_xplor('v.xplor')
_, _, g = xplor_grid.read_xplor('g.xplor')
n = np.linalg.norm(np.gradient(v, 0.05), axis=0)[1:-1, 1:-1, 1:-1]
print('REL %.3e' % (np.max(np.abs(10 * g[1:-1, 1:-1, 1:-1] - n)) / np.max(n)))
)PY",
                                     d.path());
  const size_t at = out.find("REL ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_LT(std::stod(out.substr(at + 4)), 2e-3) << out;
}

// numpy_density.py's own frames against VZerna's density and Laplacian:
// every axes type a parameter file accepts on an oxygen of a monoclinic
// fragment (plain, bisector, reversed, three-atom, letters as digits,
// axis atoms away, dummy, by number, through a symmetry copy, a dipole
// atom's substituted second axis atom), and an octahedral Al on the -3
// site of R -3 whose 3ZX frame goes through the three-fold copies of its
// oxygen, as the import writes it.
TEST(NumpyDensity, FramesOfEveryAxesKindAndAThreeFoldSite) {
  const std::string hex =
      "6.1 0.0 0.05 -0.08 0.11 0.07 -0.06 0.09 0.04 -0.12\n0.03 -0.05 0.08 0.06 -0.04 0.09 -0.07\n"
      "0.05 -0.03 0.07 0.02 -0.06 0.04 0.08 -0.02 0.03";
  auto monoclinic = [&](const std::string& axes) {
    const bool dip = axes.find(" DIP") != std::string::npos;
    return "CELL 7.1 8.3 9.2 90.0 100.0 90.0 0.71073\nSYMM 2 P\n X,Y,Z\n -X,Y+1/2,-Z\nKAPPA 1\n 0.98 1.05\n"
           "DUMMY 1\nDUMY 0.40 0.35 0.20 DQ1\nATOMS 4\n" +
           atom_block(1, "O1", 1, "0.300 0.250 0.350", "O", axes + (dip ? "" : " HEX") + " K1",
                      dip ? "6.1 0.0 0.07 -0.05 0.09" : hex) +
           atom_block(2, "C1", 1, "0.420 0.310 0.410", "C", "ZX O1 C2 MON K1") +
           atom_block(3, "C2", 1, "0.250 0.380 0.280", "C", "ZX O1 C1 MON K1") +
           atom_block(4, "C3", 1, "0.220 0.180 0.470", "C", "ZX O1 C1 MON K1");
  };
  // Al on 3a (site -3) with Q20, H40 and H43+-, the only functions the
  // site allows; O1 at 1.87 A.
  const std::string rbar3 =
      "CELL 5.0 5.0 13.0 90.0 90.0 120.0 0.71073\nSYMM 3 R CENTRO\n X,Y,Z\n -Y,X-Y,Z\n -X+Y,-X,Z\nKAPPA 2\n"
      " 1.0 1.0\n 0.99 0.95\nDUMMY 0\nATOMS 2\n" +
      atom_block(1, "Al1", 1, "0.0 0.0 0.0", "Al", "3ZX O1 O1_SYM55502 O1_SYM55503 HEX K1",
                 "1.5 0.0 0.0 0.0 0.0 0.12 0.0 0.0 0.0 0.0\n0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
                 "0.09 0.0 0.0 0.0 0.0 0.15 -0.11 0.0 0.0") +
      atom_block(2, "O1", 1, "0.30 0.02 0.09", "O", "ZX Al1 O1_SYM55502 QUA K2",
                 "6.5 0.0 0.02 -0.03 0.04 0.05 -0.02 0.03 0.01 -0.04");
  struct Case {
    std::string what, model;
  };
  std::vector<Case> cases;
  for (const char* axes : {"ZX C1 C2", "XY C1 C2", "YZ C1 C2", "XZ C1 C2", "YX C1 C2", "ZY C1 C2", "bZX C1 C2",
                           "bXY C1 C2", "mYZ C1 C2", "bXZ C1 C2", "nZX C1 C2", "iZX C1 C2", "-XY C1 C2", "31 C1 C2",
                           "zx C1 C2", "3ZX C1 C2 C3", "3zb C1 C2 C3", "3BZ C1 C2 C3", "ZX -C1 C2", "ZX C1 DQ1",
                           "ZX 2 4", "ZX 1_C1 C2_SYM55502", "ZX C1 C2_SYMM55502", "ZX C1 0 DIP", "ZX C1 1 DIP"})
    cases.push_back({axes, monoclinic(axes)});
  cases.push_back({"Al on -3 with 3ZX", rbar3});
  TempDir dir;
  std::ostringstream names;
  for (size_t k = 0; k < cases.size(); ++k) {
    DensitySession d(cases[k].model, "55501");
    d.setup("TOT");
    const Molecule& m = d.st().params.dens_molecul;
    std::mt19937 gen(7 + static_cast<unsigned>(k));
    std::uniform_real_distribution<double> U(-1.4, 1.4);
    const Vec3 c = d.nucleus(1);
    std::ostringstream pts;
    int n = 0;
    while (n < 30) {
      const Vec3 p{c[0] + U(gen), c[1] + U(gen), c[2] + U(gen)};
      bool far = true;
      for (int a = 1; a <= m.natm; ++a) {
        const Vec3 q = d.nucleus(a);
        far = far && std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) > 0.3;
      }
      if (!far) continue;
      const DensityDerivs v = d.derivs(p);
      const Vec3 f = mat_vec(m.orth2fract, p);
      pts << std::setprecision(17) << f[0] << " " << f[1] << " " << f[2] << " " << v.rho << " "
          << v.hess[0] + v.hess[1] + v.hess[2] << "\n";
      ++n;
    }
    dir.write("m" + std::to_string(k) + ".par", cases[k].model);
    dir.write("p" + std::to_string(k) + ".txt", pts.str());
  }
  const std::string out = run_python("import os\nos.chdir('" + dir.str() + "')\nTAB, WF, N = '" + data_file("zerna.tab") +
                                         "', '" + data_file("WAVEF") + "', " + std::to_string(cases.size()) + R"PY(
import numpy as np
from numpy_density import Model, read_table, read_wavef
tab, wf = read_table(TAB), read_wavef(WF)
for k in range(N):
    m = Model('m%d.par' % k, tab, wf)
    data = np.loadtxt('p%d.txt' % k, ndmin=2)
    P = data[:, :3] @ m.F.T
    r = m.rho(P)
    lap = m.derivs(P)[1]
    print('CASE %d %.3e %.3e' % (k, np.max(np.abs(r - data[:, 3]) / np.abs(r)),
                                 np.max(np.abs(lap - data[:, 4]) / np.maximum(np.abs(lap), 1e-3))))
)PY",
                                     dir.path());
  for (size_t k = 0; k < cases.size(); ++k) {
    const size_t at = out.find("CASE " + std::to_string(k) + " ");
    ASSERT_NE(at, std::string::npos) << cases[k].what << "\n" << out;
    std::istringstream in(out.substr(at + 6 + std::to_string(k).size()));
    double rho = 1.0, lapl = 1.0;
    in >> rho >> lapl;
    // numpy's Laplacian is a sixth-order difference of 1e-3 A steps.
    EXPECT_LT(rho, 1e-5) << cases[k].what << "\n" << out;
    EXPECT_LT(lapl, 1e-4) << cases[k].what << "\n" << out;
  }
}

// The potential's points are tested against the static total density of
// the potential's own copies: a fresh run has no density set up before the
// search, and a density of another kind set up by an earlier command must
// not stand in for it (a core density map would drop every bond point).
TEST(CritKinds, PotentialPointsTestTheTotalDensityOfTheirCopies) {
  const std::string answers = "CRIT\nELEC\nNUC\n55501\ncp.dat\nB\nC1\n\n";
  auto points = [](const std::string& cp) {
    std::string out;
    std::istringstream in(cp);
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 2, "cp") == 0) out += l + "\n";
    return out;
  };
  TempDir d;
  d.write("m.par", slurp(source_file("examples/first-run/true.par")));
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\n" + answers + "END\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("very small"), std::string::npos) << r.console;
  const std::string fresh = points(d.slurp("cp.dat"));
  // One bond point of the potential for each bond of C1, each where the
  // total density is well above the 1e-4 limit.
  std::set<std::string> partners;
  std::istringstream in(fresh);
  DensitySession tot(slurp(source_file("examples/first-run/true.par")), "55501");
  tot.setup("TOT");
  const Molecule& m = tot.st().params.dens_molecul;
  for (std::string l; std::getline(in, l);) {
    if (l.find("(3,-1)") == std::string::npos) continue;
    const std::string a = vt::trim(l.substr(67, 5)), b = vt::trim(l.substr(78, 5));
    partners.insert(a == "C1" ? b : a);
    const Vec3 f{std::stod(l.substr(5, 8)), std::stod(l.substr(13, 8)), std::stod(l.substr(21, 8))};
    EXPECT_GT(tot.rho(mat_vec(m.fract2orth, f)), 0.05) << l;
  }
  EXPECT_EQ(partners, (std::set<std::string>{"N1", "H4", "C2", "C3"}));
  // After a core density map in the same session, the same points.
  Commands c;
  ASSERT_EQ(c.run("MAPR", "STAT\nCOR\n55501\n" + kPlane + "core.grd\n"), "");
  ASSERT_EQ(c.run("CRIT", answers.substr(5)), "");
  EXPECT_EQ(points(c.s.dir().slurp("cp.dat")), fresh);
}

TEST(HelixRows, ChainEndsAreSkipped) {
  Session s;
  load_model(s, kPeptide);
  VZernaState& st = s.st();
  st.critfiles.helix.open(s.dir().file("CP_search"), std::ios::out | std::ios::trunc);
  const std::array<double, 3> eig{-1.0, -0.9, 3.0};
  // The amide H of residue 1 has no carbonyl C before it.
  helix_criticalpoint(st, "H0", "O", 2, 11, 1.1, 0.8, {0.2, 0.2, 0.1}, 0.1, 1.0, eig, 10.0, -8.0, 2.0, "cp1");
  EXPECT_NE(s.check().find("is missing: pair skipped"), std::string::npos);
  // O of residue 1 with the amide H of residue 2: one row.
  helix_criticalpoint(st, "H0", "O", 8, 6, 1.1, 0.8, {0.2, 0.2, 0.1}, 0.1, 1.0, eig, 10.0, -8.0, 2.0, "cp2");
  st.critfiles.helix.close();
  const std::string rows = s.dir().slurp("CP_search");
  EXPECT_EQ(count_of(rows, "\n"), 1) << rows;
}

// The row of a nuclear density (neutron map) has no energy densities: its
// Gcp, Epot(CP) and Ediss(HB) columns are blank, every other column as in
// the electron row.
TEST(HelixRows, NuclearDensityRowLeavesTheEnergyColumnsBlank) {
  Session s;
  load_model(s, kPeptide);
  VZernaState& st = s.st();
  st.critfiles.helix.open(s.dir().file("CP_search"), std::ios::out | std::ios::trunc);
  const std::array<double, 3> eig{-1.0, -0.9, 3.0};
  helix_criticalpoint(st, "H0", "O", 8, 6, 1.1, 0.8, {0.2, 0.2, 0.1}, 0.1, 1.0, eig, 10.0, -8.0, 2.0, "cp2", true);
  helix_criticalpoint(st, "H0", "O", 8, 6, 1.1, 0.8, {0.2, 0.2, 0.1}, 0.1, 1.0, eig, 10.0, -8.0, 2.0, "cp2", false);
  st.critfiles.helix.close();
  std::istringstream in(s.dir().slurp("CP_search"));
  std::string electron, nuclear;
  ASSERT_TRUE(std::getline(in, electron) && std::getline(in, nuclear));
  const size_t at = electron.find("  10.00  -8.00  -4.00");
  ASSERT_NE(at, std::string::npos) << electron;
  ASSERT_EQ(nuclear.size(), electron.size());
  EXPECT_EQ(nuclear.substr(at, 21), std::string(21, ' ')) << nuclear;
  EXPECT_EQ(nuclear.substr(0, at) + nuclear.substr(at + 21), electron.substr(0, at) + electron.substr(at + 21));
}

}  // namespace
}  // namespace vzerna::vztest
