// Chirality of atom environments and the planarity measure: triple products
// against numpy on positions orthogonalised by gemmi in a triclinic cell,
// symmetry copies (the centre too) placed by their codes, the signs of
// set_chirality at their limits, and the mirrored multipole populations
// against the parity of sympy's real spherical harmonics.
#include <gtest/gtest.h>

#include <map>

#include "axeslib_fixture.h"
#include "localaxes/chirality.h"
#include "sitesymmetry/volrat.h"

namespace zerna {
namespace {

using namespace axtest;

// Tetrahedral directions from the centre (unit vectors).
const V3 kTet[4] = {unit({1, 1, 1}), unit({1, -1, -1}), unit({-1, 1, -1}), unit({-1, -1, 1})};

// A centre with four partners at the given Cartesian offsets (bond lengths
// differ so that the normalisation shows).
struct Tetra {
  Model m;
  int c = 0, p[4] = {};
  explicit Tetra(const M3& rot, const V3* dirs = kTet) {
    const V3 centre = m.geom.cart({0.31, 0.42, 0.27});
    const double len[4] = {1.52, 1.09, 1.43, 1.78};
    const char* chem[4] = {"C", "H", "O", "Cl"};
    c = m.add("C1", "C", centre);
    for (int k = 0; k < 4; ++k)
      p[k] = m.add("X" + std::to_string(k + 1), chem[k], add(centre, mul(rotate(rot, dirs[k]), len[k])));
  }
};

// The chirality numpy finds for centre and partners given as fractional
// positions of atoms with ORTEP codes of the cards x,y,z and -x,-y,-z.
double numpy_chirality(const Model& m, const std::vector<std::pair<int, std::string>>& four) {
  std::ostringstream py;
  py << "import gemmi, numpy as np\n"
     << "cell = gemmi.UnitCell(9.3, 10.1, 11.7, 81.0, 97.0, 104.0)\n"
     << "def place(f, code):\n"
     << "    t = np.array([int(code[0]) - 5, int(code[1]) - 5, int(code[2]) - 5], float)\n"
     << "    s = -1.0 if code[3:5] == '02' else 1.0\n"
     << "    x = s * np.array(f) + t\n"
     << "    p = cell.orthogonalize(gemmi.Fractional(*x))\n"
     << "    return np.array([p.x, p.y, p.z])\n"
     << "pts = []\n";
  for (const auto& e : four) {
    const auto& x = m.params.ATOME[static_cast<size_t>(e.first - 1)].XYZ;
    py << "pts.append(place([" << std::setprecision(9) << x[0] << "," << x[1] << "," << x[2] << "], '" << e.second
       << "'))\n";
  }
  py << "b = [pts[0] - pts[k] for k in (1, 2, 3)]\n"
     << "b = [v / np.linalg.norm(v) for v in b]\n"
     << "print('%.7f' % np.linalg.det(np.array(b)))\n";
  testsupport::TempDir dir("zerna_chir_");
  return std::stod(testsupport::run_python(py.str(), dir.path()));
}

TEST(Chirality, TripleProductsAgainstNumpy) {
  std::mt19937 g(20240601);
  for (int trial = 0; trial < 3; ++trial) {
    Tetra t(random_rotation(g));
    t.m.bond_all();
    AxesContext& cx = t.m.ctx();
    const float c = chirality(cx, t.c, {t.p[0], t.p[1], t.p[2]});
    EXPECT_NEAR(std::fabs(c), 0.7698, 2e-4);
    const double ref = numpy_chirality(t.m, {{t.c, "55501"}, {t.p[0], "55501"}, {t.p[1], "55501"}, {t.p[2], "55501"}});
    EXPECT_NEAR(c, ref, 2e-5);
    // Two partners exchanged: the other hand.
    EXPECT_FLOAT_EQ(chirality(cx, t.c, {t.p[1], t.p[0], t.p[2]}), -c);
    EXPECT_FLOAT_EQ(volrat(cx, t.c, {t.p[1], t.p[0], t.p[2]}), std::fabs(c));
  }
}

TEST(Chirality, PlanarAndOrthogonalAndRepeated) {
  Model m;
  const V3 o = m.geom.cart({0.5, 0.5, 0.5});
  const int c = m.add("C1", "C", o);
  // Planar: three partners in one plane with the centre.
  const int a = m.add("A", "C", add(o, {1.4, 0, 0}));
  const int b = m.add("B", "C", add(o, {-0.7, 1.21, 0}));
  const int d = m.add("D", "C", add(o, {-0.7, -1.21, 0}));
  // Orthogonal bonds of unequal lengths.
  const int x = m.add("E", "C", add(o, {0, 0, 2.3}));
  const int y = m.add("F", "C", add(o, {0, -0.9, 0}));
  AxesContext& cx = m.ctx();
  m.bond_pairs({});
  EXPECT_NEAR(volrat(cx, c, {a, b, d}), 0.0, 1e-5);
  EXPECT_NEAR(volrat(cx, c, {a, x, y}), 1.0, 1e-5);
  EXPECT_NEAR(volrat(cx, c, {y, x, a}), 1.0, 1e-5);
  EXPECT_EQ(volrat(cx, c, {a, a, x}), 0.0f);
}

TEST(Chirality, SymmetryCopiesPlacedByTheirCodes) {
  // The same tetrahedron where one partner and then the centre itself are
  // images of stored atoms: "45502" is -x,-y,-z shifted by -a, "56501" a
  // shift along b.
  std::mt19937 g(7);
  const M3 rot = random_rotation(g);
  Tetra plain(rot);
  plain.m.bond_all();
  const float ref = chirality(plain.m.ctx(), plain.c, {plain.p[0], plain.p[1], plain.p[2]});

  Model m;
  auto stored_for = [&](const V3& want_frac, const std::string& code) {
    if (code == "45502") return V3{-want_frac[0] - 1.0, -want_frac[1], -want_frac[2]};
    return V3{want_frac[0], want_frac[1] - 1.0, want_frac[2]};
  };
  auto frac_of = [&](int atom) {
    const auto& x = plain.m.params.ATOME[static_cast<size_t>(atom - 1)].XYZ;
    return V3{x[0], x[1], x[2]};
  };
  const int c = m.add_frac("C1", "C", stored_for(frac_of(plain.c), "56501"));
  const int p1 = m.add_frac("X1", "C", frac_of(plain.p[0]));
  const int p2 = m.add_frac("X2", "H", stored_for(frac_of(plain.p[1]), "45502"));
  const int p3 = m.add_frac("X3", "O", frac_of(plain.p[2]));
  const int ec = m.add_copy(c, "56501");
  const int e2 = m.add_copy(p2, "45502");
  m.bond_pairs({});
  AxesContext& cx = m.ctx();
  EXPECT_NEAR(chirality(cx, ec, {p1, e2, p3}), ref, 1e-5);
  EXPECT_NEAR(volrat(cx, ec, {p1, e2, p3}), std::fabs(ref), 1e-5);
  const double py = numpy_chirality(m, {{c, "56501"}, {p1, "55501"}, {p2, "45502"}, {p3, "55501"}});
  EXPECT_NEAR(chirality(cx, ec, {p1, e2, p3}), py, 2e-5);
  // The stored atoms alone give something else entirely.
  EXPECT_GT(std::fabs(chirality(cx, c, {p1, p2, p3}) - ref), 0.1);
}

// A centre whose first three partners give the chirality `value` (the
// triple product of the unit vectors from partners to centre), a fourth
// partner out of the way.
int signed_centre(Model& m, double value, const V3& origin, const std::string& tag) {
  const double t = std::asin(value);
  const V3 u[3] = {{1, 0, 0}, {0, 1, 0}, {std::cos(t), 0, std::sin(t)}};
  const int c = m.add("C" + tag, "C", origin);
  // Partners lie at centre - u, so that the vectors to the centre are u.
  m.add("N" + tag, "N", sub(origin, mul(u[0], 1.47)));
  m.add("O" + tag, "O", sub(origin, mul(u[1], 1.43)));
  m.add("S" + tag, "S", sub(origin, mul(u[2], 1.80)));
  return c;
}

TEST(Chirality, SignsAreExclusiveAtPointThree) {
  Model m(CellGeom(30, 30, 30, 90, 90, 90));
  const int plus = signed_centre(m, 0.301, {3, 3, 3}, "1");
  const int blank_hi = signed_centre(m, 0.299, {9, 9, 9}, "2");
  const int minus = signed_centre(m, -0.301, {15, 15, 15}, "3");
  const int blank_lo = signed_centre(m, -0.299, {21, 21, 21}, "4");
  // A methyl carbon: three hydrogen partners, not treated.
  const V3 o = {25, 5, 5};
  const int me = m.add("C5", "C", o);
  for (int k = 1; k < 4; ++k) m.add("H" + std::to_string(k), "H", add(o, mul(kTet[k], 1.09)));
  m.add("C6", "C", add(o, mul(kTet[0], 1.53)));
  m.params.ATOME[static_cast<size_t>(me - 1)].CHIRAL = "+";
  m.params.ATOME[static_cast<size_t>(blank_hi - 1)].CHIRAL = "-";
  m.bond_all();
  AxesContext& cx = m.ctx();
  set_chirality(cx, m.params.NATOM);
  auto sign = [&](int i) { return m.params.ATOME[static_cast<size_t>(i - 1)].CHIRAL; };
  // Partners in table order: S, O, N (heavier first); their hand decides.
  const float c1 = chirality(cx, plus, {bond_partner(m.molec, plus, 1), bond_partner(m.molec, plus, 2), bond_partner(m.molec, plus, 3)});
  EXPECT_EQ(sign(plus), c1 > 0 ? "+" : "-");
  EXPECT_NEAR(std::fabs(c1), 0.301, 1e-4);
  EXPECT_EQ(sign(blank_hi), "");
  EXPECT_EQ(sign(blank_lo), "");
  EXPECT_EQ(sign(minus), c1 > 0 ? "-" : "+");
  EXPECT_EQ(sign(me), "+");  // untouched
  EXPECT_EQ(cx.rec.chirality_set, 1);
  const std::string chk = m.check.str();
  EXPECT_NE(chk.find(" Starting Subroutine SET_CHIRALITY"), std::string::npos);
  EXPECT_NE(chk.find("C1    MOL     1    ZX    ->   chirality: " + sign(plus) + "  value: "), std::string::npos) << chk;
  EXPECT_NE(chk.find(" Done Subroutine SET_CHIRALITY"), std::string::npos);
  EXPECT_EQ(testsupport::count_of(chk, "chirality:"), 2);
}

// Parity of each real spherical harmonic (l = 1..4, in population order
// m = 0, then cos and sin for m = 1..l) under x -> -x, y -> -y, z -> -z,
// from sympy.
std::map<char, std::vector<int>> sympy_parities() {
  const std::string py = R"(import sympy as sp, math
th, ph = sp.symbols('theta phi', real=True)
pt = (0.7, 0.4)
mirror = {'x': lambda t, p: (t, math.pi - p), 'y': lambda t, p: (t, -p), 'z': lambda t, p: (math.pi - t, p)}
for axis in 'xyz':
    out = []
    for l in range(1, 5):
        ms = [0] + [v for m in range(1, l + 1) for v in (m, -m)]
        if l == 1:
            ms = [1, -1, 0]
        for m in ms:
            f = sp.lambdify((th, ph), sp.Znm(l, m, th, ph).expand(func=True))
            a = f(*pt); b = f(*mirror[axis](*pt))
            out.append('1' if abs(a - b) < 1e-9 else '-1')
    print(axis, ' '.join(out))
)";
  testsupport::TempDir dir("zerna_ylm_");
  std::istringstream in(testsupport::run_python(py, dir.path()));
  std::map<char, std::vector<int>> out;
  std::string axis;
  while (in >> axis) {
    std::vector<int>& v = out[axis[0]];
    for (int k = 0; k < 24; ++k) {
      int s = 0;
      in >> s;
      v.push_back(s);
    }
  }
  return out;
}

TEST(Chirality, MirroredMultipolesFollowTheHarmonicsParity) {
  const auto parity = sympy_parities();
  ASSERT_EQ(parity.size(), 3u);
  // The reversed axis of each family of types, given in several spellings.
  const std::vector<std::pair<std::string, char>> types = {
      {" ZX", 'y'}, {"ZX ", 'y'}, {"-ZX", 'y'}, {"bZX", 'y'}, {"nzx", 'y'}, {"3ZX", 'y'}, {" XZ", 'y'},
      {" XY", 'z'}, {"bXY", 'z'}, {"-YX", 'z'}, {" YZ", 'x'}, {"nYZ", 'x'}, {" ZY", 'x'}};
  for (const auto& t : types) {
    float plm[24];
    for (int k = 0; k < 24; ++k) plm[k] = 0.1f * static_cast<float>(k + 1);
    chiral_inverse_mul(t.first, plm);
    for (int k = 0; k < 24; ++k)
      EXPECT_FLOAT_EQ(plm[k], 0.1f * static_cast<float>(k + 1) * static_cast<float>(parity.at(t.second)[k]))
          << "type \"" << t.first << "\" population " << k;
    chiral_inverse_mul(t.first, plm);  // twice: the identity
    for (int k = 0; k < 24; ++k) EXPECT_FLOAT_EQ(plm[k], 0.1f * static_cast<float>(k + 1));
  }
  // Types without a mirror rule change nothing.
  for (const char* t : {"3BZ", "3bZ", "3ZB", "   "}) {
    float plm[24];
    for (int k = 0; k < 24; ++k) plm[k] = 1.0f;
    chiral_inverse_mul(t, plm);
    for (int k = 0; k < 24; ++k) EXPECT_EQ(plm[k], 1.0f) << t;
  }
}

}  // namespace
}  // namespace zerna
