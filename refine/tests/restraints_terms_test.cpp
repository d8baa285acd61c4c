// The terms every restraint kind adds to the normal equations, against an
// independent reference (restraints_reference.py): the restrained quantity
// computed by numpy (Cartesian geometry through gemmi's orthogonalisation
// for the physical quantities), its derivatives by central differences,
// and the kind's damping rules. Full storage and sparse storage with the
// couplings that the storage does not hold in the restraint store: the
// same matrix, every pair held once.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "model/symmetry.h"
#include "restraints/kind_support.h"
#include "restraints_fixture.h"

namespace zerna::testing {
namespace {

// A triclinic cell (P-1) so that the metric matters, anisotropic and
// isotropic atoms, dipole populations, an atom of occupancy 0.5 and a
// nearly planar group.
const char* kTermsModel = R"(! restraint terms
CELL 8.0 9.0 10.0 80.0 95.0 105.0 0.71073
SYMM 2 P
 X, Y, Z
 -X, -Y, -Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 1.0 1.0
 0.98 1.02
DUMMY 0
ATOMS 10
ATOM 1 C1 MOL 1 0.100 0.200 0.300 1.0 1 C
ZX 1_C2 1_O1 DIP K1
UANI 0.010 0.012 0.014 0.002 -0.001 0.003
4.1 0.02 0.05 -0.03 0.04
ATOM 2 C2 MOL 1 0.270 0.230 0.350 1.0 1 C
ZX 1_C1 1_O1 DIP K1
UANI 0.013 0.011 0.016 -0.001 0.002 0.001
4.0 -0.01 0.02 0.06 -0.05
ATOM 3 O1 MOL 1 0.330 0.380 0.360 0.5 1 O
ZX 1_C2 1_C1 DIP K2
UANI 0.020 0.018 0.021 0.003 0.001 -0.002
3.1 0.03 0.01 0.02 0.03
ATOM 4 O2 MOL 1 0.350 0.150 0.450 1.0 1 O
ZX 1_C2 1_C1 DIP K2
UANI 0.017 0.015 0.019 0.001 -0.002 0.001
6.2 0.00 0.04 0.02 -0.01
ATOM 5 N1 MOL 1 0.050 0.300 0.400 1.0 1 N
ZX 1_C1 1_C2 DIP K2
UANI 0.012 0.013 0.011 0.000 0.001 0.002
5.1 0.01 0.01 0.02 0.01
ATOM 6 H1 MOL 1 0.040 0.120 0.250 1.0 1 H
ZX 1_C1 1_C2 MON K2
UISO 0.030
1.0 0.0
ATOM 7 H2 MOL 1 0.080 0.250 0.180 1.0 1 H
ZX 1_C1 1_C2 MON K2
UISO 0.025
1.0 0.0
ATOM 8 C3 MOL 1 0.200 0.120 0.300 1.0 1 C
ZX 1_C1 1_C4 MON K1
UISO 0.012
4.0 0.0
ATOM 9 C4 MOL 1 0.180 0.320 0.300 1.0 1 C
ZX 1_C1 1_C3 MON K1
UISO 0.012
4.0 0.0
ATOM 10 C5 MOL 1 0.060 0.260 0.301 1.0 1 C
ZX 1_C1 1_C3 MON K1
UISO 0.012
4.0 0.0
STOP
)";

// The lines whose terms are checked; names and numbers in the plain forms
// the reference reads.
const std::vector<std::string> kLines = {
    "DISTAN C1 1 C2 1 1.50 0.01",
    "DISTAN C1 1 O2 1 6.5 0.02 SYM 65502",
    // An atom and its own image across the centre: one atom's terms.
    "DISTAN O2 1 O2 1 9.0 0.02 SYM 66602",
    "ANGLER C1 1 C2 1 O1 1 115. 1.",
    "LINEAR C1 1 C2 1 H1 1 0.01 1",
    "PLANAR 5 1 C1 C2 O1 O2 H1 0.01",
    // Four atoms 0.01 A from a plane: det M is far below the rounding of
    // its single-precision products.
    "PLANAR 4 1 C1 C3 C4 C5 0.01",
    "CHIVOL C1 1 C2 1 O1 1 N1 1 2.0 0.1",
    "RIGIDB C1 1 C2 1 0.002 0.01",
    "RIGIDB C1 1 O2 1 0.01 SYM 65502",
    "RIGUIJ C1 1 C2 1 0.01",
    "ISOTRO C1 1 0.1",
    "URATIO C1 1 H1 1 1.2 0.05",
    "SIMVAL C1 1 O1 1 0.01",
    "SIMPLM C1 1 O1 1 O2 1 0.01",
    "VALRES O1 1 6.0 0.1",
    "SIMDIS C1 1 C2 1 C2 1 O1 1 0.01",
    "SIMANG C1 1 C2 1 O1 1 C2 1 O1 1 O2 1 0.5",
};

struct Expected {
  double sumsq = 0;
  std::vector<double> m, b;
};

class Terms : public ::testing::Test {
 protected:
  void SetUp() override {
    d.read_model(kTermsModel);
    d.prepare(kSele);
    expected_ = reference();
  }
  static constexpr const char* kSele = "XYZ UIJ VAL PLM";
  RestraintDir d;
  std::vector<Expected> expected_;

