// Chemical species from the shipped atomic table and wave functions: the
// core and valence radial densities against numpy densities built straight
// from the published wave functions (data/sources/wavefunctions) and
// their electron counts by scipy quad; the Slater multipole functions; the
// P00 function of MONO WAVE and MONO SLAT types; bases with n >= 7; the
// built-in defaults; atomic numbers of type codes.
#include <cmath>
#include <fstream>
#include <sstream>

#include "properties/core/vtext.h"
#include "properties/model/contrib.h"
#include "properties/model/library.h"
#include "properties/model/param_reader.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// A model with one atom of each type, at the 32-pole level so that the
// Slater functions of six levels are read.
std::string model_of(const std::vector<std::string>& types, const std::string& level = "32P") {
  std::string s = "CELL 10 10 10 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n1 1\nATOMS " + std::to_string(types.size()) + "\n";
  int n = 0;
  for (const auto& t : types) {
    ++n;
    s += "ATOM " + std::to_string(n) + " A" + std::to_string(n) + " RES 1 0." + std::to_string(n) + " 0.1 0.1 1.0 1 " + t +
         "\nZX 1 1 " + level + " K1\nUISO 0.02\n0 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0 0 0\n";
  }
  return s;
}

// Reads the model and sets every species up (library and radial tables).
void set_up(Session& s, const std::string& model, const std::string& table) {
  s.dir().write("m.par", model);
  s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
  readpar(s.st(), false);
  s.st().filemodule.tablfil = table;
  s.st().filemodule.wavefil = data_file("WAVEF");
  set_library(s.st());
  chempops(s.st());
}

void dump_terms(std::ostream& o, const RadialTerms& t, bool core) {
  for (int k = 0; k < t.count; ++k) {
    const size_t K = static_cast<size_t>(k);
    o << "TERM " << t.power[K] << " " << t.expo[K] << " " << (core ? t.core[K] : 0.0) << " " << t.vale[K] << "\n";
  }
}

// The tables of every species in a text the python check reads.
std::string dump(VZernaState& st) {
  std::ostringstream o;
  o.precision(17);
  const auto& chem = st.atomtypemodule.chemicallist;
  for (size_t i = 0; i < chem.size(); ++i) {
    const ChemicalType& c = chem[i];
    o << "SPECIES " << c.name << "\n";
    for (int l = 0; l < 4; ++l) {
      o << "SHELL " << l << "\n";
      dump_terms(o, st.atomchem.shells[i][static_cast<size_t>(l)], true);
    }
    for (int k = 0; k < 6; ++k)
      o << "SLATER " << c.coef_slater[static_cast<size_t>(k)] << " " << c.nl_slater[static_cast<size_t>(k)] << " "
        << c.alpha_slater[static_cast<size_t>(k)] << "\n";
    o << "P00 " << (c.mono_wave ? 1 : 0) << "\n";
    dump_terms(o, c.p00, false);
  }
  return o.str();
}

// The python check: electron counts by quad, densities against the
// published wave functions, Slater and P00 normalisation.
const char* kCheck = R"PY(
import sys, math, numpy as np
from scipy.integrate import quad
shared, tabfile, dumpfile = sys.argv[1], sys.argv[2], sys.argv[3]
B = 1.8897266635103194
def table_block(name):
    lines = open(tabfile).read().split('\n'); out = {}; inside = False
    for l in lines:
        l = l.split('!')[0].strip(); w = l.split()
        if not w: continue
        if w[0] == 'CHEM': inside = (len(w) > 1 and w[1] == name); continue
        if w[0] == 'STOP': inside = False
        if inside and w[0] in ('CORE', 'VALE', 'MONO') and 'WAVE' in w:
            out[w[0]] = [(x[:2], int(x[2:])) for x in w[w.index('WAVE') + 1:] if int(x[2:]) > 0]
    return out
def source(name):
    el = name.rstrip('+-_0123456789wx').lower()
    if name.endswith('+'): f = shared + '/cation/' + el + '.cat'
    elif name.endswith('-'): f = shared + '/anion/' + el + '.an'
    else: f = shared + '/neutral/' + el + '.slater'
    orb = {}; cur = None
    for l in open(f):
        w = l.split()
        if not w: continue
        if w[0] in ('S', 'P', 'D', 'F') and len(w) > 1:
            cur = (w[0].lower(), [x.lower() for x in w[1:]], []); orb[w[0].lower()] = cur; continue
        if cur is None or w[0] in ('BASIS/ORB.ENERGY', 'CUSP'): continue
        if len(w[0]) >= 2 and w[0][:-1].isdigit() and w[0][-1].lower() == cur[0]:
            cur[2].append((int(w[0][:-1]), float(w[1]), [float(x) for x in w[2:]]))
    return orb
