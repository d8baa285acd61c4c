// WRIT UIJ against numpy: principal mean-square displacements (eigh of the
// Cartesian tensor M N U N M^T) and Ueq of every anisotropic atom of the
// L-alanine CIF model; anisotropy marks and Gram-Charlier resolutions.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Lib/fortran_io.h"
#include "geometry/displacement_analysis.h"
#include "geometry_fixture.h"
#include "model/line_tools.h"

namespace zerna {
namespace {

using geomtest::GModel;
using geomtest::Session;

TEST(GeometryDisplacement, LAlanineEigenvaluesAgainstNumpy) {
  Session s;
  s.dir().write("m_01.par", testsupport::test_data_text("l-alanine.par"));
  ASSERT_EQ(s.run({"FILE PARA m_01.par", "WRIT UIJ"}), "");
  const std::string lst = s.listing();
  std::ostringstream py;
  py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
     << "import numpy as np\nfrom geometry_model import Model\n"
     << "m = Model('" << s.path("m_01.par") << "')\n"
     << "N = np.diag([m.cell.reciprocal().a, m.cell.reciprocal().b, m.cell.reciprocal().c])\n"
     << "for a in m.atoms:\n"
     << "    if not a.uani: continue\n"
     << "    u = a.uani\n"
     << "    U = np.array([[u[0],u[3],u[4]],[u[3],u[1],u[5]],[u[4],u[5],u[2]]])\n"
     << "    w = np.linalg.eigvalsh(m.orth @ N @ U @ N @ m.orth.T)\n"
     << "    print(a.name, w[2], w[0], w[1], w.sum() / 3)\n";
  std::istringstream ref(testsupport::run_python(py.str(), s.dir().path()));
  std::string name;
  double l1, l2, l3, ueq;
  int n = 0;
  while (ref >> name >> l1 >> l2 >> l3 >> ueq) {
    ++n;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lst, m, std::regex("orth +1 ALA " + name + R"(.*\nUij  EIGENVALUES +(\S+) +(\S+) +(\S+).*\n.*Ueq= +(\S+))")))
        << name;
    EXPECT_NEAR(std::stod(m[1]), l1, 2e-6) << name;
    EXPECT_NEAR(std::stod(m[2]), l2, 2e-6) << name;
    EXPECT_NEAR(std::stod(m[3]), l3, 2e-6) << name;
    EXPECT_NEAR(std::stod(m[4]), ueq, 2e-6) << name;
  }
  EXPECT_EQ(n, 6) << "the C, N and O atoms are anisotropic";
}

// WRIT UIJ through the built Zerna on urea: C and O on 2c (mm2), N and the
// hydrogens on the mirror x = y (principal axes along (1,-1,0) and in the
// mirror, at right angles to (1,1,1)); H1's published tensor is not
// positive definite. Eigenvalues in the listed order, the ratio and its
// mark against numpy.
TEST(GeometryDisplacement, UreaSpecialPositionsThroughZerna) {
  testsupport::TempDir d;
  d.write("u_01.par", testsupport::test_data_text("urea.par"));
  d.write("zerna.inp", "FILE PARA u_01.par\nWRIT UIJ\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  std::ostringstream py;
  py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
     << "import numpy as np\nfrom geometry_model import Model\n"
     << "m = Model('" << d.str() << "u_01.par')\n"
     << "r = m.cell.reciprocal(); N = np.diag([r.a, r.b, r.c])\n"
     << "for a in m.atoms:\n"
     << "    u = a.uani\n"
     << "    U = np.array([[u[0],u[3],u[4]],[u[3],u[1],u[5]],[u[4],u[5],u[2]]])\n"
     << "    w = np.linalg.eigvalsh(m.orth @ N @ U @ N @ m.orth.T)\n"
     << "    q = w[2] / max(w[0], 1e-4)\n"
     << "    mark = '!!!' if q > 5 else ' !!' if q > 4 else '  !' if q > 3 else '---'\n"
     << "    print(a.name, w[2], w[0], w[1], q, mark)\n";
  std::istringstream ref(testsupport::run_python(py.str(), d.path()));
  std::string name, mark;
  double l1, l2, l3, q;
  int n = 0;
  while (ref >> name >> l1 >> l2 >> l3 >> q >> mark) {
    ++n;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        lst, m, std::regex("orth +1 URE " + name + R"( .*\nUij  EIGENVALUES +(\S+) +(\S+) +(\S+) +Umax/Umin=(.{6})  (.{3}))")))
        << name;
    EXPECT_NEAR(std::stod(m[1]), l1, 2e-6) << name;
    EXPECT_NEAR(std::stod(m[2]), l2, 2e-6) << name;
    EXPECT_NEAR(std::stod(m[3]), l3, 2e-6) << name;
    if (q < 999) {
      EXPECT_NEAR(std::stod(m[4]), q, 0.006) << name;
    }
    EXPECT_EQ(ptext::trim(m[5].str()), mark == "---" ? "" : mark) << name;
  }
  EXPECT_EQ(n, 5);
  // N: 0.0460 / 0.0095 = 4.85.
  EXPECT_NE(lst.find("Umax/Umin=  4.85   !!"), std::string::npos) << lst;
  EXPECT_EQ(testsupport::count_of(lst, "Uij not positive definite"), 1);
}

// Eigenvalues 0.025 (or larger), 0.02, 0.01: the ratio and its marks; an
// isotropic model lists only the header.
TEST(GeometryDisplacement, AnisotropyMarksAndResolution) {
  struct Case {
    double largest;
    const char* ratio_mark;
  };
  for (const Case& c : {Case{0.025, "2.50     "}, Case{0.035, "3.50    !"}, Case{0.045, "4.50   !!"}, Case{0.06, "6.00  !!!"}}) {
    GModel m;
    m.atoms = {{"C1", "C", 0.1, 0.2, 0.3}, {"C2", "C", 0.3, 0.2, 0.3}};
    std::ostringstream u;
    u << "UANI " << c.largest << " 0.02 0.01 0.0 0.0 0.0";
    m.atoms[0].uline = u.str();
    Session s;
    geomtest::load(s, m);
    ASSERT_EQ(s.run({"WRIT UIJ"}), "");
    EXPECT_NE(s.listing().find(std::string("Umax/Umin=  ") + c.ratio_mark), std::string::npos) << s.listing();
    EXPECT_EQ(s.listing().find("orth    1 MOL C2"), std::string::npos) << "isotropic atoms are not listed";
  }
  EXPECT_EQ(fio::fmt_f(mingcresolution(3, 0.01f), 6, 2), "  1.29");
  EXPECT_EQ(fio::fmt_f(mingcresolution(4, 0.01f), 6, 2), "  1.50");
}

}  // namespace
}  // namespace zerna
