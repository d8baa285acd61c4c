// Standard uncertainties of geometry against numpy: S sqrt(g^T V g) with
// numpy's own gradients, on a synthetic covariance (angles close to 180
// degrees, a symmetry image, an oblique cell) and after a full-matrix
// refinement of L-alanine against its measured data, whose listings are
// also compared with the published CIF of the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "Lib/fortran_io.h"
#include "geometry/connectivity.h"
#include "geometry/covariance.h"
#include "geometry/geom_listings.h"
#include "geometry/geom_state.h"
#include "geometry_fixture.h"
#include "model/symmetry.h"
#include "solvers/matrix_storage.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

struct Query {
  std::string text;  // "D a1 a2 code" ...
  float value = 0, sig = 0;
};

// The state as numpy needs it: cell, S, coordinates with their variables,
// the covariances of those variables, the operators of the codes used.
std::string dump(ZernaState& st, const std::vector<Query>& queries, const std::set<std::string>& codes,
                 const std::string& tie = "") {
  std::ostringstream s;
  if (!tie.empty()) s << "TIE " << tie << "\n";
  s.precision(9);
  const CellModule& c = st.cellmodule;
  s << "CELL";
  for (float v : c.CELLPAR) s << " " << v;
  s << "\nZERR";
  for (float v : c.CELLSIG) s << " " << v;
  s << "\nS " << st.stats.gof_shift << "\n";
  std::set<int> vars;
  for (int a = 1; a <= st.params.NATOM; ++a) {
    const auto& x = st.params.ATOME[static_cast<size_t>(a - 1)].XYZ;
    s << "ATOM " << a << " " << x[0] << " " << x[1] << " " << x[2];
    for (const auto* t : {&st.indices.x_coord, &st.indices.y_coord, &st.indices.z_coord}) {
      const int p = (*t)[static_cast<size_t>(a - 1)];
      const int v = st.refinement.KIREF[static_cast<size_t>(p - 1)];
      s << " " << v;
      if (v > 0) vars.insert(v);
    }
    s << "\n";
  }
  for (const std::string& code : codes) {
    Mat3 R{};
    Vec3 t{};
    int status = 0;
    decodesym(st, code, R, t, status);
    s << "OP " << code;
    for (const auto& row : R)
      for (float v : row) s << " " << v;
    s << " " << t[0] << " " << t[1] << " " << t[2] << "\n";
  }
  for (int a = 1; a <= st.params.NATOM; ++a) {
    if (st.params.ATOME[static_cast<size_t>(a - 1)].UTYPE != 2) continue;
    const auto& r = st.params.ATOME[static_cast<size_t>(a - 1)];
    s << "UATOM " << a;
    for (int k = 0; k < 6; ++k) s << " " << r.UIJ[static_cast<size_t>(k)] / st.cellmodule.UIJFAC[static_cast<size_t>(k)];
    for (int k = 0; k < 6; ++k) s << " " << st.cellmodule.UIJFAC[static_cast<size_t>(k)];
    for (const auto* t : {&st.indices.u11, &st.indices.u22, &st.indices.u33, &st.indices.u12, &st.indices.u13, &st.indices.u23}) {
      const int v = st.refinement.KIREF[static_cast<size_t>((*t)[static_cast<size_t>(a - 1)] - 1)];
      s << " " << v;
      if (v > 0) vars.insert(v);
    }
    s << "\n";
  }
  for (int i : vars)
    for (int j : vars) {
      if (j < i) continue;
      const int64_t k = ngetpos(st, i, j);
      if (k > 0) s << "V " << i << " " << j << " " << st.normal_matrix.CGAM[static_cast<size_t>(k - 1)] << "\n";
    }
  for (const Query& q : queries) s << "Q " << q.text << "\n";
  return s.str();
}

struct Ref {
  std::string kind;
  double value, su_xyz, su_cell;
};

std::vector<Ref> numpy_reference(Session& s, const std::string& text) {
  s.dir().write("su_dump.txt", text);
  int status = 0;
  const std::string out = geomtest::python("geometry_su_reference.py", s.path("su_dump.txt"), status);
  EXPECT_EQ(status, 0) << out;
  std::vector<Ref> r;
  std::istringstream in(out);
  Ref x;
  while (in >> x.kind >> x.value >> x.su_xyz >> x.su_cell) r.push_back(x);
  return r;
}