  // The model as the reference reads it.
  std::string dump() {
    ZernaState& st = d.st();
    std::ostringstream o;
    o.precision(9);
    const auto& c = st.cellmodule.CELLPAR;
    o << "{\"cell\": [" << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << "," << c[4] << "," << c[5] << "],";
    o << "\"nvar\": " << st.refinement.NVAR << ", \"symops\": [";
    for (int n = 1; n <= st.symmmodule.NSYM; ++n) {
      Mat3f r{};
      std::array<float, 3> t{};
      int status = 0;
      decodesym(st, "5550" + std::to_string(n), r, t, status);
      o << (n > 1 ? "," : "") << "[[";
      for (int i = 0; i < 3; ++i) o << (i ? "," : "") << "[" << r[i][0] << "," << r[i][1] << "," << r[i][2] << "]";
      o << "],[" << t[0] << "," << t[1] << "," << t[2] << "]]";
    }
    o << "], \"atoms\": [";
    for (int a = 1; a <= st.params.NATOM; ++a) {
      const AtomRec& r = atom_rec(st, a);
      o << (a > 1 ? "," : "") << "{\"name\": \"" << r.NAME << "\", \"chem\": \"" << r.CHEM << "\", \"occ\": " << r.OCC
        << ", \"mult\": " << r.MULT << ", \"vals\": [";
      const int p0 = atom_p0(st, a);
      for (int k = 1; k <= 47; ++k) o << (k > 1 ? "," : "") << par_of(st, p0 + k);
      o << "], \"vars\": [";
      for (int k = 1; k <= 47; ++k) o << (k > 1 ? "," : "") << var_of(st, p0 + k);
      o << "]}";
    }
    o << "]}";
    return o.str();
  }

  std::vector<Expected> reference() {
    d.write("model.json", dump());
    std::string cases;
    for (const std::string& l : kLines) cases += l + "\n";
    d.write("cases.txt", cases);
    std::string out;
    int rc = 0;
    testsupport::capture(std::string(ZERNA_PYTHON) + " " + ZERNA_SOURCE_DIR + "/refine/tests/restraints_reference.py " +
                             d.path("model.json") + " " + d.path("cases.txt") + " 2>&1",
                         out, rc);
    EXPECT_EQ(rc, 0) << out;
    std::istringstream in(out);
    std::vector<Expected> ex;
    const size_t n = static_cast<size_t>(d.st().refinement.NVAR);
    std::string tag;
    int k = 0;
    while (in >> tag >> k) {
      Expected e;
      in >> e.sumsq;
      e.m.resize(n * n);
      e.b.resize(n);
      for (double& x : e.m) in >> x;
      for (double& x : e.b) in >> x;
      ex.push_back(e);
    }
    EXPECT_EQ(ex.size(), kLines.size()) << out;
    return ex;
  }