def radial(orb, label):
    shell = orb[label[1]]; j = shell[1].index(label)
    def R(r):
        s = 0.0
        for n, z, c in shell[2]:
            zz = z * B; N = math.sqrt((2 * zz) ** (2 * n + 1) / math.factorial(2 * n))
            s = s + c[j] * N * r ** (n - 1) * np.exp(-zz * r)
        return s
    norm = quad(lambda r: R(r) ** 2 * r * r, 0, np.inf, limit=400)[0]
    return lambda r: R(r) / math.sqrt(norm)
def ev(terms, col, r):
    return sum(t[col] * r ** t[0] * np.exp(-t[1] * r) for t in terms)
blocks = []; cur = None
for l in open(dumpfile):
    w = l.split()
    if w[0] == 'SPECIES': cur = {'name': w[1], 'shells': [], 'slater': [], 'p00': []}; blocks.append(cur); tgt = None
    elif w[0] == 'SHELL': tgt = []; cur['shells'].append(tgt)
    elif w[0] == 'TERM': tgt.append((int(w[1]), float(w[2]), float(w[3]), float(w[4])))
    elif w[0] == 'SLATER': cur['slater'].append((float(w[1]), int(w[2]), float(w[3])))
    elif w[0] == 'P00': cur['mono'] = int(w[1]); tgt = cur['p00']
r = np.linspace(0.02, 5.0, 250)
for b in blocks:
    name = b['name']; tab = table_block(name); orb = source(name)
    terms = [t for s in b['shells'] for t in s]
    ncore = sum(p for _, p in tab.get('CORE', [])); nval = sum(p for _, p in tab.get('VALE', []))
    qc = quad(lambda x: 4 * math.pi * ev(terms, 2, x) * x * x, 0, np.inf, limit=400)[0]
    qv = quad(lambda x: 4 * math.pi * ev(terms, 3, x) * x * x, 0, np.inf, limit=400)[0]
    ok = abs(qc - ncore) < 1e-6 * max(ncore, 1) and abs(qv - (1.0 if nval else 0.0)) < 1e-6
    print(('OK' if ok else 'FAIL'), 'count', name, qc, ncore, qv)
    rc = sum(p * radial(orb, o)(r) ** 2 for o, p in tab.get('CORE', [])) / (4 * math.pi)
    rv = sum(p / nval * radial(orb, o)(r) ** 2 for o, p in tab.get('VALE', [])) / (4 * math.pi)
    dc = np.max(np.abs(ev(terms, 2, r) - rc) / (np.abs(rc) + 1e-8)); dv = np.max(np.abs(ev(terms, 3, r) - rv) / (np.abs(rv) + 1e-8))
    print(('OK' if dc < 1e-6 and dv < 1e-6 else 'FAIL'), 'density', name, dc, dv)
    for c, n, a in b['slater']:
        q = quad(lambda x: c * x ** n * math.exp(-a * x) * x * x, 0, np.inf)[0]
        print(('OK' if abs(q - 1) < 1e-9 else 'FAIL'), 'slater', name, n, a, q)
    if b['mono']:
        mono = tab['MONO']; tot = sum(p for _, p in mono)
        ref = sum(p / tot * radial(orb, o)(r) ** 2 for o, p in mono)
        d = np.max(np.abs(ev(b['p00'], 3, r) - ref) / (ref + 1e-8))
        q = quad(lambda x: ev(b['p00'], 3, x) * x * x, 0, np.inf, limit=400)[0]
        print(('OK' if d < 1e-6 and abs(q - 1) < 1e-9 else 'FAIL'), 'p00', name, d, q)
)PY";

std::string python_check(const TempDir& dir, const std::string& table, const std::string& dumped) {
  dir.write("dump.txt", dumped);
  dir.write("check.py", kCheck);
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " " + dir.file("check.py") + " " + ZERNA_SOURCE_DATA + "/wavefunctions " + table +
              " " + dir.file("dump.txt") + " 2>&1",
          out, status);
  return out;
}

