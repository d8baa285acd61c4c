// The syntheses in-process: closed forms of one reflection, the grid size
// of the FFT map, the direct summation's row recurrences against the point
// function, the FFT map against the direct one on the same whole-cell grid,
// and the plane stack written as a cube.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "grid_fixture.h"
#include "properties/grids/fourier_maps.h"
#include "properties/grids/reflections.h"

namespace vzerna::vztest {
namespace {

const char* kCell = "CELL 6.0 7.0 8.0 90.0 100.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 1\n";

void model(Session& s) { load_model(s, std::string(kCell) + atom_block(1, "C1", 1, "0.1 0.2 0.3", "C", "ZX C1 C1 MON K1")); }

// A list of coefficients as an FCAL file would give them.
void set_list(VZernaState& st, const std::vector<std::pair<std::array<int, 3>, std::complex<double>>>& list, bool merged) {
  DataModule& d = st.datamodule;
  d.observ.assign(list.size(), Observation());
  for (size_t i = 0; i < list.size(); ++i) {
    d.observ[i].hkl = list[i].first;
    d.observ[i].fobs = list[i].second.real();
    d.observ[i].fcal = list[i].second.imag();
  }
  d.noall = d.noall_hemisph = d.noall_merged = static_cast<int>(list.size());
  d.fourtype = "FCAL";
  d.friedelmerged = merged;
}

// A box grid of the whole cell along the cell axes (the frame of a box).
void cell_box(VZernaState& st, int nx, int ny, int nz) {
  st.calcul_option.grdmode = "XP";
  const Molecule& m = st.params.dens_molecul;
  PlanModule& pm = st.planmodule;
  pm.tvx = {0, 0, 0};
  pm.ux1 = {Vec3{1, 0, 0}, Vec3{0, 1, 0}};
  st.calcul_option.xipm = "XY ";
  planvec(st);
  XpModule& xp = st.xpmodule;
  xp.duxyz = {m.cell_abc[0] / nx, m.cell_abc[1] / ny, m.cell_abc[2] / nz};
  GridModule& g = st.gridmodule;
  g.uuvvww = {0, 0, 0, xp.duxyz[0] * (nx - 1), xp.duxyz[1] * (ny - 1), xp.duxyz[2] * (nz - 1)};
  g.nnx = nx;
  g.nny = ny;
  g.nnz = nz;
  g.allocate(st, nx, ny, nz, "test");
}

TEST(FourierMaps, FoldedIndices) {
  EXPECT_EQ(nposneg_inv(-1, 62), 62);
  EXPECT_EQ(nposneg_inv(0, 62), 1);
  EXPECT_EQ(nposneg_inv(30, 62), 31);
}

// One reflection: F cos(2 pi h.x) / V for a real F, F sin(2 pi h.x) / V for i F.
TEST(FourierMaps, OneReflectionClosedFormsDirectAndFft) {
  for (const auto& f : {std::complex<double>(3.0, 0.0), std::complex<double>(0.0, 3.0)}) {
    Session s;
    model(s);
    VZernaState& st = s.st();
    set_list(st, {{{2, -1, 3}, f}}, false);
    cell_box(st, 10, 12, 14);
    charj2four(st);
    const double V = st.tf_module.volume;
    const GridModule& g = st.gridmodule;
    for (int k = 0; k < 14; k += 3)
      for (int j = 0; j < 12; j += 5)
        for (int i = 0; i < 10; i += 2) {
          const double ph = 2 * M_PI * (2.0 * i / 10 - 1.0 * j / 12 + 3.0 * k / 14);
          const double want = (f.real() * std::cos(ph) + f.imag() * std::sin(ph)) / V;
          EXPECT_NEAR(g.at(i, j, k), want, 1e-12) << i << j << k;
        }
  }
  // 0 0 0 alone: the constant F/V, and the FFT grid sized by the indices.
  Session s;
  model(s);
  set_list(s.st(), {{{0, 0, 0}, {50.0, 0.0}}, {{10, 0, 0}, {0.0, 0.0}}, {{0, -8, 0}, {0.0, 0.0}}, {{0, 0, 6}, {0.0, 0.0}}},
           true);
  s.feed("3\n");
  charj2fft(s.st());
  const GridModule& g = s.st().gridmodule;
  EXPECT_EQ(g.nnx, 62);
  EXPECT_EQ(g.nny, 50);
  EXPECT_EQ(g.nnz, 38);
  const double V = 6.0 * 7.0 * 8.0 * std::sin(100.0 * M_PI / 180.0);
  for (double v : g.gridvalue) ASSERT_NEAR(v, 50.0 / V, 1e-12);
  // The whole cell: 62 intervals, points 0 to 61.
  EXPECT_EQ(s.st().xpmodule.nbgridabc[0], 62);
  EXPECT_EQ(s.st().xpmodule.iendgrid[0], 61);
  EXPECT_NEAR(g.uuvvww[3], 6.0 * 61 / 62, 1e-12);
}

// Random coefficients of a half of reciprocal space (no Friedel pair in the
// list, Friedel pairs merged): the FFT map, the direct map on the same
// whole-cell points and the point function agree.
TEST(FourierMaps, FftDirectAndPointSumsAgree) {
  Session s;
  model(s);
  VZernaState& st = s.st();
  std::mt19937 gen(5);
  std::normal_distribution<double> n(0.0, 4.0);
  std::vector<std::pair<std::array<int, 3>, std::complex<double>>> list{{{0, 0, 0}, {40.0, 0.0}}};
  for (int h = -4; h <= 4; ++h)
    for (int k = -5; k <= 5; ++k)
      for (int l = 0; l <= 6; ++l) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        list.push_back({{h, k, l}, {n(gen), n(gen)}});
      }
  set_list(st, list, true);
  s.feed("2\n");
  charj2fft(st);
  const std::vector<double> fft = st.gridmodule.gridvalue;
  const int nx = st.gridmodule.nnx, ny = st.gridmodule.nny, nz = st.gridmodule.nnz;
  EXPECT_EQ(nx, 2 * 2 * 4 + 2);
  cell_box(st, nx, ny, nz);
  charj2four(st);
  double worst = 0;
  for (size_t i = 0; i < fft.size(); ++i) worst = std::max(worst, std::fabs(fft[i] - st.gridmodule.gridvalue[i]));
  EXPECT_LT(worst, 1e-12);
  // The point function at a few points of the grid.
  hkldiffobscal(st);
  tf_prepare(st);
  double u0 = 0, v0 = 0;
  matricedimopt(st, u0, v0);
  const GridModule& g = st.gridmodule;
  for (const std::array<int, 3>& p : std::vector<std::array<int, 3>>{{0, 0, 0}, {3, 7, 5}, {nx - 1, ny - 1, nz - 1}}) {
    const Mat3& M = st.atoplan.matrpass;
    const Vec3 uvw{u0 + p[0] * g.dux, v0 + p[1] * g.duy, g.uuvvww[2] + p[2] * g.duz};
    Vec3 d{};
    for (int i = 0; i < 3; ++i) d[i] = M[i][0] * uvw[0] + M[i][1] * uvw[1] + M[i][2] * uvw[2];
    EXPECT_NEAR(fourier_transform(st, d), g.at(p[0], p[1], p[2]), 1e-12);
  }
}

// The plane stack as a cube: titles and units by the map kind, one record
// per row of planes, the file closed.
TEST(FourierMaps, PlaneStackCube) {
  struct Case {
    const char* kind;
    const char* dens;
    const char* title;
    double factor;
    const char* stated;  // the statement ending the second line
  };
  const double b = 0.52917706;
  for (const Case& c : {Case{"F   ", "TOT ", "-- Fourier Density (e/B^3)", std::pow(b, 3), "[values: Fourier density, e/bohr^3]"},
                        Case{"D   ", "TOT ", "-- Static Density  TOT    (e/Bohr^3)", std::pow(b, 3),
                             "[values: static electron density TOT, e/bohr^3]"},
                        Case{"G   ", "STA ", "-- Gradient of Electron Density  (10e/B^4) :", std::pow(b, 4),
                             "[values: gradient norm of the electron density, 10 e/bohr^4]"},
                        // The potential's gradient is per A^2, not per A^4.
                        Case{"G   ", "ELE ", "-- Gradient of Electrostatic potential (10e/B^2) :", std::pow(b, 2),
                             "[values: gradient norm of the electrostatic potential, 10 e/bohr^2]"},
                        Case{"L   ", "TOT ", "-- Laplacian of Electron Density  (e/B^5) :", std::pow(b, 5),
                             "[values: Laplacian of the electron density, e/bohr^5]"},
                        Case{"Q   ", "TOT ", "  PLan to CUbe Map written by VZerna ----", 1.0,
                             "[values: as computed, unit not stated]"}}) {
    Session s;
    model(s);
    VZernaState& st = s.st();
    st.calcul_option.calctyp = c.kind;
    st.calcul_option.denstype = c.dens;
    st.filemodule.paramfilsav = "m.par";
    st.filemodule.datafilesave = "m.FCAL";
    fill_grid(st, 10, 20, 7, [](int i, int j, int k) { return 0.001 * (i + 10 * j + 200 * k) + 0.5; });
    GridModule& g = st.gridmodule;
    g.dux = g.duy = g.duz = 0.1;
    g.uuvvww = {-1, -1, 0, 1, 1, 0.6};
    g.nbatomgrid = 0;
    s.feed("stack.cube\n");
    writegridpl2cu(st);
    EXPECT_FALSE(g.unit31.is_open());
    const std::string text = s.dir().slurp("stack.cube");
    std::istringstream in(text);
    std::vector<std::string> l;
    for (std::string x; std::getline(in, x);) l.push_back(x);
    EXPECT_EQ(l[0], vt::trim(c.title)) << c.kind;  // left-adjusted
    if (std::string(c.kind) == "F   ") {
      EXPECT_EQ(l[1], "m.par      coordinates in Bohr= 0.529177 A  [values: Fourier density, e/bohr^3]  &  m.FCAL");
    } else {
      EXPECT_EQ(l[1], std::string("m.par      coordinates in Bohr= 0.529177 A  ") + c.stated) << c.kind;
    }
    EXPECT_EQ(l[2], "    0    0.000000    0.000000    0.000000");
    EXPECT_EQ(l[3], "   10    0.188973    0.000000    0.000000");
    // 200 rows of 7 values: two lines each, then the closing empty line.
    ASSERT_EQ(l.size(), 6u + 400u + 1u);
    double v = 0;
    std::istringstream first(l[6]);
    first >> v;
    EXPECT_NEAR(v, 0.5 * c.factor, 2e-5 * c.factor) << c.kind;  // five digits
    std::istringstream second(l[7]);
    second >> v;
    EXPECT_NEAR(v, (0.5 + 0.001 * 200 * 6) * c.factor, 1e-4 * c.factor) << c.kind;
  }
}

}  // namespace
}  // namespace vzerna::vztest
