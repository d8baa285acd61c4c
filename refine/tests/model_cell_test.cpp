// Unit cell: derived metric, reciprocal cell, volume and sin(theta)/lambda
// against python3-gemmi; reciprocal-cell input; ZERR; the cell errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "model/cell.h"
#include "model_fixture.h"

namespace zerna {
namespace {

using testing::ModelDir;

struct Cell {
  double a, b, c, al, be, ga;
};

// gemmi's values for one cell: volume, a* b* c*, cos alpha* beta* gamma*,
// then (sin theta/lambda)^2 of the given reflections.
std::vector<double> gemmi_cell(const Cell& c, const std::vector<std::array<int, 3>>& hkl) {
  std::ostringstream py;
  py << "import gemmi, math\n"
     << "c = gemmi.UnitCell(" << c.a << "," << c.b << "," << c.c << "," << c.al << "," << c.be << ","
     << c.ga << ")\n"
     << "r = c.reciprocal()\n"
     << "v = [c.volume, r.a, r.b, r.c, math.cos(math.radians(r.alpha)), "
        "math.cos(math.radians(r.beta)), math.cos(math.radians(r.gamma))]\n";
  py << "for h in [";
  for (const auto& x : hkl) py << "[" << x[0] << "," << x[1] << "," << x[2] << "],";
  py << "]:\n    v.append(c.calculate_1_d2(h) / 4.0)\n"
     << "print(' '.join(repr(x) for x in v))\n";
  const std::string cmd = std::string(ZERNA_PYTHON) + " -c \"" + py.str() + "\"";
  std::vector<double> out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  double x = 0.0;
  while (std::fscanf(f, "%lf", &x) == 1) out.push_back(x);
  pclose(f);
  return out;
}

std::string cell_line(const Cell& c) {
  std::ostringstream s;
  s << "CELL " << c.a << " " << c.b << " " << c.c << " " << c.al << " " << c.be << " " << c.ga
    << " 0.71073";
  return s.str();
}

TEST(ModelCell, MetricsAgreeWithGemmi) {
  const Cell cells[] = {{10, 10, 10, 90, 90, 90},
                        {10, 12, 15, 90, 100, 90},
                        {5.2, 5.2, 12.4, 90, 90, 120},
                        {7.1, 8.3, 9.5, 75.3, 82.1, 69.7},
                        {6.05, 11.3, 4.9, 101.2, 93.7, 88.4}};
  const std::vector<std::array<int, 3>> hkl = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -2, 3}, {-4, 5, 7}, {3, 3, -1}};
  for (const Cell& c : cells) {
    const std::vector<double> ref = gemmi_cell(c, hkl);
    ASSERT_EQ(ref.size(), 7 + hkl.size()) << "python3-gemmi did not answer";
    ModelDir d;
    readcell(d.st(), cell_line(c));
    const CellModule& m = d.st().cellmodule;
    const std::string what = cell_line(c);
    EXPECT_NEAR(m.VOLUME, ref[0], 2e-6 * ref[0]) << what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m.RCPABC[static_cast<size_t>(i)], ref[static_cast<size_t>(1 + i)], 2e-6 * ref[static_cast<size_t>(1 + i)]) << what;
      EXPECT_NEAR(m.RCPCOSABG[static_cast<size_t>(i)], ref[static_cast<size_t>(4 + i)], 2e-6) << what;
    }
    for (size_t r = 0; r < hkl.size(); ++r) {
      const float s2 = sinthl2(d.st(), hkl[r][0], hkl[r][1], hkl[r][2]);
      EXPECT_NEAR(s2, ref[7 + r], 5e-6 * ref[7 + r]) << what << " hkl " << r;
    }
    // G . G* = identity.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) s += double(m.GDIRECT[i][k]) * m.GRECIP[k][j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5) << what;
      }
    // Displacement factors from the reciprocal lengths.
    EXPECT_FLOAT_EQ(m.UIJFAC[0], 19.7392f * m.RCPABC[0] * m.RCPABC[0]);
    EXPECT_FLOAT_EQ(m.UIJFAC[5], 39.4784f * m.RCPABC[1] * m.RCPABC[2]);
  }
}

TEST(ModelCell, MonoclinicEdgeCase) {
  ModelDir d;
  d.st().scafacts.nlambda = 3;
  readcell(d.st(), "CELL 10 12 15 90 100 90 0.71073");
  const CellModule& m = d.st().cellmodule;
  EXPECT_EQ(m.COSABG[0], 0.0f);
  EXPECT_EQ(m.COSABG[2], 0.0f);
  float cb = m.RCPCOSABG[1];
  EXPECT_NEAR(arccos(cb), 80.0f, 1e-3);
  EXPECT_EQ(d.st().currentstatus.NCELLREAD, 1);
  ASSERT_EQ(d.st().scafacts.LAMBDA.size(), 3u);
  EXPECT_FLOAT_EQ(d.st().scafacts.LAMBDA[2], 0.71073f);
  EXPECT_FLOAT_EQ(m.WAVELENGTH, 0.71073f);
}

TEST(ModelCell, ReciprocalCellInput) {
  ModelDir d;
  readcell(d.st(), "CELL 0.1 0.1 0.1 90 90 90 0.7");
  const CellModule& m = d.st().cellmodule;
  EXPECT_NEAR(m.ABC[0], 10.0f, 1e-4);
  EXPECT_NEAR(m.RCPABC[2], 0.1f, 1e-7);
  EXPECT_NEAR(m.VOLUME, 1000.0f, 0.05);
  EXPECT_FLOAT_EQ(m.CELLPAR[0], 0.1f);
  EXPECT_NEAR(m.GDIRECT[1][1], 100.0f, 1e-3);
}

TEST(ModelCell, ArccosClampsItsArgument) {
  float x = 1.0000001f;
  EXPECT_FLOAT_EQ(arccos(x), 0.0f);
  EXPECT_EQ(x, 1.0f);
  float y = -1.5f;
  EXPECT_NEAR(arccos(y), 180.0f, 1e-4);
  EXPECT_EQ(y, -1.0f);
  float z = 0.0f;
  EXPECT_EQ(arccos(z), 90.0f);
  float h = 0.5f;
  EXPECT_NEAR(arccos(h), 60.0f, 1e-4);
}

TEST(ModelCell, ZerrLine) {
  ModelDir d;
  readcell(d.st(), "ZERR 0.001 0.002");
  const CellModule& m = d.st().cellmodule;
  EXPECT_FLOAT_EQ(m.CELLSIG[0], 0.001f);
  EXPECT_FLOAT_EQ(m.CELLSIG[1], 0.002f);
  EXPECT_EQ(m.CELLSIG[2], 0.0f);
  EXPECT_NE(d.listing().find("cannot read error on unit cell"), std::string::npos);
  EXPECT_EQ(d.st().currentstatus.NCELLREAD, 0);
}

TEST(ModelCell, BadCellLinesAreFatal) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"CELL 10 12 15 90 100 90", "ERROR READING CELL a b c alpha beta gamma lambda"},
      {"zerr 0.001 0.002 0.003 0 0 0", "ERROR READING CELL"},
      {"CELL 10 12 15 90 100 90 0.0", "ZERO WAVELENGTH"},
      {"CELL 10 12 15 0.5 90 90 0.71", "check for unit cell angles (close to zero)"},
      {"CELL 10 0 15 90 90 90 0.71", "UNIT CELL EDGES MUST BE POSITIVE"},
  };
  for (const Case& c : cases) {
    ModelDir d;
    try {
      readcell(d.st(), c.line);
      ADD_FAILURE() << c.line;
    } catch (const ZernaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.line << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace zerna
