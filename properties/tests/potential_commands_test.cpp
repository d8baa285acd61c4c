// ELEC and ENER as a command file drives the built VZerna: the nuclear
// potential of an XPLOR box is sum Z/r at its points (numpy, the file's
// own grid), with one progress line per progress plane and one extremes
// line per plane; the 65^3 grid file; the crystal potential of the
// refinement program's FDEF file equals numpy's Poisson synthesis of its
// deformation structure factors, and TOT = DEF + NEU; GR is refused for
// CRY; the deformation levels next to a nucleus are scipy's radial
// integrals of their Slater functions; point charges 6 A apart; an atom
// meeting itself is skipped; ELEC's questions and cube do not depend on
// the command run before it; with AUTO
// the potential of a box centred on a site, and its critical points on the
// molecule's symmetry elements, keep the site's symmetry; on a nucleus whose
// site copies stand apart by rounded coordinates the potential is the Ewald
// sum of the other charges.
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <vector>

#include "Lib/fortran_io.h"
#include "fourier_zerna_fixture.h"
#include "grid_fixture.h"
#include "properties/core/dispatcher.h"
#include "properties/integration/integration.h"
#include "potential_threads.h"
#include "properties/potential/energy.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

struct VzRun {
  TempDir dir{"vzerna_elec_"};
  VzRun() { dir.write("home/.config/zerna/zerna.ini", ini_with_tables()); }
  ExeRun run(const std::string& model, const std::string& commands) {
    dir.write("cmd.inp", model + "\n" + commands + "END\n");
    return run_vzerna(dir, "cmd.inp", "", true);
  }
};

const char* kXplor = R"PY(
import numpy as np, os, xplor_grid
os.chdir(os.path.dirname(os.path.abspath(__file__)))
def read_xplor(path):
    g, cell, m = xplor_grid.read_xplor(path)
    return g, cell, m, xplor_grid.fractions(g)
)PY";

TEST(ElecCommand, NuclearBoxIsTheSumOfZOverR) {
  VzRun r;
  r.dir.write("m.par", slurp(source_file("examples/first-run/true.par")));
  const ExeRun e = r.run("m.par", "ELEC\nNUC\nXP\n55501\nY\n\nO\n\n30 30 30\n\nnuc.xplor\nELEC\nTOT\nGR\n55501\n12\n");
  ASSERT_EQ(e.status, 0) << e.console;
  const std::string out = run_python(std::string(kXplor) + R"PY(
g, cell, m, fr = read_xplor('nuc.xplor')
Z = {'O': 8, 'N': 7, 'C': 6, 'H': 1}
atoms = [l.split() for l in open('m.par') if l.startswith('ATOM ')]
ref = np.zeros(m.shape)
for w in atoms:
    d = (fr - np.array([float(x) for x in w[5:8]])) * np.array(cell[:3])
    ref += Z[w[10][0]] / np.linalg.norm(d, axis=-1)
rel = np.abs(m - ref) / ref
print('planes', m.shape[2], 'worst', rel.max())
print('OK' if rel.max() < 1.1e-4 else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
  const int planes = std::stoi(out.substr(out.find("planes") + 7));
  const std::string listing = r.dir.slurp("vzerna.out");
  // One extremes line per plane of both maps, progress lines on the console.
  EXPECT_EQ(count_of(listing, " Minimum & Maximum Potential: "), planes + 65);
  EXPECT_GE(count_of(e.console, " computing plane "), 4);
  // The 65^3 file: 65 planes of 845 lines of five values, then the step.
  const std::string pot = r.dir.slurp("pot.fmt");
  EXPECT_EQ(count_of(pot, "\n"), 65 * 845 + 1);
  const std::string last = pot.substr(pot.rfind('\n', pot.size() - 2) + 1);
  EXPECT_NEAR(std::stod(last), 12.0 / 64.0, 1e-9) << last;
}

// The potential of an elliptical set's valence shell is not computed: the
// run stops, naming the atom.
TEST(ElecCommand, AnEllipticalKappaSetIsRefused) {
  VzRun r;
  std::string model = slurp(source_file("examples/first-run/true.par"));
  const std::string set1 = " 0.9800 0.9200\n";
  model.replace(model.find(set1), set1.size(), "E 1.02 0.95 0.98 0.02 0.0 -0.01 0.92\n");
  r.dir.write("m.par", model);
  const ExeRun e = r.run("m.par", "ELEC\nTOT\nGR\n55501\n12\n");
  EXPECT_NE(e.status, 0);
  const std::string all = e.console + r.dir.slurp("vzerna.out");
  EXPECT_NE(all.find("THE POTENTIAL OF AN ELLIPTICAL KAPPA SET IS NOT COMPUTED: ATOM"), std::string::npos) << e.console;
  EXPECT_NE(all.find("O1"), std::string::npos);
}

// Cu, Cl and N of a copper complex in P2_1/c, Cu on the inversion centre.
const char* kCuOnInversion = R"(CELL 5.8000 6.6000 7.9000 90.0000 104.0000 90.0000 0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000
SYMM     2   P   CENTRO
 X , Y,  Z
 -X , 1/2+Y,  1/2-Z
EQUIV    55551
SCALE  1   1.000000
FMULT     1.00000
UOVER     0.00000   ISO
EXTIN  0.00000   GAUSSIAN      ISOT   TYP1      !  G*10^4
DUMMY      0
KAPPA      3
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      3
ATOM     1  Cu1   MOL    1   0.000000   0.000000   0.000000  1.0000   2 Cu
 ZX  Cl1       N1           HEX  K1      V0   M0   Q0
UANI  0.010000  0.011000  0.009500  0.001000  0.002000  -.000500
10.60000 0.00000 0.00000 0.00000 0.00000 0.10000 0.00000 0.00000 -0.05000 0.00000
0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000
0.08000 0.00000 0.00000 0.02000 0.00000 0.00000 0.00000 0.15000 0.00000
ATOM     2  Cl1   MOL    1   0.372450   0.130952   0.096645  1.0000   1 Cl
 ZX  Cu1       N1           HEX  K2      V0   M0   Q0
UANI  0.016000  0.015000  0.014000  0.002000  0.003000  0.001000
7.25000 0.00000 0.00000 0.00000 -0.05000 0.05000 0.00000 0.00000 0.00000 0.00000
0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000
0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000
ATOM     3  N1    MOL    1   0.139596  -0.280400   0.000000  1.0000   1 N
 ZX  Cu1       Cl1          OCT  K3      V0   M0   Q0
UANI  0.012000  0.013000  0.011000  -.001000  0.002500  0.000500
5.40000 0.00000 0.00000 0.00000 0.10000 0.05000 0.00000 0.00000 0.00000 0.00000
0.00000 0.00000 0.00000 0.00000 0.00000 0.10000 0.00000
ANHAR    0    3    ! number_of_anharmonic_atoms  max_order
STOP)";

// With AUTO a box centred on an inversion centre gets a potential with the
// site's symmetry (the cell-shift block alone is lopsided about it for the
// screw and glide copies); the molecule's potential keeps its values.
TEST(ElecCommand, AutoBoxOnAnInversionCentreIsCentrosymmetric) {
  VzRun r;
  r.dir.write("c.par", kCuOnInversion);
  const std::string box = "CU\n%s\nY\n3.0\nA\n-1 -1 -1\nX\n1 1 1\n6.0\n11 11 11\n";
  auto answers = [&](const std::string& sym, const std::string& cube) {
    std::string b = box;
    b.replace(b.find("%s"), 2, sym);
    return "ELEC\nTOT\n" + b + cube + "\n";
  };
  const ExeRun e = r.run("c.par", answers("AUTO", "auto.cube") + answers("55501", "mol.cube"));
  ASSERT_EQ(e.status, 0) << e.console;
  const std::vector<double> v = cube_file_values(r.dir.slurp("auto.cube"));
  ASSERT_EQ(v.size(), 1331u);
  // Point i and its inversion image 1330 - i; the cube keeps five digits.
  double worst = 0.0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double a = v[i], b = v[v.size() - 1 - i];
    const double unit = std::pow(10.0, std::floor(std::log10(std::max(std::fabs(a), std::fabs(b)))) - 4);
    worst = std::max(worst, std::fabs(a - b) - 1e-6 * std::fabs(a) - unit);
  }
  EXPECT_LE(worst, 0.0);
  const std::vector<double> m = cube_file_values(r.dir.slurp("mol.cube"));
  ASSERT_EQ(m.size(), 1331u);
  EXPECT_EQ(m[0], -0.54130E-01);
  EXPECT_EQ(m[665], -0.17017E+00);
  EXPECT_EQ(m[1329], 0.67007E-01);
}

