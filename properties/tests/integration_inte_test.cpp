// The INTE command as a command file drives it, on the L-alanine model of
// the example: the neutral promolecule of one atom holds its Z electrons
// (order 5 with zooming, focused order 7), the constant integrand gives the
// volume of the grid's points, and the types without a rule say so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "density_fixture.h"
#include "properties/core/dispatcher.h"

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
  return "DEN\n" + dens + "\n" + sel + "55501\n" + type + "\n3.0\n\n\n" + g + " " + g + " " + g + "\nN\n";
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

TEST(InteCommand, TypesWithoutARuleWarnAndNucleiIntegrateNothing) {
  Commands k;
  ASSERT_EQ(k.run("INTE", inte("TOT", "O1", "AT", 5)), "");
  EXPECT_NE(k.s.listing().find(" WARNING: no integration rule exists for type AT; nothing is integrated"),
            std::string::npos);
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
