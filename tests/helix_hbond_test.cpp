// The hydrogen bonds of a helix through the built programs: an ideal
// alpha helix of six alanines (phi -57, psi -47) as a PDB file,
// Import2Zerna, then CRIT's search of intramolecular hydrogen bonds in
// helix mode in VZerna. The helix file's row gives the oxygen's and the
// hydrogen's distance to the critical point under their own headers; the
// point lies nearer the hydrogen, as in every N-H...O bond.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_tools.h"

namespace helixhbond {
namespace {

using zerna::testsupport::build_dir;
using zerna::testsupport::run_in;
using zerna::testsupport::TempDir;

using V = std::array<double, 3>;
V sub(V a, V b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V add(V a, V b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V mul(V a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(V a, V b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(V a, V b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
V unit(V a) { return mul(a, 1.0 / std::sqrt(dot(a, a))); }
double dist(V a, V b) { return std::sqrt(dot(sub(a, b), sub(a, b))); }

// The atom d bonded to c at `bond`, with angle b-c-d and torsion a-b-c-d
// (degrees, the usual sign).
V place(V a, V b, V c, double bond, double angle, double torsion) {
  const double an = angle * M_PI / 180.0, t = torsion * M_PI / 180.0;
  const V bc = unit(sub(c, b));
  const V n = unit(cross(sub(b, a), bc));
  const V m = cross(n, bc);
  return add(c, add(mul(bc, -bond * std::cos(an)),
                    add(mul(m, bond * std::sin(an) * std::cos(t)), mul(n, bond * std::sin(an) * std::sin(t)))));
}

struct Residue {
  std::map<std::string, V> at;
};

// Backbone, amide H, CB and HA of each residue; the box's centre near the
// helix.
std::vector<Residue> helix(int n) {
  std::vector<Residue> res;
  V N{5, 5, 5}, CA{6.458, 5, 5};
  const double a = 111.2 * M_PI / 180.0;
  V C = add(CA, mul(V{-std::cos(a), std::sin(a), 0}, 1.525));
  V pN{}, pCA{}, pC{};
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      N = place(pN, pCA, pC, 1.329, 116.2, -47.0);
      CA = place(pCA, pC, N, 1.458, 121.7, 180.0);
      C = place(pC, N, CA, 1.525, 111.2, -57.0);
    }
    Residue r;
    r.at["N"] = N;
    r.at["CA"] = CA;
    r.at["C"] = C;
    r.at["O"] = place(N, CA, C, 1.231, 120.5, -47.0 + 180.0);
    if (i > 0) {
      const V h = unit(mul(add(unit(sub(pC, N)), unit(sub(CA, N))), -1.0));
      r.at["H0"] = add(N, mul(h, 1.01));
    } else {
      r.at["H0"] = place(C, CA, N, 1.01, 109.5, 60.0);
    }
    r.at["CB"] = place(C, N, CA, 1.53, 110.5, -122.5);
    r.at["HA"] = place(C, N, CA, 1.09, 109.5, 117.5);
    res.push_back(r);
    pN = N;
    pCA = CA;
    pC = C;
  }
  return res;
}

std::string pdb(const std::vector<Residue>& res) {
  std::string out = "CRYST1   30.000   30.000   30.000  90.00  90.00  90.00 P 1           1\n";
  int serial = 1;
  for (size_t i = 0; i < res.size(); ++i)
    for (const char* name : {"N", "H0", "CA", "HA", "CB", "C", "O"}) {
      const V& x = res[i].at.at(name);
      char line[100];
      std::snprintf(line, sizeof line, "ATOM  %5d  %-3s ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00          %2c\n", serial++, name,
                    static_cast<int>(i + 1), x[0], x[1], x[2], name[0]);
      out += line;
    }
  return out + "END\n";
}

TEST(HelixHydrogenBonds, RowGivesTheOxygenAndHydrogenDistancesUnderTheirHeaders) {
  const std::vector<Residue> res = helix(6);
  TempDir d;
  d.write("helix.pdb", pdb(res));
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "helix.pdb P helix_00.par", console)) << console;
  d.write("crit.inp", "helix_00.par\nCRIT\nSTAT\n\n\n\nF\nALPH\n\n\nSTOP\n");
  ASSERT_TRUE(run_in(d, build_dir() + "/properties/VZerna", "crit.inp", console)) << console;
  const std::string file = d.slurp("CP_search");
  // Rows after the header record: donor N, its residue, H0, residue, O,
  // residue, three distances, six angles and lengths, dH-LP, dO-CP,
  // dH-CP, the point's fractions.
  std::istringstream in(file);
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string n, h0, o;
    int rn = 0, rh = 0, ro = 0;
    std::vector<double> v(15);
    if (!(w >> n >> rn >> h0 >> rh >> o >> ro)) continue;
    for (double& x : v) w >> x;
    ASSERT_TRUE(w) << line;
    if (rh != ro + 4) continue;
    ++rows;
    SCOPED_TRACE(line);
    const V cp = mul(V{v[12], v[13], v[14]}, 30.0);
    const double to_o = dist(cp, res[static_cast<size_t>(ro - 1)].at.at("O"));
    const double to_h = dist(cp, res[static_cast<size_t>(rh - 1)].at.at("H0"));
    EXPECT_NEAR(v[10], to_o, 0.005);  // dO-CP
    EXPECT_NEAR(v[11], to_h, 0.005);  // dH-CP
    EXPECT_LT(v[11], v[10]);
  }
  // Residue 5's H to residue 1's O and 6's to 2's.
  EXPECT_EQ(rows, 2) << file;
}

}  // namespace
}  // namespace helixhbond
