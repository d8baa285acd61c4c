// The INTE command as a command file drives it, on the L-alanine model of
// the example: the neutral promolecule of one atom and of the molecule
// holds its Z electrons (order 5 with zooming, focused order 7), an isolated
// atom in a small box holds what its Slater density puts there, the
// constant integrand gives the volume of the grid's points, and the types
// without a rule are refused at the answer by INTE and ENER alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "density_fixture.h"
#include "properties/core/dispatcher.h"
#include "potential_threads.h"
#include "properties/potential/energy.h"

namespace vzerna::vztest {
namespace {

// The number after `label` in text, NaN when absent.
double number_after(const std::string& text, const std::string& label) {
  const size_t at = text.rfind(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// INTE of density `dens` around atom `atom` (all atoms when empty), type
// `type`, margin 3 A, `n` points per axis, grid not saved.
std::string inte(const std::string& dens, const std::string& atom, const std::string& type, int n) {
  const std::string sel = atom.empty() ? "+ALL\nEND\n" : "+ATOM\n" + atom + " 1\nEND\n";
  const std::string g = std::to_string(n);
  return "DEN\n" + dens + "\n" + sel + "55501\n" + type + "\n3.0\n\n\n" + g + " " + g + " " + g + "\n\nN\n";
}

TEST(InteCommand, NeutralAtomHoldsItsElectrons) {
  struct Case {
    const char* atom;
    const char* type;
    int n;
    double z, tol;
  };
  // Order 5 with zooming reaches the core cusps; focused order 7 on a 0.1 A
  // grid misses a few hundredths there.
  const Case cases[] = {{"O1", "Z5", 21, 8.0, 2e-3}, {"H4", "Z5", 21, 1.0, 1e-3}, {"O1", "O7", 61, 8.0, 0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.atom) + " " + c.type);
    Commands k;
    ASSERT_EQ(k.run("INTE", inte("NEU", c.atom, c.type, c.n)), "");
    const std::string l = k.s.listing();
    EXPECT_NEAR(number_after(l, " There are : "), c.z, c.tol);
    EXPECT_NE(l.find(" electrons in NEU density "), std::string::npos);
    EXPECT_NE(l.find(" Total number of   electrons for density:"), std::string::npos);
    EXPECT_NEAR(number_after(l, " Total number of   electrons for density:"), c.z, 1e-4);
  }
}

// The electron count of the whole box is summed by the order-1 rule alone:
// it is reported after O1 and left out after the types that do not sum it,
// rather than shown as 0 electrons.
TEST(InteCommand, BoxElectronCountOnlyWhereSummed) {
  const std::string kLine = " The integration of the volume yields";
  for (const std::string type : {"O1", "Z5", "ZC"}) {
    SCOPED_TRACE(type);
    Commands k;
    std::string dialogue = inte("TOT", "O1", type, 21);
    // ZC asks for the atoms whose basins are integrated after the type.
    if (type == "ZC") dialogue.insert(dialogue.find("ZC\n") + 3, "+ATOM\nO1 1\nEND\n");
    ASSERT_EQ(k.run("INTE", dialogue), "");
    const std::string l = k.s.listing();
    const double found = number_after(l, " There are : ");
    EXPECT_GT(found, 5.0);
    if (type == "O1")
      EXPECT_NEAR(number_after(l, kLine), found, 1e-3);
    else
      EXPECT_EQ(l.find(kLine), std::string::npos) << l.substr(l.size() > 2000 ? l.size() - 2000 : 0);
  }
}

TEST(InteCommand, MoleculePromoleculeHoldsItsElectrons) {
  // The identity copy of every atom, 5 A around the molecule: C3 H7 N O2.
  // Focused order 7 needs about 0.06 A steps near the cores for 0.01 e
  // (0.07 A gives 48.014).
  struct Case {
    const char* type;
    int n;
  };
  for (const Case& c : {Case{"Z5", 41}, Case{"O7", 241}}) {
    SCOPED_TRACE(c.type);
    Commands k;
    const std::string g = std::to_string(c.n);
    ASSERT_EQ(k.run("INTE", std::string("DEN\nNEU\n+ALL\nEND\n55501\n") + c.type + "\n5.0\n\n\n" + g + " " + g + " " + g +
                                "\n\nN\n"),
              "");
    const std::string l = k.s.listing();
    EXPECT_NEAR(number_after(l, " integrated density NEU  is : "), 48.0, 0.01);
    EXPECT_NEAR(number_after(l, " Total number of   electrons for density:"), 48.0, 1e-4);
  }
}

// One neutral nitrogen at the centre of a 9 A cell, with the tables read.
void load_lone_nitrogen(Session& s) {
  load_model(s, "CELL 9 9 9 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 1\n" +
                    atom_block(1, "N1", 1, "0.5 0.5 0.5", "N", "ZX 1 1 MON K1", "5.0 0.0"));
  s.st().filemodule.tablfil = data_file("zerna.tab");
  s.st().filemodule.wavefil = data_file("WAVEF");
  s.st().filemodule.paramread = true;
}

TEST(InteCommand, IsolatedAtomHoldsItsSlaterDensityOverTheBox) {
  // One nitrogen at the centre of a 9 A cell, boxes of 1 and 1.5 A margin:
  // the box cuts the tails, 0.54 and 0.08 e. The reference is the
  // Hartree-Fock density of the wave-function file in closed form: the
  // electrons within r of the nucleus are incomplete gamma functions, and
  // the box integral is their flux through the six faces.
  for (const char* margin : {"1.0", "1.5"}) {
    SCOPED_TRACE(margin);
    Session s;
    load_lone_nitrogen(s);
    s.feed(std::string("DEN\nNEU\n+ALL\nEND\n55501\nZ5\n") + margin + "\n\n\n21 21 21\n\nN\n");
    ASSERT_EQ(s.fatal([&] { select(s.st(), "INTE"); }), "");
    const std::string l = s.listing();
    double lo[3], hi[3], step[3];
    std::istringstream a(l.substr(l.rfind("  min grid XYZ :") + 16)), b(l.substr(l.rfind("  max grid XYZ :") + 16)),
        h(l.substr(l.rfind(" corresponding grid step :") + 26));
    for (int i = 0; i < 3; ++i) {
      a >> lo[i];
      b >> hi[i];
      h >> step[i];
      // The limits shown are those of the grid.
      ASSERT_NEAR(hi[i] - lo[i], 20 * step[i], 1e-4) << i;
    }
    std::ostringstream box;
    box.precision(10);
    for (int i = 0; i < 3; ++i) box << lo[i] - 4.5 << "," << hi[i] - 4.5 << ",";
    const std::string out = run_python(std::string("import sys\nsys.path.insert(0, '") + source_file("properties/tests") +
                                           "')\nTAB, WF, BOX = '" + data_file("zerna.tab") + "', '" + data_file("WAVEF") +
                                           "', [" + box.str() + "]\n" + R"PY(
import numpy as np
from scipy.special import gamma, gammainc
from numpy_basins import neutral_radial
from numpy_density import read_table, read_wavef
terms = neutral_radial(read_wavef(WF), read_table(TAB), 'N')
def within(r):  # electrons within r over 4 pi
    return sum(c * gamma(p + 3) / e ** (p + 3) * gammainc(p + 3, e * r) for c, p, e in terms)
x, w = np.polynomial.legendre.leggauss(64)
total = 0.0
for axis in range(3):
    others = [k for k in range(3) if k != axis]
    (a0, a1), (b0, b1) = [(BOX[2 * k], BOX[2 * k + 1]) for k in others]
    u = 0.5 * (a1 - a0) * x + 0.5 * (a1 + a0)
    v = 0.5 * (b1 - b0) * x + 0.5 * (b1 + b0)
    W = np.outer(w, w) * 0.25 * (a1 - a0) * (b1 - b0)
    U, V = np.meshgrid(u, v, indexing='ij')
    for d in (-BOX[2 * axis], BOX[2 * axis + 1]):
        r = np.sqrt(d * d + U * U + V * V)
        total += np.sum(W * d / r ** 3 * within(r))
print('BOX %.9f' % total)
)PY",
                                       s.dir().path());
    const size_t at = out.find("BOX ");
    ASSERT_NE(at, std::string::npos) << out;
    const double exact = std::stod(out.substr(at + 4));
    EXPECT_LT(exact, 6.95);
    EXPECT_NEAR(number_after(l, " integrated density NEU  is : "), exact, 1e-3);
  }
}

// The potential of a neutral spherical atom dies off within a few A: over
// all space it integrates to (2 pi / 3) times the second moment of its
// electrons (its transform 4 pi rho(k) / k^2 at k = 0), in closed form from
// the Hartree-Fock density of the wave-function file. Focused order 7 takes
// it on a team of threads.
TEST(InteCommand, NeutralAtomPotentialAtOrderSevenOnThreads) {
  Session s;
  load_lone_nitrogen(s);
  install_potential_services(s.st());
  s.st().integration.threads = 4;
  PotentialThreads ids(s.st().integration.potential, true);
  s.feed("POT\nNEU\n+ALL\nEND\n55501\nO7\n4.0\n\n\n61 61 61\n\nN\n");
  ASSERT_EQ(s.fatal([&] { select(s.st(), "INTE"); }), "");
  EXPECT_GT(ids.count(), 1u);
  const std::string l = s.listing();
  const std::string out = run_python(std::string("import sys\nsys.path.insert(0, '") + source_file("properties/tests") +
                                         "')\nTAB, WF, MARGIN = '" + data_file("zerna.tab") + "', '" + data_file("WAVEF") +
                                         "', 4.0\n" + R"PY(
import numpy as np
from scipy.special import gamma
from scipy.integrate import cumulative_trapezoid, trapezoid
from numpy_basins import neutral_radial, eval_terms
from numpy_density import read_table, read_wavef
terms = neutral_radial(read_wavef(WF), read_table(TAB), 'N')
electrons = 4 * np.pi * sum(c * gamma(p + 3) / e ** (p + 3) for c, p, e in terms)
second = 4 * np.pi * sum(c * gamma(p + 5) / e ** (p + 5) for c, p, e in terms)
# What lies beyond the sphere inscribed in the box, an upper bound on what
# the box leaves out: outside its electrons the potential is that of the
# charge beyond r, sum over r' > r of 4 pi rho r'^2 (1/r - 1/r').
r = np.linspace(MARGIN, 20.0, 20001)
rho = eval_terms(terms, r)
a = cumulative_trapezoid(4 * np.pi * rho * r * r, r, initial=0.0)
b = cumulative_trapezoid(4 * np.pi * rho * r, r, initial=0.0)
v = (a[-1] - a) / r - (b[-1] - b)
tail = trapezoid(4 * np.pi * np.abs(v) * r * r, r)
print('ELECTRONS %.9f' % electrons)
print('WHOLE %.9f' % (2 * np.pi / 3 * second))
print('TAIL %.9g' % tail)
)PY",
                                     s.dir().path());
  auto value = [&](const std::string& key) {
    const size_t at = out.find(key + " ");
    EXPECT_NE(at, std::string::npos) << out;
    return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + key.size() + 1));
  };
  ASSERT_NEAR(value("ELECTRONS"), 7.0, 1e-3);
  const double whole = value("WHOLE"), tail = value("TAIL");
  EXPECT_LT(tail, 1e-3 * whole);
  // 14.3994 V A per e / A. The rule meets the nucleus's 1/r (a grid point
  // on it takes nothing from it) to about half a percent at 0.13 A steps, a
  // tenth of one at 0.05 A.
  const double got = number_after(l, " The integrated potential NEU  is : ");
  EXPECT_NEAR(got, 14.3994 * whole, 14.3994 * (tail + 1e-2 * whole)) << l.substr(l.size() > 3000 ? l.size() - 3000 : 0);
}