TEST(Species, ShippedTablesAgainstThePublishedWaveFunctions) {
  Session s;
  set_up(s, model_of({"H", "C", "N", "O", "S", "Cl-", "Na+"}), data_file("zerna.tab"));
  const auto& chem = s.st().atomtypemodule.chemicallist;
  ASSERT_EQ(chem.size(), 7u);
  // Populations and their attribution as the table gives them.
  EXPECT_EQ(chem[1].pop[0][0], 2.0);
  EXPECT_TRUE(chem[1].pop_cor[0][0]);
  EXPECT_TRUE(chem[1].pop_val[1][1]);
  EXPECT_EQ(chem[1].nval, 4.0);
  EXPECT_EQ(chem[5].pop[1][2], 6.0);  // Cl- 3p6
  EXPECT_EQ(chem[0].norb[1], 0);      // H has no p shell
  const std::string out = python_check(s.dir(), data_file("zerna.tab"), dump(s.st()));
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  EXPECT_EQ(count_of(out, "OK count"), 7) << out;
  EXPECT_EQ(count_of(out, "OK density"), 7) << out;
  EXPECT_EQ(count_of(out, "OK slater"), 7 * 6) << out;
}

// A custom table: MONO WAVE and MONO SLAT types (each keeps its own P00
// function), and radium, whose 7s basis needs (2n)! = 14! and more.
TEST(Species, P00FunctionsAndSeventhPeriodBases) {
  Session s;
  s.dir().write("t.tab",
                "CHEM C_w\nCORE WAVE 1s2\nVALE 4.0 WAVE 2s2 2p2\nMONO 0.0 WAVE 2s2 2p2\n"
                "DIPO SLAT 2 3.0\nQUAD SLAT 2 3.0\nOCTA SLAT 3 3.0\nHEXA SLAT 4 3.0\n32PO SLAT 5 3.0\n"
                "CHEM N\nCORE WAVE 1s2\nVALE 5.0 WAVE 2s2 2p3\nMONO 0.0 SLAT 4 5.0\n"
                "DIPO SLAT 2 3.8\nQUAD SLAT 2 3.8\nOCTA SLAT 3 3.8\nHEXA SLAT 4 3.8\n32PO SLAT 5 3.8\n"
                "CHEM Ra\nCORE WAVE 1s2 2s2 2p6 3s2 3p6 3d10 4s2 4p6 4d10 4f14 5s2 5p6 5d10 6s2 6p6\n"
                "VALE 2.0 WAVE 7s2\nMONO 0.0 SLAT 6 1.5\nDIPO SLAT 6 1.5\nQUAD SLAT 6 1.5\nOCTA SLAT 8 1.5\n"
                "HEXA SLAT 10 1.5\n32PO SLAT 12 1.5\nSTOP\n");
  set_up(s, model_of({"C_w", "N", "Ra"}), s.dir().file("t.tab"));
  const auto& chem = s.st().atomtypemodule.chemicallist;
  EXPECT_TRUE(chem[0].mono_wave);
  EXPECT_FALSE(chem[1].mono_wave);
  EXPECT_EQ(chem[1].nl_slater[0], 4);  // its own MONO function, not the one before
  EXPECT_NEAR(chem[1].alpha_slater[0], 5.0 * constantes::bohr_inv, 1e-12);
  EXPECT_EQ(chem[2].norb[0], 7);
  const std::string out = python_check(s.dir(), s.dir().file("t.tab"), dump(s.st()));
  EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
  EXPECT_EQ(count_of(out, "OK p00"), 1) << out;
  EXPECT_EQ(count_of(out, "OK count"), 3) << out;
}