// A covariance of nine refined coordinates (three atoms), positive definite
// with correlations within and between atoms, in full storage.
void synthetic_covariance(ZernaState& st, int natoms) {
  const int n = 3 * natoms;
  std::mt19937 rng(5);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<double> A(static_cast<size_t>(n * n));
  for (double& v : A) v = g(rng) * 2e-5;
  st.refinement.KIREF.assign(static_cast<size_t>(st.param_ref.NPAR), 0);
  st.refinement.KIREF01.assign(static_cast<size_t>(st.param_ref.NPAR), 0);
  for (int a = 1; a <= natoms; ++a) {
    int c = 0;
    for (const auto* t : {&st.indices.x_coord, &st.indices.y_coord, &st.indices.z_coord}) {
      const int p = (*t)[static_cast<size_t>(a - 1)];
      st.refinement.KIREF[static_cast<size_t>(p - 1)] = 3 * (a - 1) + (++c);
      st.refinement.KIREF01[static_cast<size_t>(p - 1)] = 1;
    }
  }
  NormalMatrix& nm = st.normal_matrix;
  nm = NormalMatrix{};
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      double v = i == j ? 4e-9 : 0.0;  // V = A A^T + small diagonal
      for (int k = 0; k < n; ++k) v += A[static_cast<size_t>((i - 1) * n + k)] * A[static_cast<size_t>((j - 1) * n + k)];
      nm.LIN.push_back(j);
      nm.COL.push_back(i);
      nm.CGAM.push_back(static_cast<float>(v));
    }
  nm.NSPA = static_cast<int64_t>(nm.CGAM.size());
  st.refinement.NVAR = n;
  st.options.METHOD = "LS";
  st.stats.gof_shift = 1.37f;
}