TEST(InteCommand, ConstantIntegrandGivesTheVolumeOfTheGridPoints) {
  Commands k;
  ASSERT_EQ(k.run("INTE", inte("UNI", "O1", "O1", 11)), "");
  const std::string l = k.s.listing();
  // The cell of L-alanine is orthorhombic: a grid cell is the product of
  // the three steps.
  const size_t at = l.find(" corresponding grid step :");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(l.substr(at + 26));
  double a = 0, b = 0, c = 0;
  in >> a >> b >> c;
  // 11^3 points, each standing for one cell.
  EXPECT_NEAR(number_after(l, " integration order1 over whole grid :"), 1331 * a * b * c, 1331 * a * b * c * 1e-3);
}

TEST(InteCommand, TypesWithoutARuleStopAndNucleiIntegrateNothing) {
  // No number where nothing was integrated: the run stops naming the type.
  for (const char* type : {"AT", "N5"}) {
    Commands k;
    const std::string msg = k.run("INTE", inte("TOT", "O1", type, 5));
    EXPECT_NE(msg.find(std::string("no integration rule exists for type ") + type), std::string::npos) << msg;
    EXPECT_EQ(k.s.listing().find(" integrated density "), std::string::npos);
    EXPECT_EQ(k.s.listing().find(" There are : "), std::string::npos);
  }
  Commands n;
  ASSERT_EQ(n.run("INTE", inte("NUC", "O1", "Z5", 5)), "");
  EXPECT_NEAR(number_after(n.s.listing(), " There are : "), 0.0, 1e-12);
  // A batch run pauses five seconds after the report.
  Commands p;
  int paused = 0;
  p.s.st().run.pause = [&](int s) { paused += s; };
  ASSERT_EQ(p.run("INTE", inte("NEU", "H4", "O1", 5)), "");
  EXPECT_EQ(paused, 5);
}

