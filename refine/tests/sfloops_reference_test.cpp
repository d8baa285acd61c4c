// Structure factors against independent references (python3-gemmi for
// spherical X-ray and neutron scatterers), the agreement of the
// centrosymmetric and general loops on one centrosymmetric structure, the
// normal equations against double-precision sums of the same derivative
// vectors, and the loop selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "scattering/gaussian_scatterers.h"
#include "scattering/neutron_lengths.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using sftest::LoopDir;

// One table feeds both the parameter file and the Python script, so the two programs work on the
// same atoms. U is read only where aniso is set; the order of its six values goes unchanged to the
// UANI record and to gemmi's SMat33d.
struct SphAtom {
  const char* name;
  const char* type;
  float x, y, z, occ, u;
  bool aniso;
  float U[6];
};

// The anisotropic atom has to stay last, because the centrosymmetric case takes only the first
// three entries. A new element type would also need a key in use_it92 and a place in the neutron
// list of gemmi_amplitudes.
const SphAtom kSphAtoms[] = {
    {"C1", "C", 0.11f, 0.23f, 0.31f, 1.0f, 0.015f, false, {}},
    {"CL1", "Cl", 0.27f, 0.41f, 0.12f, 0.8f, 0.025f, false, {}},
    {"H1", "H", 0.35f, 0.12f, 0.44f, 1.0f, 0.04f, false, {}},
    {"C2", "C", 0.62f, 0.08f, 0.71f, 1.0f, 0.0f, true, {0.012f, 0.018f, 0.025f, 0.002f, -0.001f, 0.003f}},
};

// Text of a parameter file with unit scale, so that ycalc can be compared with the reference
// amplitudes without rescaling.
std::string sph_model(bool centro) {
  std::ostringstream t;
  if (centro)
    t << "CELL 7.10 8.30 9.20 90.0 101.5 90.0 0.71073\nSYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n";
  else
    t << "CELL 7.10 8.30 9.20 90.0 90.0 90.0 0.71073\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n"
         " -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\n";
  t << "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 1\n 1.0 1.0\n";
  const int n = centro ? 3 : 4;  // the anisotropic atom only in the orthorhombic cell
  t << "ATOMS " << n << "\n";
  for (int i = 0; i < n; ++i) {
    const SphAtom& a = kSphAtoms[i];
    t << "ATOM " << i + 1 << " " << a.name << " MOL 1 " << a.x << " " << a.y << " " << a.z << " " << a.occ
      << " 1 " << a.type << "\nZX 1 2 COR K1 V0 M0 Q0\n";
    if (a.aniso)
      t << "UANI " << a.U[0] << " " << a.U[1] << " " << a.U[2] << " " << a.U[3] << " " << a.U[4] << " " << a.U[5]
        << "\n";
    else
      t << "UISO " << a.u << "\n";
    // Valence and monopole populations of zero, at level COR, leave no multipole density that the
    // spherical reference could not reproduce.
    t << "0.0 0.0\n";
  }
  t << "STOP\n";
  return t.str();
}

