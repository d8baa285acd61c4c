// Critical points and gradient maps of a Fourier density, as a user gets
// them: CRIT FOUR and GRAD FOUR run by the built VZerna on the refinement
// program's FCAL file of the example model. numpy sums the same
// coefficients (expanded by gemmi's operators) with their analytic
// gradient: every point CRIT lists is a zero of that gradient with the
// printed density, and the GRAD map holds a tenth of its norm.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

#include "fourier_zerna_fixture.h"

namespace vzerna::vztest {
namespace {

// The density and gradient of the synthesis at fractional points.
const char* kGradPy = R"PY(
cell = gemmi.UnitCell(5.9279, 12.2597, 5.7939, 90, 90, 90)
M = np.array(cell.orth.mat)
full = expand(fcal_coefs('mol_02_STAT.FCAL'))
H = np.array(list(full.keys()), dtype=float); F = np.array(list(full.values()))
B = np.linalg.inv(M).T  # fractional gradient to Cartesian
def rho_grad(fr):
    e = np.exp(-2j * np.pi * (fr @ H.T)) * F
    rho = e.real.sum(axis=1) / V
    g = ((-2j * np.pi * e) @ H).real / V
    return rho, g @ B.T
)PY";

TEST(FourCommand, CriticalPointsOfTheFcalSynthesis) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  FourRun r(*z, "CRIT\nFOUR\nmol_02_STAT.FCAL\n\nN\nT\nS\n55501\ncp.dat\nB\n\n\n");
  ASSERT_EQ(r.run.status, 0) << r.run.console;
  const std::string out = run_python(std::string(kPy) + kGradPy + R"PY(
import re
L = open('cp.dat').read().split('\n')
pts, frs, vals = [], [], []
for i, l in enumerate(L):
    if re.match(r'^cp\d+ ', l) and 'DEN=' not in l and 'DEN=' in L[i + 1]:
        pts.append([float(l[31 + 10 * k:41 + 10 * k]) for k in range(3)])
        frs.append([float(l[5 + 8 * k:13 + 8 * k]) for k in range(3)])
        vals.append(float(L[i + 1].split('DEN=')[1][:11]))
C, Fr = np.array(pts), np.array(frs)
# The file's frame: Cartesian = A frac + b.
A = np.hstack([Fr, np.ones((len(Fr), 1))])
coef = np.linalg.lstsq(A, C, rcond=None)[0]
fr = (C - coef[3]) @ np.linalg.inv(coef[:3].T).T
rho, g = rho_grad(fr)
# Four decimals of the Cartesian columns move a point 1e-4 A.
print('N', len(C), 'GRAD', np.abs(g).max(), 'RHO', np.max(np.abs(rho - vals) / np.abs(rho)))
)PY", r.dir.path());
  std::istringstream in(out);
  std::string w;
  int n = 0;
  double grad = 1e9, rho = 1e9;
  while (in >> w) {
    if (w == "N") in >> n;
    if (w == "GRAD") in >> grad;
    if (w == "RHO") in >> rho;
  }
  EXPECT_GE(n, 6) << out << r.dir.slurp("vzerna.out");
  // The file's four decimals leave a point up to 5e-5 A off; with
  // curvatures up to 400 e/A^5 that is a gradient of 0.02 to 0.05 e/A^4.
  EXPECT_LT(grad, 0.1) << out;
  EXPECT_LT(rho, 1e-3) << out;
}