// Through the built program: AT and N5 are refused at the type answer,
// before the box questions, by the command that asks (INTE or ENER) with
// that command's own choices; an unknown answer is offered only the types
// that integrate; at the terminal the refusal asks again.
TEST(InteCommand, TypesWithoutARuleAreRefusedAtTheAnswerInEachCommandsWords) {
  TempDir d("vzerna_types_");
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("a.par", slurp(source_file("examples/first-run/true.par")));
  struct Case {
    const char* cmd;
    const char* other;  // the other command's name, which must not speak
    std::string dialogue;
    const char* choices;
  };
  const Case cases[] = {
      {"INTE", "ENER", "INTE\nDEN\nNEU\n+ATOM\nO1 1\nEND\n55501\n", "O1 O7 N7 Z5 ZC ZV"},
      {"ENER", "INTE", "ENER\nTOT\nATOM\n7\nEND\n55501\nATOM\n2\nEND\n65501\n", "O1 O7 N7 Z5 ZC SP BU"},
  };
  const std::string box = "3.0\n\n\n11 11 11\n\nN\n";
  for (const Case& c : cases) {
    for (const char* type : {"AT", "N5", "XX"}) {
      SCOPED_TRACE(std::string(c.cmd) + " " + type);
      d.write("c.inp", "a.par\n" + c.dialogue + type + "\n" + box + "END\n");
      const ExeRun r = run_vzerna(d, "c.inp", "", true);
      EXPECT_NE(r.status, 0);
      const std::string listing = d.slurp("vzerna.out");
      // Stopped at the answer: no margin asked, nothing integrated.
      EXPECT_EQ(listing.find("Current margin"), std::string::npos);
      EXPECT_EQ(r.console.find("Current margin"), std::string::npos);
      EXPECT_EQ(listing.find(" start integration at"), std::string::npos);
      const int line = 1 + static_cast<int>(std::count(c.dialogue.begin(), c.dialogue.end(), '\n')) + 1;
      if (std::string(type) == "XX") {
        EXPECT_NE(r.console.find("INVALID ANSWER \"XX\" IN line " + std::to_string(line) + " of the command file c.inp"),
                  std::string::npos)
            << r.console;
        EXPECT_NE(r.console.find(std::string("expecting one of: ") + c.choices + "\n"), std::string::npos) << r.console;
      } else {
        EXPECT_NE(r.console.find(std::string(c.cmd) + " : no integration rule exists for type " + type), std::string::npos)
            << r.console;
        EXPECT_NE(r.console.find("answer in line " + std::to_string(line) + " of the command file c.inp"),
                  std::string::npos)
            << r.console;
        EXPECT_NE(r.console.find(std::string("choose one of: ") + c.choices + "\n"), std::string::npos) << r.console;
        EXPECT_EQ(r.console.find(std::string(c.other) + " : "), std::string::npos) << r.console;
      }
    }
  }
  // At the terminal both refused types are explained and asked again; the
  // run goes on with O1 and the replay file holds only the answer taken.
  const ExeRun r = run_vzerna(d, "", "a.par\n" + cases[0].dialogue + "AT\nN5\nO1\n" + box + "STOP\n");
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* type : {"AT", "N5"})
    EXPECT_NE(r.console.find(std::string(" INTE : no integration rule exists for type ") + type +
                             ": choose one of: O1 O7 N7 Z5 ZC ZV\n"),
              std::string::npos)
        << r.console;
  EXPECT_NE(d.slurp("vzerna.out").find(" integrated density NEU  is : "), std::string::npos);
  const std::string replay = d.slurp("vzerna.inp");
  EXPECT_NE(replay.find("55501\nO1\n"), std::string::npos) << replay;
  EXPECT_EQ(replay.find("AT\n"), std::string::npos) << replay;
}

TEST(InteCommand, PotentialsAreRefusedWhenAbsent) {
  Commands k;
  EXPECT_NE(k.run("INTE", "POT\n").find("COMMAND NOT AVAILABLE IN THIS BUILD OF VZerna"), std::string::npos);
  Commands z;
  // Basins of the potential need the potential.
  EXPECT_NE(z.run("INTE", "DEN\nTOT\n+ALL\nEND\n55501\nZV\n").find("COMMAND NOT AVAILABLE IN THIS BUILD OF VZerna"),
            std::string::npos);
}

}  // namespace
}  // namespace vzerna::vztest