// |F| of every reflection from gemmi's calculators (X: IT92 coefficients,
// N: its neutron scattering lengths).
std::vector<double> gemmi_amplitudes(LoopDir& d, bool centro, bool neutron) {
  // The reflections must already be set, since the script lists their indices and prints one
  // amplitude per line in that order. The stream's default six digits write 0.11f as 0.11, the
  // same decimal that sph_model puts in the parameter file.
  std::ostringstream py;
  py << "import gemmi\nss = gemmi.SmallStructure()\n";
  py << (centro ? "ss.cell = gemmi.UnitCell(7.10, 8.30, 9.20, 90, 101.5, 90)\nss.spacegroup_hm = 'P 1 21/c 1'\n"
                : "ss.cell = gemmi.UnitCell(7.10, 8.30, 9.20, 90, 90, 90)\nss.spacegroup_hm = 'P 21 21 21'\n");
  const int n = centro ? 3 : 4;
  for (int i = 0; i < n; ++i) {
    const SphAtom& a = kSphAtoms[i];
    py << "s = gemmi.SmallStructure.Site()\ns.label = '" << a.name << "'\ns.type_symbol = '" << a.type
       << "'\ns.element = gemmi.Element('" << a.type << "')\ns.fract = gemmi.Fractional(" << a.x << ", " << a.y
       << ", " << a.z << ")\ns.occ = " << a.occ << "\ns.u_iso = " << a.u << "\n";
    if (a.aniso)
      py << "s.aniso = gemmi.SMat33d(" << a.U[0] << ", " << a.U[1] << ", " << a.U[2] << ", " << a.U[3] << ", "
         << a.U[4] << ", " << a.U[5] << ")\n";
    py << "ss.add_site(s)\n";
  }
  // Needs the cell and space group set above: it derives the symmetry images the calculator sums
  // over, without which only the listed atoms would count.
  py << "ss.setup_cell_images()\n";
  py << "calc = gemmi.StructureFactorCalculator" << (neutron ? "N" : "X") << "(ss.cell)\n";
  if (neutron) {
    // The lengths of the program's own table, where they differ in the last
    // digit from the calculator's.
    for (const char* e : {"C", "Cl", "H"}) {
      float b = 0.0f;
      EXPECT_TRUE(neutron_length(e, b)) << e;
      // The calculator adds the addend to its own length, so the difference is passed: with b =
      // 6.65 against an own value of 6.646 the addend is 0.004 and the sum is b again.
      py << "calc.addends.set(gemmi.Element('" << e << "'), " << b << " - gemmi.Element('" << e
         << "').neutron92.get_coefs()[0])\n";
    }
  }
  py << "hkl = [";
  for (const Reflection& r : d.st().data.refl)
    py << "(" << static_cast<int>(r.h) << "," << static_cast<int>(r.k) << "," << static_cast<int>(r.l) << "),";
  py << "]\nfor h in hkl:\n    print('%.8f' % abs(calc.calculate_sf_from_small_structure(ss, h)))\n";
  const std::string out = sftest::run_python(py.str(), d.dir());
  std::istringstream in(out);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  // Reading stops at the first word that is not a number, so a Python error shows up as a wrong
  // count, with the start of the output as the message. This check does not end the test; the
  // callers assert the size again before they index.
  EXPECT_EQ(v.size(), d.st().data.refl.size()) << out.substr(0, 400);
  return v;
}

// The IT92 entries of the built-in Gaussian table for C, Cl and H.
void use_it92(ZernaState& st) {
  // Runs after model(), because it overwrites table rows of the types the model has set up. A
  // failed ASSERT returns from this function only, hence the ASSERT_NO_FATAL_FAILURE around the
  // call.
  ScaFacts& sf = st.scafacts;
  for (int t = 0; t < sf.ntab; ++t) {
    const std::string& name = st.chemtypes.CHEMTYP[static_cast<size_t>(t)];
    const char* key = name == "C" ? "C_it" : name == "Cl" ? "Clit" : name == "H" ? "H_it" : nullptr;
    ASSERT_NE(key, nullptr) << name;
    int idx = -1;
    for (int i = 0; i < gaussian_table_size(); ++i)
      if (std::strncmp(gaussian_key(i), key, 4) == 0) idx = i;
    ASSERT_GE(idx, 0) << key;
    // Type t owns the NGAUSS values from t * NGAUSS onwards.
    std::copy(gaussian_coefs(idx), gaussian_coefs(idx) + ScaFacts::NGAUSS,
              sf.fdifsph.begin() + static_cast<std::ptrdiff_t>(t) * ScaFacts::NGAUSS);
  }
  // The X-ray reference is computed without anomalous terms, so they are cleared here too.
  std::fill(sf.fdifanom.begin(), sf.fdifanom.end(), 0.0f);
}

class SfloopsGemmi : public ::testing::TestWithParam<bool> {};