TEST(Species, BuiltInDefaultsWithoutATableFile) {
  Session s;
  set_up(s, model_of({"C", "H", "O"}, "MON"), s.dir().file("no-such.tab"));
  const auto& chem = s.st().atomtypemodule.chemicallist;
  EXPECT_TRUE(s.st().filemodule.notab);
  EXPECT_EQ(chem[0].nval, 4.0);
  EXPECT_TRUE(chem[0].pop_cor[0][0]);
  EXPECT_EQ(chem[0].pop[1][1], 2.0);
  EXPECT_FALSE(chem[0].pop_mon[1][1]);
  EXPECT_EQ(chem[1].pop[0][0], 1.0);
  EXPECT_TRUE(chem[1].pop_val[0][0]);
  EXPECT_EQ(chem[1].nl_slater, (std::array<int, 7>{1, 1, 2, 0, 0, 0, 0}));
  EXPECT_EQ(chem[1].alpha_slater[0], static_cast<double>(2.26f) * constantes::bohr_inv);
  const std::string chk = s.check();
  EXPECT_NE(chk.find(" There is no zerna.tab file "), std::string::npos);
  EXPECT_NE(chk.find(" WARNING : Atom C has default parameters !"), std::string::npos);
  // Counts by quad, densities by numpy: the defaults are the table's
  // attributions of the same orbitals.
  s.dir().write("d.tab", "CHEM C\nCORE WAVE 1s2\nVALE 4.0 WAVE 2s2 2p2\nCHEM H\nVALE 1.0 WAVE 1s1\n"
                         "CHEM O\nCORE WAVE 1s2\nVALE 6.0 WAVE 2s2 2p4\nSTOP\n");
  const std::string out = python_check(s.dir(), s.dir().file("d.tab"), dump(s.st()));
  EXPECT_EQ(count_of(out, "OK density"), 3) << out;

  Session f;
  const std::string m =
      f.fatal([&] { set_up(f, model_of({"C", "Cl"}, "MON"), f.dir().file("no-such.tab")); });
  EXPECT_NE(m.find("no default Slater functions are available for atomic species Cl"), std::string::npos) << m;
}

TEST(Species, AtomicNumbersGettersAndTheValenceSpecies) {
  Session s;
  // Kappa set 1 serves C1 first and then N1: N1 takes its valence and
  // multipole functions from C, its core from N.
  s.dir().write("m.par", "CELL 10 10 10 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 2\n1 1\n1 1\nATOMS 3\n"
                         "ATOM 1 C1 R 1 0.1 0.1 0.1 1 1 C\nZX 2 3 MON K1\nUISO 0.02\n4 0\n"
                         "ATOM 2 N1 R 1 0.2 0.1 0.1 1 1 N\nZX 1 3 MON K1\nUISO 0.02\n5 0\n"
                         "ATOM 3 O1 R 1 0.3 0.1 0.1 1 1 O\nZX 1 2 MON K2\nUISO 0.02\n6 0\n");
  s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
  readpar(s.st(), false);
  const Molecule& m = s.st().params.dens_molecul;
  EXPECT_EQ(valence_species(m, 2), m.atom[0].nsf);
  EXPECT_EQ(valence_species(m, 3), m.atom[2].nsf);
  s.feed("55501\n");
  symtokeep(s.st());
  ContribList list;
  int n = 0;
  symopatome2(s.st(), s.st().symmmodule.keep, m, list, n, "CONTRIB", "SELE", 3, m.maskatom, cartesian_frame(m));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[1].id_nchem, 2);
  EXPECT_EQ(list[1].id_nchem_val, 1);
  EXPECT_NEAR(list[1].atomuv[0], 2.0, 1e-12);

  s.st().filemodule.tablfil = data_file("zerna.tab");
  s.st().filemodule.wavefil = data_file("WAVEF");
  set_library(s.st());
  struct Z {
    const char* code;
    int z;
  };
  for (const Z& c : {Z{"C", 6}, Z{"O2-", 8}, Z{"Ca2+", 20}, Z{"Q", 0}, Z{"D", 1}, Z{"N", 7}, Z{"C_1", -1}, Z{"Xx", -1},
                     Z{"C1", -1}})
    EXPECT_EQ(get_z_atomic_1(s.st(), c.code), c.z) << c.code;
  EXPECT_EQ(get_nelec(s.st(), "O"), 8);
  const auto& chem = s.st().atomtypemodule.chemicallist;
  std::ostringstream w;
  EXPECT_EQ(get_pop_tot_1(chem, 2, w), 7.0);
  EXPECT_EQ(get_pop_val_2(chem, "O", w), 6.0);
  EXPECT_EQ(get_pop_cor_1(chem, 4, w), 0.0);
  EXPECT_NE(w.str().find(" Warning there is no atom at the place  4  there is only  3  differents atoms"),
            std::string::npos)
      << w.str();
}

// A basis of n = 7 functions normalises correctly: (2n)! = 14! and the
// product terms' n! pass 32-bit integers.
TEST(Species, HighPrincipalNumbersNormalise) {
  Session s;
  for (int n = 7; n <= 9; ++n) {
    std::vector<int> nn{n, n};
    std::vector<double> z{1.2, 2.5}, c{0.6, 0.5}, expo, cterm;
    std::vector<int> power;
    rhowavef(s.st(), 2, nn, z, c, 2.0, expo, power, cterm, "STAT");
    double integral = 0.0;
    for (size_t k = 0; k < expo.size(); ++k) {
      const int p = power[k] + 2;  // 4 pi r^2 rho dr
      integral += cterm[k] * std::tgamma(p + 1) / std::pow(expo[k], p + 1);
    }
    EXPECT_NEAR(12.5663706 * integral, 2.0, 1e-12) << n;
  }
}