  // The normal equations as a dense matrix: the stored elements and the
  // restraint store; every pair may appear once in the store.
  void dense(std::vector<double>& m, std::vector<double>& b) {
    const NormalMatrix& nm = d.st().normal_matrix;
    const size_t n = static_cast<size_t>(d.st().refinement.NVAR);
    m.assign(n * n, 0.0);
    auto put = [&](int l, int c, float v) {
      m[static_cast<size_t>(l - 1) * n + static_cast<size_t>(c - 1)] += v;
      if (l != c) m[static_cast<size_t>(c - 1) * n + static_cast<size_t>(l - 1)] += v;
    };
    for (int64_t k = 0; k < nm.NSPA; ++k)
      put(nm.LIN[static_cast<size_t>(k)], nm.COL[static_cast<size_t>(k)], nm.CGAM[static_cast<size_t>(k)]);
    std::map<std::pair<int, int>, int> seen;
    for (int64_t k = 0; k + 1 < nm.Nsupl; ++k) {
      const int l = nm.LINSP[static_cast<size_t>(k)], c = nm.COLSP[static_cast<size_t>(k)];
      EXPECT_GE(l, c);
      EXPECT_EQ(++seen[std::make_pair(l, c)], 1) << "pair stored twice in the restraint store";
      EXPECT_EQ(ngetpos(d.st(), l, c), 0) << "pair held in both stores";
      put(l, c, nm.CGSP[static_cast<size_t>(k)]);
    }
    b.assign(nm.VDFOC.begin(), nm.VDFOC.end());
  }

  void check(size_t k, const std::string& mode) {
    SCOPED_TRACE(kLines[k] + " (" + mode + ")");
    std::vector<double> m, b;
    dense(m, b);
    const Expected& e = expected_[k];
    double scale = 0, bscale = 0;
    for (double x : e.m) scale = std::max(scale, std::fabs(x));
    for (double x : e.b) bscale = std::max(bscale, std::fabs(x));
    ASSERT_GT(scale, 0.0);
    for (size_t i = 0; i < m.size(); ++i)
      ASSERT_NEAR(m[i], e.m[i], 1e-3 * scale) << "matrix element " << i / b.size() + 1 << "," << i % b.size() + 1;
    for (size_t i = 0; i < b.size(); ++i)
      ASSERT_NEAR(b[i], e.b[i], 1e-3 * std::max(bscale, 1e-6 * scale)) << "right-hand side " << i + 1;
    float sum = 0;
    for (float x : d.st().restr.sumsq_class) sum += x;
    EXPECT_NEAR(sum, e.sumsq, 1e-3 * e.sumsq + 1e-6);
  }
};

TEST_F(Terms, EveryKindMatchesTheReferenceInFullAndSparseStorage) {
  ASSERT_EQ(expected_.size(), kLines.size());
  for (size_t k = 0; k < kLines.size(); ++k) {
    d.prepare(kSele);
    d.run_file(kLines[k] + "\n");
    check(k, "full storage");
    // Sparse storage that holds only the pairs of one atom: every coupling
    // between atoms goes to the restraint store.
    d.prepare(kSele, 0.3f);
    d.run_file(kLines[k] + "\n");
    check(k, "sparse storage");
  }
}

// An atom and its image across the centre have the same tensor along the
// line through them: the rigid-bond condition holds whatever the Uij, so
// the line is counted and adds nothing to the equations (the image's terms,
// added as another atom's, stiffened the atom's Uij).
TEST_F(Terms, RigidBondOfAnAtomAndItsImageAcrossTheCentreAddsNothing) {
  for (const char* line : {"RIGIDB O2 1 O2 1 0.001 SYM 66602", "RIGUIJ O2 1 O2 1 0.001 SYM 66602"}) {
    SCOPED_TRACE(line);
    d.prepare(kSele);
    const std::string log = d.run_file(std::string(line) + "\n");
    EXPECT_EQ(d.st().restr.nrest_total, std::string(line).compare(0, 6, "RIGIDB") == 0 ? 1 : 2) << log;
    std::vector<double> m, b;
    dense(m, b);
    double big = 0;
    for (double x : m) big = std::max(big, std::fabs(x));
    for (double x : b) big = std::max(big, std::fabs(x));
    // 1/sigma^2 is 1e6: rounding of the two tensors leaves far less.
    EXPECT_LT(big, 1e-3) << log;
  }
}

}  // namespace
}  // namespace zerna::testing