// Angles of 150, 170 and 179.9 degrees (and 110), a symmetry image on the
// third atom, a torsion and distances: equal to numpy's within 1 % in an
// oblique cell without cell errors; with cell errors the total is no
// smaller than numpy's coordinate and exact cell parts in quadrature.
TEST(GeometrySu, SyntheticCovarianceAgainstNumpy) {
  GModel m;
  m.cell = "CELL 6.1 7.3 8.2 81.0 103.0 95.0 0.71073";
  m.cards = {" X, Y, Z", " -X, -Y, -Z"};
  const double deg = M_PI / 180.0;
  // Vertex A2 at the cell centre; A1 along a Cartesian x; A3 at the angle.
  m.atoms = {{"A1", "C", 0, 0, 0}, {"A2", "C", 0.5, 0.5, 0.5}, {"A3", "C", 0, 0, 0}, {"A4", "C", 0.31, 0.62, 0.44}};
  Session s;
  geomtest::load(s, m);
  ZernaState& st = s.st();
  synthetic_covariance(st, 4);
  // Place atoms in Cartesian terms through the inverse orthogonalisation.
  auto set_cart = [&](int atom, double x, double y, double z) {
    // fractional = M^-1 cart; M from the cell (x along a, y in ab).
    const double a = 6.1, b = 7.3, c = 8.2, al = 81.0 * deg, be = 103.0 * deg, ga = 95.0 * deg;
    const double v = std::sqrt(1 - std::cos(al) * std::cos(al) - std::cos(be) * std::cos(be) - std::cos(ga) * std::cos(ga) +
                               2 * std::cos(al) * std::cos(be) * std::cos(ga));
    const double m33 = c * v / std::sin(ga), m23 = c * (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga);
    const double m22 = b * std::sin(ga), m12 = b * std::cos(ga), m13 = c * std::cos(be);
    const double fz = z / m33, fy = (y - m23 * fz) / m22, fx = (x - m12 * fy - m13 * fz) / a;
    auto& X = st.params.ATOME[static_cast<size_t>(atom - 1)].XYZ;
    X = {static_cast<float>(0.5 + fx), static_cast<float>(0.5 + fy), static_cast<float>(0.5 + fz)};
  };
  set_cart(2, 0, 0, 0);
  set_cart(1, 1.52, 0, 0);
  for (double ang : {110.0, 150.0, 170.0, 179.9}) {
    set_cart(3, 1.43 * std::cos(ang * deg), 1.43 * std::sin(ang * deg) * 0.8, 1.43 * std::sin(ang * deg) * 0.6);
    // The third atom as the image of atom 4 under the inversion (code 55551),
    // so that the image's covariance goes through the operator.
    auto& x3 = st.params.ATOME[2].XYZ;
    st.params.ATOME[3].XYZ = {-x3[0], -x3[1], -x3[2]};
    std::vector<Query> q;
    std::set<std::string> codes = {"55551"};
    float a = 0, sig = 0, d = 0;
    get_sig_angl(st, 1, 2, 3, "", a, sig);
    q.push_back({"A 1 2 3 . .", a, sig});
    get_sig_angl(st, 1, 2, 4, "55551", a, sig);
    q.push_back({"A 1 2 4 . 55551", a, sig});
    get_sig_angl_2sym(st, 4, 2, 1, "55551", "55501", a, sig);
    q.push_back({"A 4 2 1 55551 55501", a, sig});
    dist_sig(st, 1, 3, d, sig);
    q.push_back({"D 1 3 .", d, sig});
    dist_sig_sym(st, 2, 4, "55551", d, sig);
    q.push_back({"D 2 4 55551", d, sig});
    const float tau = get_dihe(st, 3, 2, 1, 4);
    get_sig_dihe(st, 3, 2, 1, 4, tau, sig);
    q.push_back({"T 3 2 1 4", tau, sig});
    codes.insert("55501");
    const std::vector<Ref> r = numpy_reference(s, dump(st, q, codes));
    ASSERT_EQ(r.size(), q.size());
    for (size_t k = 0; k < q.size(); ++k) {
      EXPECT_NEAR(q[k].value, r[k].value, r[k].kind == "D" ? 1e-4 : 2e-3) << q[k].text << " at " << ang;
      EXPECT_NEAR(q[k].sig, r[k].su_xyz, 0.01 * r[k].su_xyz) << q[k].text << " at " << ang;
    }
  }
  // With cell uncertainties (angles and distances; torsions take none).
  st.cellmodule.CELLSIG = {0.002f, 0.003f, 0.002f, 0.03f, 0.02f, 0.04f};
  set_cart(3, 1.43 * std::cos(112 * deg), 1.43 * std::sin(112 * deg), 0.0);
  std::vector<Query> q;
  float a = 0, sig = 0, d = 0;
  get_sig_angl(st, 1, 2, 3, "", a, sig);
  q.push_back({"A 1 2 3 . .", a, sig});
  dist_sig(st, 1, 2, d, sig);
  q.push_back({"D 1 2 .", d, sig});
  const std::vector<Ref> r = numpy_reference(s, dump(st, q, {"55501"}));
  ASSERT_EQ(r.size(), 2u);
  for (size_t k = 0; k < q.size(); ++k) {
    const double total = std::hypot(r[k].su_xyz, r[k].su_cell);
    EXPECT_GT(r[k].su_cell, 0.05 * r[k].su_xyz) << "the cell part matters in this test";
    // Never below the exact propagation, and not far above it even with
    // these large cell errors.
    EXPECT_GE(q[k].sig, 0.99 * total) << q[k].text;
    EXPECT_LE(q[k].sig, 1.5 * total) << q[k].text;
  }
}