// Deuterium takes the wave functions of hydrogen ([H] on its table lines):
// the L-alanine model with H1 of type D gives, through the program, the
// density and the potential of the model with H, at the nucleus and about
// it, and the same bond critical points.
TEST(Species, DeuteriumGivesTheNumbersOfHydrogen) {
  const std::string h = slurp(source_file("examples/first-run/true.par"));
  const std::string atom = "ATOM 4 H1 ALA 1 0.698000 0.064900 0.189000 1.0 1 H\n";
  ASSERT_NE(h.find(atom), std::string::npos);
  std::string d = h;
  d.replace(d.find(atom), atom.size(), atom.substr(0, atom.size() - 2) + "D\n");
  // Plane about H1 (its nucleus at the centre), 5 x 5 points.
  const std::string plane = "PL\n55501\nXY\nH1\n\nN1\n\nC1\n\n-0.5 0.5\n-0.5 0.5\n\n\n0.25\n";
  const std::string cmds = "m.par\nSTAT\nTOT\n" + plane + "rho.grd\nrho.ps\nN\nELEC\nTOT\n" + plane +
                           "pot.grd\npot.ps\nN\nCRIT\nSTAT\nTOT\n55501\ncp.dat\nB\n\n\nEND\n";
  struct Out {
    std::vector<double> rho, pot;
    std::vector<std::string> bonds;
  };
  auto numbers = [](const std::string& grid) {
    std::vector<double> v;
    const size_t a = grid.find('\n', grid.find("NX  NY  NZ")), b = grid.find("--End");
    if (a == std::string::npos || b == std::string::npos || b < a) return v;
    std::istringstream in(grid.substr(a, b - a));
    for (double x; in >> x;) v.push_back(x);
    return v;
  };
  auto run = [&](const std::string& model) {
    TempDir dir("vzerna_deut_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("m.par", model);
    dir.write("cmd.inp", cmds);
    const ExeRun e = run_vzerna(dir, "cmd.inp", "", true);
    EXPECT_EQ(e.status, 0) << e.console;
    Out o;
    o.rho = numbers(dir.slurp("rho.grd"));
    o.pot = numbers(dir.slurp("pot.grd"));
    std::istringstream in(dir.slurp("vzerna.out"));
    for (std::string l; std::getline(in, l);)
      if (l.find("(3,-1)") != std::string::npos) o.bonds.push_back(l);
    return o;
  };
  const Out oh = run(h), od = run(d);
  ASSERT_EQ(oh.rho.size(), 25u);
  ASSERT_EQ(oh.pot.size(), 25u);
  ASSERT_EQ(od.rho.size(), 25u);
  ASSERT_EQ(od.pot.size(), 25u);
  for (size_t k = 0; k < 25; ++k) {
    EXPECT_NEAR(od.rho[k], oh.rho[k], 1e-9 * std::fabs(oh.rho[k])) << "density, point " << k;
    EXPECT_NEAR(od.pot[k], oh.pot[k], 1e-9 * std::fabs(oh.pot[k])) << "potential, point " << k;
  }
  EXPECT_GT(oh.rho[12], 0.4);  // the nucleus of H1
  ASSERT_EQ(oh.bonds.size(), 12u);
  EXPECT_EQ(od.bonds, oh.bonds);
}

// A type's shells have one basis each: WAVE lines borrowing two types stop
// the run, naming them.
TEST(Species, WaveLinesOfOneTypeBorrowOneType) {
  Session s;
  s.dir().write("t.tab", "CHEM D\nCORE WAVE [H] 1s0\nVALE 1.0 WAVE [Li] 1s1\nMONO 0.0 SLAT 0 2.48\n"
                         "DIPO SLAT 1 2.48\nQUAD SLAT 2 2.48\nOCTA SLAT 3 2.48\nHEXA SLAT 4 2.48\n32PO SLAT 5 2.48\nSTOP\n");
  const std::string m = s.fatal([&] { set_up(s, model_of({"D"}), s.dir().file("t.tab")); });
  EXPECT_NE(m.find("WAVE FUNCTIONS OF TWO TYPES (H, Li) FOR D"), std::string::npos) << m;
}

}  // namespace
}  // namespace vzerna::vztest