// HOOH with charged atoms whose O-O bond is cut in half by the inversion
// centre (1/2, 1/2, 1/2) of P -1 and by the 2-fold axis x = 1/2, z = 1/4 of
// P 2/c, both sites about which the cell-shift block is lopsided: with AUTO
// the bond's critical point of the potential lies on the element (the
// block alone put it up to 1e-3 A off).
// Hydrogen peroxide, half of it in the asymmetric unit.
std::string hooh(const std::string& cell, const std::string& ops, const std::string& o1, const std::string& h1) {
  return "! peroxide\nCELL " + cell + " 0.71073\nSYMM " + ops +
         "\nSCALE 1 1.0\nDUMMY 0\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 2\n"
         "ATOM     1  O1    MOL    1 " + o1 + "  1.0000   1 O\n ZX  H1        O1           MON  K1      V0   M0   Q0\n"
         "UISO  0.020000\n 6.20000  0.\n"
         "ATOM     2  H1    MOL    1 " + h1 + "  1.0000   1 H\n ZX  O1        O1           MON  K2      V0   M0   Q0\n"
         "UISO  0.025000\n 0.80000  0.\nSTOP\n";
}

TEST(PotentialCrit, AutoPointOnASymmetryElementOfTheMoleculeLiesOnIt) {
  const double any = std::nan("");
  struct Case {
    const char* what;
    std::string model;
    Vec3 site;  // fractional; NaN along the element
  };
  const std::vector<Case> cases = {
      {"inversion centre", hooh("7.0 7.5 9.0 80.0 95.0 100.0", "1 P CENTRO\n X , Y, Z", "  0.605000   0.500000   0.500000",
                                "  0.629000   0.635000   0.520000"),
       {0.5, 0.5, 0.5}},
      {"2-fold axis", hooh("7.0 7.0 9.0 90.0 90.0 90.0", "2 P CENTRO\n X , Y, Z\n -X , Y, 1/2-Z",
                           "  0.395000   0.100000   0.250000", "  0.353880   0.175390   0.333160"),
       {0.5, any, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VzRun r;
    r.dir.write("m.par", c.model);
    const ExeRun e = r.run("m.par", "CRIT\nELEC\nTOT\nAUTO\ncp.dat\nB\nO1\n\n");
    ASSERT_EQ(e.status, 0) << e.console;
    // The bond point, once, with its position to five decimals.
    const std::string cp = r.dir.slurp("cp.dat");
    EXPECT_EQ(count_of(cp, "1 O1       1 O1     sym"), 1) << cp;
    const std::string check = r.dir.slurp("vzerna.check");
    static const std::regex row(R"(\nO1 +O1 +cp\d+ +XYZ in frac coord : +(\S+) +(\S+) +(\S+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(check, m, row)) << cp;
    const Vec3 f{std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
    for (int q = 0; q < 3; ++q)
      if (!std::isnan(c.site[q])) {
        EXPECT_NEAR(f[q], c.site[q], 1.5e-5) << q;
      }
  }
}

// CRIT of the crystal's potential on one thread and on four: the search's
// evaluations go to several threads, and the points, the listing, the
// check file and the critical-point file are those of one thread, byte for
// byte (the dates aside).
TEST(PotentialCrit, SamePointsAndFilesOnOneOrManyThreads) {
  const std::string model = hooh("7.0 7.5 9.0 80.0 95.0 100.0", "1 P CENTRO\n X , Y, Z", "  0.605000   0.500000   0.500000",
                                 "  0.629000   0.635000   0.520000");
  const char* old = std::getenv("ZERNA_THREADS");
  const std::string saved = old ? old : "";
  // The text from `from` up to `to` (to its end for ""), without the
  // lines that hold the date and time, the run's folder named "DIR".
  auto between = [](const std::string& text, const std::string& from, const std::string& to, const std::string& dir) {
    const size_t a = text.find(from), b = to.empty() ? text.size() : text.find(to, a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos) return std::string("(missing)");
    std::istringstream in(text.substr(a, b - a));
    std::string out;
    for (std::string l; std::getline(in, l);) {
      if (std::regex_search(l, std::regex(R"(\d\d/\d\d/\d{4})"))) continue;
      for (size_t p; (p = l.find(dir)) != std::string::npos;) l.replace(p, dir.size(), "DIR");
      out += l + "\n";
    }
    return out;
  };
  std::string cp[2], listing[2], check[2];
  size_t callers[2] = {0, 0};
  const char* threads[2] = {"1", "4"};
  for (int t = 0; t < 2; ++t) {
    ::setenv("ZERNA_THREADS", threads[t], 1);
    Session s;
    load_model(s, model);
    s.st().filemodule.tablfil = data_file("zerna.tab");
    s.st().filemodule.wavefil = data_file("WAVEF");
    s.st().filemodule.paramread = true;
    install_potential_services(s.st());
    // Which threads evaluate the shared potential.
    PotentialThreads ids(s.st().integration.potential, t > 0);
    s.feed("ELEC\nTOT\nAUTO\ncp.dat\nA\n\n\n");
    ASSERT_EQ(s.fatal([&] { select(s.st(), "CRIT"); }), "") << threads[t];
    callers[t] = ids.count();
    const std::string dir = s.dir().str();
    cp[t] = between(s.dir().slurp("cp.dat"), "", "", dir);
    listing[t] = between(s.listing(), " Bond - intra-molecular", "please see more results", dir);
    check[t] = between(s.check(), "start criticalpoint", "end subroutine criticalpoint", dir);
  }
  if (old)
    ::setenv("ZERNA_THREADS", saved.c_str(), 1);
  else
    ::unsetenv("ZERNA_THREADS");
  EXPECT_EQ(callers[0], 1u);
  EXPECT_GT(callers[1], 1u);
  // The O-H bond and the O-O bond about the centre, at least.
  EXPECT_GE(count_of(listing[0], "(3,-1)"), 2) << listing[0];
  EXPECT_EQ(cp[1], cp[0]);
  EXPECT_EQ(listing[1], listing[0]);
  EXPECT_EQ(check[1], check[0]);
}

// A plane point that names no atom in a command file stops the run: asking
// again took the answers that follow (the point's symmetry code, the next
// atom) for it and built the plane on other atoms.
TEST(ElecCommand, PlanePointNamingNoAtomInACommandFileStopsTheRun) {
  VzRun r;
  r.dir.write("m.par", slurp(source_file("examples/first-run/true.par")));
  const ExeRun e = r.run("m.par", "ELEC\nDEF\nPL\n55501\nXY\nC9X\n55501\nO1\n\nO2\n\n\n\n\n\n\ndef.grd\ndef.ps\nN\n");
  EXPECT_NE(e.status, 0) << e.console;
  EXPECT_NE(e.console.find("no atom or point for the plane origin: C9X"), std::string::npos) << e.console;
  EXPECT_FALSE(fs::exists(r.dir.path() / "def.grd"));
}

TEST(ElecCommand, PlaneMapPrintsNoProgressAndBlockPrintsTheNegativeRegions) {
  VzRun r;
  r.dir.write("m.par", slurp(source_file("examples/first-run/true.par")));
  const ExeRun e = r.run("m.par", "ELEC\nDEF\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n\ndef.grd\ndef.ps\nN\n");
  ASSERT_EQ(e.status, 0) << e.console;
  EXPECT_EQ(count_of(e.console, " computing plane "), 0);
  const std::string check = r.dir.slurp("vzerna.check");
  EXPECT_NE(check.find("start blockprint, POTYP"), std::string::npos);
  EXPECT_NE(check.find(" -99"), std::string::npos);  // the minimum, at -999 within rounding
  EXPECT_NE(r.dir.slurp("vzerna.out").find("IN ELECTRONS/A"), std::string::npos);
  EXPECT_TRUE(r.dir.exists("def.grd"));
}

// The crystal potential is a grid of ELEC only: CRIT and GRAD, which
// evaluate the potential at points, stop and name the types they take.
// Before, both ran on a constant 1.0: CRIT listed a "(3,+3)" point of value
// 1 and zero curvature at the middle of every pair, GRAD wrote a map of
// zeros, and both ended with status 0.
TEST(ElecCommand, CritAndGradRefuseTheCrystalPotential) {
  struct Case {
    const char* command;
    const char* answers;
    const char* output;
  };
  const Case cases[] = {{"CRIT", "CRIT\nELEC\nCRY\n55501\ncp.dat\nB\n\n\n", "cp.dat"},
                        {"GRAD", "GRAD\nELEC\nCRY\nXP\n55501\nY\n\nO1\n\n8 8 8\n\ng.xplor\n", "g.xplor"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    VzRun r;
    r.dir.write("m.par", slurp(source_file("examples/first-run/true.par")));
    const ExeRun e = r.run("m.par", c.answers);
    EXPECT_EQ(e.status, 1) << e.console;
    EXPECT_NE(e.console.find("the crystal potential (CRY) is available only as a grid (ELEC CRY), not at points for " +
                             std::string(c.command)),
              std::string::npos)
        << e.console;
    EXPECT_NE(e.console.find(std::string(c.command) + " ELEC accepts the potential types: MUL SPH DEF NEU COR VAL P00 DIP "
                             "QUA OCT HEX TOT UNI NUC C+N NVA DFS DFV COU NCV DPS 32P 64P"),
              std::string::npos)
        << e.console;
    EXPECT_FALSE(r.dir.exists(c.output));
    EXPECT_EQ(r.dir.slurp("vzerna.out").find("(3,+3)"), std::string::npos);
  }
}

TEST(ElecCommand, CrystalPotentialOfTheFdefFile) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  VzRun r;
  const std::string model = slurp(source_file("examples/first-run/true.par"));
  r.dir.write("m.par", model);
  r.dir.write("m.FDEF", z->slurp("mol_02_STAT.FDEF"));
  for (const char* t : {"DEF", "NEU", "TOT"}) {
    const ExeRun e = r.run("m.par", std::string("ELEC\nCRY\nXP\nm.FDEF\n\n") + t + "\nT\nS\nY\n0.5\nA\n\n8 8 8\n\ncry_" + t +
                                        ".xplor\n");
    ASSERT_EQ(e.status, 0) << e.console;
    EXPECT_EQ(e.console.find("the cell of the model carries"), std::string::npos) << "a neutral model";
  }
  {
    // Half an electron more on the first atom: four copies in the cell of
    // P 21 21 21 carry -2 e, which the Fourier sum, without F(000), sets in
    // a uniform background; the run says so.
    std::string charged = model;
    const size_t at = charged.find("\n", charged.find("UANI", charged.find("ATOM "))) + 1;
    const double pval = std::stod(charged.substr(at, 10));
    charged.replace(at, charged.find(' ', at + 1) - at, fio::fmt_f(pval + 0.5, 8, 5));
    r.dir.write("c.par", charged);
    const ExeRun e = r.run("c.par", "ELEC\nCRY\nXP\nm.FDEF\n\nDEF\nT\nS\nY\n0.5\nA\n\n8 8 8\n\ncry_c.xplor\n");
    ASSERT_EQ(e.status, 0) << e.console;
    EXPECT_NE(e.console.find(" WARNING : the cell of the model carries     -2.0000 e"), std::string::npos) << e.console;
    EXPECT_NE(r.dir.slurp("vzerna.out").find("the cell of the model carries"), std::string::npos);
  }
  const std::string out = run_python(std::string(kXplor) + R"PY(
import gemmi
g, cell, dfm, fr = read_xplor('cry_DEF.xplor')
neu = read_xplor('cry_NEU.xplor')[2]
tot = read_xplor('cry_TOT.xplor')[2]
V = gemmi.UnitCell(*cell).volume
sg = gemmi.SpaceGroup('P 21 21 21')
coef = {}
for l in open('m.FDEF'):
    w = l.split()
    if l.startswith('!') or len(w) < 10: continue
    h = tuple(int(x) for x in w[:3]); s = float(w[3])
    if h == (0, 0, 0) or float(w[4]) + float(w[6]) + float(w[8]) < 1e-4: continue
    f = float(w[4]) * np.exp(1j * np.radians(float(w[5]))) + float(w[6]) * np.exp(1j * np.radians(float(w[7])))
    # Poisson: the potential of the deformation density (electrons negative).
    v = -f / (4 * np.pi * s * s)
    for op in sg.operations():
        hp = tuple(op.apply_to_hkl(list(h)))
        vp = v * np.exp(1j * op.phase_shift(list(h)))
        coef.setdefault(hp, vp)
        coef.setdefault(tuple(-x for x in hp), np.conj(vp))
H = np.array(list(coef.keys())); C = np.array(list(coef.values()))
ref = (np.exp(-2j * np.pi * fr.reshape(-1, 3) @ H.T) @ C).real.reshape(dfm.shape) / V
rms = np.sqrt(((dfm - ref) ** 2).mean())
sum_err = np.abs(tot - dfm - neu).max()
print('rms', rms, 'map rms', np.sqrt((ref ** 2).mean()), 'tot-def-neu', sum_err)
print('OK' if rms < 3e-3 and sum_err < 2e-4 + 5e-5 * np.abs(tot).max() else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
  // No 65^3 grid of the crystal potential.
  const ExeRun gr = r.run("m.par", "ELEC\nCRY\nGR\n");
  EXPECT_EQ(gr.status, 1);
  EXPECT_NE(gr.console.find("is not written as a 65*65*65 grid"), std::string::npos) << gr.console;
}

// The spherical core and valence potentials of a nickel atom from 0.06 to
// 3 A: the 65^3 grid file (six digits) of a 4 A box about the atom against
// the radial integrals of the same WAVEF densities, in closed form with
// scipy's incomplete gamma functions.
TEST(ElecCommand, SphericalPotentialIsTheRadialIntegralOfItsDensity) {
  VzRun r;
  r.dir.write("ni.par", "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 1\n"
                        "ATOM 1 Ni1 MOL 1 0.5 0.5 0.5 1.0 1 Ni\nZX 1 1 MON K1\nUISO 0.005\n10.0 0.0\n");
  for (const char* t : {"COR", "VAL"}) {
    const ExeRun e = r.run("ni.par", std::string("ELEC\n") + t + "\nGR\n55501\n4\n");
    ASSERT_EQ(e.status, 0) << e.console;
    fs::rename(r.dir.path() / "pot.fmt", r.dir.path() / (std::string(t) + ".fmt"));
  }
  const std::string out = run_python("TAB, WF = '" + data_file("zerna.tab") + "', '" + data_file("WAVEF") + "'\n" + R"PY(
import numpy as np, math, os
from scipy.special import gammainc, gammaincc
from numpy_density import orbital_density, orbitals, read_table, read_wavef
os.chdir(os.path.dirname(os.path.abspath(__file__)))
tab, wf = read_table(TAB)['Ni'], read_wavef(WF)
def terms(words, per):
    t = []
    for n, l, o in orbitals(words):
        t += orbital_density(wf, 'Ni', n, l, o / per)
    return t
# The core density, and Pval = 10 times the valence density per electron.
parts = {'COR': terms(tab['CORE'][1:], 1.0), 'VAL': [(10.0 * c, p, e) for c, p, e in terms(tab['VALE'][2:], 10.0)]}
def pot(t, r):
    v = np.zeros_like(r)
    for c, p, e in t:
        inner = math.factorial(p + 2) / e ** (p + 3) * gammainc(p + 3, e * r) / r
        outer = math.factorial(p + 1) / e ** (p + 2) * gammaincc(p + 2, e * r)
        v -= 4 * np.pi * c * (inner + outer)
    return v
for part in parts:
    w = open(part + '.fmt').read().split()
    h, vals = float(w[-4]), np.array(w[:-4], dtype=float)
    # The atom sits at the box centre: distances do not depend on the order.
    r = h * np.linalg.norm(np.indices((65, 65, 65)).reshape(3, -1).T - 32, axis=1)
    m = (r > 0.01) & (r < 3.01)
    u, back = np.unique(r[m], return_inverse=True)
    ref = pot(parts[part], u)[back]
    rel = np.abs(vals[m] - ref) / np.abs(ref)
    print('%s points %d from %.4f to %.3f REL %.2e at %.3f' % (part, m.sum(), r[m].min(), r[m].max(), rel.max(), r[m][rel.argmax()]))
)PY",
                                     r.dir.path());
  for (const char* t : {"COR points ", "VAL points "}) {
    const size_t at = out.find(t);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(std::stod(out.substr(out.find("REL ", at) + 4)), 1e-5) << out;
  }
}

// The monopole, dipole and quadrupole levels of a nitrogen atom on a plane
// through its nucleus, from 0.05 to 0.7 A (where their radial functions
// bend most) against the potential of the same normalised Slater
// functions in closed form with scipy's incomplete gamma functions; the
// angular functions normalised on the sphere by scipy's quadrature.
TEST(ElecCommand, DeformationLevelsNearANucleusAreTheRadialIntegralsOfTheirSlaterFunctions) {
  VzRun r;
  // Local axes along the cell's: Z to DZ1, X to DX1.
  r.dir.write("n.par", "CELL 12 12 12 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.00 0.95\nDUMMY 2\n"
                       "DUMY 0.5 0.5 0.6 DZ1\nDUMY 0.6 0.5 0.5 DX1\nATOMS 1\nATOM 1 N1 RES 1 0.5 0.5 0.5 1.0 1 N\n"
                       "ZX DZ1 DX1 QUA K1\nUISO 0.02\n5.0 0.1 0.02 0.03 0.2 0.1 0.05 0.0 0.04 0.03\n");
  for (const char* t : {"P00", "DIP", "QUA"}) {
    // The plane of N1, DX1 and DZ1: x and z of the cell, 21 x 21 points 0.05 A apart.
    const ExeRun e = r.run("n.par", std::string("ELEC\n") + t +
                                        "\nPL\n55501\nXY\nN1\n55501\nDX1\n55501\nDZ1\n55501\n-0.5 0.5\n-0.5 0.5\n1\n0.0\n0.05\n" + t +
                                        ".grd\n" + t + ".ps\nN\n");
    ASSERT_EQ(e.status, 0) << e.console;
  }
  const std::string out = run_python("TAB = '" + data_file("zerna.tab") + "'\n" + R"PY(
import numpy as np, math, os
from scipy.special import gammainc, gammaincc
from scipy.integrate import dblquad
from numpy_density import BOHR_INV, read_table
os.chdir(os.path.dirname(os.path.abspath(__file__)))
tab = read_table(TAB)['N']
kp = 0.95
slater = {0: tab['MONO'][2:4], 1: tab['DIPO'][1:3], 2: tab['QUAD'][1:3]}
pops = {0: [0.1], 1: [0.02, 0.03, 0.2], 2: [0.1, 0.05, 0.0, 0.04, 0.03]}
funcs = {0: [lambda x, y, z: 1.0 + 0.0 * x],
         1: [lambda x, y, z: x, lambda x, y, z: y, lambda x, y, z: z],
         2: [lambda x, y, z: 3 * z * z - 1, lambda x, y, z: x * z, lambda x, y, z: y * z,
             lambda x, y, z: x * x - y * y, lambda x, y, z: x * y]}
def on_sphere(f):
    g = lambda th, ph: abs(f(np.sin(th) * np.cos(ph), np.sin(th) * np.sin(ph), np.cos(th))) * np.sin(th)
    return dblquad(g, 0, 2 * np.pi, 0, np.pi, epsabs=1e-12)[0]
# -4 pi / (2l+1) [r^-(l+1) int_0^r R t^(l+2) dt + r^l int_r^inf R t^(1-l) dt], R the
# Slater function of exponent kappa' zeta normalised to one electron.
def radial(l, r):
    n, z = int(slater[l][0]), float(slater[l][1]) * BOHR_INV * kp
    inner = math.factorial(n + l + 2) / z ** (n + l + 3) * gammainc(n + l + 3, z * r) / r ** (l + 1)
    outer = r ** l * math.factorial(n - l + 1) / z ** (n - l + 2) * gammaincc(n - l + 2, z * r)
    return -4 * np.pi / (2 * l + 1) * z ** (n + 3) / math.factorial(n + 2) * (inner + outer)
def read(path):
    L = open(path).read().split('\n')
    nx, ny = (int(w) for w in L[3].split()[:2])
    return np.array(' '.join(L[4:]).split()[:nx * ny], float).reshape(ny, nx)
X, Z = np.meshgrid(np.linspace(-0.5, 0.5, 21), np.linspace(-0.5, 0.5, 21))
r = np.hypot(X, Z)
m = r > 1e-9  # the nucleus itself adds nothing
u = (X[m] / r[m], 0.0 * X[m], Z[m] / r[m])
for l, t in [(0, 'P00'), (1, 'DIP'), (2, 'QUA')]:
    # d_00 integrates to 1 over the sphere, the others' moduli to 2.
    norm = [1.0 / (4 * np.pi)] if l == 0 else [2.0 / on_sphere(f) for f in funcs[l]]
    ref = sum(p * c * f(*u) for p, c, f in zip(pops[l], norm, funcs[l])) * radial(l, r[m])
    err = np.abs(read(t + '.grd')[m] - ref)
    print('%s largest %.4f ERR %.3e at %.3f A' % (t, np.abs(ref).max(), err.max(), r[m][err.argmax()]))
)PY",
                                     r.dir.path());
  for (const char* t : {"P00 ", "DIP ", "QUA "}) {
    const size_t at = out.find(t);
    ASSERT_NE(at, std::string::npos) << out;
    // Six digits in the file.
    EXPECT_LT(std::stod(out.substr(out.find("ERR ", at) + 4)), 3e-6) << out;
  }
}

// Two unit charges 6 A apart in a 20 A cubic cell.
std::string two_charges() {
  return "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
         "ATOM 1 C1 RES 1 0.10 0.10 0.10 1.0 1 C\nZX C2 C2 MON K1\nUISO 0.02\n1.0 0.0\n"
         "ATOM 2 C2 RES 1 0.40 0.10 0.10 1.0 1 C\nZX C1 C1 MON K1\nUISO 0.02\n1.0 0.0\n";
}

TEST(EnerCommand, PointChargesAndAnAtomThatMeetsItself) {
  VzRun r;
  r.dir.write("q.par", two_charges());
  ExeRun e = r.run("q.par", "ENER\nPNT\nATOM\n1\nEND\n55501\nATOM\n2\nEND\n55501\n");
  ASSERT_EQ(e.status, 0) << e.console;
  std::string l = r.dir.slurp("vzerna.out");
  EXPECT_NE(l.find(" distance between the two atoms :   6.0000 Angstrom"), std::string::npos) << l;
  EXPECT_NE(l.find("231.5550 kJ/mol"), std::string::npos) << l;
  // Both selections hold atom 1; under 55501 it meets itself and is skipped,
  // under 65501 it sits 20 A away.
  e = r.run("q.par", "ENER\nPNT\nATOM\n1\nEND\n55501\nATOM\n1\nEND\n55501 65501\n");
  ASSERT_EQ(e.status, 0) << e.console;
  l = r.dir.slurp("vzerna.out");
  EXPECT_NE(l.find("1 atom pairs of the two selections are one atom (skipped)"), std::string::npos) << l;
  EXPECT_NE(l.find(fio::fmt("(F20.4)", {1389.33 / 20.0}) + " kJ/mol"), std::string::npos) << l;
}

// ELEC asks the questions of its own command whatever ran before it: after
// CRIT (no atom, margin or box questions) and after ENER (margin of an
// integration) the answers of a fresh ELEC give the same listing from ELEC
// on and the same cube.
TEST(ElecCommand, QuestionsAndCubeDoNotDependOnThePreviousCommand) {
  const std::string elec = "ELEC\nTOT\nCU\n55501\nY\n\nA\n\nI\n0.5 0.5 0.5\n\n\ne.cube\n";
  auto from_elec = [](const std::string& listing) {
    std::string l = listing.substr(listing.find("\nELEC\n"));
    // The answers' line numbers shift with the commands before ELEC.
    for (size_t at = l.find("command file line"); at != std::string::npos; at = l.find("command file line", at + 1)) {
      const size_t colon = l.find(':', at);
      l.erase(at, colon - at);
    }
    return l;
  };
  VzRun fresh;
  fresh.dir.write("q.par", two_charges());
  const ExeRun alone = fresh.run("q.par", elec);
  ASSERT_EQ(alone.status, 0) << alone.console;
  const std::string listing = from_elec(fresh.dir.slurp("vzerna.out")), cube = fresh.dir.slurp("e.cube");
  for (const char* before : {"CRIT\nSTAT\nTOT\n55501\ncp.dat\nB\n\n\n", "ENER\nPNT\nALL\nEND\n55501\nALL\nEND\n55501\n"}) {
    VzRun r;
    r.dir.write("q.par", two_charges());
    const ExeRun e = r.run("q.par", before + elec);
    ASSERT_EQ(e.status, 0) << before << e.console;
    EXPECT_EQ(from_elec(r.dir.slurp("vzerna.out")), listing) << before;
    EXPECT_EQ(r.dir.slurp("e.cube"), cube) << before;
  }
}


// Rock salt (F m -3 m) of point charges +1 / -1 (COU reads Pval as the
// charge); the ion model Na+ Cl- puts Pval 0 and 8.
// A hydrogen's kappa' of 1.18 stretches the radial argument past the
// tables' 35 A at 29.7 A from it: its dipole's potential must keep its
// 1/r^2 law out to the 35 A window, not drop to zero there. Only H3
// carries multipoles; the line runs away from it from 20 to 34 A.
const char* kStretchedHydrogen = R"(CELL     7.2000   6.3000   8.1000  90.0000  97.0000  90.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000

SYMM     2   P
 X , Y,  Z
 -X , 1/2+Y,  -Z

SCALE  1   1.000000

DUMMY      0

KAPPA      3
   0.990000   0.900000
   1.000000   0.880000
   1.120000   1.180000

ATOMS      3

ATOM     1  C2    MOL    1   0.280000   0.310000   0.220000  1.0000   1 C
bXY  C1        H3           OCT  K1      V0   M0   Q0
UISO  0.015000
 3.70000 0. 0. 0. 0. 0. 0. 0. 0. 0.
  0. 0. 0. 0. 0. 0. 0.

ATOM     2  C1    MOL    1   0.098100   0.222220   0.138020  1.0000   1 C
 ZX  C2        H3           OCT  K2      V0   M0   Q0
UISO  0.015000
 4.30000 0. 0. 0. 0. 0. 0. 0. 0. 0.
  0. 0. 0. 0. 0. 0. 0.

ATOM     3  H3    MOL    1  -0.017800   0.286650   0.198190  1.0000   1 H
 ZX  C1        C2           DIP  K3      V0   M0   Q0
UISO  0.025000
 0.85000 0. 0.024 -0.024 0.144

STOP
)";

TEST(ElecCommand, MultipolesOfAStretchedHydrogenKeepTheirLawToTheWindow) {
  VzRun r;
  r.dir.write("h.par", kStretchedHydrogen);
  const ExeRun e = r.run("h.par",
                         "ELEC\nMUL\nCU\n55501\nY\n3.0\nA\n19.676198 1.805895 1.593373\nX\n"
                         "33.676198 2.305895 2.093373\n6.0\n57 2 2\nline.cube\n");
  ASSERT_EQ(e.status, 0) << e.console;
  const std::string out = run_python(R"PY(
import numpy as np, os
os.chdir(os.path.dirname(os.path.abspath(__file__)))
L = open('line.cube').read().split('\n')
nat = int(L[2].split()[0]); n = [int(L[i].split()[0]) for i in (3, 4, 5)]
v = np.array(' '.join(L[6 + abs(nat):]).split(), float).reshape(n)[:, 0, 0]
o = np.array(L[2].split()[1:4], float) * 0.529177
ax = np.array(L[3].split()[1:4], float) * 0.529177
b = np.radians(97.0)
h = np.array([[7.2, 0, 8.1 * np.cos(b)], [0, 6.3, 0], [0, 0, 8.1 * np.sin(b)]]) @ [-0.0178, 0.28665, 0.19819]
r = np.linalg.norm(o + np.outer(np.arange(n[0]), ax) - h, axis=1)
law = v * r * r
print('r %.2f..%.2f spread %.2e' % (r[0], r[-1], np.ptp(law) / abs(law[0])))
print('OK' if r[-1] > 33 and np.ptp(law) < 1e-3 * abs(law[0]) else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

const char* kRockSalt = R"(WSIG      1.00000   ! weighting scheme
CELL     5.6400   5.6400   5.6400  90.0000  90.0000  90.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000
SYMM    24   F   CENTRO
 X , Y,  Z
 -Y , X,  Z
 X , -Y,  -Z
 Z , X,  Y
 -X , -Y,  Z
 Y , X,  -Z
 -X , Z,  Y
 -Y , -X,  -Z
 Z , -X,  -Y
 Z , -Y,  X
 -Z , X,  -Y
 Y , Z,  X
 Y , -X,  Z
 -X , Y,  -Z
 -Z , -X,  Y
 X , Z,  -Y
 -X , -Z,  -Y
 -Z , Y,  X
 Z , Y,  -X
 Y , -Z,  -X
 -Z , -Y,  -X
 -Y , Z,  -X
 -Y , -Z,  X
 X , -Z,  Y
EQUIV    44401+A  54401+A  55501+A  65501+A  44401+B  45401+B  55501+B  56501+B  44401+C  44501+C  55501+C  55601+C
SCALE  1   1.000000
FMULT     1.00000
UOVER     0.00000   ISO
EXTIN  0.00000   GAUSSIAN      ISOT   TYP1      !  G*10^4
DUMMY      0
KAPPA      2
   1.000000   1.000000        !  #   1       1 MOL Na1       1x
   1.000000   1.000000        !  #   2       1 MOL Cl1       1x
ATOMS      2
ATOM     1  Na1   MOL    1   0.000000   0.000000   0.000000  1.0000  48 Na
 ZX  Cl1_SYM44401+A Cl1_SYM44401+C    OCT  K1      V0   M0   Q0
UISO  0.010000
 1.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     2  Cl1   MOL    1   0.500000   0.500000   0.500000  1.0000  48 Cl
 ZX  Na1_SYM55501+A Na1_SYM55501+C    HEX  K2      V0   M0   Q0
UISO  0.010000
-1.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.
ANHAR    0    3    ! number_of_anharmonic_atoms  max_order
STOP)";

std::string rock_salt_ions() {
  std::string m = kRockSalt;
  const std::string na = "\n 1.00000  0.", cl = "\n-1.00000  0.";
  m.replace(m.find(na), na.size(), "\n 0.00000  0.");
  m.replace(m.find(cl), cl.size(), "\n 8.00000  0.");
  return m;
}

// numpy's Ewald sum of the rock-salt charges (a point on an ion leaves
// that ion out) and the reader of a plane's grid file.
const char* kRockSaltEwald = R"PY(
import numpy as np, itertools, os
os.chdir(os.path.dirname(os.path.abspath(__file__)))
from scipy.special import erfc
a = 5.64
ions = np.array([[0, 0, 0], [0, .5, .5], [.5, 0, .5], [.5, .5, 0]])
ions = np.vstack([ions, ions + .5]) * a
q = np.array([1.0] * 4 + [-1.0] * 4)
def ewald(pts, al=5.0 / a):
    n = range(-2, 3)
    sh = np.array(list(itertools.product(n, n, n))) * a
    src = (ions[:, None, :] + sh[None, :, :]).reshape(-1, 3)
    qs = np.repeat(q, len(sh))
    d = np.linalg.norm(pts[:, None, :] - src[None, :, :], axis=2)
    on = d < 1e-6
    s = (qs * erfc(al * d) / np.where(on, 1.0, d) * ~on).sum(1) - 2 * al / np.sqrt(np.pi) * (qs * on).sum(1)
    ks = np.array([k for k in itertools.product(range(-6, 7), repeat=3) if k != (0, 0, 0)]) * 2 * np.pi / a
    k2 = (ks ** 2).sum(1)
    sk = (np.exp(-1j * ks @ ions.T) * q).sum(1) * 4 * np.pi / a ** 3 * np.exp(-k2 / (4 * al * al)) / k2
    return s + (np.exp(1j * pts @ ks.T) @ sk).real
def plane(path):
    L = open(path).read().split('\n')
    n = int(L[1].split()[0])
    nx, ny = [int(x) for x in L[2 + n].split()[:2]]
    return np.array(' '.join(L[3 + n:]).split()[:nx * ny], float).reshape(ny, nx)
)PY";

// With AUTO (and XTAL, which leaves out the molecule's own copy) the
// potential of a plane sums whole copies: the corner's Na meets the crystal
// as the centre's does. The 35 A window cut the copies of the sphere about
// the plane's centre into charged pieces: the corner Na got -0.344 e/A, the
// centre's -0.621 (Ewald -0.620). The sphere of whole copies leaves a
// constant of 8e-5 e/A against Ewald (its surface, measured); the ion model
// keeps the plane's symmetry, its half-cell translation among them.
TEST(ElecCommand, CrystalOfWholeCopiesMeetsTheEwaldSumOfRockSalt) {
  VzRun r;
  r.dir.write("q.par", kRockSalt);
  r.dir.write("i.par", rock_salt_ions());
  auto map = [](const std::string& type, const std::string& sym, const std::string& file) {
    return "ELEC\n" + type + "\nPL\n" + sym + "\nXY\nNa1\n55501\nNa1\n65501\nNa1\n56501\n0 5.64\n0 5.64\n1\n0.0\n0.705\n" +
           file + ".grd\n" + file + ".ps\nN\n";
  };
  ExeRun e = r.run("q.par", map("COU", "AUTO", "auto") + map("COU", "XTAL", "xtal"));
  ASSERT_EQ(e.status, 0) << e.console;
  e = r.run("i.par", map("TOT", "AUTO", "ion"));
  ASSERT_EQ(e.status, 0) << e.console;
  const std::string out = run_python(std::string(kRockSaltEwald) + R"PY(
x = np.arange(9) * 0.705
pts = np.array([[u, v, 0.0] for v in x for u in x])
ref = ewald(pts).reshape(9, 9)
d1 = np.linalg.norm(pts, axis=1)
d2 = np.linalg.norm(pts - a / 2, axis=1)
own = ((np.where(d1 > 1e-6, 1 / np.maximum(d1, 1e-6), 0) - 1 / d2) / 48).reshape(9, 9)
for name, want in (('auto', ref), ('xtal', ref - own)):
    g = plane(name + '.grd')
    na = [g[0, 0], g[0, 8], g[8, 0], g[8, 8], g[4, 4]]
    print(name, 'worst', np.abs(g - want).max(), 'na spread', np.ptp(na))
    print(name, 'OK' if np.abs(g - want).max() < 3e-4 and (name == 'xtal' or np.ptp(na) < 2e-6) else 'BAD')
g = plane('ion.grd')
worst = max(np.abs(g - g.T).max(), np.abs(g - g[::-1]).max(), np.abs(g[:8, :8] - np.roll(g[:8, :8], (4, 4), (0, 1))).max())
print('ion worst', worst, 'OK' if worst < 3e-6 else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("auto OK"), std::string::npos) << out;
  EXPECT_NE(out.find("xtal OK"), std::string::npos) << out;
  EXPECT_NE(out.find("ion worst"), std::string::npos) << out;
  EXPECT_EQ(out.find("BAD"), std::string::npos) << out;
}

// Point charges +1 / -1 in a cubic cell whose asymmetric unit is not
// centred on its charges: zinc blende (F -4 3 m, S at 1/4 1/4 1/4, the same
// with S moved by a cell to 1/4 1/4 5/4) and CsCl (P m -3 m). A sphere of
// such copies carries surface terms of their second moments and of each
// operator's dipole: against numpy's Ewald sum the plain sphere was off by
// a constant (zinc blende -0.0043, CsCl with Cl at -1/2 -1/2 -1/2 -0.0127 e/A).
// A polar crystal (P 1, Cl at 1/2 1/2 0.3) adds the field of the sphere's
// polarisation: -0.54 to +0.48 e/A across the plane, and 1e-3 from the
// lattice points' sphere not being a smooth ball.
std::string cubic_charges(double a, const std::string& lattice, const std::string& ops, const std::string& second,
                          int mult) {
  std::string m = kRockSalt;
  auto swap = [&m](const std::string& from, const std::string& to) { m.replace(m.find(from), from.size(), to); };
  swap("5.6400   5.6400   5.6400", fio::fmt("(3F9.4)", {a, a, a}));
  const size_t s0 = m.find("SYMM"), s1 = m.find("SCALE");
  m.replace(s0, s1 - s0, ops);
  if (lattice == "P") swap("SYMM    24   F", "SYMM    24   P");
  swap("0.500000   0.500000   0.500000  1.0000  48 Cl", second + "  1.0000  " + std::to_string(mult) + " Cl");
  swap("0.000000   0.000000   0.000000  1.0000  48 Na", "0.000000   0.000000   0.000000  1.0000  " + std::to_string(mult) + " Na");
  return m;
}

TEST(ElecCommand, CrystalOfWholeCopiesIsTheEwaldSumWhateverTheLayout) {
  // -4 3 m: the signed permutations whose signs multiply to +1.
  // No CENTRO word on the header: any word holding CENTR adds the inversion.
  std::string td = "SYMM    24   F\n";
  for (const char* p : {"X,Y,Z", "Y,Z,X", "Z,X,Y", "Y,X,Z", "X,Z,Y", "Z,Y,X"})
    for (const char* sg : {"+++", "+--", "-+-", "--+"}) {
      std::string op;
      for (int i = 0; i < 3; ++i) op += std::string(i ? "," : "") + (sg[i] == '-' ? "-" : "") + p[2 * i];
      td += " " + op + "\n";
    }
  td += "EQUIV    44401+A  54401+A  55501+A  65501+A  44401+B  45401+B  55501+B  56501+B  44401+C  44501+C  55501+C  55601+C\n";
  const size_t o0 = std::string(kRockSalt).find("SYMM"), o1 = std::string(kRockSalt).find("SCALE");
  std::string oh = std::string(kRockSalt).substr(o0, o1 - o0);
  oh.erase(oh.find("EQUIV"));
  struct Case {
    const char* name;
    std::string par;
    double a;
    const char* ions;  // numpy: fractional positions and charges of the cell
  };
  const char* zb = "np.array([[0,0,0],[0,.5,.5],[.5,0,.5],[.5,.5,0]]); ions = np.vstack([f, f + .25]); q = np.array([1.0]*4 + [-1.0]*4)";
  const std::vector<Case> cases = {
      {"zincblende", cubic_charges(5.41, "F", td, "0.250000   0.250000   0.250000", 24), 5.41, zb},
      {"zincblende_shifted", cubic_charges(5.41, "F", td, "0.250000   0.250000   1.250000", 24), 5.41, zb},
      {"cscl", cubic_charges(4.12, "P", oh, "-.500000  -.500000  -.500000", 48), 4.12,
       "np.array([[0,0,0]]); ions = np.vstack([f, f + .5]); q = np.array([1.0, -1.0])"},
      // A polar crystal: one operator, a unit with a dipole.
      {"polar", cubic_charges(4.12, "F", "SYMM     1   P\n X , Y,  Z\n", "0.500000   0.500000   0.300000", 1),
       4.12, "np.array([[0,0,0]]); ions = np.vstack([f, f + [.5, .5, .3]]); q = np.array([1.0, -1.0])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VzRun r;
    r.dir.write("q.par", c.par);
    const std::string step = fio::fmt("(F8.5)", {c.a / 8}), side = fio::fmt("(F8.4)", {c.a});
    const ExeRun e = r.run("q.par", "ELEC\nCOU\nPL\nAUTO\nXY\nNa1\n55501\nNa1\n65501\nNa1\n56501\n0 " + side + "\n0 " +
                                        side + "\n1\n0.0\n" + step + "\nauto.grd\nauto.ps\nN\n");
    ASSERT_EQ(e.status, 0) << e.console;
    std::string ew = kRockSaltEwald;
    ew.replace(ew.find("a = 5.64"), 8, "a = " + fio::fmt("(F8.4)", {c.a}));
    const size_t i0 = ew.find("ions = np.array"), i1 = ew.find("def ewald");
    ew.replace(i0, i1 - i0, std::string("f = ") + c.ions + "\nions = ions * a\n");
    const std::string out = run_python(ew + R"PY(
x = np.arange(9) * a / 8
pts = np.array([[u, v, 0.0] for v in x for u in x])
ref = ewald(pts).reshape(9, 9)
g = plane('auto.grd')
print('worst', np.abs(g - ref).max(), 'mean', (g - ref).mean(), 'OK' if np.abs(g - ref).max() < 3e-4 else 'BAD')
)PY", r.dir.path());
    EXPECT_NE(out.find("OK"), std::string::npos) << out;
    EXPECT_EQ(out.find("BAD"), std::string::npos) << out;
  }
}

// numpy's Ewald sum in any cell: M's columns are the cell's axes (A), frac
// the fractional positions of the charges q; a point within 1e-6 A of a
// charge leaves it out.
const char* kCellEwald = R"PY(
def cell_ewald(M, frac, q, pts, al, n=4, nk=8):
    ions = (M @ np.asarray(frac, float).T).T
    q = np.asarray(q, float)
    r = range(-n, n + 1)
    sh = (M @ np.array(list(itertools.product(r, r, r))).T).T
    K = 2 * np.pi * np.linalg.inv(M).T
    ks = (K @ np.array([k for k in itertools.product(range(-nk, nk + 1), repeat=3) if k != (0, 0, 0)]).T).T
    k2 = (ks ** 2).sum(1)
    V = abs(np.linalg.det(M))
    sk = (np.exp(-1j * ks @ ions.T) * q).sum(1) * 4 * np.pi / V * np.exp(-k2 / (4 * al * al)) / k2
    src = (ions[:, None, :] + sh[None, :, :]).reshape(-1, 3)
    qs = np.repeat(q, len(sh))
    d = np.linalg.norm(pts[:, None, :] - src[None, :, :], axis=2)
    on = d < 1e-6
    s = (qs * erfc(al * d) / np.where(on, 1.0, d) * ~on).sum(1) - 2 * al / np.sqrt(np.pi) * (qs * on).sum(1)
    return s + (np.exp(1j * pts @ ks.T) @ sk).real
)PY";

// The same in an oblique cell, where the sphere's terms take the cell's
// reciprocal lattice: +1 and -1 in a hexagonal P1 cell (the cell's dipole
// along c and across it), the a-b plane against numpy's Ewald sum in the
// cell's own axes.
TEST(ElecCommand, CrystalOfWholeCopiesInAnObliqueCellIsTheEwaldSum) {
  std::string par = cubic_charges(4.5, "F", "SYMM     1   P\n X , Y,  Z\n", "0.333333   0.666667   0.370000", 1);
  const size_t c0 = par.find("CELL"), c1 = par.find('\n', c0);
  par.replace(c0, c1 - c0, "CELL     4.5000   4.5000   6.0000  90.0000  90.0000 120.0000  0.71073");
  VzRun r;
  r.dir.write("q.par", par);
  const ExeRun e = r.run("q.par", "ELEC\nCOU\nPL\nAUTO\nXY\nNa1\n55501\nNa1\n65501\nNa1\n56501\n0  4.5000\n0  3.8971\n"
                                  "1\n0.0\n 0.56250\nauto.grd\nauto.ps\nN\n");
  ASSERT_EQ(e.status, 0) << e.console;
  const std::string out = run_python(std::string(kRockSaltEwald) + kCellEwald + R"PY(
g = plane('auto.grd')
M = np.array([[4.5, -2.25, 0], [0, 4.5 * np.sqrt(3) / 2, 0], [0, 0, 6.0]])
ny, nx = g.shape
pts = np.array([[0.5625 * i, 0.5625 * j, 0.0] for j in range(ny) for i in range(nx)])
ref = cell_ewald(M, [[0, 0, 0], [1 / 3, 2 / 3, 0.37]], [1.0, -1.0], pts, 0.9).reshape(ny, nx)
print('grid', nx, ny, 'worst', np.abs(g - ref).max(), 'OK' if np.abs(g - ref).max() < 3e-4 else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
  EXPECT_EQ(out.find("BAD"), std::string::npos) << out;
}

// Point charges of a layered hydroxide in P -3 m 1: Mg on -3m at the
// origin, O and H on the 3-fold axis at 1/3 2/3 z, stored as 0.333333
// 0.666667. The site's six copies of O stand 3e-6 A apart by that
// rounding, more than the inner limit: a point on the nucleus met one of
// them and five as charges 3e-6 A away (-1.96e5 e/A at O where Ewald gives
// +0.81). With AUTO the plane about each atom against numpy's Ewald sum of
// the other charges of the ideal structure, the point on the nucleus among
// them.
const char* kLayeredCharges = R"(CELL     3.1470   3.1470   4.7690  90.0000  90.0000 120.0000  0.71073
SYMM     6   P   CENTRO
 X , Y,  Z
 -Y , X-Y,  Z
 -X+Y , -X,  Z
 -Y , -X,  Z
 -X+Y , Y,  Z
 X , X-Y,  Z
KAPPA      3
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      3
ATOM     1  Mg    MOL    1   0.000000   0.000000   0.000000  1.0000  12 Mg
 ZX  O1        H1           MON  K1      V0   M0   Q0
UISO  0.005000
  1.60000 0.
ATOM     2  O1    MOL    1   0.333333   0.666667   0.221567  1.0000   6 O
 ZX  H1        Mg           MON  K2      V0   M0   Q0
UISO  0.007000
 -1.10000 0.
ATOM     3  H1    MOL    1   0.333333   0.666667   0.431166  1.0000   6 H
 ZX  O1        Mg           MON  K3      V0   M0   Q0
UISO  0.010000
  0.30000 0.
)";

TEST(ElecCommand, PotentialOnANucleusOfARoundedSpecialPositionLeavesOutEveryCopyOfIt) {
  VzRun r;
  r.dir.write("q.par", kLayeredCharges);
  std::string commands;
  for (const char* atom : {"Mg", "O1", "H1"})
    commands += std::string("ELEC\nCOU\nPL\nAUTO\nXY\n") + atom + "\n55501\n" + atom + "\n65501\n" + atom +
                "\n56501\n-0.5 0.5\n-0.5 0.5\n1\n0.0\n0.5\n" + atom + ".grd\n" + atom + ".ps\nN\n";
  const ExeRun e = r.run("q.par", commands);
  ASSERT_EQ(e.status, 0) << e.console;
  const std::string out = run_python(std::string(kRockSaltEwald) + kCellEwald + R"PY(
a, c = 3.147, 4.769
M = np.array([[a, -a / 2, 0], [0, a * np.sqrt(3) / 2, 0], [0, 0, c]])
zo, zh = 0.221567, 0.431166
frac = [[0, 0, 0], [1 / 3, 2 / 3, zo], [2 / 3, 1 / 3, -zo], [1 / 3, 2 / 3, zh], [2 / 3, 1 / 3, -zh]]
q = [1.6, -1.1, -1.1, 0.3, 0.3]
for name, at in (('Mg', 0), ('O1', 1), ('H1', 3)):
    g = plane(name + '.grd')
    o = M @ np.array(frac[at], float)
    pts = np.array([o + [u, v, 0.0] for v in (-0.5, 0, 0.5) for u in (-0.5, 0, 0.5)])
    ref = cell_ewald(M, frac, q, pts, 0.9).reshape(3, 3)
    worst = np.abs(g - ref).max()
    print(name, 'nucleus', g[1, 1], 'ewald', ref[1, 1], 'worst', worst, 'OK' if worst < 3e-4 else 'BAD')
)PY", r.dir.path());
  for (const char* atom : {"Mg ", "O1 ", "H1 "}) EXPECT_NE(out.find(atom), std::string::npos) << out;
  EXPECT_EQ(out.find("BAD"), std::string::npos) << out;
}

// INTE POT of the rock-salt charges with AUTO over a cell: the saved grid
// is 14.3994 times the Ewald potential at its points, and the points,
// shared out to threads, give the same file and integral for 1 and 4.
TEST(InteCommand, CrystalPotentialOfACellIsTheEwaldSumForAnyThreadCount) {
  VzRun r;
  r.dir.write("q.par", kRockSalt);
  r.dir.write("cmd.inp", "q.par\nINTE\nPOT\nCOU\nALL\nEND\nAUTO\nO1\n3.0\nA\n0 0 0 5.64 5.64 5.64\n12 12 12\n2.0\nY\ng.xplor\nEND\n");
  std::vector<std::string> grid, integral;
  for (const char* n : {"1", "4"}) {
    SCOPED_TRACE(n);
    fs::remove(r.dir.path() / "g.xplor");
    const ExeRun e = run_vzerna(r.dir, "cmd.inp", "", true, std::string("ZERNA_THREADS=") + n + " ");
    ASSERT_EQ(e.status, 0) << e.console;
    const std::string l = r.dir.slurp("vzerna.out");
    const size_t p = l.find(" In this grid of COU potential, there are :");
    ASSERT_NE(p, std::string::npos) << l.substr(0, 2000);
    integral.push_back(l.substr(p, l.find('\n', p) - p));
    grid.push_back(r.dir.slurp("g.xplor"));
    grid.back().erase(0, grid.back().find("\n      11"));  // past the dated remark
  }
  EXPECT_EQ(integral[1], integral[0]);
  EXPECT_EQ(grid[1], grid[0]);
  const std::string out = run_python(std::string(kRockSaltEwald) + R"PY(
import xplor_grid
g, cell, m = xplor_grid.read_xplor('g.xplor')
ref = 14.3994 * ewald((xplor_grid.fractions(g) * a).reshape(-1, 3)).reshape(m.shape)
# five digits in the file
worst = (np.abs(m - ref) - 5e-5 * np.abs(ref)).max()
print('points', m.size, 'worst', worst, 'OK' if m.size == 1728 and worst < 14.4 * 3e-4 else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

}  // namespace
}  // namespace vzerna::vztest