// The cell part of bond and angle s.u. in cells whose uncertainties
// dominate, as WRIT DIST and WRIT ANGL list them: the total equals numpy's
// coordinate part and exact cell part (central differences in the cell
// parameters) in quadrature. In a triclinic cell a bond along an oblique
// direction takes every cell parameter, each through all the metric
// elements it enters; in tetragonal and hexagonal cells a and b are one
// length and move together (the numpy side is told so, not the program).
TEST(GeometrySu, CellTermOfListedBondsAndAnglesAgainstNumpy) {
  struct Cell {
    const char *what, *cell, *zerr, *tie;
    std::vector<std::string> cards;
  };
  const Cell cells[] = {
      {"triclinic", "CELL 6.1 7.3 8.2 81.0 103.0 95.0 0.71073", "ZERR 0.012 0.015 0.010 0.30 0.25 0.35", "",
       {" X, Y, Z"}},
      {"tetragonal", "CELL 7.3 7.3 8.2 90.0 90.0 90.0 0.71073", "ZERR 0.040 0.040 0.030 0.0 0.0 0.0", "0 0 2 3 3 5",
       {" X, Y, Z", " -Y, X, Z", " -X, -Y, Z", " Y, -X, Z"}},
      {"hexagonal", "CELL 7.3 7.3 8.2 90.0 90.0 120.0 0.71073", "ZERR 0.040 0.040 0.030 0.0 0.0 0.0", "0 0 2 3 3 5",
       {" X, Y, Z", " -Y, X-Y, Z", " -X+Y, -X, Z"}}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.what);
    GModel m;
    m.cell = c.cell;
    m.zerr = c.zerr;
    m.cards = c.cards;
    m.atoms = {{"C1", "C", 0.30, 0.30, 0.30}, {"C2", "C", 0.47, 0.42, 0.38}, {"O3", "O", 0.32, 0.42, 0.44},
               {"N4", "N", 0.40, 0.18, 0.22}};
    Session s;
    geomtest::load(s, m);
    ZernaState& st = s.st();
    synthetic_covariance(st, 4);
    const std::string data = ZERNA_DATA_DIR;
    ASSERT_EQ(s.run({"FILE TABL " + data + "/zerna.tab", "FILE WAVE " + data + "/WAVEF", "WRIT DIST", "WRIT ANGL", "WRIT CIF"}), "");
    const std::string lst = s.listing();
    std::map<std::string, int> num;
    for (int a = 1; a <= st.params.NATOM; ++a) num[st.params.ATOME[static_cast<size_t>(a - 1)].NAME] = a;
    std::vector<Query> q;
    const std::regex drow(R"((\w+) +MOL +1  --  (\w+) +MOL +1 +([0-9.]+) +([0-9.]+))");
    for (auto it = std::sregex_iterator(lst.begin(), lst.end(), drow); it != std::sregex_iterator(); ++it)
      q.push_back({"D " + std::to_string(num[(*it)[1]]) + " " + std::to_string(num[(*it)[2]]) + " .",
                   std::stof((*it)[3]), std::stof((*it)[4])});
    const size_t nd = q.size();
    const std::regex arow(R"((\w+) *MOL   1 / (\w+) *MOL   1 \\ (\w+) *MOL   1 +([0-9.]+) +([0-9.]+))");
    for (auto it = std::sregex_iterator(lst.begin(), lst.end(), arow); it != std::sregex_iterator(); ++it)
      q.push_back({"A " + std::to_string(num[(*it)[1]]) + " " + std::to_string(num[(*it)[2]]) + " " +
                       std::to_string(num[(*it)[3]]) + " . .",
                   std::stof((*it)[4]), std::stof((*it)[5])});
    ASSERT_GE(nd, 3u) << lst;
    ASSERT_GE(q.size() - nd, 3u) << lst;
    const std::vector<Ref> r = numpy_reference(s, dump(st, q, {"55501"}, c.tie));
    ASSERT_EQ(r.size(), q.size());
    // The CIF's volume s.u.: central differences of V in the cell
    // parameters, tied ones together, against the printed digits.
    {
      const std::string cif = s.dir().slurp("geo_01.CIF");
      std::smatch mv;
      ASSERT_TRUE(std::regex_search(cif, mv, std::regex(R"(_cell_volume +([0-9.]+)\((\d+)\))"))) << cif.substr(0, 3000);
      const std::string vtext = mv[1];
      const size_t dot = vtext.find('.');
      const double unit = dot == std::string::npos ? 1.0 : std::pow(10.0, -static_cast<double>(vtext.size() - dot - 1));
      const double su_printed = std::stod(mv[2]) * unit;
      std::istringstream cw(std::string(c.cell).substr(5)), zw(std::string(c.zerr).substr(5));
      double p[6], z[6];
      for (double& x : p) cw >> x;
      for (double& x : z) zw >> x;
      int tie[6] = {0, 1, 2, 3, 4, 5};
      if (c.tie[0] != '\0') {
        std::istringstream tw(c.tie);
        for (int& t : tie) tw >> t;
      }
      auto volume = [](const double* q) {
        const double ca = std::cos(q[3] * M_PI / 180), cb = std::cos(q[4] * M_PI / 180), cg = std::cos(q[5] * M_PI / 180);
        return q[0] * q[1] * q[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
      };
      double var = 0.0;
      for (int g = 0; g < 6; ++g) {
        double hi[6], lo[6], su = 0.0;
        bool any = false;
        for (int k = 0; k < 6; ++k) {
          hi[k] = lo[k] = p[k];
          if (tie[k] != g) continue;
          any = true;
          hi[k] += 1e-4;
          lo[k] -= 1e-4;
          su = std::max(su, z[k]);
        }
        if (!any) continue;
        const double dv = (volume(hi) - volume(lo)) / 2e-4;
        var += dv * dv * su * su;
      }
      EXPECT_NEAR(su_printed, std::sqrt(var), 0.5 * unit + 0.01 * std::sqrt(var)) << mv[0];
    }
    for (size_t k = 0; k < q.size(); ++k) {
      // Angles of a cell with fixed angles take the cell only through
      // the ratios of its lengths.
      if (r[k].kind == "D" || c.tie[0] == '\0') {
        EXPECT_GT(r[k].su_cell, r[k].su_xyz) << q[k].text << ": the cell part dominates in this test";
      }
      const double total = std::hypot(r[k].su_xyz, r[k].su_cell);
      EXPECT_NEAR(q[k].value, r[k].value, r[k].kind == "D" ? 2e-6 : 2e-3) << q[k].text;
      // Printed to 6 (bonds) and 3 (angles) decimals.
      EXPECT_NEAR(q[k].sig, total, 0.01 * total + (r[k].kind == "D" ? 1e-6 : 1e-3)) << q[k].text;
    }
  }
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// "1.2498(7)" -> value and su (su 0 without parentheses).
bool cif_number(const std::string& t, double& v, double& su) {
  const size_t p = t.find('(');
  try {
    v = std::stod(t.substr(0, p));
  } catch (...) {
    return false;
  }
  su = 0;
  if (p != std::string::npos) {
    const size_t dot = t.find('.');
    const int decimals = dot == std::string::npos || dot > p ? 0 : static_cast<int>(p - dot - 1);
    su = std::stod(t.substr(p + 1, t.find(')') - p - 1)) * std::pow(10.0, -decimals);
  }
  return true;
}

// Rows of a CIF geometry loop: labels joined by "-" -> (value, su).
std::map<std::string, std::pair<double, double>> cif_loop(const std::string& cif, const std::string& tag, int nlabels) {
  std::map<std::string, std::pair<double, double>> out;
  std::istringstream in(cif);
  std::string line;
  bool in_loop = false, rows = false;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::vector<std::string> words;
    std::string x;
    while (w >> x) words.push_back(x);
    if (words.empty()) {
      if (rows) break;
      continue;
    }
    if (words[0].rfind(tag, 0) == 0) {
      in_loop = true;
      continue;
    }
    if (!in_loop) continue;
    if (words[0][0] == '_') {
      if (rows) break;
      continue;
    }
    rows = true;
    if (static_cast<int>(words.size()) <= nlabels) break;
    std::string key;
    for (int k = 0; k < nlabels; ++k) key += (k ? "-" : "") + words[static_cast<size_t>(k)];
    double v, su;
    if (cif_number(words[static_cast<size_t>(nlabels)], v, su)) out[key] = {v, su};
  }
  return out;
}