TEST_P(SfloopsGemmi, GaussianScatterersMatchStructureFactorCalculatorX) {
  const bool centro = GetParam();
  LoopDir d;
  ZernaState& st = d.st();
  st.options.GAUSS = 1;
  ASSERT_EQ(d.model(sph_model(centro)), "");
  ASSERT_NO_FATAL_FAILURE(use_it92(st));
  d.reflection_sphere(4, 0.65f);
  const std::vector<double> ref = gemmi_amplitudes(d, centro, false);
  ASSERT_EQ(ref.size(), st.data.refl.size());
  // The tolerance follows the strongest reflection, as rounding errors grow with the atomic
  // contributions and not with a weak sum that nearly cancels. With fmax = 100 it is 0.002 +
  // 0.0001 = 0.0021.
  double fmax = 0.0;
  for (double f : ref) fmax = std::max(fmax, f);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      l_loof_gausph(st);
    } else {
      // An empty selection gives NVAR = 0 and no matrix storage, so the second loop is compared on
      // its calculated values alone.
      d.select({});
      loof_gausph(st);
    }
    for (size_t i = 0; i < ref.size(); ++i)
      ASSERT_NEAR(st.data.refl[i].ycalc, ref[i], 2e-5 * fmax + 1e-4)
          << (pass ? "loof_gausph" : "l_loof_gausph") << " reflection " << i;
  }
}

TEST_P(SfloopsGemmi, NeutronLengthsMatchStructureFactorCalculatorN) {
  const bool centro = GetParam();
  LoopDir d;
  ZernaState& st = d.st();
  st.options.NEUTRON = 1;
  ASSERT_EQ(d.model(sph_model(centro)), "");
  d.reflection_sphere(4, 0.65f);
  const std::vector<double> ref = gemmi_amplitudes(d, centro, true);
  ASSERT_EQ(ref.size(), st.data.refl.size());
  double fmax = 0.0;
  for (double f : ref) fmax = std::max(fmax, f);
  d.select({});
  select_loof(st, centro, 0, true, true);
  // Both space groups are expected to end in the same loop mode for neutrons.
  EXPECT_EQ(st.runstatus.LOOPMODE, 3);
  for (size_t i = 0; i < ref.size(); ++i) {
    ASSERT_NEAR(st.data.refl[i].ycalc, ref[i], 2e-5 * fmax + 1e-4) << "reflection " << i;
    // With neutron lengths the value without anomalous scattering must equal the full one.
    EXPECT_FLOAT_EQ(st.data.refl[i].ycalc_noanom, st.data.refl[i].ycalc);
  }
  // The bare structure factors of rows without scale: the same amplitudes
  // divided by the symmetry multiplier of the listed operators.
  std::vector<GenRefl> rows;
  // The rows carry only indices and sint; the loop fills in the real and imaginary parts gen_a3
  // and gen_b3.
  for (const Reflection& r : st.data.refl) {
    GenRefl g;
    g.gen_h = static_cast<int>(r.h);
    g.gen_k = static_cast<int>(r.k);
    g.gen_l = static_cast<int>(r.l);
    g.gen_sint = r.sint;
    rows.push_back(g);
  }
  loof_fcal_neutron(st, 0, rows, static_cast<int>(rows.size()));
  const float m = st.symmmodule.LATMULT;
  for (size_t i = 0; i < ref.size(); ++i) {
    EXPECT_NEAR(m * std::hypot(rows[i].gen_a3, rows[i].gen_b3), ref[i], 2e-5 * fmax + 1e-4) << i;
    if (centro) {
      // Atoms related by the inversion centre cancel in the imaginary part, which must be exactly
      // zero and not merely small.
      EXPECT_EQ(rows[i].gen_b3, 0.0f);
    }
  }
  // Atoms at rest: no temperature factor, whatever the displacements.
  std::vector<GenRefl> rest = rows;
  loof_fcal_neutron(st, 1, rest, static_cast<int>(rest.size()));
  // Tripling a displacement of the first atom must leave the sums at rest unchanged. The state
  // belongs to this test, so the value is not put back.
  st.params.ATOME[0].UIJ[0] *= 3.0f;
  std::vector<GenRefl> rest2 = rows;
  loof_fcal_neutron(st, 1, rest2, static_cast<int>(rest2.size()));
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_FLOAT_EQ(rest[i].gen_a3, rest2[i].gen_a3);
  EXPECT_NE(d.check().find("neutron scattering factor"), std::string::npos);
}

// The parameter is the centro flag. GoogleTest allows only letters, digits and underscores in
// these names, so the space group symbols are written without blanks or slash.
INSTANTIATE_TEST_SUITE_P(Groups, SfloopsGemmi, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "P21c" : "P212121"; });

}  // namespace
}  // namespace zerna
