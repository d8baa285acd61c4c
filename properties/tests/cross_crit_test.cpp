// Critical points of the refined L-alanine molecule (CRIT, static total
// density, kind A, the molecule alone): every point converged to
// |grad rho| < 1e-10 a.u., a bond point on each of the 12 covalent bonds
// with its path ending at both nuclei, the Poincare-Hopf count of a
// molecule; an independent numpy evaluator of the model (never calling
// VZerna) agrees with VZerna's density and Laplacian, finds VZerna's
// points to be points of zero gradient, and scipy's root finder reaches
// the same set from dense seeds; the critical-point file read by a parser
// of its layout agrees with the listing, its energy densities and
// eigenvalues with their definitions.
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "cross_fixture.h"
#include "grid_fixture.h"
#include "properties/core/dispatcher.h"
#include "properties/density/critical.h"
#include "properties/density/derivatives.h"

namespace vzerna::vztest {
namespace {

// One CP of the critical-point file.
struct CpRecord {
  std::string label, atom1, atom2, type, pass;
  Vec3 frac{}, cart{};
  double value = 0, lapl = 0;
  std::array<double, 3> eig{};
  std::vector<Vec3> path_plus, path_minus;  // Cartesian
};

double field(const std::string& line, size_t from, size_t width) { return std::stod(line.substr(from, width)); }

// The file read by its fixed columns: A5, 3F8.4, 2X, 3F10.4, 2(I5,1X,A5),
// 2X, A10, 2X, A6, 2X, the pass label ...
std::vector<CpRecord> parse_cp(const std::string& text) {
  std::vector<CpRecord> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (l.size() > 5 && (l.compare(0, 2, "cp") == 0) && l.find("DEN=") == std::string::npos &&
        l.find("Eigen_Vectors") == std::string::npos) {
      CpRecord r;
      r.label = vt::trim(l.substr(0, 5));
      for (int k = 0; k < 3; ++k) r.frac[k] = field(l, 5 + 8 * static_cast<size_t>(k), 8);
      for (int k = 0; k < 3; ++k) r.cart[k] = field(l, 31 + 10 * static_cast<size_t>(k), 10);
      r.atom1 = vt::trim(l.substr(67, 5));
      r.atom2 = vt::trim(l.substr(78, 5));
      r.type = l.substr(97, 6);
      r.pass = vt::trim(l.substr(105, 19));
      out.push_back(r);
    } else if (l.compare(0, 2, "cp") == 0 && l.find("DEN=") != std::string::npos) {
      CpRecord& r = out.back();
      r.value = std::stod(l.substr(l.find("DEN=") + 4, 11));
      r.lapl = std::stod(l.substr(l.find("lapl(DEN)=") + 10, 11));
      const size_t e = l.find("lambda123=") + 10;
      for (int k = 0; k < 3; ++k) r.eig[static_cast<size_t>(k)] = std::stod(l.substr(e + 11 * static_cast<size_t>(k), 11));
    } else if (l.compare(0, 5, "path+") == 0 || l.compare(0, 5, "path-") == 0) {
      const Vec3 c{field(l, 31, 10), field(l, 41, 10), field(l, 51, 10)};
      (l[4] == '+' ? out.back().path_plus : out.back().path_minus).push_back(c);
    }
  }
  return out;
}

struct CritRun {
  Session s;
  std::string console;
  CritRun() {
    load_model(s, refined_alanine(), "alanine_02.par");
    s.st().filemodule.tablfil = data_file("zerna.tab");
    s.st().filemodule.wavefil = data_file("WAVEF");
    s.st().filemodule.paramread = true;
    // The answers of the worked example's command file (its first line names
    // the model, here the refined first-run example).
    const std::string shipped = slurp(source_file("examples/l-alanine/crit.inp"));
    const std::string answers = shipped.substr(shipped.find('\n') + 1);
    EXPECT_EQ(answers.substr(0, 5), "CRIT\n");
    s.feed(answers.substr(5));
    const std::string err = s.fatal([&] { select(s.st(), "CRIT"); });
    EXPECT_EQ(err, "");
  }
};

CritRun& run() {
  static CritRun r;
  return r;
}

const std::set<std::pair<std::string, std::string>> kBonds = {
    {"C3", "O1"}, {"C3", "O2"}, {"H1", "N1"}, {"H2", "N1"}, {"H3", "N1"}, {"C1", "N1"},
    {"C1", "H4"}, {"C1", "C2"}, {"C1", "C3"}, {"C2", "H5"}, {"C2", "H6"}, {"C2", "H7"}};

std::pair<std::string, std::string> pair_of(const std::string& a, const std::string& b) {
  return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

TEST(CritAlanine, BondPointsPathsAndTheMoleculeCount) {
  CritRun& r = run();
  VZernaState& st = r.s.st();
  // Its speed is measured by bench/density.cpp: a wall-clock bound fails on
  // a loaded or sanitized build.
  const auto cps = parse_cp(r.s.dir().slurp("cp.dat"));
  const Molecule& m = st.params.dens_molecul;
  auto nucleus = [&](const std::string& name) {
    for (const AtomType& a : m.atom)
      if (vt::trim(a.atom) == name) return mat_vec(m.fract2orth, a.xyz);
    return Vec3{};
  };
  std::set<std::pair<std::string, std::string>> bonded;
  int saddles = 0, rings = 0, cages = 0, maxima = 0;
  for (const CpRecord& c : cps) {
    if (c.type == "(3,-1)") ++saddles;
    if (c.type == "(3,+1)") ++rings;
    if (c.type == "(3,+3)") ++cages;
    if (c.type == "(3,-3)") ++maxima;
    if (c.type != "(3,-1)") continue;
    const auto p = pair_of(c.atom1, c.atom2);
    bonded.insert(p);
    // Both branches of the path end on the two nuclei.
    ASSERT_FALSE(c.path_plus.empty()) << c.label;
    ASSERT_FALSE(c.path_minus.empty()) << c.label;
    const Vec3 a = nucleus(c.atom1), b = nucleus(c.atom2);
    const Vec3 e1 = c.path_plus.back(), e2 = c.path_minus.back();
    auto d = [](const Vec3& x, const Vec3& y) { return norme({x[0] - y[0], x[1] - y[1], x[2] - y[2]}); };
    EXPECT_LT(std::min(d(e1, a) + d(e2, b), d(e1, b) + d(e2, a)), 0.2) << c.label << " " << c.atom1 << "-" << c.atom2;
  }
  for (const auto& b : kBonds) EXPECT_TRUE(bonded.count(b)) << b.first << "-" << b.second;
  // Every stored point is converged.
  for (const AtomContrib& c : st.atom_contrib.contrib_crit) {
    DensityDerivs d;
    density_derivs(st, c.atomuv, d);
    EXPECT_LT(norme(d.grad) * std::pow(0.52917721, 4), 1e-10);
  }
  // n - b + r - c = 1 for a molecule, the nuclei counted as maxima.
  EXPECT_EQ(13 + maxima - saddles + rings - cages, 1);
  EXPECT_NE(r.s.console().find("n - b + r - c =    1"), std::string::npos);
}

TEST(CritAlanine, NumpyEvaluatorAndScipyRoots) {
  CritRun& r = run();
  VZernaState& st = r.s.st();
  const Molecule& m = st.params.dens_molecul;
  // Random points around the molecule, away from the nuclei (the frame of
  // the search: x along a, y in the ab plane).
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  std::ostringstream pts;
  std::vector<Vec3> nuclei;
  for (const AtomType& a : m.atom) nuclei.push_back(mat_vec(st.planmodule.vecpl, a.xyz));
  int n = 0;
  while (n < 150) {
    const Vec3& c = nuclei[static_cast<size_t>(n % nuclei.size())];
    const Vec3 p{c[0] + 1.6 * U(gen), c[1] + 1.6 * U(gen), c[2] + 1.6 * U(gen)};
    bool far = true;
    for (const Vec3& q : nuclei) far = far && norme({p[0] - q[0], p[1] - q[1], p[2] - q[2]}) > 0.3;
    if (!far) continue;
    DensityDerivs d;
    density_derivs(st, p, d);
    pts << std::setprecision(17) << p[0] << " " << p[1] << " " << p[2] << " " << d.rho << " "
        << d.hess[0] + d.hess[1] + d.hess[2] << "\n";
    ++n;
  }
  std::ostringstream cps;
  std::vector<Vec3> mine;
  for (const AtomContrib& c : st.atom_contrib.contrib_crit) {
    const Vec3 f = mat_vec(st.planmodule.vx, c.atomuv);
    cps << std::setprecision(17) << f[0] << " " << f[1] << " " << f[2] << "\n";
    mine.push_back(c.atomuv);
  }
  TempDir d;
  d.write("m.par", refined_alanine());
  d.write("points.txt", pts.str());
  d.write("cps.txt", cps.str());
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " '" + source_file("properties/tests/numpy_density.py") + "' '" + d.file("m.par") +
              "' '" + data_file("zerna.tab") + "' '" + data_file("WAVEF") + "' '" + d.file("points.txt") + "' '" +
              d.file("cps.txt") + "' '" + d.file("out.txt") + "' 2>&1",
          out, status);
  const std::string res = d.slurp("out.txt");
  ASSERT_NE(res.find("SEEDS"), std::string::npos) << out << res;
  auto value = [&](const std::string& key) { return std::stod(res.substr(res.find(key) + key.size() + 1)); };
  // VZerna leaves out an atom beyond the radius where the last of its
  // radial functions falls below 1e-10 of its peak (a few 1e-9 e/A^3 on
  // 1e-4 e/A^3 far from the molecule); numpy sums every atom to 8 A.
  EXPECT_LT(value("RHO_REL"), 1e-5) << res;
  EXPECT_LT(value("LAPL_REL"), 1e-5) << res;
  EXPECT_LT(value("CP_GRAD_AU"), 1e-7) << res;
  std::vector<Vec3> roots;
  std::istringstream in(res);
  for (std::string w; in >> w;)
    if (w == "ROOT") {
      Vec3 f{};
      in >> f[0] >> f[1] >> f[2];
      roots.push_back(mat_vec(st.planmodule.vecpl, f));
    }
  auto near = [](const std::vector<Vec3>& set, const Vec3& p) {
    for (const Vec3& q : set)
      if (norme({p[0] - q[0], p[1] - q[1], p[2] - q[2]}) < 1e-4) return true;
    return false;
  };
  // The same set both ways (repeats of VZerna's list collapse).
  for (const Vec3& p : mine) EXPECT_TRUE(near(roots, p)) << p[0] << " " << p[1] << " " << p[2] << "\n" << res;
  for (const Vec3& p : roots) EXPECT_TRUE(near(mine, p)) << p[0] << " " << p[1] << " " << p[2] << "\n" << res;
}

TEST(CritAlanine, FileRecordsAgreeWithTheListingAndTheirDefinitions) {
  CritRun& r = run();
  VZernaState& st = r.s.st();
  const auto cps = parse_cp(r.s.dir().slurp("cp.dat"));
  ASSERT_FALSE(cps.empty());
  const std::string listing = r.s.listing();
  const std::string energies = r.s.dir().slurp("Gcp_Vcp.dat");
  std::ostringstream py;
  py << "import numpy as np\n";
  for (const CpRecord& c : cps) {
    // The listing row of the point holds its density and Laplacian.
    const size_t at = listing.find(" " + c.label + " ");
    ASSERT_NE(at, std::string::npos) << c.label;
    const std::string row = listing.substr(at, listing.find('\n', at) - at);
    std::istringstream w(row);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    ASSERT_GE(f.size(), 12u) << row;
    EXPECT_NEAR(std::stod(f[8]), c.value, 5e-5 + 1e-3 * std::fabs(c.value)) << row;
    EXPECT_NEAR(std::stod(f[9]), c.lapl, 5e-3 + 1e-3 * std::fabs(c.lapl)) << row;
    // The Cartesian and fractional columns are one point.
    const Vec3 p = mat_vec(st.planmodule.vecpl, c.frac);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.cart[k], 1e-3) << c.label;
    // Gcp and Vcp of the energy file from the point's rho and Laplacian.
    const double ra = c.value * 0.14818458259105682, la = c.lapl * 0.14818458259105682 * 0.280028373003006;
    const double gcp = 0.3 * std::pow(3 * M_PI * M_PI, 2.0 / 3.0) * std::pow(ra, 5.0 / 3.0) + la / 6, vcp = la / 4 - 2 * gcp;
    const size_t e = energies.find(" " + c.label + " ");
    if (c.type == "(3,-1)" && gcp * 2625.5 < 200) {
      ASSERT_NE(e, std::string::npos) << c.label;
      std::istringstream ew(energies.substr(e + 7, 40));
      std::string sym;
      double g1 = 0, v1 = 0;
      ew >> sym >> g1 >> v1;
      EXPECT_NEAR(g1, gcp, 2e-4 + 1e-3 * gcp) << c.label;
      EXPECT_NEAR(v1, vcp, 2e-4 + 1e-3 * std::fabs(vcp)) << c.label;
    }
    // Eigenvalues against numpy's of the Hessian at the point (its
    // position in full precision: the file's columns hold four decimals).
    DensityDerivs dd;
    const size_t idx = static_cast<size_t>(std::stoi(c.label.substr(2)) - 1);
    ASSERT_LT(idx, st.atom_contrib.contrib_crit.size());
    const Vec3 pw = st.atom_contrib.contrib_crit[idx].atomuv;
    Hessian H{}, E{};
    std::array<double, 3> lam{};
    density_derivs(st, pw, dd);
    const auto& h = dd.hess;
    H = Hessian{{{h[0], h[3], h[4]}, {h[3], h[1], h[5]}, {h[4], h[5], h[2]}}};
    eigenval(H, E, lam);
    py << "H = np.array([[" << std::setprecision(17) << H[0][0] << "," << H[0][1] << "," << H[0][2] << "],[" << H[1][0] << ","
       << H[1][1] << "," << H[1][2] << "],[" << H[2][0] << "," << H[2][1] << "," << H[2][2] << "]])\n";
    py << "w, v = np.linalg.eigh(H)\n";
    py << "mine = np.array([" << lam[2] << "," << lam[1] << "," << lam[0] << "])\n";
    py << "vec = np.array([[" << E[2][0] << "," << E[2][1] << "," << E[2][2] << "],[" << E[1][0] << "," << E[1][1] << ","
       << E[1][2] << "],[" << E[0][0] << "," << E[0][1] << "," << E[0][2] << "]])\n";
    py << "print('EIG', np.max(np.abs(w - mine)) / np.max(np.abs(w)), "
       << "max(1 - abs(vec[k] @ v[:, k]) for k in range(3)))\n";
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(lam[static_cast<size_t>(k)], c.eig[static_cast<size_t>(k)], 6e-4 * std::fabs(lam[static_cast<size_t>(k)]));
  }
  std::istringstream out(run_python(py.str(), r.s.dir().path()));
  int lines = 0;
  for (std::string w; out >> w;) {
    if (w != "EIG") continue;
    double de = 1, dv = 1;
    out >> de >> dv;
    EXPECT_LT(de, 1e-12);
    EXPECT_LT(dv, 1e-10);
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<int>(cps.size()));
}

TEST(CritAlanine, TheReadmeCommandPrintsTheBondPoints) {
  // The script imports the measured L-alanine data, refines them and runs
  // the worked example's crit.inp on the multipolar model, under a
  // temporary HOME, in a temporary folder made here.
  TempDir d;
  const std::string build = fs::path(VZERNA_EXE).parent_path().parent_path().string();
  std::string out;
  int status = 0;
  capture("TMPDIR='" + d.str() + "' HOME=/nonexistent ZERNA_BUILD='" + build + "' bash '" +
              source_file("scripts/run-crit-example.sh") + "' 2>&1",
          out, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(count_of(out, "\ncp"), 12) << out;
  for (const char* bond : {"O1-C3", "N1-C1", "C1-C2", "C2-H7"}) EXPECT_NE(out.find(bond), std::string::npos) << bond;
  EXPECT_NE(out.find("Poincare-Hopf  n b r c :   13   12    0    0   n - b + r - c =    1"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists("/nonexistent"));
}

}  // namespace
}  // namespace vzerna::vztest