bool has_h(const std::string& key) {
  std::istringstream in(key);
  std::string part;
  while (std::getline(in, part, '-'))
    if (part[0] == 'H') return true;
  return false;
}

// L-alanine refined by full-matrix least squares (scale, coordinates,
// displacements) against its measured data, with the cell uncertainties of
// the CIF: every bond, angle and torsion of WRIT DIST, ANGL and DIHE
// against numpy on the inverted matrix, and against the published CIF.
TEST(GeometrySu, LAlanineRefinedAgainstNumpyAndCif) {
  Session s;
  std::string par = testsupport::test_data_text("l-alanine.par");
  const size_t cell_end = par.find('\n', par.find("CELL"));
  par.insert(cell_end + 1, "ZERR 0.0010 0.0017 0.0009 0.0 0.0 0.0\n");
  s.dir().write("ala_01.par", par);
  s.dir().write("ala.hkl", testsupport::slurp_file(geomtest::shared_path("diffraction/l-alanine/l-alanine.hkl")));
  const std::string data = ZERNA_DATA_DIR;
  ASSERT_EQ(s.run({"FILE TABL " + data + "/zerna.tab", "FILE WAVE " + data + "/WAVEF", "FILE PARA ala_01.par",
                   "HKLI I FORMAT (3I4,2F8.2)", "FILE DATA ala.hkl", "SELE SCA", "REFI LS 2", "SELE SCA XYZ UIJ",
                   "REFI LS 4"}),
            "");
  ZernaState& st = s.st();
  ASSERT_TRUE(ls_available(st));
  const Connectivity& c = molec(st);
  // Every distance, angle and torsion of the listings.
  std::vector<std::array<int, 4>> items;  // (kind 2/3/4, atoms...)
  for (int i = 1; i <= st.params.NATOM; ++i)
    for (int k = 0; k < c.nbonds[static_cast<size_t>(i - 1)]; ++k) {
      const int j = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
      if (j > i) items.push_back({2, i, j, 0});
      for (int l = k + 1; l < c.nbonds[static_cast<size_t>(i - 1)]; ++l)
        items.push_back({3, j, i, c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(l)]});
    }
  for (int a = 1; a <= st.params.NATOM; ++a)
    for (int k = 0; k < c.nbonds[static_cast<size_t>(a - 1)]; ++k) {
      const int b = c.bond[static_cast<size_t>(a - 1)][static_cast<size_t>(k)];
      for (int l = 0; l < c.nbonds[static_cast<size_t>(b - 1)]; ++l) {
        const int cc = c.bond[static_cast<size_t>(b - 1)][static_cast<size_t>(l)];
        if (cc == a) continue;
        for (int m = 0; m < c.nbonds[static_cast<size_t>(cc - 1)]; ++m) {
          const int d = c.bond[static_cast<size_t>(cc - 1)][static_cast<size_t>(m)];
          if (d > a && d != b) items.push_back({4 + d, a, b, cc});  // kind 4 + fourth atom
        }
      }
    }
  auto queries = [&]() {
    std::vector<Query> q;
    for (const auto& it : items) {
      float v = 0, sig = 0;
      std::ostringstream t;
      if (it[0] == 2) {
        dist_sig(st, it[1], it[2], v, sig);
        t << "D " << it[1] << " " << it[2] << " .";
      } else if (it[0] == 3) {
        get_sig_angl(st, it[1], it[2], it[3], "", v, sig);
        t << "A " << it[1] << " " << it[2] << " " << it[3] << " . .";
      } else {
        const int d = it[0] - 4;
        v = get_dihe(st, it[1], it[2], it[3], d);
        get_sig_dihe(st, it[1], it[2], it[3], d, v, sig);
        t << "T " << it[1] << " " << it[2] << " " << it[3] << " " << d;
      }
      q.push_back({t.str(), v, sig});
    }
    return q;
  };
  const auto zerr = st.cellmodule.CELLSIG;
  st.cellmodule.CELLSIG.fill(0.0f);
  const std::vector<Query> plain = queries();
  st.cellmodule.CELLSIG = zerr;
  const std::vector<Query> with_cell = queries();
  const std::vector<Ref> r = numpy_reference(s, dump(st, with_cell, {"55501"}));
  ASSERT_EQ(r.size(), plain.size());
  int torsions = 0;
  for (size_t k = 0; k < r.size(); ++k) {
    EXPECT_NEAR(plain[k].value, r[k].value, r[k].kind == "D" ? 1e-5 : 1e-3) << plain[k].text;
    EXPECT_NEAR(plain[k].sig, r[k].su_xyz, 0.005 * r[k].su_xyz) << plain[k].text;
    const double total = r[k].kind == "T" ? r[k].su_xyz : std::hypot(r[k].su_xyz, r[k].su_cell);
    EXPECT_NEAR(with_cell[k].sig, total, 0.05 * total) << with_cell[k].text;
    torsions += r[k].kind == "T";
  }
  EXPECT_GT(torsions, 10);

  // Rigid-bond differences of the C, N, O bonds and their uncertainties,
  // propagated from the displacement covariances of both atoms.
  ASSERT_EQ(s.run({"WRIT RIGB"}), "");
  {
    const std::string rig = s.listing();
    std::vector<Query> rq;
    std::vector<std::pair<double, double>> listed_rb;
    const std::regex row(R"(\n +1 ALA (\w+) +& +1 ALA (\w+) +\S+ +\S+ +(\S+) +(\S+) )");
    std::map<std::string, int> num;
    for (int a = 1; a <= st.params.NATOM; ++a) num[st.params.ATOME[static_cast<size_t>(a - 1)].NAME] = a;
    for (auto it = std::sregex_iterator(rig.begin(), rig.end(), row); it != std::sregex_iterator(); ++it) {
      rq.push_back({"R " + std::to_string(num[(*it)[1]]) + " " + std::to_string(num[(*it)[2]]), 0, 0});
      listed_rb.emplace_back(std::stod((*it)[3]), std::stod((*it)[4]));
    }
    ASSERT_EQ(rq.size(), 5u);
    const std::vector<Ref> rr = numpy_reference(s, dump(st, rq, {"55501"}));
    ASSERT_EQ(rr.size(), rq.size());
    for (size_t k = 0; k < rr.size(); ++k) {
      EXPECT_NEAR(listed_rb[k].first, rr[k].value, 6e-6) << rq[k].text;
      EXPECT_NEAR(listed_rb[k].second, rr[k].su_xyz, 6e-6 + 0.01 * rr[k].su_xyz) << rq[k].text;
    }
  }

  // The listings print these values, and agree with the published CIF.
  ASSERT_EQ(s.run({"WRIT DIST", "WRIT ANGL", "WRIT DIHE"}), "");
  const std::string lst = s.listing();
  const std::string cif = testsupport::slurp_file(geomtest::shared_path("diffraction/l-alanine/l-alanine.cif"));
  auto listed = [&](const std::regex& re, int nlabels) {
    std::map<std::string, std::pair<double, double>> out;
    for (auto it = std::sregex_iterator(lst.begin(), lst.end(), re); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      std::string key;
      for (int k = 1; k <= nlabels; ++k) key += (k > 1 ? "-" : "") + m[k].str();
      out[key] = {std::stod(m[nlabels + 1]), m[nlabels + 2].str().empty() ? 0.0 : std::stod(m[nlabels + 2])};
    }
    return out;
  };
  const auto dist = listed(std::regex(R"((\w+) +ALA +1  --  (\w+) +ALA +1  +([0-9.]+) +([0-9.]+)?)"), 2);
  const auto angl = listed(std::regex(R"((\w+) *ALA   1 / (\w+) *ALA   1 \\ (\w+) *ALA   1 +([0-9.]+) +([0-9.]+))"), 3);
  const auto dihe = listed(std::regex(R"(ALA +1 (\w+) +, +(\w+) +, +(\w+) +, +(\w+) +(-?[0-9.]+) +([0-9.]+))"), 4);
  EXPECT_EQ(dist.size(), 12u);
  struct Check {
    const char* tag;
    int nlabels;
    const std::map<std::string, std::pair<double, double>>& ours;
    double tol;
  };
  for (const Check& ch : {Check{"_geom_bond_atom_site_label_1", 2, dist, 0.003},
                          Check{"_geom_angle_atom_site_label_1", 3, angl, 0.2},
                          Check{"_geom_torsion_atom_site_label_1", 4, dihe, 0.3}}) {
    int compared = 0;
    for (const auto& [key, vs] : cif_loop(cif, ch.tag, ch.nlabels)) {
      if (has_h(key)) continue;
      // The same quantity may be listed with the atoms in the other order.
      std::vector<std::string> parts;
      std::istringstream in(key);
      for (std::string p; std::getline(in, p, '-');) parts.push_back(p);
      std::string rev;
      for (size_t k = parts.size(); k-- > 0;) rev += parts[k] + (k ? "-" : "");
      auto it = ch.ours.find(key);
      if (it == ch.ours.end()) it = ch.ours.find(rev);
      ASSERT_NE(it, ch.ours.end()) << ch.tag << " " << key << "\n" << lst;
      EXPECT_NEAR(it->second.first, vs.first, ch.tol) << key;
      EXPECT_GT(it->second.second, vs.second / 1.5) << key << " s.u.";
      EXPECT_LT(it->second.second, vs.second * 1.5) << key << " s.u.";
      ++compared;
    }
    EXPECT_GE(compared, 4) << ch.tag;
  }
}

}  // namespace
}  // namespace zerna