// A synthesis cut at sin(theta)/lambda = 1 A^-1 holds no detail finer than
// 0.5 A: its series-termination ripples make (3,-3) points between the
// atoms, which the run names as such (those farther than half the
// resolution limit from every nucleus) on the console and in the listing;
// the model density of the same atoms gives no such warning.
TEST(FourCommand, ASynthesisTooCoarseForItsMaximaIsSaid) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  FourRun r(*z, "CRIT\nFOUR\nmol_02_STAT.FCAL\n\nN\nT\nS\n55501\ncp.dat\nB\n\n\n");
  ASSERT_EQ(r.run.status, 0) << r.run.console;
  // The nuclei (the cell is orthorhombic) and the maxima of the file.
  const std::array<double, 3> cell{5.9279, 12.2597, 5.7939};
  std::vector<Vec3> nuclei;
  std::istringstream par(r.dir.slurp("mol_01.par"));
  for (std::string l; std::getline(par, l);) {
    std::istringstream w(l);
    std::string key, n, name, res, nres;
    Vec3 f{};
    if (w >> key >> n >> name >> res >> nres >> f[0] >> f[1] >> f[2] && key == "ATOM")
      nuclei.push_back({f[0] * cell[0], f[1] * cell[1], f[2] * cell[2]});
  }
  ASSERT_EQ(nuclei.size(), 13u);
  int ripples = 0, maxima = 0;
  std::istringstream cp(r.dir.slurp("cp.dat"));
  for (std::string l; std::getline(cp, l);) {
    if (l.compare(0, 2, "cp") != 0 || l.find("(3,-3)") == std::string::npos) continue;
    ++maxima;
    const Vec3 p{std::stod(l.substr(5, 8)) * cell[0], std::stod(l.substr(13, 8)) * cell[1], std::stod(l.substr(21, 8)) * cell[2]};
    double d = 1e9;
    for (const Vec3& q : nuclei) d = std::min(d, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
    ripples += d > 0.25 ? 1 : 0;
  }
  ASSERT_GT(ripples, 0) << r.dir.slurp("cp.dat");
  std::ostringstream head;
  head << " WARNING!" << std::setw(5) << ripples << " (3,-3) points lie farther than 0.250 A (half the resolution limit) from every nucleus";
  const std::string listing = r.dir.slurp("vzerna.out");
  EXPECT_NE(listing.find(head.str()), std::string::npos) << listing;
  EXPECT_NE(r.run.console.find(head.str()), std::string::npos) << r.run.console;
  EXPECT_NE(listing.find("series-termination ripples of a synthesis cut at  1.000 1/A"), std::string::npos) << listing;
  EXPECT_NE(listing.find("whose resolution limit 0.500 A is too coarse for these points"), std::string::npos) << listing;
  // The model's own density has its maxima at the nuclei only.
  FourRun m(*z, "CRIT\nSTAT\nTOT\n55501\ncp.dat\nB\n\n\n");
  ASSERT_EQ(m.run.status, 0) << m.run.console;
  EXPECT_EQ(m.run.console.find("series-termination"), std::string::npos) << m.run.console;
  EXPECT_EQ(count_of(m.dir.slurp("cp.dat"), "(3,-3)"), 0);
}

TEST(FourCommand, GradientNormMapOfTheFcalSynthesis) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  // The plane through O1 (origin), C3 (x axis) and O2, -2 to 3 A, 0.25 A
  // steps, without a search of its points.
  FourRun r(*z, "GRAD\nFOUR\nmol_02_STAT.FCAL\n\nN\nT\nS\nPL\nAUTO\nXY\nO1\n\nC3\n\nO2\n\n-2 3\n-2 3\n1\n0.0\n0.25\ncp.dat\n0\ngrad.grd\n");
  ASSERT_EQ(r.run.status, 0) << r.run.console;
  ASSERT_TRUE(r.dir.exists("grad.grd")) << r.run.console;
  const std::string out = run_python(std::string(kPy) + kGradPy + R"PY(
L = open('grad.grd').read().split('\n')
at = [i for i, l in enumerate(L) if 'NX  NY  NZ' in l][0]
vals = []
for l in L[at + 1:]:
    if l.startswith('--End'): break
    vals += [float(x) for x in l.split()]
vals = np.array(vals)
par = {l.split()[2]: np.array([float(x) for x in l.split()[5:8]]) for l in open('mol_01.par') if l.startswith('ATOM ')}
o1, c3, o2 = (M @ par[k] for k in ('O1', 'C3', 'O2'))
e1 = (c3 - o1) / np.linalg.norm(c3 - o1)
v = o2 - o1; v = v - (v @ e1) * e1; e2 = v / np.linalg.norm(v)
best = 1e9
Minv = np.linalg.inv(M)
for order in ('ij', 'ji'):
    pts = []
    for a in range(21):
        for b in range(21):
            i, j = (a, b) if order == 'ij' else (b, a)
            pts.append(Minv @ (o1 + (-2 + 0.25 * i) * e1 + (-2 + 0.25 * j) * e2))
    rho, g = rho_grad(np.array(pts))
    ref = 0.1 * np.linalg.norm(g, axis=1)
    best = min(best, np.max(np.abs(vals - ref) / (1e-4 + 1e-3 * np.abs(ref))))
print('N', len(vals), 'WORST', best)
)PY", r.dir.path());
  std::istringstream in(out);
  std::string w;
  int n = 0;
  double worst = 1e9;
  while (in >> w) {
    if (w == "N") in >> n;
    if (w == "WORST") in >> worst;
  }
  EXPECT_EQ(n, 441) << out;
  EXPECT_LT(worst, 1.0) << out;
}

}  // namespace
}  // namespace vzerna::vztest
